/*
 * Manages the model tree in two tables: one row per model with its method, name, parent, type,
 * lock, import origin and last kid id, and up to five period rows per model keyed by model id and
 * index. Each model's header file is reached through a TMapMapTable object; open ones sit in
 * openMaps_, and closed ones move to closedMaps_ so a later open can reuse them when the project
 * folder is the same. TModelUse opens a model for sole use for one operation and closes it only if
 * it opened it, so nested operations share one open. GetMapInfo merges the header record, the
 * row's fields and the period rows into one record, and SaveMapInfo writes the header before the
 * row and the periods.
 */
#include "db50/Map_Pdx.h"

#include "DateTimes.h"
#include "ExportTarget.h"
#include "contracts/db50/db_abs.h"
#include "db50/PdxTools.h"
#include "db50/RecordFactory.h"
#include "qarn/ReleasePtr.h"
#include <pdx/Errors.h>
#include <plat/Files.h>
#include <plat/Stream.h>
#include <plat/ui/UiHost.h>
#include <qarn/L_IdList.h>
#include <qarn/L_Identity.h>
#include <qarn/ModelFolder.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace db50 {

namespace {

constexpr char kMapIdField[] = "MAPID";
constexpr char kMethodIdField[] = "METHODID";
constexpr char kDescField[] = "DESC";
constexpr char kParentIdField[] = "PARENTID";
constexpr char kMapTypeField[] = "MAPTYPE";
constexpr char kLockedField[] = "LOCKED";
constexpr char kDbaseIdField[] = "DBASEID";
constexpr char kOrgMapIdField[] = "ORGMAPID";
constexpr char kImpDateField[] = "IMPDATE";
constexpr char kImpOrigField[] = "IMPORIG";
constexpr char kLastKidField[] = "LASTKID";

constexpr char kIndexField[] = "INDEX";
constexpr char kLongNameField[] = "LONGNAME";
constexpr char kShortNameField[] = "SHRTNAME";
constexpr char kStartField[] = "START";
constexpr char kStopField[] = "STOP";
constexpr char kOffsetField[] = "OFFSET";
constexpr char kCalcTypeField[] = "CALCTYPE";

// Indexes that ListRange and FindImportedMap range over: by parent id, by map type, and by
// database id with original map id.
constexpr char kParentIndex[] = "MAPPARNT";
constexpr char kMapTypeIndex[] = "MAPMTYPE";
constexpr char kOriginIndex[] = "MAPORGID";

// Period rows carry INDEX 0 to 4; rows with any other index are skipped when read.
constexpr int kPeriodCount = 5;
// Given as mapType to ListRange to take rows of every type.
constexpr int kAnyMapType = -1;

// A model is opened for reading together with other readers only in mode 1;
// every other mode takes its header file for sole use.
constexpr int kSharedMode = 1;
constexpr int kSoleUseMode = 0;

// The stored offset: the entry's value in hundredths, rounded.
std::int32_t StoredOffset(double offset) {
    // Example: an offset of 1.5 stores as 150. A NaN fails the first comparison, so it stores as
    // the lowest 32-bit value, and values past either end are clamped to that end.
    const double hundredths = std::nearbyint(offset * 100.0);
    constexpr double kLow = std::numeric_limits<std::int32_t>::min();
    constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
    if (!(hundredths >= kLow))
        return std::numeric_limits<std::int32_t>::min();
    if (hundredths > kHigh)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(hundredths);
}

void ReadPeriodEntry(pdx::TTable& table, TPeriodEntry& entry) {
    entry.SetShortName(table.FieldByName(kShortNameField).AsString());
    entry.SetLongName(table.FieldByName(kLongNameField).AsString());
    // START, STOP and CALCTYPE keep only the low 8 bits of the stored integer.
    entry.START = static_cast<std::uint8_t>(table.FieldByName(kStartField).AsInteger());
    entry.STOP = static_cast<std::uint8_t>(table.FieldByName(kStopField).AsInteger());
    // Reverses StoredOffset: a stored 150 reads back as 1.5.
    entry.OFFSET = table.FieldByName(kOffsetField).AsInteger() / 100.0;
    entry.CALCTYPE = static_cast<std::uint8_t>(table.FieldByName(kCalcTypeField).AsInteger());
}

void WritePeriodEntry(pdx::TTable& table, const TPeriodEntry& entry) {
    table.FieldByName(kShortNameField).SetAsString(entry.ShortName());
    table.FieldByName(kLongNameField).SetAsString(entry.LongName());
    table.FieldByName(kStartField).SetAsInteger(entry.START);
    table.FieldByName(kStopField).SetAsInteger(entry.STOP);
    table.FieldByName(kOffsetField).SetAsInteger(StoredOffset(entry.OFFSET));
    table.FieldByName(kCalcTypeField).SetAsInteger(entry.CALCTYPE);
}

// Keeps the window alive during a walk over the rows.
void ProcessPendingEvents() {
    plat::ui::UiHost().ProcessPendingEvents();
}

} // namespace

TMapTable::TMapTable(TTableDatabase* database) : TZtTableBase(database) {
    mapData_.SetTableName(kMapTableName);
    periodData_.SetTableName(kPeriodTableName);
    Database()->RegisterTable(&mapData_);
    Database()->RegisterTable(&periodData_);
}

TMapTable::~TMapTable() {
    // Model objects, and with them their header file handles, are released before the tables are
    // closed.
    FreeMaps();
    mapData_.Close();
    periodData_.Close();
}

void TMapTable::PrepareTable(pdx::TTable& table) {
    if (!table.Active())
        table.SetDatabaseName(Database()->ProjectPath());
}

// ---- table operations ------------------------------------------------------

void TMapTable::CreateTable() {
    // Both tables are closed, dropped when present, and rebuilt empty from their schemas.
    for (pdx::TTable* table : {&mapData_, &periodData_}) {
        table->Close();
        PrepareTable(*table);
        if (table->Exists())
            table->DeleteTable();
        CreateTableFromSchema(*table, SchemaOf(table->TableName()));
    }
}

void TMapTable::OpenTable() {
    // Opens both tables shared; unlike CreateTable it makes no table that is missing.
    for (pdx::TTable* table : {&mapData_, &periodData_}) {
        PrepareTable(*table);
        table->SetExclusive(false);
        table->Open();
    }
}

bool TMapTable::OpenExclusive() {
    PrepareTable(mapData_);
    // The period table is tried only after the map table was opened for sole use.
    if (!OpenExclusiveTable(mapData_))
        return false;
    PrepareTable(periodData_);
    return OpenExclusiveTable(periodData_);
}

void TMapTable::CloseTable() {
    FlushTable();
    mapData_.Close();
    periodData_.Close();
}

void TMapTable::FlushTable() {
    for (pdx::TTable* table : {&mapData_, &periodData_})
        if (table->Active())
            table->FlushBuffers();
}

void TMapTable::RefreshTable() {
    RereadTable(mapData_);
    RereadTable(periodData_);
}

void TMapTable::DeleteTable() {
    for (pdx::TTable* table : {&mapData_, &periodData_}) {
        table->Close();
        PrepareTable(*table);
        table->DeleteTable();
    }
}

// ---- model objects ---------------------------------------------------------

bool TMapTable::OpenMap(std::int32_t mapId, int mode) {
    // A model already open returns false and keeps its state as it is.
    if (openMaps_.contains(mapId))
        return false;
    std::unique_ptr<TMapMapTable> model = TakeClosedModel(mapId);
    try {
        // The header file is shared with other readers only in kSharedMode.
        model->OpenMapInfo(mode == kSharedMode);
    } catch (const plat::EFOpenError&) {
        // A header that cannot be opened is reported through OnLastError, and the model object is
        // dropped rather than put back in closedMaps_; any other exception passes on.
        if (OnLastError)
            OnLastError(kHeaderUnreadable);
        return false;
    }
    openMaps_.emplace(mapId, std::move(model));
    return true;
}

void TMapTable::CloseMap(std::int32_t mapId) {
    const auto found = openMaps_.find(mapId);
    if (found == openMaps_.end())
        return;
    // Keeping the closed object lets a later OpenMapInfo skip rereading a header file that still
    // stands unchanged.
    closedMaps_.insert_or_assign(mapId, std::move(found->second));
    openMaps_.erase(found);
}

void TMapTable::FreeMaps() {
    openMaps_.clear();
    closedMaps_.clear();
}

std::unique_ptr<TMapMapTable> TMapTable::TakeClosedModel(std::int32_t mapId) {
    const std::filesystem::path projectPath = Database()->ProjectPath();
    const auto found = closedMaps_.find(mapId);
    std::unique_ptr<TMapMapTable> model;
    // A closed object is taken out of closedMaps_ whether or not it is reused below.
    if (found != closedMaps_.end()) {
        model = std::move(found->second);
        closedMaps_.erase(found);
    }
    // A model object of another project folder knows nothing of this one.
    if (!model || model->ProjectPath() != projectPath)
        model = std::make_unique<TMapMapTable>(projectPath, mapId);
    return model;
}

TMapMapTable* TMapTable::OpenModel(std::int32_t mapId) {
    const auto found = openMaps_.find(mapId);
    // Only looks the model up; it opens nothing, so callers get nullptr for a model that is not
    // open.
    return found == openMaps_.end() ? nullptr : found->second.get();
}

// A model object for the length of one operation: the model is opened for
// sole use when it is not open yet, and closed again at the end.
class TMapTable::TModelUse {
public:
    TModelUse(TMapTable& owner, std::int32_t mapId) : owner_(owner), mapId_(mapId) {}
    ~TModelUse() {
        if (openedHere_)
            owner_.CloseMap(mapId_);
    }
    TModelUse(const TModelUse&) = delete;
    TModelUse& operator=(const TModelUse&) = delete;

    // Whether the model is open now.
    bool Open() {
        // A model opened elsewhere is used as it is and left open at the end.
        if (owner_.openMaps_.contains(mapId_))
            return true;
        // When opening fails, openedHere_ stays false, so the destructor closes nothing.
        openedHere_ = owner_.OpenMap(mapId_, kSoleUseMode);
        return openedHere_;
    }

private:
    TMapTable& owner_;
    std::int32_t mapId_;
    bool openedHere_ = false;
};

// Creating and copying a model need no work in these tables.
void TMapTable::CreateMap(std::int32_t /*MapId*/) {}

void TMapTable::CopyMap(std::int32_t /*SrcMapId*/, std::int32_t /*DstMapId*/) {}

std::filesystem::path TMapTable::ModelFile(std::int32_t mapId, const char* fileName) {
    const std::filesystem::path folder = qarn::ModelFolder(Database()->ProjectPath(), mapId);
    return plat::ResolveForCreate(folder / fileName);
}

void TMapTable::DeleteMap(std::int32_t mapId) {
    // FindMap leaves mapData_ on the row, which is then deleted.
    if (FindMap(mapId))
        mapData_.Delete();
    SelectIndex(periodData_, "");
    // FindKey with only the model id finds any period row of it, until none is left.
    while (periodData_.FindKey({mapId}))
        periodData_.Delete();
    // Both files are removed with errors ignored, so a missing file is not an error; the model
    // folder itself is not removed.
    for (const char* name : {kMapInfoFileName, kGroundInfoFileName}) {
        std::error_code ignored;
        std::filesystem::remove(ModelFile(mapId, name), ignored);
    }
}

void TMapTable::ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t /*Reserved*/,
                          TDataTypesbaseAbstract* targetDatabase) {
    ExportPeriods(mapId, newMapId,
                  ExportTargetTable<TMapTableInterface>(targetDatabase,
                                                        &TDataTypesbaseInterface::GetMapTable));
}

void TMapTable::ExportPeriods(std::int32_t mapId, std::int32_t newMapId,
                              TMapTableInterface& target) {
    // A cursor of its own, so that writing into a target in this process
    // leaves the walk where it is.
    pdx::TTable cursor;
    cursor.SetDatabaseName(Database()->ProjectPath());
    cursor.SetTableName(kPeriodTableName);
    cursor.Open();
    // Entries without a row keep the values TPeriodInfo{} gives them, not the defaults
    // GetPeriodInfo would fill in.
    TPeriodInfo periods{};
    bool any = false;
    cursor.SetRange({mapId}, {mapId});
    for (cursor.First(); !cursor.Eof(); cursor.Next()) {
        const std::int32_t index = cursor.FieldByName(kIndexField).AsInteger();
        if (index >= 0 && index < kPeriodCount) {
            ReadPeriodEntry(cursor, periods.Entries[index]);
            any = true;
        }
    }
    cursor.Close();
    // A model with no period rows sends nothing to the target.
    if (!any)
        return;
    target.SavePeriodInfo(newMapId, periods);
    ProcessPendingEvents();
}

// ---- rows ------------------------------------------------------------------

bool TMapTable::FindMap(std::int32_t mapId) {
    // When found, mapData_ is left on the row, which the getters below then read.
    return FindPrimaryKey(mapData_, mapKey_.Of(mapId));
}

bool TMapTable::MapExists(std::int32_t mapId) {
    return FindMap(mapId);
}

// Returns 0 when the model has no row.
std::int32_t TMapTable::GetMethodId(std::int32_t mapId) {
    return FindMap(mapId) ? mapData_.FieldByName(kMethodIdField).AsInteger() : 0;
}

bool TMapTable::HasMaps() {
    SelectIndex(mapData_, "");
    return !mapData_.IsEmpty();
}

void TMapTable::GetMapName(std::int32_t mapId, std::string& name) {
    name = FindMap(mapId) ? mapData_.FieldByName(kDescField).AsString() : std::string();
}

std::int32_t TMapTable::GetParentId(std::int32_t mapId) {
    return FindMap(mapId) ? mapData_.FieldByName(kParentIdField).AsInteger() : 0;
}

// Follows parent ids until 0, a missing row, or an id already seen, and returns the last id that
// had a row; 0 when mapId itself has none. Example: 7 with parent 3 with parent 0 gives 3; a loop
// 5 to 6 to 5 gives 6.
std::int32_t TMapTable::GetRootId(std::int32_t mapId) {
    std::int32_t root = 0;
    std::set<std::int32_t> seen;
    for (std::int32_t id = mapId; id != 0 && seen.insert(id).second;) {
        if (!FindMap(id))
            break;
        root = id;
        id = mapData_.FieldByName(kParentIdField).AsInteger();
    }
    return root;
}

// Goes through GetMapInfo, so the row's MAPTYPE wins over the header's; with neither, the default
// record's type is returned.
std::uint8_t TMapTable::GetMapType(std::int32_t mapId) {
    bool found = false;
    qarn::TReleasePtr<TMapInfo> info(GetMapInfo(mapId, found));
    return info->MAPTYPE;
}

bool TMapTable::MapInfoFileExists(std::int32_t mapId) {
    // True only when both the row and the header file exist.
    return FindMap(mapId) && plat::ResolveExisting(Database()->ProjectPath() /
                                                   qarn::ModelFolderName(mapId) / kMapInfoFileName)
                                 .has_value();
}

bool TMapTable::IsMapLocked(std::int32_t mapId, std::string& reason) {
    reason.clear();
    TMapMapTable* model = OpenModel(mapId);
    // A model that is not open counts as locked, with an empty reason; an open one answers from
    // its header record's LOCKED and LOCKRS, not from the row.
    return model == nullptr || model->GetLockReason(reason);
}

std::int32_t TMapTable::GetLastKid(std::int32_t mapId) {
    return FindMap(mapId) ? mapData_.FieldByName(kLastKidField).AsInteger() : 0;
}

// Does nothing without a row; otherwise the change is flushed at once.
void TMapTable::SetLastKid(std::int32_t mapId, std::int32_t value) {
    if (!FindMap(mapId))
        return;
    mapData_.Edit();
    mapData_.FieldByName(kLastKidField).SetAsInteger(value);
    mapData_.Post();
    FlushTable();
}

// Ids are handed out downward from LASTKID: a LASTKID of 0 and a count of 3 give -1, -2 and -3 and
// leave LASTKID at -3. The 64-bit value lets the check catch a count that would pass the lowest
// 32-bit id before anything is stored. Returns nullptr for a count below 1 or a model without a
// row.
qarn::TLongIntListCom* TMapTable::ReserveKidIds(std::int32_t mapId, std::int32_t count) {
    if (count < 1 || !FindMap(mapId))
        return nullptr;
    const std::int64_t last = mapData_.FieldByName(kLastKidField).AsInteger();
    if (last - count < std::numeric_limits<std::int32_t>::min())
        throw plat::Exception("The model " + std::to_string(mapId) + " has no kid ids left for " +
                              std::to_string(count) + " kids");
    qarn::TReleasePtr<qarn::TLongIntListCom> ids(new qarn::TLongIntListCom());
    ids->SetCapacity(count);
    for (std::int32_t i = 1; i <= count; ++i)
        ids->Add(static_cast<std::int32_t>(last - i));
    mapData_.Edit();
    mapData_.FieldByName(kLastKidField).SetAsInteger(static_cast<std::int32_t>(last - count));
    mapData_.Post();
    FlushTable();
    return ids.release();
}

// ---- adding and saving models ----------------------------------------------

std::int32_t TMapTable::InsertMapRow(const TMapInfo& mapInfo) {
    SelectIndex(mapData_, "");
    // The id after the highest one; past the largest id the count starts
    // again from 1, and the inserts below skip the ids that are taken.
    std::int64_t next = 1;
    if (!mapData_.IsEmpty()) {
        mapData_.Last();
        next = std::int64_t{mapData_.FieldByName(kMapIdField).AsInteger()} + 1;
    }
    if (next < 1 || next > std::numeric_limits<std::int32_t>::max())
        next = 1;
    // Example: with a highest id of 41, id 42 is tried first, then 43 if that key is taken; with
    // the highest id at the 32-bit maximum, the count starts again at 1.
    auto id = static_cast<std::int32_t>(next);
    for (;;) {
        mapData_.Insert();
        mapData_.FieldByName(kMapIdField).SetAsInteger(id);
        WriteMapRow(mapInfo);
        // IMPDATE is stored as the record holds it, unlike SaveMapInfo, which replaces a value of
        // zero or less.
        mapData_.FieldByName(kImpDateField).SetAsDateTime(mapInfo.IMPDATE);
        // A new model starts with LASTKID 0.
        mapData_.FieldByName(kLastKidField).SetAsInteger(0);
        try {
            mapData_.Post();
            return id;
        } catch (const pdx::EDBEngineError& error) {
            mapData_.Cancel();
            // The id is taken (by another session since our look, or after
            // the count started again).
            if (error.ErrorCode() != pdx::errKeyViolation)
                throw;
            ++id;
        }
    }
}

// The row's fields that the record sets, except the id, IMPDATE and LASTKID.
void TMapTable::WriteMapRow(const TMapInfo& mapInfo) {
    mapData_.FieldByName(kMethodIdField).SetAsInteger(mapInfo.METHODID);
    // DESC is cut to 45 characters, as ListRange also cuts it.
    mapData_.FieldByName(kDescField).SetAsString(CutText(mapInfo.DESC, 45));
    mapData_.FieldByName(kParentIdField).SetAsInteger(mapInfo.PARENTID);
    mapData_.FieldByName(kMapTypeField).SetAsInteger(mapInfo.MAPTYPE);
    mapData_.FieldByName(kLockedField).SetAsInteger(mapInfo.LOCKED);
    mapData_.FieldByName(kDbaseIdField).SetAsInteger(mapInfo.DBASEID);
    mapData_.FieldByName(kOrgMapIdField).SetAsInteger(mapInfo.ORGMAPID);
    mapData_.FieldByName(kImpOrigField).SetAsInteger(mapInfo.IMPORIG);
}

std::int32_t TMapTable::AddMap(TMapInfo* mapInfo) {
    if (mapInfo == nullptr)
        throw plat::Exception("TMapTable.AddMap: no model record");
    // The row comes first, because its id names the header file's folder.
    const std::int32_t id = InsertMapRow(*mapInfo);
    // A model whose header or periods could not be written is taken out
    // again, so that no half-made entry stays in the tree.
    try {
        // A local object, not put into openMaps_; CreateMapInfoFile wipes any folder left under
        // this id and writes an empty header, which BuildMapInfo then replaces with the record.
        TMapMapTable model(Database()->ProjectPath(), id);
        model.CreateMapInfoFile();
        model.BuildMapInfo(mapInfo);
        SavePeriodInfo(id, mapInfo->Periods);
    } catch (...) {
        DeleteMap(id);
        throw;
    }
    return id;
}

std::int32_t TMapTable::AddMapWithLastKid(TMapInfo* mapInfo, std::int32_t lastKid) {
    const std::int32_t id = AddMap(mapInfo);
    // Overwrites the LASTKID of 0 that AddMap stored.
    SetLastKid(id, lastKid);
    return id;
}

// Nothing is saved for a null record or a model whose header cannot be opened; without a row, the
// header file is left unwritten too.
void TMapTable::SaveMapInfo(std::int32_t mapId, TMapInfo* mapInfo) {
    if (mapInfo == nullptr)
        return;
    TModelUse use(*this, mapId);
    if (!use.Open())
        return;
    if (FindMap(mapId)) {
        // The header is written before the row, so a failed header write leaves the row and
        // periods unchanged.
        OpenModel(mapId)->BuildMapInfo(mapInfo);
        mapData_.Edit();
        WriteMapRow(*mapInfo);
        mapData_.FieldByName(kImpDateField)
            .SetAsDateTime(mapInfo->IMPDATE > 0.0 ? mapInfo->IMPDATE : kNoImportDate);
        mapData_.Post();
        SavePeriodInfo(mapId, mapInfo->Periods);
    }
    // Flushes even when no row was found.
    FlushTable();
}

void TMapTable::MarkMapChanged(std::int32_t mapId) {
    // Holding the model open here makes the TModelUse inside GetMapInfo and SaveMapInfo find it
    // open, so both work on one open instead of opening and closing it twice.
    TModelUse use(*this, mapId);
    if (!use.Open())
        return;
    bool found = false;
    qarn::TReleasePtr<TMapInfo> info(GetMapInfo(mapId, found));
    info->CHADATE = NowDateTime();
    // The user name is cut to the 10 characters the header's CHABY field takes.
    info->CHABY = CutText(qarn::Identity().UserName, 10);
    SaveMapInfo(mapId, info.get());
}

// found tells whether the header could be opened, not whether the row exists; either way a record
// is returned.
TMapInfo* TMapTable::GetMapInfo(std::int32_t mapId, bool& found) {
    TModelUse use(*this, mapId);
    found = use.Open();
    qarn::TReleasePtr<TMapInfo> record(found ? OpenModel(mapId)->ParseMapInfo() : nullptr);
    // A header that was not opened or was refused by the decoder gives a fresh default record for
    // this id.
    if (!record) {
        record.reset(CreateMapInfo());
        record->MAPID = mapId;
    }
    // The row's fields win over the header file's copies.
    if (FindMap(mapId)) {
        record->DESC = mapData_.FieldByName(kDescField).AsString();
        record->PARENTID = mapData_.FieldByName(kParentIdField).AsInteger();
        record->MAPTYPE =
            static_cast<std::uint8_t>(mapData_.FieldByName(kMapTypeField).AsInteger());
        record->LOCKED = static_cast<std::uint8_t>(mapData_.FieldByName(kLockedField).AsInteger());
        record->METHODID =
            static_cast<std::int16_t>(mapData_.FieldByName(kMethodIdField).AsInteger());
    }
    // Periods are always filled, with defaults where rows are missing.
    GetPeriodInfo(mapId, record->Periods);
    return record.release();
}

// Returns Unopened when the header cannot be opened; otherwise the fill of the model's last header
// decode, with the name of the first field left at its default.
THeaderFill TMapTable::GetHeaderFill(std::int32_t mapId, std::string& firstDefault) {
    firstDefault.clear();
    TModelUse use(*this, mapId);
    if (!use.Open())
        return THeaderFill::Unopened;
    const TMapInfoRead& read = OpenModel(mapId)->HeaderRead();
    firstDefault = read.FirstDefault;
    return read.Fill;
}

// ---- periods ---------------------------------------------------------------

bool TMapTable::GetPeriodInfo(std::int32_t mapId, TPeriodInfo& periods) {
    // Returns true when any period row was read. Missing indexes take the defaults for the model's
    // method: rows 0, 1 and 3 leave entries 2 and 4 as defaults and return true; no rows give all
    // defaults and return false.
    periods = TPeriodInfo{};
    std::array<bool, kPeriodCount> read{};
    bool any = false;
    SelectIndex(periodData_, "");
    periodData_.SetRange({mapId}, {mapId});
    for (periodData_.First(); !periodData_.Eof(); periodData_.Next()) {
        const std::int32_t index = periodData_.FieldByName(kIndexField).AsInteger();
        if (index < 0 || index >= kPeriodCount)
            continue;
        ReadPeriodEntry(periodData_, periods.Entries[index]);
        read[index] = true;
        any = true;
    }
    periodData_.CancelRange();
    // A full set of five rows returns early, without looking up the method id.
    if (any && read == std::array<bool, kPeriodCount>{true, true, true, true, true})
        return true;
    TPeriodInfo defaults{};
    FillDefaultPeriods(defaults, GetMethodId(mapId));
    for (int i = 0; i < kPeriodCount; ++i)
        if (!read[i])
            periods.Entries[i] = defaults.Entries[i];
    return any;
}

// Writes all five entries, editing or inserting each by its index; rows with other indexes are
// left, and nothing is flushed here.
void TMapTable::SavePeriodInfo(std::int32_t mapId, const TPeriodInfo& periods) {
    SelectIndex(periodData_, "");
    for (int index = 0; index < kPeriodCount; ++index) {
        if (periodData_.FindKey({mapId, index})) {
            periodData_.Edit();
        } else {
            periodData_.Insert();
            periodData_.FieldByName(kMapIdField).SetAsInteger(mapId);
            periodData_.FieldByName(kIndexField).SetAsInteger(index);
        }
        WritePeriodEntry(periodData_, periods.Entries[index]);
        periodData_.Post();
    }
}

// ---- ground model ----------------------------------------------------------

void TMapTable::SaveGroundInfo(std::int32_t mapId, TGroundInfo* groundInfo) {
    if (groundInfo == nullptr)
        return;
    // fmCreate makes the file or truncates it, so an earlier ground record leaves no trailing
    // bytes.
    plat::TFileStream file(ModelFile(mapId, kGroundInfoFileName), plat::fmCreate);
    file.SetPosition(0);
    file.SetSize(0);
    groundInfo->SaveToStream(file);
}

TGroundInfo* TMapTable::LoadGroundInfo(std::int32_t mapId) {
    qarn::TReleasePtr<TGroundInfo> info(new TGroundInfo(mapId));
    const auto fileName = plat::ResolveExisting(Database()->ProjectPath() /
                                                qarn::ModelFolderName(mapId) / kGroundInfoFileName);
    // Without a file, the record is returned as constructed for mapId.
    if (fileName) {
        plat::TFileStream file(*fileName, plat::fmOpenRead | plat::fmShareDenyWrite);
        info->LoadFromStream(file);
    }
    return info.release();
}

// ---- tree lists ------------------------------------------------------------

TMapList* TMapTable::ListRange(const std::string& indexName, std::int32_t key, int mapType) {
    qarn::TReleasePtr<TMapList> list(new TMapList());
    SelectIndex(mapData_, indexName);
    mapData_.SetRange({key}, {key});
    for (mapData_.First(); !mapData_.Eof(); mapData_.Next()) {
        // Events are processed for every row in the range, including the ones the type filter
        // skips.
        if (mapType == kAnyMapType || mapData_.FieldByName(kMapTypeField).AsInteger() == mapType) {
            auto item = std::make_unique<TMapListItem>();
            item->MapId = mapData_.FieldByName(kMapIdField).AsInteger();
            item->Name = CutText(mapData_.FieldByName(kDescField).AsString(), 45);
            list->Add(item.release());
        }
        ProcessPendingEvents();
    }
    mapData_.CancelRange();
    return list.release();
}

TMapList* TMapTable::GetChildren(std::int32_t parentId) {
    return ListRange(kParentIndex, parentId, kAnyMapType);
}

TMapList* TMapTable::GetFolders(std::int32_t parentId) {
    return ListRange(kParentIndex, parentId, mtFolder);
}

TMapList* TMapTable::GetModels(std::int32_t parentId) {
    return ListRange(kParentIndex, parentId, mtModel);
}

TMapList* TMapTable::GetTopMaps() {
    // Top maps are found through the type index: every row whose map type is mtTopMap.
    return ListRange(kMapTypeIndex, mtTopMap, kAnyMapType);
}

qarn::TLongIntListCom* TMapTable::GetMapTreeIds(std::int32_t parentId) {
    qarn::TReleasePtr<qarn::TLongIntListCom> ids(new qarn::TLongIntListCom());
    // parentId is never listed; seen keeps a child met twice, or a loop back up the tree, from
    // being walked again.
    std::set<std::int32_t> seen{parentId};
    // Pre-order without recursion: each entry's children are listed in
    // MAPPARNT order and stacked in reverse, so the first child is walked next.
    std::vector<std::int32_t> pending{parentId};
    // Example: 1 with children 2 and 3, where 2 has child 4, gives 2, 4, 3.
    while (!pending.empty()) {
        const std::int32_t parent = pending.back();
        pending.pop_back();
        if (parent != parentId)
            ids->Add(parent);
        qarn::TReleasePtr<TMapList> children(GetChildren(parent));
        for (int i = children->Count() - 1; i >= 0; --i) {
            const std::int32_t child = children->GetItem(i)->MapId;
            if (seen.insert(child).second)
                pending.push_back(child);
        }
    }
    return ids.release();
}

// Example: model 9 named B under folder 5 named F under root 1 named R gives "R", then "F - R",
// then "B - F - R"; a non-model entry gives its own name before the root's.
void TMapTable::GetMapFullName(std::int32_t mapId, std::string& name) {
    GetMapName(GetRootId(mapId), name);
    if (GetMapType(mapId) == mtModel) {
        std::string parent;
        GetMapName(GetParentId(mapId), parent);
        name = parent + " - " + name;
    }
    std::string own;
    GetMapName(mapId, own);
    name = own + " - " + name;
}

// ---- imports ---------------------------------------------------------------

std::int32_t TMapTable::ProjectDatabaseId() {
    // Takes the first row of the DBID table; an empty table or any std::exception gives 0.
    try {
        pdx::TTable identity;
        identity.SetDatabaseName(Database()->ProjectPath());
        identity.SetTableName("DBID");
        identity.Open();
        identity.First();
        return identity.Eof() ? 0 : identity.FieldByName("DBASEID").AsInteger();
    } catch (const std::exception&) {
        return 0;
    }
}

std::int32_t TMapTable::FindImportedMap(std::int32_t dbaseId, std::int32_t orgMapId,
                                        double impDate) {
    // A model from this project's own database keeps its original id, so orgMapId is returned
    // directly.
    if (dbaseId == ProjectDatabaseId())
        return orgMapId;
    std::int32_t result = 0;
    SelectIndex(mapData_, kOriginIndex);
    mapData_.SetRange({dbaseId, orgMapId}, {dbaseId, orgMapId});
    // The result is the row whose IMPDATE equals impDate exactly, else the last row of the range,
    // or 0 for an empty range.
    for (mapData_.First(); !mapData_.Eof(); mapData_.Next()) {
        result = mapData_.FieldByName(kMapIdField).AsInteger();
        try {
            if (mapData_.FieldByName(kImpDateField).AsDateTime() == impDate)
                break;
        } catch (const std::exception&) {
            // An IMPDATE that cannot be read is overwritten with kNoImportDate, and the walk goes
            // on to the next row.
            mapData_.Edit();
            mapData_.FieldByName(kImpDateField).SetAsDateTime(kNoImportDate);
            mapData_.Post();
        }
        ProcessPendingEvents();
    }
    mapData_.CancelRange();
    return result;
}

// ---- verify and repair -----------------------------------------------------

bool TMapTable::VerifyTables(repair::TParadoxRepair& repairer) {
    PrepareTable(mapData_);
    PrepareTable(periodData_);
    // Both tables are verified even when the first fails, since each result is taken before they
    // are combined.
    const bool map = VerifyWithSchema(repairer, mapData_, SchemaOf(kMapTableName), false);
    const bool period = VerifyWithSchema(repairer, periodData_, SchemaOf(kPeriodTableName), false);
    return map && period;
}

bool TMapTable::RepairTables(repair::TParadoxRepair& repairer) {
    PrepareTable(mapData_);
    PrepareTable(periodData_);
    // Both tables are repaired even when the first repair fails.
    const bool map = VerifyWithSchema(repairer, mapData_, SchemaOf(kMapTableName), true);
    const bool period = VerifyWithSchema(repairer, periodData_, SchemaOf(kPeriodTableName), true);
    return map && period;
}

} // namespace db50
