/*
 * Stores model topology in two tables. MAPELM holds one row per model and element, with geometry,
 * group, type and kid range. ELEMENT holds one row per element, with its names and its origin.
 * Kids are negative ids: a container's kids run down from FirstKidId across KidCount ids. A
 * per-model cache of kid ranges maps a kid to its container, and writes that change a range drop
 * that model's entry. OpenMap only marks an iteration pending, and SettleIteration reads it before
 * anything changes the rows. Walker is a second cursor on MAPELM, so lookups never move the main
 * cursor.
 */
#include "db50/Top_Pdx.h"

#include "ElmTableTools.h"
#include "contracts/db50/GenInfo.h"
#include "db50/PdxTools.h"
#include <pdx/Format.h>
#include <psql/Query.h>
#include <qarn/L_Busy.h>
#include <qarn/L_IdList.h>
#include <repair/ParadoxRepair.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace db50 {

namespace {

// Table names are defined first, followed by the secondary indexes used below: MAPELM by element,
// MAPELM by geometry, and ELEMENT by origin.
constexpr char kMapElm[] = "MAPELM";
constexpr char kElement[] = "ELEMENT";
constexpr char kByElement[] = "MAPELME";
constexpr char kByGeometry[] = "MAPELMG";
constexpr char kByOrigin[] = "ELEMENTO";

constexpr char kMapId[] = "MAPID";
constexpr char kElmId[] = "ELMID";
constexpr char kGeoId[] = "GEOID";
constexpr char kGroupId[] = "GROUPID";
constexpr char kElmType[] = "ELMTYPE";
constexpr char kFirstKid[] = "FIRSTKID";
constexpr char kKidCount[] = "KIDCNT";
constexpr char kShortName[] = "SHNAME";
constexpr char kLongName[] = "LGNAME";
constexpr char kExternal[] = "EXTERNAL";
constexpr char kDatabaseId[] = "DBASEID";
constexpr char kOrgElmId[] = "ORGELMID";

// Names are cut to 10, 45 and 10 characters before they are written.
void WriteNames(pdx::TTable& table, const TElementRec& rec) {
    table.FieldByName(kShortName).SetAsString(CutText(rec.ShortName, 10));
    table.FieldByName(kLongName).SetAsString(CutText(rec.LongName, 45));
    table.FieldByName(kExternal).SetAsString(CutText(rec.External, 10));
}

// The list is handed to the caller, who must Release it, as MoveGroupElements does. The adds are
// batched between BeginUpdate and EndUpdate.
qarn::TLongIntListCom* NewIdList(const std::vector<std::int32_t>& ids) {
    auto* list = new qarn::TLongIntListCom;
    list->BeginUpdate();
    for (std::int32_t id : ids)
        list->Add(id);
    list->EndUpdate();
    return list;
}

// Rows read in a scan between two looks at the pending messages, which are
// never handled while a scan runs: what they do may change the table.
constexpr int kRowsBetweenMessages = 256;

} // namespace

// Holds field handles taken from field names, plus one search key. FindRow and FindElement reuse
// that key for every lookup.
struct TTopTable::TReadTools {
    TFieldRef MapId{kMapId}, ElmId{kElmId}, GeoId{kGeoId}, GroupId{kGroupId}, ElmType{kElmType},
        FirstKid{kFirstKid}, KidCount{kKidCount};
    TFieldRef ShortName{kShortName}, LongName{kLongName}, External{kExternal};
    // A row's fields by place, for scans of many rows.
    TIntegerFields<7> Row{kMapId, kElmId, kGeoId, kGroupId, kElmType, kFirstKid, kKidCount};
    TSearchKey Key;
};

// Both tables are registered with the database as soon as the object is built, before they are
// ever opened.
TTopTable::TTopTable(TTableDatabase* database)
    : TZtTableBase(database), reads_(std::make_unique<TReadTools>()) {
    mapElmTable_.SetTableName(kMapElm);
    elementTable_.SetTableName(kElement);
    Database()->RegisterTable(&mapElmTable_);
    Database()->RegisterTable(&elementTable_);
}

TTopTable::~TTopTable() {
    FreeKeyCounter();
    if (walkTable_)
        walkTable_->Close();
    mapElmTable_.Close();
    elementTable_.Close();
}

void TTopTable::CreateTable() {
    RowsChanged();
    elmtools::Recreate(mapElmTable_, *Database());
    elmtools::Recreate(elementTable_, *Database());
}

void TTopTable::OpenTable() {
    elmtools::OpenShared(mapElmTable_, *Database());
    elmtools::OpenShared(elementTable_, *Database());
}

// ELEMENT is tried only once MAPELM has opened exclusively. The result is false if either open
// meets a lock conflict.
bool TTopTable::OpenExclusive() {
    // The walking cursor would hold MAPELM open shared.
    if (walkTable_)
        walkTable_->Close();
    elmtools::Prepare(mapElmTable_, *Database());
    elmtools::Prepare(elementTable_, *Database());
    return OpenExclusiveTable(mapElmTable_) && OpenExclusiveTable(elementTable_);
}

void TTopTable::CloseTable() {
    // Pending writes are flushed before anything closes. The key counter and the walker are then
    // closed, so no second open remains.
    FlushTable();
    FreeKeyCounter();
    if (walkTable_)
        walkTable_->Close();
    mapElmTable_.Close();
    elementTable_.Close();
    RowsChanged();
}

void TTopTable::FlushTable() {
    elmtools::Flush(mapElmTable_);
    elmtools::Flush(elementTable_);
}

// Rereads what another process wrote; the cached kid ranges go with it.
void TTopTable::RefreshTable() {
    SettleIteration();
    elmtools::Refresh(mapElmTable_);
    elmtools::Refresh(elementTable_);
    RowsChanged();
}

void TTopTable::DeleteTable() {
    CloseTable();
    elmtools::Drop(mapElmTable_, *Database());
    elmtools::Drop(elementTable_, *Database());
}

// The open starts the model's iteration; its rows are read only when it is
// walked (or before they change), so that a caller who reads the model in a
// walk of its own (TRowWalk) reads them once.
bool TTopTable::OpenMap(std::int32_t mapId, int /*Mode*/) {
    // The model's ids are not read here. iterPending_ makes SettleIteration or NextElement read
    // them later.
    iterMapId_ = mapId;
    iterIds_ = {};
    iterIndex_ = 0;
    iterPending_ = true;
    return true;
}

// Writers call this first, so a pending iteration captures the rows as they were when the model
// was opened.
void TTopTable::SettleIteration() {
    if (iterPending_)
        FirstElement(iterMapId_);
}

void TTopTable::CloseMap(std::int32_t /*MapId*/) {}

void TTopTable::CreateMap(std::int32_t /*MapId*/) {}

void TTopTable::CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) {
    qarn::TBusyGuard busy;
    // Read first, then write: the copies land in the table the range walks.
    const std::vector<TElmTopRec> rows = ReadModelRows(Walker(), srcMapId);
    // Each row is a copy, so changing MapId leaves the rows that were read untouched.
    for (TElmTopRec rec : rows) {
        rec.MapId = dstMapId;
        SaveElementRow(rec);
        qarn::ProcessPendingMessages();
    }
}

// Deletes all of the model's MAPELM rows with one SQL statement. ELEMENT rows stay until Purge
// finds them unreferenced. The model's kid cache is dropped. If this model was being iterated, the
// iteration ends, and no read stays pending.
void TTopTable::DeleteMap(std::int32_t mapId) {
    psql::TQuery query;
    query.SetDatabaseName(Database()->ProjectPath());
    query.Add("DELETE FROM " + std::string(kMapElm) + " WHERE " + kMapId + " = " +
              std::to_string(mapId));
    query.ExecSQL();
    kidIndexes_.erase(mapId);
    if (iterMapId_ == mapId) {
        iterIds_.clear();
        iterIndex_ = 0;
        iterPending_ = false;
    }
}

// The element table writes the topology of an export itself.
void TTopTable::ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) {}

// Positions mapElmTable_ on the primary key of model id and element id.
bool TTopTable::FindRow(std::int32_t mapId, std::int32_t elmId) {
    return FindPrimaryKey(mapElmTable_, reads_->Key.Of(mapId, elmId));
}

bool TTopTable::FindElement(std::int32_t elmId) {
    return FindPrimaryKey(elementTable_, reads_->Key.Of(elmId));
}

struct TTopTable::TRowFields {
    pdx::TField MapId, ElmId, GeoId, GroupId, ElmType, FirstKid, KidCount;
};

// Looks up the seven topology fields of the given table in one step.
TTopTable::TRowFields TTopTable::RowFieldsOf(pdx::TTable& table) {
    TReadTools& f = *reads_;
    return {f.MapId.In(table),   f.ElmId.In(table),    f.GeoId.In(table),   f.GroupId.In(table),
            f.ElmType.In(table), f.FirstKid.In(table), f.KidCount.In(table)};
}

void TTopTable::ReadRow(pdx::TTable& table, TElmTopRec& rec) {
    ReadRow(table, RowFieldsOf(table), rec);
}

void TTopTable::ReadRow(pdx::TTable& table, const TRowFields& f, TElmTopRec& rec) {
    const pdx::TRecordView row(table);
    rec.MapId = row.AsInteger(f.MapId);
    rec.ElmId = row.AsInteger(f.ElmId);
    rec.GeoId = row.AsInteger(f.GeoId);
    rec.GroupId = row.AsInteger(f.GroupId);
    rec.ItemType = static_cast<std::uint16_t>(row.AsInteger(f.ElmType));
    rec.FirstKidId = row.AsInteger(f.FirstKid);
    rec.KidCount = row.AsInteger(f.KidCount);
}

void TTopTable::SaveElementRow(const TElmTopRec& rec) {
    SettleIteration();
    // Whether the row's kid range (as a walk sees it) changes.
    bool kidsChange = rec.KidCount != 0;
    if (FindRow(rec.MapId, rec.ElmId)) {
        TElmTopRec stored;
        ReadRow(mapElmTable_, stored);
        kidsChange = (stored.GeoId != 0) != (rec.GeoId != 0) ||
                     stored.FirstKidId != rec.FirstKidId || stored.KidCount != rec.KidCount;
        mapElmTable_.Edit();
    } else {
        mapElmTable_.Insert();
        mapElmTable_.FieldByName(kMapId).SetAsInteger(rec.MapId);
        mapElmTable_.FieldByName(kElmId).SetAsInteger(rec.ElmId);
    }
    mapElmTable_.FieldByName(kGeoId).SetAsInteger(rec.GeoId);
    mapElmTable_.FieldByName(kGroupId).SetAsInteger(rec.GroupId);
    mapElmTable_.FieldByName(kElmType).SetAsInteger(static_cast<std::int16_t>(rec.ItemType));
    mapElmTable_.FieldByName(kFirstKid).SetAsInteger(rec.FirstKidId);
    mapElmTable_.FieldByName(kKidCount).SetAsInteger(rec.KidCount);
    // A failed Post cancels the edit, so the table does not stay in edit or insert state, and then
    // the error is rethrown.
    try {
        mapElmTable_.Post();
    } catch (...) {
        mapElmTable_.Cancel();
        throw;
    }
    // Only this model's cache entry is dropped.
    if (kidsChange)
        kidIndexes_.erase(rec.MapId);
}

void TTopTable::ReadElementRow(std::int32_t mapId, std::int32_t elmId, TElmTopRec& rec) {
    // A negative id is a kid and is looked up through its container. For example, kid -3 in
    // container 7, whose FirstKidId is -1 and KidCount is 4, reads row 7 and reports ElmId -3.
    const std::int32_t id = elmId < 0 ? FindKidParent(mapId, elmId) : elmId;
    rec = {};
    // A row with no geometry, or a missing row, leaves rec all zeros.
    if (FindRow(mapId, id) && reads_->GeoId.In(mapElmTable_).AsInteger() != 0)
        ReadRow(mapElmTable_, rec);
    // A kid keeps its own id in its container's row; a kid of no container
    // reads as zeros like any missing row.
    if (id != 0 && rec.ElmId == id)
        rec.ElmId = elmId;
}

bool TTopTable::RowExists(std::int32_t mapId, std::int32_t elmId) {
    return FindRow(mapId, elmId);
}

void TTopTable::DeleteElementRow(std::int32_t mapId, std::int32_t elmId) {
    // The model's kid cache is dropped only when a row was actually deleted.
    SettleIteration();
    if (FindRow(mapId, elmId)) {
        mapElmTable_.Delete();
        kidIndexes_.erase(mapId);
    }
}

std::int32_t TTopTable::AddElementInfo(const TElementRec& rec) {
    // The names are written under the next free element id, and that id is returned.
    return elmtools::InsertUnderNextId(elementTable_, kElmId,
                                       [&] { WriteNames(elementTable_, rec); });
}

void TTopTable::SaveElementInfo(std::int32_t elmId, const TElementRec& rec) {
    // Updates the element's row if it exists and inserts one under elmId if it does not.
    if (FindElement(elmId)) {
        elementTable_.Edit();
    } else {
        elementTable_.Insert();
        elementTable_.FieldByName(kElmId).SetAsInteger(elmId);
    }
    WriteNames(elementTable_, rec);
    try {
        elementTable_.Post();
    } catch (...) {
        elementTable_.Cancel();
        throw;
    }
}

void TTopTable::ReadNames(pdx::TTable& table, TElementRec& rec) {
    rec.ShortName = reads_->ShortName.In(table).AsString();
    rec.LongName = reads_->LongName.In(table).AsString();
    rec.External = reads_->External.In(table).AsString();
}

void TTopTable::ReadElementInfo(std::int32_t elmId, TElementRec& rec) {
    rec = {};
    if (FindElement(elmId))
        ReadNames(elementTable_, rec);
}

// The three spans are indexed in parallel, so the two name spans must be at least as long as
// elmIds. Both name spans are cleared first, so an id that the walk does not find reads as empty
// names. The names are taken straight from raw record bytes, using field descriptors looked up
// once before the walk.
void TTopTable::ReadElementNames(TKeyWalk& walk, std::span<const std::int32_t> elmIds,
                                 std::span<std::string> shortNames,
                                 std::span<plat::TArenaString> longNames) {
    for (std::size_t i = 0; i < elmIds.size(); ++i) {
        shortNames[i].clear();
        longNames[i].clear();
    }
    pdx::TTable& table = walk.Table();
    const std::vector<pdx::TFieldDesc>& fields = table.Header().Fields;
    const pdx::TFieldDesc& shortField =
        fields[static_cast<std::size_t>(reads_->ShortName.In(table).Index())];
    const pdx::TFieldDesc& longField =
        fields[static_cast<std::size_t>(reads_->LongName.In(table).Index())];
    walk.ReadEach({}, elmIds, [&](std::size_t i, const std::uint8_t* record) {
        shortNames[i] = pdx::FieldString(shortField, record);
        // An alpha field's text goes straight to where the element keeps it,
        // in room of its own size: assigned, it would take the room a string
        // grows by.
        if (longField.Type == pdx::TFieldType::Alpha)
            longNames[i] =
                plat::TArenaString(pdx::AlphaText(record + longField.Offset, longField.Size));
        else
            longNames[i] = plat::TArenaString(pdx::FieldString(longField, record));
    });
}

bool TTopTable::ElementInfoExists(std::int32_t elmId) {
    return FindElement(elmId);
}

void TTopTable::DeleteElementInfo(std::int32_t elmId) {
    if (FindElement(elmId))
        elementTable_.Delete();
}

void TTopTable::GetOrigin(std::int32_t elmId, std::int32_t& databaseId, std::int32_t& orgElmId) {
    // Both outputs are zero when the element does not exist.
    databaseId = 0;
    orgElmId = 0;
    if (!FindElement(elmId))
        return;
    databaseId = elementTable_.FieldByName(kDatabaseId).AsInteger();
    orgElmId = elementTable_.FieldByName(kOrgElmId).AsInteger();
}

void TTopTable::SetOrigin(std::int32_t elmId, std::int32_t databaseId, std::int32_t orgElmId) {
    // An id with no ELEMENT row is ignored.
    if (!FindElement(elmId))
        return;
    elementTable_.Edit();
    elementTable_.FieldByName(kDatabaseId).SetAsInteger(databaseId);
    elementTable_.FieldByName(kOrgElmId).SetAsInteger(orgElmId);
    elementTable_.Post();
}

// Created on first use and reopened whenever it is closed. Joining the process's open lets it read
// MAPELM even while mapElmTable_ holds the table exclusively.
pdx::TTable& TTopTable::Walker() {
    if (!walkTable_)
        walkTable_ = std::make_unique<pdx::TTable>();
    if (!walkTable_->Active()) {
        walkTable_->SetDatabaseName(mapElmTable_.DatabaseName());
        walkTable_->SetTableName(kMapElm);
        // It reads beside this object's own open, also an exclusive one.
        walkTable_->SetJoinProcessOpen(true);
        walkTable_->Open();
    }
    return *walkTable_;
}

// The values come in the order in which Row lists its fields: model, element, geometry, group,
// type, first kid, count.
TElmTopRec TTopTable::RowOf(const pdx::TTable& table, const std::uint8_t* record) const {
    std::array<std::int32_t, 7> value{};
    reads_->Row.Read(table, record, value);
    TElmTopRec rec;
    rec.MapId = value[0];
    rec.ElmId = value[1];
    rec.GeoId = value[2];
    rec.GroupId = value[3];
    rec.ItemType = static_cast<std::uint16_t>(value[4]);
    rec.FirstKidId = value[5];
    rec.KidCount = value[6];
    return rec;
}

template <class TEach> void TTopTable::ScanRows(pdx::TTable& table, TEach each) {
    reads_->Row.Prepare(table);
    // A scan after the pending messages starts on the row the one before
    // ended on, read already (unless what they did moved the cursor).
    std::int32_t lastId = 0;
    bool resumed = false;
    // Each pass of the outer loop reads one batch of at most 256 rows and then handles pending
    // messages. The loop stops at the end of the table.
    while (!table.Eof()) {
        int read = 0;
        table.Scan([&](const std::uint8_t* record) {
            const TElmTopRec rec = RowOf(table, record);
            // Only the first row of a resumed batch is checked, because std::exchange clears the
            // flag. That row is skipped when it repeats the last row read.
            if (std::exchange(resumed, false) && rec.ElmId == lastId)
                return true;
            each(rec);
            lastId = rec.ElmId;
            // Returning false ends the batch after 256 rows.
            return ++read < kRowsBetweenMessages;
        });
        resumed = true;
        qarn::ProcessPendingMessages();
    }
}

// Uses the primary index with a range on the model id. Rows whose geometry is zero are left out.
std::vector<TElmTopRec> TTopTable::ReadModelRows(pdx::TTable& table, std::int32_t mapId) {
    std::vector<TElmTopRec> rows;
    SelectIndex(table, "");
    elmtools::TRange range(table, {mapId}, {mapId});
    ScanRows(table, [&rows](const TElmTopRec& rec) {
        if (rec.GeoId != 0)
            rows.push_back(rec);
    });
    return rows;
}

// Ends any pending iteration and reads the model's element ids for NextElement. The same rows
// rebuild the kid cache, so no second read is needed. Returns the number of elements.
std::int32_t TTopTable::FirstElement(std::int32_t mapId) {
    iterPending_ = false;
    iterMapId_ = mapId;
    iterIndex_ = 0;
    iterIds_.clear();
    const std::vector<TElmTopRec> rows = ReadModelRows(mapElmTable_, mapId);
    iterIds_.reserve(rows.size());
    for (const TElmTopRec& rec : rows)
        iterIds_.push_back(rec.ElmId);
    KidIndexOf(mapId, &rows);
    return static_cast<std::int32_t>(iterIds_.size());
}

// Each call reads the next id through ReadElementRow, so the row comes back as it is now. Returns
// false at the end.
bool TTopTable::NextElement(TElmTopRec& rec) {
    SettleIteration();
    if (iterIndex_ >= iterIds_.size()) {
        // The walk is over: a model of many elements would hold its ids
        // while the model stays open.
        iterIds_ = {};
        iterIndex_ = 0;
        return false;
    }
    ReadElementRow(iterMapId_, iterIds_[iterIndex_], rec);
    ++iterIndex_;
    return true;
}

// TRowWalk reads all of the model's rows in one run on the primary key. It then hands them out
// through Next.
TTopTable::TRowWalk::TRowWalk(TTopTable& top, std::int32_t mapId) : top_(top), mapId_(mapId) {
    // The model's rows are read in one scan that stops where they end.
    TKeyWalk cursor(top.mapElmTable_);
    pdx::TTable& table = cursor.Table();
    top.reads_->Row.Prepare(table);
    std::int32_t previousId = 0;
    cursor.ReadRun({mapId}, [&](const std::uint8_t* record) {
        const TElmTopRec row = top.RowOf(table, record);
        // Rows of one key lie next to each other; a search finds the first.
        const bool first = row.ElmId != previousId;
        previousId = row.ElmId;
        if (row.GeoId != 0) {
            rows_.push_back(row);
            // Only the first row of each positive id is handed out as read. Later duplicates and
            // non-positive ids go through ReadElementRow, so they read whatever a key search or a
            // kid lookup gives.
            keyed_.push_back(first && row.ElmId > 0);
        }
        return true;
    });
    qarn::ProcessPendingMessages();
    // The walk takes the iteration's place: it ends as one read to the end.
    top.iterMapId_ = mapId;
    top.iterIds_ = {};
    top.iterIndex_ = 0;
    top.iterPending_ = false;
    top.KidIndexOf(mapId, &rows_);
}

bool TTopTable::TRowWalk::Next(TElmTopRec& rec, bool& keyed) {
    if (next_ >= rows_.size())
        return false;
    keyed = keyed_[next_];
    if (keyed)
        rec = rows_[next_];
    else
        top_.ReadElementRow(mapId_, rows_[next_].ElmId, rec);
    ++next_;
    return true;
}

// Also restarts the element iteration on this model.
std::int32_t TTopTable::GetElementCount(std::int32_t mapId) {
    return FirstElement(mapId);
}

// Kid ids count down from FirstKidId. For example, FirstKidId -1 with KidCount 3 gives -1, -2 and
// -3. The caller must Release the list.
qarn::TLongIntListCom* TTopTable::GetKidIds(std::int32_t mapId, std::int32_t elmId) {
    TElmTopRec rec;
    ReadElementRow(mapId, elmId, rec);
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < rec.KidCount; ++i)
        ids.push_back(rec.FirstKidId - i);
    return NewIdList(ids);
}

// When rows are given, the index is always rebuilt from them. Otherwise a cached index is
// returned, or the rows are read through Walker. Each container's range is Low exclusive to High
// inclusive. For example, FirstKidId -1 with KidCount 3 gives (-4, -1], which holds -3 to -1.
const TTopTable::TKidIndex& TTopTable::KidIndexOf(std::int32_t mapId,
                                                  const std::vector<TElmTopRec>* rows) {
    if (rows == nullptr) {
        if (const auto known = kidIndexes_.find(mapId); known != kidIndexes_.end())
            return known->second;
    }
    // The model's rows are read on a cursor of their own, so that a lookup
    // never disturbs a walk of the table.
    std::vector<TElmTopRec> read;
    if (rows == nullptr) {
        read = ReadModelRows(Walker(), mapId);
        rows = &read;
    }
    TKidIndex index;
    for (const TElmTopRec& rec : *rows)
        if (rec.KidCount != 0)
            index.InElementOrder.push_back(
                {rec.FirstKidId - rec.KidCount, rec.FirstKidId, rec.ElmId});
    index.ByHigh = index.InElementOrder;
    std::sort(index.ByHigh.begin(), index.ByHigh.end(),
              [](const TKidRange& a, const TKidRange& b) { return a.High < b.High; });
    for (std::size_t i = 0; i < index.ByHigh.size(); ++i) {
        const TKidRange& range = index.ByHigh[i];
        // Ranges sorted by High count as overlapping when one is inverted or starts below the High
        // of the range before it. Adjacent ranges such as (-7, -4] and (-4, -1] share only an
        // endpoint, which is not an overlap.
        if (range.Low > range.High || (i > 0 && range.Low < index.ByHigh[i - 1].High))
            index.Overlapping = true;
    }
    // The index is stored in the cache, and a reference to the stored copy is returned.
    return kidIndexes_[mapId] = std::move(index);
}

std::int32_t TTopTable::FindKidParent(std::int32_t mapId, std::int32_t kidId) {
    const TKidIndex& index = KidIndexOf(mapId, nullptr);
    const auto holds = [kidId](const TKidRange& r) { return r.Low < kidId && kidId <= r.High; };
    if (index.Overlapping) {
        // Damaged ranges: the first container in element order wins.
        for (const TKidRange& range : index.InElementOrder)
            if (holds(range))
                return range.ElmId;
        return 0;
    }
    // Disjoint ranges sorted by High let a binary search find the first range whose High is at or
    // above the kid. That range is the only candidate. The result is 0 when nothing holds the kid.
    const auto found =
        std::lower_bound(index.ByHigh.begin(), index.ByHigh.end(), kidId,
                         [](const TKidRange& r, std::int32_t id) { return r.High < id; });
    return found != index.ByHigh.end() && holds(*found) ? found->ElmId : 0;
}

// Counts the MAPELM rows on the geometry index that refer to this geometry id, across all models.
std::int32_t TTopTable::GeoRefCount(std::int32_t geoId) {
    elmtools::Prepare(mapElmTable_, *Database());
    return CountKeyRecords(mapElmTable_, geoId, kByGeometry);
}

qarn::TLongIntListCom* TTopTable::GetElementMaps(std::int32_t elmId) {
    pdx::TTable& table = Walker();
    // The maps are read through the walker on the element index. The primary index is restored
    // afterwards.
    SelectIndex(table, kByElement);
    std::vector<std::int32_t> maps;
    {
        elmtools::TRange range(table, {elmId}, {elmId});
        for (; !table.Eof(); table.Next())
            maps.push_back(table.FieldByName(kMapId).AsInteger());
    }
    SelectIndex(table, "");
    return NewIdList(maps);
}

qarn::TLongIntListCom* TTopTable::GetGroupElements(std::int32_t mapId, std::int32_t groupId) {
    std::vector<std::int32_t> ids;
    for (const TElmTopRec& rec : ReadModelRows(Walker(), mapId))
        if (rec.GroupId == groupId)
            ids.push_back(rec.ElmId);
    return NewIdList(ids);
}

void TTopTable::MoveGroupElements(std::int32_t mapId, std::int32_t fromGroup,
                                  std::int32_t toGroup) {
    // The ids are collected before any row is edited. Each edit is then a separate key lookup.
    qarn::TLongIntListCom* ids = GetGroupElements(mapId, fromGroup);
    for (int i = 0; i < ids->Count(); ++i)
        SetRowGroup(mapId, ids->Get(i), toGroup);
    ids->Release();
}

void TTopTable::SetRowGroup(std::int32_t mapId, std::int32_t elmId, std::int32_t groupId) {
    // A missing row is ignored. This write does not touch the kid cache.
    if (!FindRow(mapId, elmId))
        return;
    mapElmTable_.Edit();
    mapElmTable_.FieldByName(kGroupId).SetAsInteger(groupId);
    mapElmTable_.Post();
}

std::int32_t TTopTable::LocalIdOf(std::int32_t ownDatabaseId, std::int32_t databaseId,
                                  std::int32_t orgElmId) {
    // An id from this same database is already local. Otherwise a zero in either part gives 0. Any
    // other pair is searched for on the origin index, and the primary index is restored
    // afterwards.
    if (databaseId == ownDatabaseId)
        return orgElmId;
    if (databaseId == 0 || orgElmId == 0)
        return 0;
    SelectIndex(elementTable_, kByOrigin);
    const bool found = elementTable_.FindKey({databaseId, orgElmId});
    const std::int32_t id = found ? elementTable_.FieldByName(kElmId).AsInteger() : 0;
    SelectIndex(elementTable_, "");
    return id;
}

// Packs the kid ranges downward from -1 in element order. For example, counts 3 and 2 give first
// kids -1 and -4, and the return value is -5, the lowest kid id in use. Rows without kids are left
// as they are.
std::int32_t TTopTable::RenumberKids(std::int32_t mapId) {
    std::int32_t next = 0;
    for (TElmTopRec rec : ReadModelRows(Walker(), mapId)) {
        if (rec.KidCount <= 0)
            continue;
        rec.FirstKidId = next - 1;
        next -= rec.KidCount;
        SaveElementRow(rec);
    }
    return next;
}

// The numbering passes when every range lies below zero, none reaches below lastKid, and no range
// starts below the first kid of the one sorted before it. For example, lastKid -5 with ranges (-4,
// 2) and (-1, 3) passes. A model with no kids always passes.
bool TTopTable::CheckKidNumbering(std::int32_t mapId, std::int32_t lastKid) {
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges; // FirstKidId, KidCount
    for (const TElmTopRec& rec : ReadModelRows(Walker(), mapId))
        if (rec.KidCount >= 1)
            ranges.emplace_back(rec.FirstKidId, rec.KidCount);
    if (ranges.empty())
        return true;
    std::sort(ranges.begin(), ranges.end());
    const auto& [lowestFirst, lowestCount] = ranges.front();
    if (lowestFirst - lowestCount < lastKid - 1 || ranges.back().first >= 0)
        return false;
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first - ranges[i].second < ranges[i - 1].first)
            return false;
    return true;
}

// Deletes every ELEMENT row that no MAPELM row refers to. Preparing MAPELM first lets the key
// counter read it.
void TTopTable::Purge() {
    elmtools::Prepare(mapElmTable_, *Database());
    SelectIndex(elementTable_, "");
    elementTable_.CancelRange();
    elementTable_.First();
    while (!elementTable_.Eof()) {
        const std::int32_t id = elementTable_.FieldByName(kElmId).AsInteger();
        if (CountKeyRecords(mapElmTable_, id, kByElement) == 0)
            elementTable_.Delete(); // moves on to the next row
        else
            elementTable_.Next();
        qarn::ProcessPendingMessages();
    }
}

bool TTopTable::Verify(repair::TParadoxRepair& repair) {
    CloseTable();
    elmtools::Prepare(mapElmTable_, *Database());
    elmtools::Prepare(elementTable_, *Database());
    // Both tables are always verified, because both results are taken before they are combined.
    const bool mapElm = VerifyWithSchema(repair, mapElmTable_, SchemaOf(kMapElm), true);
    const bool element = VerifyWithSchema(repair, elementTable_, SchemaOf(kElement), true);
    return mapElm && element;
}

bool TTopTable::Regenerate(repair::TParadoxRepair& repair) {
    // The pack takes each table for itself: no reading cursor may stay.
    FreeKeyCounter();
    if (walkTable_)
        walkTable_->Close();
    // The tables are reopened shared before regeneration, with ELEMENT regenerated first.
    // RowsChanged runs even when a regeneration fails.
    OpenTable();
    const bool element = repair.RegenerateTable(elementTable_);
    const bool mapElm = repair.RegenerateTable(mapElmTable_);
    RowsChanged();
    return element && mapElm;
}

} // namespace db50
