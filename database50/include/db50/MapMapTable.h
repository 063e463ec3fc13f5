// The model header file "MAPINFO.DAT" of a 5.0 model folder (data version
// 1031) and the model object that reads it when a model is opened and rewrites
// it whenever the model record is saved. The file is written and read field
// by field (EncodeMapInfo, DecodeMapInfo). A header with the wrong tag,
// version or model id still opens the model, with the default record; a
// header that ends before its layout does gives the fields it holds, and the
// rest keep their defaults. The model object remembers which of these it
// read (HeaderRead), so that whoever converts the record can say which
// defaults stood in. Blocks that do not fit their 16-bit length are refused;
// the file is replaced through "MAPINFO.DAT.new" and a rename.
#pragma once

#include "contracts/db50/GenInfo.h"
#include "contracts/db50/Map_Intf.h"
#include <plat/Exceptions.h>
#include <plat/FolderNames.h>
#include <plat/Stream.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace db50 {

inline constexpr char kMapInfoTag[] = "MAPINFO";
inline constexpr char kMapInfoFileName[] = "MAPINFO.DAT";

// A header block longer than its 16-bit length field can describe.
class EMapInfoTooLarge : public plat::EWriteError {
public:
    using plat::EWriteError::EWriteError;
};

// The file image of info for model mapId. Raises EMapInfoTooLarge when the
// memo, the import blob or the calculation data does not fit its length field.
std::string EncodeMapInfo(const TMapInfo& info, std::int32_t mapId);

// What a file image gave its record: Whole, Short with the name of the first
// field the image ends before, or Refused.
struct TMapInfoRead {
    THeaderFill Fill = THeaderFill::Whole;
    std::string FirstDefault;
};

// Reads a file image into target, which holds the defaults of a new record.
// A field that lies beyond the end of the image, and every field after it,
// keeps the value target held; an image whose tag, version or model id
// differs leaves target as it was.
TMapInfoRead DecodeMapInfo(const std::string& image, std::int32_t mapId, TMapInfo& target);

// The model object of one model: the header file's image and the record it
// holds.
class TMapMapTable {
public:
    // No file access yet; the project folder is projectPath.
    TMapMapTable(std::filesystem::path projectPath, std::int32_t mapId);
    TMapMapTable(const TMapMapTable&) = delete;
    TMapMapTable& operator=(const TMapMapTable&) = delete;

    // Makes the model folder anew (removing an existing one with everything in
    // it) with an empty header file, and starts from a new record.
    void CreateMapInfoFile();
    // Reads and parses the header file, denying other writers when shared and
    // all other opens otherwise. Raises plat::EFOpenError when the file is
    // missing or locked; a file that does not parse leaves the default
    // record (HeaderRead tells). In a folder
    // that keeps its listing (plat/FolderNames.h), a header read here before
    // and unchanged since, as the folder's notices show, is not read again.
    void OpenMapInfo(bool shared);
    // A new copy of the model's record (the caller frees it), parsed from the
    // file image on first use. Null from the parse of an image that is
    // refused; the model keeps the default record then, and every later call
    // answers a copy of it.
    TMapInfo* ParseMapInfo();
    // What the header file read last gave the record; Whole for a record
    // made here (CreateMapInfoFile, BuildMapInfo).
    const TMapInfoRead& HeaderRead() const { return headerRead_; }
    // Takes over source and rewrites the header file from it. The file must
    // exist (plat::EFOpenError otherwise); the new content replaces it whole.
    void BuildMapInfo(const TMapInfo* source);
    // Whether the model is locked, with the lock reason in text.
    bool GetLockReason(std::string& text) const;

    // The model folder as it is on disk (whatever its letter case), or its
    // spelling by this system when there is none.
    std::filesystem::path ModelFolder() const;
    // The header file as it is on disk, or its spelling by this system.
    std::filesystem::path MapInfoFile() const;

    std::int32_t MapId() const { return mapId_; }
    const std::filesystem::path& ProjectPath() const { return projectPath_; }

private:
    std::filesystem::path projectPath_;
    std::int32_t mapId_;
    // Whether fileName is the header file read last and no one has changed
    // it since, as its folder's notices show.
    bool ReadImageStands(const std::filesystem::path& fileName);

    std::unique_ptr<plat::TMemoryStream> buffer_;
    std::unique_ptr<TMapInfo> mapInfo_;
    TMapInfoRead headerRead_;
    std::filesystem::path readFile_; // the header file last read whole
    plat::TFolderMark readMark_;     // its folder's notices just before that read
};

} // namespace db50
