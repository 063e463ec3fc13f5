#include "db50/MapMapTable.h"

#include "ProjectFiles.h"
#include "db50/RecordFactory.h"
#include <plat/Files.h>
#include <qarn/DataVersions.h>
#include <qarn/ModelFolder.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

namespace db50 {

namespace {

constexpr std::size_t kMaxBlockSize = std::numeric_limits<std::uint16_t>::max();
// The largest header file the layout can describe: its fixed fields take
// under 1 KB, then three blocks of a 16-bit length and at most that many
// bytes. A longer file is read only that far: what lies beyond is no part of
// the record, and a file padded to gigabytes must not be read whole.
constexpr std::int64_t kLargestMapInfo = 1024 + 3 * (2 + kMaxBlockSize);

// Builds the file image field by field, little-endian.
class TImageWriter {
public:
    template <typename T> void Number(T value) {
        static_assert(std::is_arithmetic_v<T>);
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        Image.append(bytes, sizeof(T));
    }
    // A text field of size bytes: at most size - 1 characters, then zeros.
    void Text(const std::string& value, std::size_t size) {
        const std::string cut = CutText(value.substr(0, value.find('\0')), size - 1);
        Image += cut;
        Image.append(size - cut.size(), '\0');
    }
    // A block with a 16-bit length before it.
    void Block(const char* data, std::size_t size, const char* what) {
        if (size > kMaxBlockSize)
            throw EMapInfoTooLarge(std::string("The model's ") + what + " is too large (" +
                                   std::to_string(size) + " bytes) for its header file");
        Number(static_cast<std::uint16_t>(size));
        Image.append(data, size);
    }

    std::string Image;
};

// Reads the file image field by field. A field that lies beyond the end of
// the image is not read, nor is any field after it: each keeps the value it
// had, and the first of them is noted by name.
class TImageReader {
public:
    explicit TImageReader(const std::string& image) : image_(image) {}

    template <typename T> T Number(const char* field, T current) {
        static_assert(std::is_arithmetic_v<T>);
        if (!Take(field, sizeof(T)))
            return current;
        T value{};
        std::memcpy(&value, image_.data() + position_ - sizeof(T), sizeof(T));
        return value;
    }
    // Characters up to the first zero byte or size - 1 of them; the position
    // moves past the whole field.
    std::string Text(const char* field, std::size_t size, const std::string& current) {
        if (!Take(field, size))
            return current;
        const char* start = image_.data() + position_ - size;
        return std::string(start, strnlen(start, size - 1));
    }
    std::optional<std::string> Bytes(const char* field, std::size_t size) {
        if (!Take(field, size))
            return std::nullopt;
        return image_.substr(position_ - size, size);
    }
    // A block of a 16-bit length and that many bytes; both belong to field.
    std::optional<std::string> Block(const char* field) {
        const auto size = Number<std::uint16_t>(field, 0);
        return Bytes(field, size);
    }
    bool Ok() const { return firstMissing_ == nullptr; }
    // The first field that lay beyond the end; empty when none did.
    std::string FirstMissing() const { return firstMissing_ ? firstMissing_ : ""; }

private:
    bool Take(const char* field, std::size_t size) {
        if (!Ok())
            return false;
        if (image_.size() - position_ < size) {
            firstMissing_ = field;
            return false;
        }
        position_ += size;
        return true;
    }

    const std::string& image_;
    std::size_t position_ = 0;
    const char* firstMissing_ = nullptr;
};

std::string JoinMemo(const TTextLines& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined += "\r\n";
        joined += lines[i];
    }
    return joined;
}

// CR ends a line (also an empty one); LF and zero bytes carry no text; the
// text after the last CR is a line when it is not empty.
TTextLines SplitMemo(const std::string& text) {
    TTextLines lines;
    std::string line;
    for (const char c : text) {
        if (c == '\r') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\n' && c != '\0') {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The 10 stored bytes of the "made with" stamp: the length byte of its short
// string and its first nine characters.
void WriteCreatedWith(TImageWriter& writer, const std::string& value) {
    const std::string cut = CutText(value, 10);
    writer.Number(static_cast<std::uint8_t>(cut.size()));
    const std::string stored = CutText(cut, 9);
    writer.Image += stored;
    writer.Image.append(9 - stored.size(), '\0');
}

// The stored bytes fill the first ten bytes of the record's short string; its
// tenth character is not in the file and stays what the record held there.
std::string ReadCreatedWith(TImageReader& reader, const std::string& current) {
    constexpr char kField[] = "CreatedWith";
    const std::size_t length = std::min<std::size_t>(reader.Number<std::uint8_t>(kField, 0), 10);
    const std::optional<std::string> chars = reader.Bytes(kField, 9);
    if (!chars)
        return current;
    if (length <= 9)
        return chars->substr(0, length);
    return *chars + (current.size() >= 10 ? current[9] : '\0');
}

// Writes image to a new file beside target and renames it over target, so the
// old header stays whole until the new one is complete on disk.
void ReplaceFile(const std::filesystem::path& target, const std::string& image) {
    std::filesystem::path scratch = target;
    scratch += ".new";
    try {
        plat::TFileStream file(scratch, plat::fmCreate);
        file.WriteBuffer(image.data(), static_cast<std::int64_t>(image.size()));
        file.Flush();
    } catch (...) {
        // A header that could not be written leaves nothing half-written.
        std::error_code ignored;
        std::filesystem::remove(scratch, ignored);
        throw;
    }
    std::error_code error;
    std::filesystem::rename(scratch, target, error);
    if (error) {
        std::filesystem::remove(scratch);
        throw plat::EWriteError("Cannot replace \"" + target.string() + "\". " + error.message());
    }
    SyncFolder(target.parent_path());
}

} // namespace

std::string EncodeMapInfo(const TMapInfo& info, std::int32_t mapId) {
    TImageWriter w;
    w.Text(kMapInfoTag, 11);
    w.Number(qarn::kLastDataVersion50);
    w.Number(mapId);
    w.Number(static_cast<std::int32_t>(info.METHODID));
    w.Number(info.X1);
    w.Number(info.Y1);
    w.Number(info.X2);
    w.Number(info.Y2);
    w.Text(info.DESC, 46);
    w.Number(info.PARENTID);
    w.Number(static_cast<std::uint16_t>(info.MAPTYPE));
    w.Number(info.LOCKED);
    w.Number(info.CREADATE);
    w.Text(info.CREABY, 11);
    w.Number(info.CHADATE);
    w.Text(info.CHABY, 11);
    w.Number(info.LOCKDATE);
    w.Text(info.LOCKBY, 11);
    w.Text(info.LOCKRS, 46);
    w.Text(info.RESPONS, 46);
    w.Number(info.DBASEID);
    w.Text(info.DBNAME, 46);
    w.Number(info.ORGMAPID);
    w.Text(info.ORGDESC, 46);
    w.Number(info.IMPDATE);
    w.Text(info.IMPBY, 11);
    w.Number(info.IMPORIG);
    w.Number(info.CalcOption);
    w.Number(info.CalcByte2);
    w.Number(info.CalcByte3);
    w.Number(info.CalcInt);
    w.Number(info.CalcInt2);
    w.Number(info.CalcReal2);
    w.Number(info.CalcHundredths);
    WriteCreatedWith(w, info.CreatedWith);
    const std::string memo = JoinMemo(info.MEMO);
    w.Block(memo.data(), memo.size(), "memo");
    w.Block(reinterpret_cast<const char*>(info.IMPBLOBI.data()), info.IMPBLOBI.size(),
            "import data");
    const std::vector<std::uint8_t>& calc = info.CalcSpecData->Data;
    w.Block(reinterpret_cast<const char*>(calc.data()), calc.size(), "calculation data");
    return std::move(w.Image);
}

TMapInfoRead DecodeMapInfo(const std::string& image, std::int32_t mapId, TMapInfo& target) {
    TImageReader r(image);
    if (r.Text("tag", 11, {}) != kMapInfoTag ||
        r.Number<std::int32_t>("version", 0) != qarn::kLastDataVersion50 ||
        r.Number<std::int32_t>("MAPID", 0) != mapId || !r.Ok())
        return {THeaderFill::Refused, {}};
    target.METHODID =
        static_cast<std::int16_t>(r.Number<std::int32_t>("METHODID", target.METHODID));
    target.X1 = r.Number("X1", target.X1);
    target.Y1 = r.Number("Y1", target.Y1);
    target.X2 = r.Number("X2", target.X2);
    target.Y2 = r.Number("Y2", target.Y2);
    target.DESC = r.Text("DESC", 46, target.DESC);
    target.PARENTID = r.Number("PARENTID", target.PARENTID);
    target.MAPTYPE = static_cast<std::uint8_t>(r.Number<std::uint16_t>("MAPTYPE", target.MAPTYPE));
    target.LOCKED = r.Number("LOCKED", target.LOCKED);
    target.CREADATE = r.Number("CREADATE", target.CREADATE);
    target.CREABY = r.Text("CREABY", 11, target.CREABY);
    target.CHADATE = r.Number("CHADATE", target.CHADATE);
    target.CHABY = r.Text("CHABY", 11, target.CHABY);
    target.LOCKDATE = r.Number("LOCKDATE", target.LOCKDATE);
    target.LOCKBY = r.Text("LOCKBY", 11, target.LOCKBY);
    target.LOCKRS = r.Text("LOCKRS", 46, target.LOCKRS);
    target.RESPONS = r.Text("RESPONS", 46, target.RESPONS);
    target.DBASEID = r.Number("DBASEID", target.DBASEID);
    target.DBNAME = r.Text("DBNAME", 46, target.DBNAME);
    target.ORGMAPID = r.Number("ORGMAPID", target.ORGMAPID);
    target.ORGDESC = r.Text("ORGDESC", 46, target.ORGDESC);
    target.IMPDATE = r.Number("IMPDATE", target.IMPDATE);
    target.IMPBY = r.Text("IMPBY", 11, target.IMPBY);
    target.IMPORIG = r.Number("IMPORIG", target.IMPORIG);
    target.CalcOption = r.Number("CalcOption", target.CalcOption);
    target.CalcByte2 = r.Number("CalcByte2", target.CalcByte2);
    target.CalcByte3 = r.Number("CalcByte3", target.CalcByte3);
    target.CalcInt = r.Number("CalcInt", target.CalcInt);
    target.CalcInt2 = r.Number("CalcInt2", target.CalcInt2);
    target.CalcReal2 = r.Number("CalcReal2", target.CalcReal2);
    target.CalcHundredths = r.Number("CalcHundredths", target.CalcHundredths);
    target.CreatedWith = ReadCreatedWith(r, target.CreatedWith);
    if (const std::optional<std::string> memo = r.Block("MEMO"))
        target.SetMemoLines(SplitMemo(*memo));
    if (const std::optional<std::string> blob = r.Block("IMPBLOBI"))
        target.IMPBLOBI.assign(blob->begin(), blob->end());
    if (const std::optional<std::string> calc = r.Block("CalcSpecData"))
        target.CalcSpecData->Data.assign(calc->begin(), calc->end());
    if (r.Ok())
        return {};
    return {THeaderFill::Short, r.FirstMissing()};
}

// ---------------------------------------------------------------------------

TMapMapTable::TMapMapTable(std::filesystem::path projectPath, std::int32_t mapId)
    : projectPath_(std::move(projectPath)), mapId_(mapId) {}

std::filesystem::path TMapMapTable::ModelFolder() const {
    return qarn::ModelFolder(projectPath_, mapId_);
}

std::filesystem::path TMapMapTable::MapInfoFile() const {
    return plat::ResolveForCreate(ModelFolder() / kMapInfoFileName);
}

void TMapMapTable::CreateMapInfoFile() {
    std::filesystem::path folder = ModelFolder();
    if (std::filesystem::exists(folder))
        std::filesystem::remove_all(folder);
    folder = projectPath_ / qarn::ModelFolderName(mapId_);
    std::filesystem::create_directories(folder);
    plat::TFileStream(folder / kMapInfoFileName, plat::fmCreate);
    readFile_.clear();
    buffer_ = std::make_unique<plat::TMemoryStream>();
    mapInfo_ = std::unique_ptr<TMapInfo>(CreateMapInfo());
    headerRead_ = {};
}

// A header that is gone since must fail the open as a missing one does, so
// the file has to be listed still, not only unchanged.
bool TMapMapTable::ReadImageStands(const std::filesystem::path& fileName) {
    return mapInfo_ && fileName == readFile_ &&
           plat::EntryStandsSince(fileName.parent_path(), readMark_, fileName.filename().string());
}

void TMapMapTable::OpenMapInfo(bool shared) {
    const std::filesystem::path fileName = MapInfoFile();
    if (ReadImageStands(fileName))
        return;
    readFile_.clear();
    // Taken before the read: a change while it reads counts as after it.
    plat::TFolderMark mark = plat::MarkFolder(fileName.parent_path());
    plat::TFileStream file(fileName, plat::fmOpenReadWrite | (shared ? plat::fmShareDenyWrite
                                                                     : plat::fmShareExclusive));
    std::string image(static_cast<std::size_t>(std::min(file.GetSize(), kLargestMapInfo)), '\0');
    image.resize(
        static_cast<std::size_t>(file.Read(image.data(), static_cast<std::int64_t>(image.size()))));
    buffer_ = std::make_unique<plat::TMemoryStream>(std::move(image));
    mapInfo_.reset();
    // The model keeps the record parsed; the copy answered is not needed.
    const std::unique_ptr<TMapInfo> parsed(ParseMapInfo());
    readFile_ = fileName;
    readMark_ = mark;
}

TMapInfo* TMapMapTable::ParseMapInfo() {
    if (!mapInfo_) {
        if (!buffer_)
            return nullptr;
        mapInfo_ = std::unique_ptr<TMapInfo>(CreateMapInfo());
        mapInfo_->MAPID = mapId_;
        headerRead_ = DecodeMapInfo(buffer_->Bytes(), mapId_, *mapInfo_);
        // The default record stays the model's; only this first answer tells
        // that the file gave it nothing.
        if (headerRead_.Fill == THeaderFill::Refused)
            return nullptr;
    }
    auto copy = std::unique_ptr<TMapInfo>(CreateMapInfo());
    copy->Assign(mapInfo_.get());
    return copy.release();
}

void TMapMapTable::BuildMapInfo(const TMapInfo* source) {
    if (!mapInfo_) {
        mapInfo_ = std::unique_ptr<TMapInfo>(CreateMapInfo());
        mapInfo_->MAPID = mapId_;
    }
    const std::string image = EncodeMapInfo(source ? *source : *mapInfo_, mapId_);
    const std::filesystem::path fileName = MapInfoFile();
    // Opening the present file first keeps its locks in force and fails, as
    // the platform does, when it is missing.
    plat::TFileStream current(fileName, plat::fmOpenReadWrite | plat::fmShareDenyWrite);
    readFile_.clear();
    ReplaceFile(fileName, image);
    mapInfo_->Assign(source);
    buffer_ = std::make_unique<plat::TMemoryStream>(image);
    headerRead_ = {};
}

bool TMapMapTable::GetLockReason(std::string& text) const {
    text.clear();
    if (!mapInfo_ || mapInfo_->LOCKED == 0)
        return false;
    text = mapInfo_->LOCKRS;
    return true;
}

} // namespace db50
