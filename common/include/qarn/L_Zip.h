// TQARNZipKit: the zip kit with lists of file masks to include and exclude.
// Files to add are gathered from the base folder by those masks, the same
// masks tag the archive's items for extracting and deleting, and the kit
// records whether an extraction ran without a failed item, and why the first
// that failed did.
#pragma once

#include "pzip/ZipKit.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qarn {

// The system's own reason for a failed extraction when the disk is full, or
// when no item says why.
inline constexpr char kCheckTempSpace[] = "Please check available disk space in the TEMP directory";

class TQARNZipKit : public pzip::TZipKit {
public:
    // Extraction makes folders and restores the stored paths.
    TQARNZipKit();

    std::vector<std::string> Include;
    std::vector<std::string> Exclude;
    // True until an item fails during an extraction.
    bool ExtractSuccess = true;
    // Why the last extraction failed, as a sentence that names archive (the
    // file the user knows) and the first item that failed: the item refused
    // (a path or kind that leaves the base folder, a size no project file
    // has), the archive damaged, or a file that could not be made with the
    // system's reason; a full disk keeps the system's own request to check
    // the space in the TEMP directory.
    std::string ExtractFailureText(const std::filesystem::path& archive) const;

    // Bit 1 strip drive, 2 strip path, 4 remove dots, 8 recurse.
    void SetStoreFlags(std::uint8_t flags);
    // With mode 0 the files to add are gathered; modes 1 to 3 tag the archive's
    // items that match Include and untag those that match Exclude.
    void ApplyMasks(std::uint8_t mode);
    // Gathers the files and adds each of them once. An error while gathering
    // passes to the caller, so that nothing is added without the files it missed.
    void AddMaskedFiles();
    void ExtractMasked();
    void DeleteMasked();

    // The files of the last gathering, as paths below the base folder.
    const std::vector<std::filesystem::path>& GatheredFiles() const { return gathered_; }

protected:
    void ProcessItemFailure(const pzip::TZipItem& item, pzip::TProcessType action,
                            pzip::TErrorClass errorClass, int errorCode) override;

private:
    void GatherFiles();

    struct TFailedItem {
        std::string FileName;
        pzip::TErrorClass ErrorClass;
        int ErrorCode;
    };

    std::vector<std::filesystem::path> gathered_;
    std::optional<TFailedItem> firstFailure_;
};

} // namespace qarn
