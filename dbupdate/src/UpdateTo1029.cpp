/*
 * Moves a database to version 1029 by rebuilding eight tables through RunStepFrame. The Work step
 * copies most old rows into the new tables and rebuilds MAPMET so that type-0 road-surface info is
 * renumbered. It then rewrites attribute records element by element: point and line sources get
 * levels for each model period, and roads of some methods are resized and given new surface ids.
 * When the users of one record need different results, the record is split so each gets its own.
 * Buildings are finally turned into barriers on the new tables.
 */
#include "dbup/UpdateTo1029.h"

#include "dbup/AttributeRecords.h"
#include "dbup/BuildingToBarrier.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/StepCopies.h"

#include <algorithm>
#include <span>

namespace dbup50 {

namespace {

constexpr std::int32_t kTargetVersion = 1029;

// Positions in the slot span handed to Work; the order must match plan.NewTables, so slot 2 is
// MAPMET and slot 7 is MAPATTR.
enum TSlot1029 { slDbid, slAttribs, slMapMet, slMapElm, slGeo, slPnt, slLinks, slMapAttr };

// Copies every MAPMET row into the new table. Rows of TYPEID 0 keep only their first three fields
// plus an INFO rebuilt by ConvertRoadSurfaces, which stays blank when no surface record survives.
// Other rows copy as many leading fields as both tables share. A null table leaves the new one
// empty.
void ConvertMapMethods1029(pdx::TTable* mapMet, pdx::TTable& newMapMet) {
    if (!mapMet)
        return;
    if (!mapMet->Active())
        mapMet->Open();
    // oldInfo and newInfo name the same field but are bound to different tables through In.
    pdx::TFieldRef typeId("TYPEID"), oldInfo("INFO"), newInfo("INFO");
    mapMet->SetIndexName("");
    for (mapMet->First(); !mapMet->Eof(); mapMet->Next()) {
        newMapMet.Append();
        if (typeId.In(*mapMet).AsInteger() == 0) {
            for (int i = 0; i < 3; ++i)
                CopyFieldValue(mapMet->Fields(i), newMapMet.Fields(i));
            const std::string info = ConvertRoadSurfaces(oldInfo.In(*mapMet).AsBlob());
            if (!info.empty())
                newInfo.In(newMapMet).SetAsBlob(info);
        } else {
            for (int i = 0; i < std::min(mapMet->FieldCount(), newMapMet.FieldCount()); ++i)
                CopyFieldValue(mapMet->Fields(i), newMapMet.Fields(i));
        }
        newMapMet.Post();
        ProgressTick();
    }
}

// The period definitions of model mapId: its own rows in key order, at most
// five; periods without a row stay undefined.
void LoadModelPeriods(std::int32_t mapId, pdx::TTable& period, TPeriod& periods) {
    // Value-initialised on each call, so no definition from a model read earlier carries into a
    // model with fewer rows.
    std::array<TPeriodDefinition, 5> definitions{};
    period.SetIndexName("");
    period.SetRange({mapId}, {mapId});
    // Stops at five rows or at the end of the model's range, whichever comes first; any further
    // rows of the model are ignored.
    for (std::size_t i = 0; i < definitions.size() && !period.Eof(); ++i, period.Next()) {
        TPeriodDefinition& d = definitions[i];
        // Names are cut to 10 and 45 characters.
        d.ShortName = period.Fields(3).AsString().substr(0, 10);
        d.LongName = period.Fields(2).AsString().substr(0, 45);
        d.StartHour = static_cast<std::uint8_t>(period.Fields(4).AsInteger());
        d.StopHour = static_cast<std::uint8_t>(period.Fields(5).AsInteger());
        // Stored in hundredths: 150 becomes 1.5.
        d.Offset = period.Fields(6).AsInteger() * 0.01;
        d.CalcType = static_cast<std::uint8_t>(period.Fields(7).AsInteger());
    }
    // Lifting the range restores the whole table for the next model's lookup.
    period.CancelRange();
    periods.Assign(definitions);
}

// The old MAP, MAPATTR, MAPELM and PERIOD tables together with the new ATTRIBS and MAPATTR being
// written.
struct TTables1029 {
    pdx::TTable& Map;
    pdx::TTable& MapAttr;
    pdx::TTable& MapElm;
    pdx::TTable& Period;
    pdx::TTable& NewAttribs;
    pdx::TTable& NewMapAttr;
};

// The fields the walk over the attribute records reads and sets, each named
// once.
struct TFields1029 {
    explicit TFields1029(const TTables1029& t)
        : MapAttr(t.MapAttr), NewAttribs(t.NewAttribs), NewMapAttr(t.NewMapAttr),
          Placements(t.MapElm) {}
    TLinkTable MapAttr;
    TAttributeTable NewAttribs;
    TLinkTable NewMapAttr;
    TPlacementList Placements; // old MAPELM
};

// How a user converts its record: point and line sources by their
// model's periods, roads of models of methods 258, 780 and 1282 to a size;
// any other user keeps the record as it is.
enum class TConversion1029 { None, PointSource, LineSource, Road265, Road409 };

// Chooses by the element's placement type in hundreds. 612 gives 6, a point source; 1705 gives 17,
// a line source; a 14xx type is a road only in a model of method 258, 780 or 1282. An element
// without a placement keeps its record.
TConversion1029 ConversionOf(TFields1029& f, const TMethodList& methods,
                             const TAttributeUser& user) {
    const std::optional<TPlacementList::TPlacement> placement =
        f.Placements.Find(user.MapId, user.ElmId);
    if (!placement)
        return TConversion1029::None;
    switch (placement->Type / 100) {
    case 6:
        return TConversion1029::PointSource;
    case 17:
        return TConversion1029::LineSource;
    case 14:
        switch (methods.MethodOf(user.MapId)) {
        case 258:
        case 780:
            return TConversion1029::Road265;
        case 1282:
            return TConversion1029::Road409;
        default:
            return TConversion1029::None;
        }
    default:
        return TConversion1029::None;
    }
}

// Loads the model's periods just before each point or line source conversion, because one TPeriod
// is reused for all users and would otherwise still hold the previous model's definitions. Roads
// of methods 258 and 780 are sized to 265 bytes, those of 1282 to 409.
std::string ConvertForUser(const TTables1029& t, TFields1029& f, const TMethodList& methods,
                           const std::string& record, const TAttributeUser& user,
                           TPeriod& periods) {
    switch (ConversionOf(f, methods, user)) {
    case TConversion1029::PointSource:
        LoadModelPeriods(user.MapId, t.Period, periods);
        return ConvertPointSourceRecord(record, periods);
    case TConversion1029::LineSource:
        LoadModelPeriods(user.MapId, t.Period, periods);
        return ConvertLineSourceRecord(record, periods);
    case TConversion1029::Road265:
        return ConvertRoadRecord(record, 265);
    case TConversion1029::Road409:
        return ConvertRoadRecord(record, 409);
    case TConversion1029::None:
        break;
    }
    return record;
}

// Every record converted by each element that uses it; users whose results
// differ get records of their own. A record that no user converts is not
// read.
void ConvertAttributes1029(const TTables1029& t) {
    const TMethodList methods(t.Map);
    TFields1029 f(t);
    TPeriod periods;
    t.MapElm.SetIndexName("");
    t.NewAttribs.SetIndexName("");
    // The ids are listed before the walk, so records appended by splitting are not visited again.
    const std::vector<std::int32_t> ids = AttributeIds(f.NewAttribs);
    // Held in 64 bits so that the id after the int32 maximum cannot overflow; the same counter is
    // passed to every SplitByResult call.
    std::int64_t nextId = std::int64_t{HighestAttributeId(f.NewAttribs)} + 1;
    TAttributeUserList users(f.MapAttr);
    for (const std::int32_t id : ids) {
        ProgressTick();
        const std::span<const TAttributeUser> usersOfId = users.Of(id);
        // An id with no users passes all_of and is skipped, as is an id whose every user keeps the
        // record.
        if (std::all_of(usersOfId.begin(), usersOfId.end(), [&](const TAttributeUser& user) {
                return ConversionOf(f, methods, user) == TConversion1029::None;
            }))
            continue;
        if (!FindAttributeRow(f.NewAttribs, id))
            continue;
        const std::string record = ReadAttributeRecord(f.NewAttribs);
        std::vector<TUserRecord> results;
        for (const TAttributeUser& user : usersOfId)
            results.push_back({user, ConvertForUser(t, f, methods, record, user, periods)});
        // Nothing is written when every user's result equals the original bytes.
        const bool unchanged =
            std::all_of(results.begin(), results.end(),
                        [&](const TUserRecord& result) { return result.Bytes == record; });
        if (unchanged)
            continue;
        const std::vector<TSplitRecord> split = SplitByResult(id, results, nextId);
        // Re-positions NewAttribs on row id before the split records are stored.
        FindAttributeRow(f.NewAttribs, id);
        StoreSplitRecords(split, f.NewAttribs, f.NewMapAttr, true);
    }
    // Writes out buffered changes once, after the whole walk.
    t.NewAttribs.FlushBuffers();
}

// Reads the old record's hourly levels as int16 values starting at hoursOffset and asks periods
// for the level of each of the five periods. It writes those levels, clamped to int16, over ten
// bytes starting at levelOffset. The record is taken by value and returned changed.
std::string WithPeriodLevels(std::string record, std::size_t levelOffset, const std::string& old,
                             std::size_t hoursOffset, TPeriod& periods) {
    THourLevels hours{};
    for (std::size_t h = 0; h < hours.size(); ++h)
        hours[h] = GetInt16(old, hoursOffset + 2 * h);
    for (int k = 0; k < 5; ++k)
        PutInt16(record, levelOffset + 2 * static_cast<std::size_t>(k),
                 ClampToInt16(periods.PeriodLevel(hours, k)));
    return record;
}

} // namespace

// Keeps only whole records of kRoadSurfaceRecordSize bytes whose last byte is zero and drops any
// trailing partial record. Each kept record's first int32 is raised by 1000, so surface 5 becomes
// 1005; the addition runs on unsigned values so it wraps instead of overflowing.
std::string ConvertRoadSurfaces(const std::string& info) {
    std::string converted;
    for (std::size_t at = 0; at + kRoadSurfaceRecordSize <= info.size();
         at += kRoadSurfaceRecordSize) {
        std::string record = info.substr(at, kRoadSurfaceRecordSize);
        if (record[kRoadSurfaceRecordSize - 1] != 0)
            continue;
        PutInt32(
            record, 0,
            static_cast<std::int32_t>(static_cast<std::uint32_t>(GetInt32(record, 0)) + 1000u));
        converted += record;
    }
    return converted;
}

std::string ConvertPointSourceRecord(const std::string& record, TPeriod& periods) {
    // Keeps bytes 0 to 54 and appends ten zero bytes for the five period levels at 55 to 64. Those
    // levels are filled from the old hourly levels that start at byte 55.
    return WithPeriodLevels(GetBytes(record, 0, 55) + std::string(10, '\0'), 55, record, 55,
                            periods);
}

std::string ConvertLineSourceRecord(const std::string& record, TPeriod& periods) {
    // Joins old bytes 19 to 58 (three adjacent pieces), ten zero bytes at 40 to 49 and old bytes
    // 107 to 114 at 50 to 57, giving 58 bytes. The period levels go into bytes 40 to 49, computed
    // from the old hours starting at byte 59.
    const std::string converted = GetBytes(record, 19, 18) + GetBytes(record, 37, 4) +
                                  GetBytes(record, 41, 18) + std::string(10, '\0') +
                                  GetBytes(record, 107, 8);
    return WithPeriodLevels(converted, 40, record, 59, periods);
}

std::string ConvertRoadRecord(const std::string& record, std::size_t size) {
    std::string converted = record;
    // Pads a short record with zeros up to size; a longer one keeps its length.
    if (converted.size() < size)
        converted.resize(size, '\0');
    // The surface id at byte 3 is raised to at least 1, and ids above 12 move up by 1000: 0
    // becomes 1, 7 stays 7, 13 becomes 1013.
    std::int32_t surface = std::max(GetInt32(converted, 3), 1);
    if (surface > 12)
        surface = static_cast<std::int32_t>(static_cast<std::uint32_t>(surface) + 1000u);
    PutInt32(converted, 3, surface);
    return converted;
}

void UpdateTo1029(const std::filesystem::path& folder, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {
        NewTableAt("DBID", kTargetVersion),   NewTableNamed("ATTRIBS", "Attribs", kTargetVersion),
        NewTableAt("MAPMET", kTargetVersion), NewTableAt("MAPELM", kTargetVersion),
        NewTableAt("GEO", kTargetVersion),    NewTableAt("PNT", kTargetVersion),
        NewTableAt("LINKS", kTargetVersion),  NewTableAt("MAPATTR", kTargetVersion)};
    plan.DroppedTables = {"DBID", "Attribs", "MAPMET", "MAPELM", "GEO", "PNT", "LINKS", "MAPATTR"};
    plan.StampMapInfo = true;
    // Rows are copied first so that the conversions below edit the new ATTRIBS and MAPATTR, while
    // MAPMET is rebuilt rather than copied. Attribute records are converted before buildings
    // become barriers, and ConvertBuildingsToBarriers works only on the new tables together with
    // MAP.
    plan.Work = [](TTableList& list, std::span<pdx::TTable* const> slots) {
        CopyRows(RequireTable(list, "DBID"), *slots[slDbid]);
        CopyRows(RequireTable(list, "ATTRIBS"), *slots[slAttribs]);
        CopyRows(RequireTable(list, "MAPELM"), *slots[slMapElm]);
        CopyRows(RequireTable(list, "GEO"), *slots[slGeo]);
        CopyRows(RequireTable(list, "PNT"), *slots[slPnt]);
        CopyRows(RequireTable(list, "LINKS"), *slots[slLinks]);
        pdx::TTable& mapAttr = RequireTable(list, "MAPATTR");
        CopyRows(mapAttr, *slots[slMapAttr]);
        ConvertMapMethods1029(FindOpenTable(list, "MAPMET"), *slots[slMapMet]);
        pdx::TTable& map = RequireTable(list, "MAP");
        ConvertAttributes1029({map, mapAttr, RequireTable(list, "MAPELM"),
                               RequireTable(list, "PERIOD"), *slots[slAttribs], *slots[slMapAttr]});
        mapAttr.SetIndexName("");
        ConvertBuildingsToBarriers({*slots[slMapElm], *slots[slGeo], *slots[slPnt],
                                    *slots[slAttribs], *slots[slLinks], *slots[slMapAttr], map},
                                   nullptr);
        slots[slLinks]->SetIndexName("");
    };
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
