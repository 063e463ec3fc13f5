#include "TableWriter.h"
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Validity.h>
#include <plat/Files.h>

#include <algorithm>
#include <cstring>

namespace pdx {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHeaderSize = 0x35;
constexpr std::size_t kEntrySize = 28;
constexpr std::size_t kLookupSize = 80;
// Pointer slots of an entry, in the order their values follow it.
constexpr std::size_t kLookupSlot = 0x04;
constexpr std::size_t kUnknownSlot = 0x08;
constexpr std::size_t kMinSlot = 0x0C;
constexpr std::size_t kMaxSlot = 0x10;
constexpr std::size_t kDefaultSlot = 0x14;
constexpr std::size_t kPictureSlot = 0x18;
// What the writer puts in a slot whose value is present: the original
// engine's memory addresses mean nothing in the file, only "not zero" counts.
constexpr std::uint32_t kPresent = 1;

std::size_t NameLength(std::uint8_t versionId) {
    return versionId >= 12 ? 261 : 79;
}

} // namespace

bool TValidity::Any() const {
    return std::any_of(Fields.begin(), Fields.end(), [](const TFieldCheck& c) { return c.Any(); });
}

TValidity ParseValidityFile(const std::vector<std::uint8_t>& bytes, const TTableHeader& table,
                            const std::string& fileName) {
    auto corrupt = [&](const std::string& what) { RaiseCorrupt(fileName, what); };
    const std::uint8_t* d = bytes.data();
    const std::size_t size = bytes.size();
    if (table.Level() == 3)
        RaiseEngineError(errUnknownLayout,
                         "Unknown validity file layout (level-3 table): " + fileName);
    if (size < kHeaderSize)
        corrupt("validity file too short");
    if (d[0x01] != table.FileVersionId)
        corrupt("validity file of another table level");
    const std::size_t entries = d[0x02];
    const std::size_t fieldList = GetU32(d + 0x09);
    const std::size_t integrity = GetU32(d + 0x0D);
    if (fieldList < kHeaderSize || fieldList >= size)
        corrupt("validity field list out of range");
    if (integrity != 0 && (integrity < kHeaderSize || integrity > fieldList))
        corrupt("validity integrity part out of range");
    const std::size_t entriesEnd = integrity ? integrity : fieldList;

    // The field list must describe the table's fields. Its key-field count
    // need not be the table's in a file whose stamps are the table's: the
    // original engine leaves files of keyed tables that count no key field,
    // and the table says which fields its key holds.
    const std::size_t n = table.Fields.size();
    std::size_t pos = fieldList;
    const bool sameStamps = d[0x00] == table.ChangeCount && GetU32(d + 0x03) == table.StampTime &&
                            GetU16(d + 0x07) == table.NextFieldId;
    if (pos + 6 + 4 * n > size || GetU16(d + pos) != n ||
        (GetU16(d + pos + 2) != table.KeyFieldCount && !sameStamps))
        corrupt("validity file describes other fields");
    const std::size_t namesSize = GetU16(d + pos + 4);
    pos += 6 + 2 * n;
    for (std::size_t i = 0; i < n; ++i) {
        const TFieldDesc& f = table.Fields[i];
        const std::uint8_t size8 = f.Type == TFieldType::BCD ? static_cast<std::uint8_t>(f.Decimals)
                                                             : static_cast<std::uint8_t>(f.Size);
        if (d[pos + 2 * i] != static_cast<std::uint8_t>(f.Type) || d[pos + 2 * i + 1] != size8)
            corrupt("validity file describes other fields");
    }
    pos += 2 * n;
    if (pos + namesSize != size || namesSize < NameLength(table.FileVersionId))
        corrupt("validity file names do not fill the file");

    TValidity v;
    v.Fields.resize(n);
    v.HasReferentialIntegrity = integrity != 0;
    pos = kHeaderSize;
    for (std::size_t e = 0; e < entries; ++e) {
        if (pos + kEntrySize > entriesEnd)
            corrupt("validity entry past its part");
        const std::uint8_t* entry = d + pos;
        const std::size_t field = entry[0];
        if (field >= n)
            corrupt("validity entry of no field");
        if (GetU32(entry + kUnknownSlot) != 0)
            corrupt("validity entry with an unknown value");
        TFieldCheck& check = v.Fields[field];
        check.Required = entry[2] != 0;
        pos += kEntrySize;
        auto take = [&](std::size_t length) {
            if (pos + length > entriesEnd)
                corrupt("validity value past its part");
            std::string value(reinterpret_cast<const char*>(d + pos), length);
            pos += length;
            return value;
        };
        const std::size_t valueSize = table.Fields[field].Size;
        if (GetU32(entry + kLookupSlot) != 0) {
            check.HasLookup = true;
            std::string block = take(kLookupSize);
            check.LookupTable = block.substr(0, block.find('\0'));
        }
        if (GetU32(entry + kMinSlot) != 0)
            check.MinValue = take(valueSize);
        if (GetU32(entry + kMaxSlot) != 0)
            check.MaxValue = take(valueSize);
        if (GetU32(entry + kDefaultSlot) != 0)
            check.DefaultValue = take(valueSize);
        const std::size_t pictureLength = entry[1];
        if ((GetU32(entry + kPictureSlot) != 0) != (pictureLength != 0))
            corrupt("validity picture without its length");
        if (pictureLength) {
            std::string picture = take(pictureLength);
            if (picture.back() != '\0')
                corrupt("validity picture not closed");
            check.Picture = picture.substr(0, picture.find('\0'));
        }
    }
    if (pos != entriesEnd)
        corrupt("validity entries do not fill their part");
    return v;
}

std::vector<std::uint8_t> BuildValidityFile(const TTableHeader& table, const TValidity& checks) {
    if (table.Level() == 3)
        RaiseEngineError(errInvalidRequest,
                         "Validity checks cannot be written for a level-3 table, whose validity "
                         "file layout is not known: " +
                             table.TableName);
    const std::size_t n = table.Fields.size();
    std::vector<std::uint8_t> d(kHeaderSize, 0);
    std::size_t entries = 0;
    for (std::size_t i = 0; i < checks.Fields.size() && i < n; ++i) {
        const TFieldCheck& c = checks.Fields[i];
        if (!c.Any())
            continue;
        if (!c.MinValue.empty() || !c.MaxValue.empty() || !c.DefaultValue.empty() || c.HasLookup ||
            c.Picture.size() > 254 || i > 255)
            RaiseEngineError(errInvalidRequest,
                             "Validity check that cannot be written: " + table.Fields[i].Name);
        std::uint8_t entry[kEntrySize] = {};
        entry[0] = static_cast<std::uint8_t>(i);
        entry[1] = c.Picture.empty() ? 0 : static_cast<std::uint8_t>(c.Picture.size() + 1);
        entry[2] = c.Required ? 1 : 0;
        if (!c.Picture.empty())
            PutU32(entry + kPictureSlot, kPresent);
        d.insert(d.end(), entry, entry + kEntrySize);
        if (!c.Picture.empty()) {
            d.insert(d.end(), c.Picture.begin(), c.Picture.end());
            d.push_back(0);
        }
        ++entries;
    }
    if (entries > 255)
        RaiseEngineError(errInvalidRequest, "Too many validity checks: " + table.TableName);
    const std::size_t fieldList = d.size();
    d[0x00] = table.ChangeCount;
    d[0x01] = table.FileVersionId;
    d[0x02] = static_cast<std::uint8_t>(entries);
    PutU32(&d[0x03], table.StampTime);
    PutU16(&d[0x07], std::max(table.NextFieldId, static_cast<std::uint16_t>(n + 1)));
    PutU32(&d[0x09], static_cast<std::uint32_t>(fieldList));

    const std::size_t nameLength = NameLength(table.FileVersionId);
    std::size_t namesSize = nameLength;
    for (const TFieldDesc& f : table.Fields)
        namesSize += f.Name.size() + 1;
    d.resize(fieldList + 6 + 4 * n + namesSize, 0);
    std::uint8_t* p = &d[fieldList];
    PutU16(p, static_cast<std::uint16_t>(n));
    PutU16(p + 2, table.KeyFieldCount);
    PutU16(p + 4, static_cast<std::uint16_t>(namesSize));
    p += 6;
    for (std::size_t i = 0; i < n; ++i, p += 2)
        PutU16(p, i < table.FieldNumbers.size() ? table.FieldNumbers[i]
                                                : static_cast<std::uint16_t>(i + 1));
    for (const TFieldDesc& f : table.Fields) {
        *p++ = static_cast<std::uint8_t>(f.Type);
        *p++ = static_cast<std::uint8_t>(f.Type == TFieldType::BCD ? f.Decimals : f.Size);
    }
    std::memcpy(p, table.TableName.data(), std::min(table.TableName.size(), nameLength - 1));
    p += nameLength;
    for (const TFieldDesc& f : table.Fields) {
        std::memcpy(p, f.Name.data(), f.Name.size());
        p += f.Name.size() + 1;
    }
    return d;
}

fs::path ValidityFileName(const fs::path& dbFile) {
    const std::string name = dbFile.stem().string() + ".VAL";
    fs::path found = FindFileNoCase(dbFile.parent_path(), name);
    return found.empty() ? dbFile.parent_path() / name : found;
}

void WriteValidityFile(const fs::path& dbFile, const TTableHeader& table, const TValidity& checks) {
    const fs::path file = ValidityFileName(dbFile);
    if (!checks.Any()) {
        std::error_code ec;
        fs::remove(file, ec);
        return;
    }
    const std::vector<std::uint8_t> bytes = BuildValidityFile(table, checks);
    TAtomicFile out(file);
    out.Raw().WriteAt(0, bytes.data(), bytes.size());
    out.Commit();
}

TValidity ReadValidityFile(const fs::path& file, const TTableHeader& table) {
    TRawFile raw(file, false);
    const std::int64_t size = raw.Size();
    // The field list alone of the largest table stays far below this.
    if (size > (1 << 20))
        RaiseCorrupt(file.string(), "validity file too large");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    raw.ReadAt(0, bytes.data(), bytes.size());
    return ParseValidityFile(bytes, table, file.string());
}

} // namespace pdx
