// TZipKit: zip archives with a base folder, as the system's code expects of its
// zip component: open or start an archive, add files by mask from the base
// folder, tag and untag items by mask, extract or delete the tagged items and
// save, with store and extract options and per-item failure and progress
// events. Archives are written by libzip; a save replaces the archive in one
// rename, so a failed save leaves the old archive as it was, and an archive
// without items is written as its 22-byte end record.
//
// Extraction writes each item to a new file beside its target and renames it
// into place. An item whose path is absolute, has a drive or a ".." part, or
// that is a symbolic link is refused as a failed item (UnsafePath), so that
// nothing an archive holds lands outside the base folder. A mask without a
// folder matches an item's last name part.
//
// Tagged items that together need more room than the base folder's file
// system has free are not extracted at all: each fails as a full disk
// (FileCreate, ENOSPC) before anything is written, so that an archive entry
// of gigabytes is never half written; nor are they when one of them is
// larger than ItemSizeLimit (that one fails as TooLarge). An item that
// unpacks to more bytes than it said fails as damaged (Zip) as soon as it
// does. The extracted files reach the disk together, with one sync of the
// file system at the end of the extraction (a failure there fails each item
// extracted). Each folder items go to is listed once per extraction, so that
// many items in one folder cost no listing each.
#pragma once

#include "plat/Exceptions.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

typedef struct zip zip_t;

namespace pzip {

// Store options, a bit set.
enum : std::uint8_t {
    soStripDrive = 1, // no drive in stored names
    soStripPath = 2,  // only the file name is stored
    soRemoveDots = 4, // no "." or ".." in stored names
    soRecurse = 8,    // masks reach into sub-folders of the base folder
};

// Extract options, a bit set.
enum : std::uint8_t {
    eoCreateDirs = 1,  // missing folders are made
    eoRestorePath = 2, // items go to their stored path below the base folder
};

enum class TProcessType { Add, Delete, Extract };

enum class TErrorClass {
    Zip,        // the archive's data (a damaged or unreadable item)
    FileOpen,   // a file to add could not be opened
    FileCreate, // an extracted file or folder could not be made
    UnsafePath, // an item whose path or kind could write outside the base folder
    TooLarge,   // an item larger than ItemSizeLimit
};

class EZipError : public plat::Exception {
public:
    using plat::Exception::Exception;
};

struct TZipItem {
    std::string FileName; // stored name, UTF-8, as in the archive
    std::int64_t UncompressedSize = 0;
    bool Directory = false;
    bool Tagged = false;
};

class TZipKit {
public:
    TZipKit() = default;
    virtual ~TZipKit();
    TZipKit(const TZipKit&) = delete;
    TZipKit& operator=(const TZipKit&) = delete;

    void SetBaseDirectory(const std::filesystem::path& folder) { baseDirectory_ = folder; }
    const std::filesystem::path& BaseDirectory() const { return baseDirectory_; }
    std::uint8_t StoreOptions = soStripDrive | soRemoveDots;
    std::uint8_t ExtractOptions = 0;
    // The largest item an extraction writes, in bytes; 0: no limit.
    std::int64_t ItemSizeLimit = 0;

    // Opens the archive, or starts a new one that Save writes. Raises EZipError
    // when the file is no readable archive. A previous archive is closed
    // without saving.
    void OpenArchive(const std::filesystem::path& fileName);
    // Closes the archive; changes not saved are dropped.
    void CloseArchive();
    bool IsOpen() const { return archive_ != nullptr; }
    const std::filesystem::path& FileName() const { return fileName_; }

    int Count() const { return static_cast<int>(items_.size()); }
    const TZipItem& Items(int index) const { return items_.at(index).Item; }

    // Adds the files of the base folder (and, with soRecurse, of its
    // sub-folders) whose names match fileMask; hidden files only when
    // searchAttr holds the hidden attribute (2). A mask may hold a relative
    // folder. An
    // item of the same stored name is replaced. A file that cannot be opened is
    // reported as a failed item and left out.
    void AddFiles(const std::string& fileMask, int searchAttr);
    // Adds one file, given by its path below the base folder.
    void AddFile(const std::filesystem::path& relative);
    void TagItems(const std::string& mask);
    void UntagItems(const std::string& mask);
    void ClearTags();
    // Extracts every tagged item into the base folder. An item that fails is
    // reported and the extraction goes on.
    void ExtractTaggedItems();
    // Tags the items matching mask (only those) and extracts them.
    void ExtractFiles(const std::string& mask);
    void DeleteTaggedItems();
    // Writes the archive with every change; raises EZipError when that fails.
    void Save();

    // Progress of a save or an extraction, 0..100.
    std::function<void(int percent)> OnArchiveProgress;
    std::function<void(const TZipItem& item, int percent)> OnArchiveItemProgress;
    std::function<void(const TZipItem& item, TProcessType action, TErrorClass errorClass,
                       int errorCode)>
        OnProcessItemFailure;

    // The files below folder whose names match mask, hidden ones left out unless
    // asked for, in
    // sorted order; with recurse the files of sub-folders follow their folder's.
    static std::vector<std::filesystem::path> FindFiles(const std::filesystem::path& folder,
                                                        const std::string& mask, bool recurse,
                                                        bool withHidden = false);
    // Whether a file matches a mask: a mask without a folder is matched against
    // the name's last part, one with a folder against the whole name ('\' and
    // '/' alike), as Windows wildcards without regard to case.
    static bool MatchesFileMask(const std::string& fileName, const std::string& mask);

protected:
    // Reports a failed item through OnProcessItemFailure.
    virtual void ProcessItemFailure(const TZipItem& item, TProcessType action,
                                    TErrorClass errorClass, int errorCode);

private:
    struct TEntry {
        TZipItem Item;
        std::uint64_t Index; // in the open archive
    };
    class TExtractPlaces;

    void CheckOpen() const;
    void LoadItems();
    std::string StoredName(const std::filesystem::path& relative) const;
    void AddOneFile(const std::filesystem::path& file, const std::string& storedName);
    // Answers the file written; empty for a folder.
    std::filesystem::path ExtractItem(const TEntry& entry, TExtractPlaces& places);
    void ReportProgress(int done, int total);

    std::filesystem::path baseDirectory_;
    std::filesystem::path fileName_;
    zip_t* archive_ = nullptr;
    std::vector<TEntry> items_;
};

} // namespace pzip
