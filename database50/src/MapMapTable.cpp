#include "db50/MapMapTable.h"

#include "ProjectFiles.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <plat/Files.h>

namespace db50 {

namespace {

constexpr std::size_t kMaxBlockSize = std::numeric_limits<std::uint16_t>::max();

// Builds the file image field by field, little-endian.
class TImageWriter {
public:
    template <typename T> void Number(T Value) {
        static_assert(std::is_arithmetic_v<T>);
        char bytes[sizeof(T)];
        std::memcpy(bytes, &Value, sizeof(T));
        Image.append(bytes, sizeof(T));
    }
    // A text field of Size bytes: at most Size - 1 characters, then zeros.
    void Text(const std::string& Value, std::size_t Size) {
        const std::string cut = CutText(Value.substr(0, Value.find('\0')), Size - 1);
        Image += cut;
        Image.append(Size - cut.size(), '\0');
    }
    // A block with a 16-bit length before it.
    void Block(const char* Data, std::size_t Size, const char* What) {
        if (Size > kMaxBlockSize)
            throw EMapInfoTooLarge(std::string("The model's ") + What + " is too large (" +
                                   std::to_string(Size) + " bytes) for its header file");
        Number(static_cast<std::uint16_t>(Size));
        Image.append(Data, Size);
    }

    std::string Image;
};

// Reads the file image field by field; Ok turns false, for good, as soon as a
// field lies beyond the end of the image.
class TImageReader {
public:
    explicit TImageReader(const std::string& AImage) : Image(AImage) {}

    template <typename T> T Number() {
        T value{};
        if (Take(sizeof(T)))
            std::memcpy(&value, Image.data() + Position - sizeof(T), sizeof(T));
        return value;
    }
    // Characters up to the first zero byte or Size - 1 of them; the position
    // moves past the whole field.
    std::string Text(std::size_t Size) {
        if (!Take(Size))
            return {};
        const char* field = Image.data() + Position - Size;
        return std::string(field, strnlen(field, Size - 1));
    }
    std::string Bytes(std::size_t Size) {
        if (!Take(Size))
            return {};
        return Image.substr(Position - Size, Size);
    }
    bool Ok() const { return Ok_; }

private:
    bool Take(std::size_t Size) {
        if (!Ok_ || Image.size() - Position < Size) {
            Ok_ = false;
            return false;
        }
        Position += Size;
        return true;
    }

    const std::string& Image;
    std::size_t Position = 0;
    bool Ok_ = true;
};

std::string JoinMemo(const TTextLines& Lines) {
    std::string joined;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        if (i > 0)
            joined += "\r\n";
        joined += Lines[i];
    }
    return joined;
}

// CR ends a line (also an empty one); LF and zero bytes carry no text; the
// text after the last CR is a line when it is not empty.
TTextLines SplitMemo(const std::string& Text) {
    TTextLines lines;
    std::string line;
    for (const char c : Text) {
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
void WriteCreatedWith(TImageWriter& Writer, const std::string& Value) {
    const std::string cut = CutText(Value, 10);
    Writer.Number(static_cast<std::uint8_t>(cut.size()));
    const std::string stored = CutText(cut, 9);
    Writer.Image += stored;
    Writer.Image.append(9 - stored.size(), '\0');
}

// The stored bytes fill the first ten bytes of the record's short string; its
// tenth character is not in the file and stays what the record held there.
std::string ReadCreatedWith(TImageReader& Reader, const std::string& Current) {
    const std::size_t length = std::min<std::size_t>(Reader.Number<std::uint8_t>(), 10);
    std::string chars = Reader.Bytes(9);
    if (!Reader.Ok())
        return Current;
    if (length <= 9)
        return chars.substr(0, length);
    return chars + (Current.size() >= 10 ? Current[9] : '\0');
}

// Writes Image to a new file beside Target and renames it over Target, so the
// old header stays whole until the new one is complete on disk.
void ReplaceFile(const std::filesystem::path& Target, const std::string& Image) {
    std::filesystem::path scratch = Target;
    scratch += ".new";
    {
        plat::TFileStream file(scratch, plat::fmCreate);
        file.WriteBuffer(Image.data(), static_cast<std::int64_t>(Image.size()));
        file.Flush();
    }
    std::error_code error;
    std::filesystem::rename(scratch, Target, error);
    if (error) {
        std::filesystem::remove(scratch);
        throw plat::EWriteError("Cannot replace \"" + Target.string() + "\". " + error.message());
    }
    SyncFolder(Target.parent_path());
}

} // namespace

std::string EncodeMapInfo(const TMapInfo& Info, std::int32_t MapId) {
    TImageWriter w;
    w.Text(kMapInfoTag, 11);
    w.Number(kMapInfoVersion);
    w.Number(MapId);
    w.Number(static_cast<std::int32_t>(Info.METHODID));
    w.Number(Info.X1);
    w.Number(Info.Y1);
    w.Number(Info.X2);
    w.Number(Info.Y2);
    w.Text(Info.DESC, 46);
    w.Number(Info.PARENTID);
    w.Number(static_cast<std::uint16_t>(Info.MAPTYPE));
    w.Number(Info.LOCKED);
    w.Number(Info.CREADATE);
    w.Text(Info.CREABY, 11);
    w.Number(Info.CHADATE);
    w.Text(Info.CHABY, 11);
    w.Number(Info.LOCKDATE);
    w.Text(Info.LOCKBY, 11);
    w.Text(Info.LOCKRS, 46);
    w.Text(Info.RESPONS, 46);
    w.Number(Info.DBASEID);
    w.Text(Info.DBNAME, 46);
    w.Number(Info.ORGMAPID);
    w.Text(Info.ORGDESC, 46);
    w.Number(Info.IMPDATE);
    w.Text(Info.IMPBY, 11);
    w.Number(Info.IMPORIG);
    w.Number(Info.CalcOption);
    w.Number(Info.CalcByte2);
    w.Number(Info.CalcByte3);
    w.Number(Info.CalcInt);
    w.Number(Info.CalcInt2);
    w.Number(Info.CalcReal2);
    w.Number(Info.CalcHundredths);
    WriteCreatedWith(w, Info.CreatedWith);
    const std::string memo = JoinMemo(Info.MEMO);
    w.Block(memo.data(), memo.size(), "memo");
    w.Block(reinterpret_cast<const char*>(Info.IMPBLOBI.data()), Info.IMPBLOBI.size(),
            "import data");
    const std::vector<std::uint8_t>& calc = Info.CalcSpecData->Data;
    w.Block(reinterpret_cast<const char*>(calc.data()), calc.size(), "calculation data");
    return std::move(w.Image);
}

bool DecodeMapInfo(const std::string& Image, std::int32_t MapId, TMapInfo& Target) {
    TImageReader r(Image);
    if (r.Text(11) != kMapInfoTag || r.Number<std::int32_t>() != kMapInfoVersion ||
        r.Number<std::int32_t>() != MapId || !r.Ok())
        return false;
    Target.METHODID = static_cast<std::int16_t>(r.Number<std::int32_t>());
    Target.X1 = r.Number<std::int32_t>();
    Target.Y1 = r.Number<std::int32_t>();
    Target.X2 = r.Number<std::int32_t>();
    Target.Y2 = r.Number<std::int32_t>();
    Target.DESC = r.Text(46);
    Target.PARENTID = r.Number<std::int32_t>();
    Target.MAPTYPE = static_cast<std::uint8_t>(r.Number<std::uint16_t>());
    Target.LOCKED = r.Number<std::uint8_t>();
    Target.CREADATE = r.Number<double>();
    Target.CREABY = r.Text(11);
    Target.CHADATE = r.Number<double>();
    Target.CHABY = r.Text(11);
    Target.LOCKDATE = r.Number<double>();
    Target.LOCKBY = r.Text(11);
    Target.LOCKRS = r.Text(46);
    Target.RESPONS = r.Text(46);
    Target.DBASEID = r.Number<std::int32_t>();
    Target.DBNAME = r.Text(46);
    Target.ORGMAPID = r.Number<std::int32_t>();
    Target.ORGDESC = r.Text(46);
    Target.IMPDATE = r.Number<double>();
    Target.IMPBY = r.Text(11);
    Target.IMPORIG = r.Number<std::uint16_t>();
    Target.CalcOption = r.Number<std::uint8_t>();
    Target.CalcByte2 = r.Number<std::uint8_t>();
    Target.CalcByte3 = r.Number<std::uint8_t>();
    Target.CalcInt = r.Number<std::int32_t>();
    Target.CalcInt2 = r.Number<std::int32_t>();
    Target.CalcReal2 = r.Number<double>();
    Target.CalcHundredths = r.Number<std::int32_t>();
    Target.CreatedWith = ReadCreatedWith(r, Target.CreatedWith);
    Target.SetMemoLines(SplitMemo(r.Bytes(r.Number<std::uint16_t>())));
    const std::string blob = r.Bytes(r.Number<std::uint16_t>());
    Target.IMPBLOBI.assign(blob.begin(), blob.end());
    const std::string calc = r.Bytes(r.Number<std::uint16_t>());
    Target.CalcSpecData->Data.assign(calc.begin(), calc.end());
    return r.Ok();
}

std::string ModelFolderName(std::int32_t MapId) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X.MAP", static_cast<std::uint32_t>(MapId));
    return name;
}

// ---------------------------------------------------------------------------

TMapMapTable::TMapMapTable(std::filesystem::path ProjectPath, std::int32_t MapId)
    : ProjectPath_(std::move(ProjectPath)), MapId_(MapId) {}

std::filesystem::path TMapMapTable::ModelFolder() const {
    return plat::ResolveForCreate(ProjectPath_ / ModelFolderName(MapId_));
}

std::filesystem::path TMapMapTable::MapInfoFile() const {
    return plat::ResolveForCreate(ModelFolder() / kMapInfoFileName);
}

void TMapMapTable::CreateMapInfoFile() {
    std::filesystem::path folder = ModelFolder();
    if (std::filesystem::exists(folder))
        std::filesystem::remove_all(folder);
    folder = ProjectPath_ / ModelFolderName(MapId_);
    std::filesystem::create_directories(folder);
    plat::TFileStream(folder / kMapInfoFileName, plat::fmCreate);
    Buffer = std::make_unique<plat::TMemoryStream>();
    MapInfo = std::make_unique<TMapInfo>();
}

void TMapMapTable::OpenMapInfo(bool Shared) {
    const std::filesystem::path fileName = MapInfoFile();
    plat::TFileStream file(fileName, plat::fmOpenReadWrite | (Shared ? plat::fmShareDenyWrite
                                                                     : plat::fmShareExclusive));
    auto buffer = std::make_unique<plat::TMemoryStream>();
    buffer->LoadFromStream(file);
    Buffer = std::move(buffer);
    MapInfo.reset();
    std::unique_ptr<TMapInfo> parsed(ParseMapInfo());
    if (!parsed)
        throw EMapInfoError("The model header file \"" + fileName.string() +
                            "\" is damaged or belongs to another model or version");
}

TMapInfo* TMapMapTable::ParseMapInfo() {
    if (!MapInfo) {
        auto info = std::make_unique<TMapInfo>();
        info->MAPID = MapId_;
        // A header that does not parse leaves no record behind, so that it is
        // never taken for the model's data.
        if (!Buffer || !DecodeMapInfo(Buffer->Bytes(), MapId_, *info))
            return nullptr;
        MapInfo = std::move(info);
    }
    auto copy = std::make_unique<TMapInfo>();
    copy->Assign(MapInfo.get());
    return copy.release();
}

void TMapMapTable::BuildMapInfo(const TMapInfo* Source) {
    if (!MapInfo) {
        MapInfo = std::make_unique<TMapInfo>();
        MapInfo->MAPID = MapId_;
    }
    const std::string image = EncodeMapInfo(Source ? *Source : *MapInfo, MapId_);
    const std::filesystem::path fileName = MapInfoFile();
    // Opening the present file first keeps its locks in force and fails, as
    // the platform does, when it is missing.
    plat::TFileStream current(fileName, plat::fmOpenReadWrite | plat::fmShareDenyWrite);
    ReplaceFile(fileName, image);
    MapInfo->Assign(Source);
    Buffer = std::make_unique<plat::TMemoryStream>(image);
}

bool TMapMapTable::GetLockReason(std::string& Text) const {
    Text.clear();
    if (!MapInfo || MapInfo->LOCKED == 0)
        return false;
    Text = MapInfo->LOCKRS;
    return true;
}

} // namespace db50
