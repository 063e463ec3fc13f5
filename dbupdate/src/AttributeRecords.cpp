/*
 * Shared helpers of the update steps. They read and write attribute rows through the Id, Size and
 * Block fields of an attribute table, and get and put little-endian values inside record bytes.
 * They find the MAPATTR rows that use a record, and cache MAPATTR, MAPELM and MAP in sorted
 * vectors (TAttributeUserList, TPlacementList, TMethodList). Each cache reads its table once on
 * first use and remembers its last answer, so look-ups in ascending order seldom need a search.
 * SplitByResult and StoreSplitRecords give every distinct converted form of a shared record its
 * own id and relink its users.
 */
#include "dbup/AttributeRecords.h"

#include "dbup/Db_UpdUtils.h"
#include "dbup/Db_upd.h"
#include "dbup/IndexSelect.h"
#include "dbup/dirreader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace dbup50 {

namespace fs = std::filesystem;

// The Size field decides the length: a blank or non-positive size gives an empty record, and the
// blob is cut or zero-padded to the size. For example, size 10 with an 8-byte blob gives those 8
// bytes and two zero bytes.
std::string ReadAttributeRecord(TAttributeTable& attribs) {
    const pdx::TField sizeField = attribs.Size.In(attribs.Table);
    const std::int32_t size = sizeField.IsNull() ? 0 : sizeField.AsInteger();
    if (size <= 0)
        return {};
    std::string bytes = attribs.Block.In(attribs.Table).AsBlob();
    bytes.resize(static_cast<std::size_t>(size), '\0');
    return bytes;
}

// An empty record is stored with size 0 and no blob written.
void AppendAttributeRecord(TAttributeTable& attribs, std::int32_t id, const std::string& bytes) {
    pdx::TTable& table = attribs.Table;
    table.Append();
    attribs.Id.In(table).SetAsInteger(id);
    attribs.Size.In(table).SetAsInteger(static_cast<std::int32_t>(bytes.size()));
    if (!bytes.empty())
        attribs.Block.In(table).SetAsBlob(bytes);
    table.Post();
}

// Edits the row under the cursor, so the caller must have placed it on the record's row. An empty
// record clears the blob as well as setting size 0.
void ReplaceAttributeRecord(TAttributeTable& attribs, const std::string& bytes) {
    pdx::TTable& table = attribs.Table;
    table.Edit();
    attribs.Size.In(table).SetAsInteger(static_cast<std::int32_t>(bytes.size()));
    if (bytes.empty())
        attribs.Block.In(table).Clear();
    else
        attribs.Block.In(table).SetAsBlob(bytes);
    table.Post();
}

// Moves the cursor to the last row in the table's current order and answers its id, never less
// than 0; an empty table answers 0.
std::int32_t HighestAttributeId(TAttributeTable& attribs) {
    if (attribs.Table.IsEmpty())
        return 0;
    attribs.Table.Last();
    return std::max(attribs.Id.In(attribs.Table).AsInteger(), 0);
}

// Decodes the id straight from each raw record that Scan hands over, starting from the first row,
// so the ids come in the table's current order.
std::vector<std::int32_t> AttributeIds(TAttributeTable& attribs) {
    pdx::TTable& table = attribs.Table;
    const pdx::TFieldDesc& id =
        table.Header().Fields[static_cast<std::size_t>(attribs.Id.In(table).Index())];
    std::vector<std::int32_t> ids;
    table.First();
    table.Scan([&](const std::uint8_t* record) {
        ids.push_back(pdx::FieldInteger(id, record));
        return true;
    });
    return ids;
}

// In an ascending walk the wanted id is usually the current row or the one after it, which avoids
// a key search.
bool FindAttributeRow(TAttributeTable& attribs, std::int32_t id) {
    pdx::TTable& table = attribs.Table;
    // Only when browsing in primary-key order with no range does the next row hold the next id.
    // Otherwise the look-up goes straight to FindKey, which also repositions after an unsuccessful
    // Next.
    if (table.State() == pdx::TTableState::Browse && !table.Eof() && !table.HasRange() &&
        table.IndexName().empty()) {
        const std::int32_t current = attribs.Id.In(table).AsInteger();
        if (current == id)
            return true;
        if (current < id) {
            table.Next();
            if (!table.Eof() && attribs.Id.In(table).AsInteger() == id)
                return true;
        }
    }
    return table.FindKey({id});
}

namespace {

// Bytes at or beyond the record's end read as zero, so a read near the end never fails. For
// example, a 4-byte read at offset 2 of a 3-byte record takes byte 2 and three zero bytes.
std::uint64_t GetLe(const std::string& record, std::size_t offset, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (offset + i < record.size())
            value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(record[offset + i]))
                     << (8 * i);
    return value;
}

// Writes never grow the record; a field that does not fit raises instead.
void PutLe(std::string& record, std::size_t offset, std::size_t count, std::uint64_t value) {
    if (offset + count > record.size())
        throw plat::Exception("A value lies outside its attribute record");
    for (std::size_t i = 0; i < count; ++i)
        record[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

// The low 16 bits are taken as signed, so the bytes FF FF give -1.
std::int16_t GetInt16(const std::string& record, std::size_t offset) {
    return static_cast<std::int16_t>(GetLe(record, offset, 2));
}

std::int32_t GetInt32(const std::string& record, std::size_t offset) {
    return static_cast<std::int32_t>(GetLe(record, offset, 4));
}

double GetDouble(const std::string& record, std::size_t offset) {
    const std::uint64_t bits = GetLe(record, offset, 8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint8_t GetByte(const std::string& record, std::size_t offset) {
    return static_cast<std::uint8_t>(GetLe(record, offset, 1));
}

// A negative value is stored as its two's complement, so -1 becomes FF FF.
void PutInt16(std::string& record, std::size_t offset, std::int16_t value) {
    PutLe(record, offset, 2, static_cast<std::uint16_t>(value));
}

void PutInt32(std::string& record, std::size_t offset, std::int32_t value) {
    PutLe(record, offset, 4, static_cast<std::uint32_t>(value));
}

void PutDouble(std::string& record, std::size_t offset, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    PutLe(record, offset, 8, bits);
}

// Always answers count bytes: the part beyond the record's end is zero, and an offset past the end
// gives all zero bytes.
std::string GetBytes(const std::string& record, std::size_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    if (offset < record.size())
        record.copy(bytes.data(), std::min(count, record.size() - offset), offset);
    return bytes;
}

// nearbyint rounds in the current rounding mode, which by default rounds halves to even. The wrap
// keeps the low 16 bits: 40000 gives -25536, and -1 gives fmod -1, plus 65536 is 65535, which is
// -1 as int16.
std::int16_t RoundToInt16(double value) {
    const double rounded = std::nearbyint(value);
    // A finite value keeps its low 16 bits; one that is no number or
    // infinite has none and gives 0.
    if (!std::isfinite(rounded))
        return 0;
    const double wrapped = std::fmod(rounded, 65536.0);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(
        static_cast<std::int32_t>(wrapped < 0 ? wrapped + 65536.0 : wrapped)));
}

// Limits rather than wraps: 40000 gives 32767 and -40000 gives -32768.
std::int16_t ClampToInt16(std::int64_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

namespace {

// Places mapAttr, in "MAPATTRI" order and with no range, on its first row
// that names attribId; false when none does. The rows that name it follow
// one another from there.
bool FindFirstUser(TLinkTable& mapAttr, std::int32_t attribId) {
    pdx::TTable& table = mapAttr.Table;
    // A walk asks for the users of every record in id order: the index stays
    // selected between look-ups, and the look-up of the next id starts where
    // the last one's rows ended (the search tries the cursor's place first),
    // so that no record costs a range set up, a search from the root and a
    // return to the first row.
    if (table.IndexName() != "MAPATTRI")
        SelectIndex(table, "MAPATTRI");
    if (table.HasRange())
        table.CancelRange();
    return table.FindKey({attribId});
}

} // namespace

// Walks forward from the first matching row and stops at the first row naming another id, or at
// the end. The cursor is left on the row after the last user.
std::vector<TAttributeUser> AttributeUsers(TLinkTable& mapAttr, std::int32_t attribId) {
    pdx::TTable& table = mapAttr.Table;
    std::vector<TAttributeUser> users;
    if (!FindFirstUser(mapAttr, attribId))
        return users;
    const pdx::TField attrib = mapAttr.AttribId.In(table);
    const pdx::TField map = mapAttr.MapId.In(table);
    const pdx::TField elm = mapAttr.ElmId.In(table);
    do {
        const pdx::TRecordView row(table);
        if (row.AsInteger(attrib) != attribId)
            break;
        users.push_back({row.AsInteger(map), row.AsInteger(elm)});
        table.Next();
    } while (!table.Eof());
    return users;
}

// Reads MAPATTR once, grouping consecutive rows with the same ATTRIBID into runs (id, first index
// into users_, count); a row with a blank ATTRIBID is skipped. Runs that come out of id order are
// stably sorted, and each run keeps its offset into the unsorted users_.
void TAttributeUserList::Read() {
    TLinkTable& mapAttr = mapAttr_;
    pdx::TTable& table = mapAttr.Table;
    if (table.IndexName() != "MAPATTRI")
        SelectIndex(table, "MAPATTRI");
    if (table.HasRange())
        table.CancelRange();
    const std::vector<pdx::TFieldDesc>& fields = table.Header().Fields;
    const pdx::TFieldDesc& attrib =
        fields[static_cast<std::size_t>(mapAttr.AttribId.In(table).Index())];
    const pdx::TFieldDesc& map = fields[static_cast<std::size_t>(mapAttr.MapId.In(table).Index())];
    const pdx::TFieldDesc& elm = fields[static_cast<std::size_t>(mapAttr.ElmId.In(table).Index())];
    // A look-up of an id finds the first row that names it and takes the
    // rows after it while they name it: a blank ATTRIBID is no id.
    table.First();
    table.Scan([&](const std::uint8_t* record) {
        std::int32_t id = 0;
        if (!StoredInteger(attrib, record, id))
            return true;
        if (runs_.empty() || runs_.back().AttribId != id)
            runs_.push_back({id, users_.size(), 0});
        ++runs_.back().Count;
        users_.push_back({pdx::FieldInteger(map, record), pdx::FieldInteger(elm, record)});
        return true;
    });
    const auto byId = [](const TRun& a, const TRun& b) { return a.AttribId < b.AttribId; };
    if (!std::is_sorted(runs_.begin(), runs_.end(), byId))
        std::stable_sort(runs_.begin(), runs_.end(), byId);
}

// The answered span points into users_ and is valid as long as the list lives. An unknown id
// answers an empty span and leaves last_ unchanged. For example, after answering id 5, a request
// for 6 whose run follows 5's run is answered without a search.
std::span<const TAttributeUser> TAttributeUserList::Of(std::int32_t attribId) {
    if (!read_) {
        Read();
        read_ = true;
    }
    const auto answer = [this](std::size_t run) -> std::span<const TAttributeUser> {
        last_ = run;
        return {users_.data() + runs_[run].First, runs_[run].Count};
    };
    if (last_ < runs_.size()) {
        if (runs_[last_].AttribId == attribId)
            return answer(last_);
        // The run after one of a lower id is the first of its own.
        if (runs_[last_].AttribId < attribId && last_ + 1 < runs_.size() &&
            runs_[last_ + 1].AttribId == attribId)
            return answer(last_ + 1);
    }
    const auto run =
        std::lower_bound(runs_.begin(), runs_.end(), attribId,
                         [](const TRun& entry, std::int32_t id) { return entry.AttribId < id; });
    if (run == runs_.end() || run->AttribId != attribId)
        return {};
    return answer(static_cast<std::size_t>(run - runs_.begin()));
}

// The in-memory list is built only when MAPELM's primary key is exactly MAPID then ELMID.
// Otherwise listed_ stays false and Find asks the table by key. Rows with a blank key field are
// left out, matching what a key search would find.
void TPlacementList::Read() {
    pdx::TTable& table = mapElm_;
    const pdx::TTableHeader& header = table.Header();
    if (!table.IndexName().empty())
        table.SetIndexName("");
    if (table.HasRange())
        table.CancelRange();
    listed_ = header.IsKeyed() && header.KeyFieldCount == 2 && header.FieldIndex("MAPID") == 0 &&
              header.FieldIndex("ELMID") == 1;
    if (!listed_)
        return;
    const pdx::TFieldDesc& map = header.Fields[0];
    const pdx::TFieldDesc& elm = header.Fields[1];
    const pdx::TFieldDesc& type = header.Fields[static_cast<std::size_t>(type_.In(table).Index())];
    const pdx::TFieldDesc& geo = header.Fields[static_cast<std::size_t>(geoId_.In(table).Index())];
    struct TRow {
        std::int32_t MapId;
        std::int32_t ElmId;
        TPlacement Placement;
    };
    std::vector<TRow> rows;
    table.First();
    table.Scan([&](const std::uint8_t* record) {
        // A key of numbers finds no row whose key field is blank.
        std::int32_t mapId = 0;
        std::int32_t elmId = 0;
        if (StoredInteger(map, record, mapId) && StoredInteger(elm, record, elmId))
            rows.push_back(
                {mapId, elmId, {pdx::FieldInteger(type, record), pdx::FieldInteger(geo, record)}});
        return true;
    });
    const auto byKey = [](const TRow& a, const TRow& b) {
        return a.MapId < b.MapId || (a.MapId == b.MapId && a.ElmId < b.ElmId);
    };
    if (!std::is_sorted(rows.begin(), rows.end(), byKey))
        std::stable_sort(rows.begin(), rows.end(), byKey);
    elements_.reserve(rows.size());
    placements_.reserve(rows.size());
    for (const TRow& row : rows) {
        if (models_.empty() || models_.back().MapId != row.MapId)
            models_.push_back({row.MapId, elements_.size(), elements_.size(), elements_.size()});
        ++models_.back().End;
        elements_.push_back(row.ElmId);
        placements_.push_back(row.Placement);
    }
}

// The model found last is kept. Within a model, Next points just after the element found last, so
// ascending ElmId requests hit directly. For example, with elements 3, 4 and 9, finding 4 and then
// 9 needs no search. A miss falls back to a binary search within the model's slice only.
std::optional<TPlacementList::TPlacement> TPlacementList::Find(std::int32_t mapId,
                                                               std::int32_t elmId) {
    if (!read_) {
        Read();
        read_ = true;
    }
    if (!listed_) {
        if (!mapElm_.FindKey({mapId, elmId}))
            return std::nullopt;
        return TPlacement{type_.In(mapElm_).AsInteger(), geoId_.In(mapElm_).AsInteger()};
    }
    if (lastModel_ >= models_.size() || models_[lastModel_].MapId != mapId) {
        const auto model =
            std::lower_bound(models_.begin(), models_.end(), mapId,
                             [](const TModelRun& run, std::int32_t id) { return run.MapId < id; });
        if (model == models_.end() || model->MapId != mapId)
            return std::nullopt;
        lastModel_ = static_cast<std::size_t>(model - models_.begin());
    }
    TModelRun& run = models_[lastModel_];
    std::size_t at = run.Next;
    // A hit here is only the element right after the previous answer; anything else is searched.
    if (at >= run.End || elements_[at] != elmId) {
        const auto first = elements_.begin() + static_cast<std::ptrdiff_t>(run.First);
        const auto end = elements_.begin() + static_cast<std::ptrdiff_t>(run.End);
        const auto found = std::lower_bound(first, end, elmId);
        if (found == end || *found != elmId)
            return std::nullopt;
        at = static_cast<std::size_t>(found - elements_.begin());
    }
    run.Next = at + 1;
    return placements_[at];
}

// Groups the users by identical converted bytes, in order of first appearance. The first group
// keeps attribId, and every later group takes nextId, which then rises by one. For example,
// results A, B, A with attribId 40 and nextId 100 give 40 for A (users 1 and 3) and 100 for B
// (user 2), leaving nextId at 101. Only a later group can run out of ids. The search over groups
// is linear per result.
std::vector<TSplitRecord> SplitByResult(std::int32_t attribId,
                                        const std::vector<TUserRecord>& results,
                                        std::int64_t& nextId) {
    std::vector<TSplitRecord> split;
    for (const TUserRecord& result : results) {
        auto same = std::find_if(split.begin(), split.end(), [&](const TSplitRecord& record) {
            return record.Bytes == result.Bytes;
        });
        if (same == split.end()) {
            if (!split.empty() && nextId > std::numeric_limits<std::int32_t>::max())
                throw plat::Exception("No attribute id is left for a converted record");
            const std::int32_t id = split.empty() ? attribId : static_cast<std::int32_t>(nextId++);
            split.push_back({id, result.Bytes, {}});
            same = split.end() - 1;
        }
        same->Users.push_back(result.User);
    }
    return split;
}

// The first group keeps attribId, so its users' links need no change: its bytes either replace the
// row under the cursor or are appended under that id. Every later group is appended under its new
// id, and each of its users' links in newMapAttr is found by (MAPID, ELMID) in primary order and
// set to that id. A missing link raises.
void StoreSplitRecords(const std::vector<TSplitRecord>& split, TAttributeTable& attribs,
                       TLinkTable& newMapAttr, bool replaceCurrent) {
    pdx::TTable& links = newMapAttr.Table;
    for (std::size_t i = 0; i < split.size(); ++i) {
        if (i == 0 && replaceCurrent) {
            ReplaceAttributeRecord(attribs, split[i].Bytes);
            continue;
        }
        AppendAttributeRecord(attribs, split[i].AttribId, split[i].Bytes);
        if (i == 0)
            continue;
        links.SetIndexName("");
        for (const TAttributeUser& user : split[i].Users) {
            if (!links.FindKey({user.MapId, user.ElmId}))
                throw plat::Exception("The attribute link of an element disappeared");
            links.Edit();
            newMapAttr.AttribId.In(links).SetAsInteger(split[i].AttribId);
            links.Post();
        }
    }
}

// Sums the straight segment lengths between the geometry's nodes in primary-key order, with the
// integer X and Y scaled by 0.01. For example, nodes (0,0) and (300,400) give 3 and 4, so the
// length is 5. None or one node gives 0. The range is cancelled afterwards, but the primary index
// stays selected.
double GeometryLength(TNodeTable& nodes, std::int32_t geoId) {
    pdx::TTable& pnt = nodes.Table;
    pnt.SetIndexName("");
    pnt.SetRange({geoId}, {geoId});
    double length = 0;
    bool first = true;
    double px = 0;
    double py = 0;
    for (; !pnt.Eof(); pnt.Next()) {
        const double x = nodes.X.In(pnt).AsInteger() * 0.01;
        const double y = nodes.Y.In(pnt).AsInteger() * 0.01;
        if (!first)
            length += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
        first = false;
        px = x;
        py = y;
    }
    pnt.CancelRange();
    return length;
}

// Removes, in this folder only and not its sub-folders, the files whose names begin with RES or
// TRANS and those with the extension .BGR, ignoring ASCII case. A file that cannot be removed is
// passed over silently.
void DeleteResultFilesIn(const fs::path& folder) {
    TDirectoryReader reader;
    reader.ReadFolder(folder);
    for (const auto& files : {reader.GetFilesByPrefix("RES"), reader.GetFilesByPrefix("TRANS"),
                              reader.GetFilesByExt(".BGR")}) {
        for (const fs::path& file : files) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    }
}

// The folder that holds the model's information file, as MapInfoFile gives its path.
fs::path ModelFolderOf(const fs::path& project, std::int32_t mapId) {
    return MapInfoFile(project, mapId).parent_path();
}

// Reads every MAP row in primary order into (MAPID, METHODID) pairs, with a blank method stored as
// 0, then sorts them by model id and method.
TMethodList::TMethodList(pdx::TTable& map) {
    pdx::TFieldRef mapId("MAPID"), methodId("METHODID");
    map.SetIndexName("");
    for (map.First(); !map.Eof(); map.Next()) {
        const pdx::TField method = methodId.In(map);
        methods_.emplace_back(mapId.In(map).AsInteger(), method.IsNull() ? 0 : method.AsInteger());
    }
    std::sort(methods_.begin(), methods_.end());
}

// The last found entry is tried first, then a binary search is used; absent models answer nullptr
// without moving last_.
const std::pair<std::int32_t, std::int32_t>* TMethodList::Find(std::int32_t mapId) const {
    if (last_ < methods_.size() && methods_[last_].first == mapId)
        return &methods_[last_];
    const auto it = std::lower_bound(methods_.begin(), methods_.end(), mapId,
                                     [](const std::pair<std::int32_t, std::int32_t>& entry,
                                        std::int32_t id) { return entry.first < id; });
    if (it == methods_.end() || it->first != mapId)
        return nullptr;
    last_ = static_cast<std::size_t>(it - methods_.begin());
    return &*it;
}

// A model missing from MAP answers -1, while one with a blank method answers 0.
std::int32_t TMethodList::MethodOf(std::int32_t mapId) const {
    const auto* entry = Find(mapId);
    return entry ? entry->second : -1;
}

bool TMethodList::Has(std::int32_t mapId) const {
    return Find(mapId) != nullptr;
}

} // namespace dbup50
