/*
 * Moves a database to version 1031, rebuilding seven tables. After the rows are copied, buildings
 * are converted to barriers, and the models this touches have their result files deleted. Road
 * records used by roads in method-514 and method-1794 models are read from a packed or an aligned
 * old layout into TRoadRecord1030. They are then rewritten in a 363- or 420-byte form, and a road
 * whose result differs from the others sharing its record gets a record of its own.
 */
#include "dbup/UpdateTo1031.h"

#include "dbup/AttributeRecords.h"
#include "dbup/BuildingToBarrier.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/RunLog.h"
#include "dbup/StepCopies.h"

#include <algorithm>
#include <set>
#include <span>

namespace dbup50 {

namespace {

constexpr std::int32_t kTargetVersion = 1031;
constexpr std::int16_t kNoLevel = -20000;

// Positions in the slot span handed to Work, in the order of plan.NewTables.
enum TSlot1031 { slDbid, slAttribs, slMapElm, slGeo, slPnt, slLinks, slMapAttr };

// Where a field of the packed record lies in the aligned one: the aligned
// form pads the double after byte 10 to offset 16, byte 19 to 24, the
// doubles after it to 32, and the 33 bytes appended by the step to 1021
// follow the 1144 bytes of the step to 1014.
std::size_t AlignedOffset(std::size_t packed) {
    // For example, 11 maps to 16, 20 to 32, 36 to 48 and 1133 to 1152.
    if (packed <= 10)
        return packed;
    if (packed <= 18)
        return packed + 5;
    if (packed == 19)
        return 24;
    if (packed <= 1124)
        return packed + 12;
    return packed + 19;
}

// Builds one 14-byte entry: the eight given bytes, then a and b as int16 at bytes 8 and 10, and
// the unset level at byte 12.
std::string Entry(const std::string& first8, std::int16_t a, std::int16_t b) {
    std::string entry = first8 + std::string(6, '\0');
    PutInt16(entry, 8, a);
    PutInt16(entry, 10, b);
    PutInt16(entry, 12, kNoLevel);
    return entry;
}

std::string DoubleBytes(double value) {
    std::string bytes(8, '\0');
    PutDouble(bytes, 0, value);
    return bytes;
}

// The 24 entries: A(i) + B(i), B's share in hundredths of a percent, C(i).
std::string HourEntries(const TRoadRecord1030& road) {
    std::string entries;
    for (std::size_t i = 0; i < 24; ++i) {
        // A sum of zero or below gives a share of 0 rather than a division by zero. A=300 and
        // B=100 give a sum of 400 and a share of 2500, that is 25.00%. The 24 entries take 336
        // bytes.
        const double sum = road.A[i] + road.B[i];
        entries += Entry(DoubleBytes(sum), sum > 0 ? RoundToInt16(10000 * road.B[i] / sum) : 0,
                         RoundToInt16(road.C[i]));
    }
    return entries;
}

// Bytes 0 to 11, alike in both forms.
std::string CommonHead(const TRoadRecord1030& road) {
    // Values are stored in hundredths (1.5 becomes 150), bytes 9 and 10 always hold 50, and byte
    // 11 keeps Byte8 only when it is at most 2.
    std::string head(12, '\0');
    head[0] = static_cast<char>(road.Byte19);
    PutInt16(head, 1, RoundToInt16(100 * road.P20));
    PutInt16(head, 3, RoundToInt16(100 * road.P28));
    PutInt16(head, 5, RoundToInt16(100 * road.P11));
    PutInt16(head, 7, RoundToInt16(100 * road.P0));
    PutInt16(head, 9, 50);
    head[11] = static_cast<char>(road.Byte8 <= 2 ? road.Byte8 : 0);
    return head;
}

struct TTables1031 {
    pdx::TTable& Map;
    pdx::TTable& MapAttr;
    pdx::TTable& MapElm;
    pdx::TTable& NewAttribs;
    pdx::TTable& NewMapAttr;
};

// The fields the walk over the road records reads and sets, each named once.
struct TFields1031 {
    explicit TFields1031(const TTables1031& t)
        : MapAttr(t.MapAttr), NewAttribs(t.NewAttribs), NewMapAttr(t.NewMapAttr),
          Placements(t.MapElm) {}
    TLinkTable MapAttr;
    TAttributeTable NewAttribs;
    TLinkTable NewMapAttr;
    TPlacementList Placements; // old MAPELM
};

// The method by which user converts its road record: that of a road
// (type 1400) in a model of method 514 or 1794; none for any other user,
// which keeps the record as it is.
std::optional<std::int32_t> RoadMethod(TFields1031& f, const TMethodList& methods,
                                       const TAttributeUser& user) {
    const std::int32_t method = methods.MethodOf(user.MapId);
    if (method != 514 && method != 1794)
        return std::nullopt;
    const std::optional<TPlacementList::TPlacement> placement =
        f.Placements.Find(user.MapId, user.ElmId);
    // Only type 1400 exactly counts, not the whole 14xx range.
    if (!placement || placement->Type != 1400)
        return std::nullopt;
    return method;
}

std::string ConvertForUser(TFields1031& f, const TMethodList& methods, const std::string& record,
                           const TAttributeUser& user, std::int32_t attribId) {
    const std::optional<std::int32_t> method = RoadMethod(f, methods, user);
    if (!method)
        return record;
    const std::optional<TRoadRecord1030> road = ReadRoadRecord1030(record);
    // A record whose size matches neither known form is noted in the run log and kept unchanged.
    if (!road) {
        NoteInRunLog("Road record " + std::to_string(attribId) + " of element " +
                     std::to_string(user.ElmId) + " in model " + std::to_string(user.MapId) +
                     " left as it was: " + std::to_string(record.size()) +
                     " bytes is no known form");
        return record;
    }
    // Method 514 gives the 363-byte form, and 1794 the 420-byte form.
    return *method == 514 ? ConvertRoadRecord363(*road) : ConvertRoadRecord420(*road);
}

// Road records of methods 514 and 1794, converted by each road that uses
// them; roads whose conversions differ get records of their own. A record
// that no such road uses is not read.
void ConvertRoadAttributes(const TTables1031& t) {
    const TMethodList methods(t.Map);
    TFields1031 f(t);
    t.MapElm.SetIndexName("");
    t.NewAttribs.SetIndexName("");
    const std::vector<std::int32_t> ids = AttributeIds(f.NewAttribs);
    std::int64_t nextId = std::int64_t{HighestAttributeId(f.NewAttribs)} + 1;
    TAttributeUserList users(f.MapAttr);
    for (const std::int32_t id : ids) {
        ProgressTick();
        const std::span<const TAttributeUser> usersOfId = users.Of(id);
        // Skips ids with no users, and ids whose users include no road of method 514 or 1794.
        if (std::none_of(usersOfId.begin(), usersOfId.end(), [&](const TAttributeUser& user) {
                return RoadMethod(f, methods, user).has_value();
            }))
            continue;
        if (!FindAttributeRow(f.NewAttribs, id))
            continue;
        const std::string record = ReadAttributeRecord(f.NewAttribs);
        std::vector<TUserRecord> results;
        // Set as soon as one user's result differs from the original bytes.
        bool changed = false;
        for (const TAttributeUser& user : usersOfId) {
            results.push_back({user, ConvertForUser(f, methods, record, user, id)});
            changed = changed || results.back().Bytes != record;
        }
        if (!changed)
            continue;
        // Users with differing results get records of their own, with ids drawn from nextId, which
        // is held in 64 bits so the id after the int32 maximum cannot overflow.
        const std::vector<TSplitRecord> split = SplitByResult(id, results, nextId);
        // Re-positions NewAttribs on row id before the split records are stored.
        FindAttributeRow(f.NewAttribs, id);
        StoreSplitRecords(split, f.NewAttribs, f.NewMapAttr, true);
    }
    t.NewAttribs.FlushBuffers();
}

} // namespace

// Accepts only the packed or the aligned size. Every field is read by its packed offset, mapped
// through AlignedOffset for the aligned form; A, B and C hold 24 doubles each, and D and E four
// values each.
std::optional<TRoadRecord1030> ReadRoadRecord1030(const std::string& record) {
    const bool aligned = record.size() == kAlignedRoadRecordSize;
    if (!aligned && record.size() != kPackedRoadRecordSize)
        return std::nullopt;
    const auto at = [aligned](std::size_t packed) {
        return aligned ? AlignedOffset(packed) : packed;
    };
    TRoadRecord1030 road;
    road.P0 = GetDouble(record, at(0));
    road.Byte8 = GetByte(record, at(8));
    road.Byte10 = GetByte(record, at(10));
    road.P11 = GetDouble(record, at(11));
    road.Byte19 = GetByte(record, at(19));
    road.P20 = GetDouble(record, at(20));
    road.P28 = GetDouble(record, at(28));
    for (std::size_t i = 0; i < 24; ++i) {
        road.A[i] = GetDouble(record, at(36 + 8 * i));
        road.B[i] = GetDouble(record, at(228 + 8 * i));
        road.C[i] = GetDouble(record, at(420 + 8 * i));
    }
    for (std::size_t j = 0; j < 4; ++j) {
        road.DBytes[j] = GetBytes(record, at(996 + 8 * j), 8);
        road.E[j] = GetDouble(record, at(1028 + 8 * j));
    }
    road.Byte1124 = GetByte(record, at(1124));
    road.XBytes = GetBytes(record, at(1125), 8);
    road.Y = GetDouble(record, at(1133));
    road.Z = GetDouble(record, at(1141));
    road.Byte1157 = GetByte(record, at(1157));
    return road;
}

// Lays out 363 bytes: the 12-byte head, then a flag at byte 12 (0 when Byte10 is 1, else 1). The
// 24 hour entries fill bytes 13 to 348 and XBytes fills 349 to 356. Y in hundredths, Z and the
// unset level follow as int16 at 357, 359 and 361.
std::string ConvertRoadRecord363(const TRoadRecord1030& road) {
    std::string record = CommonHead(road);
    record += static_cast<char>(road.Byte10 == 1 ? 0 : 1);
    record += HourEntries(road);
    record += road.XBytes + std::string(6, '\0');
    PutInt16(record, 357, RoundToInt16(100 * road.Y));
    PutInt16(record, 359, RoundToInt16(road.Z));
    PutInt16(record, 361, kNoLevel);
    return record;
}

// Lays out 420 bytes: the head, Byte1157 at byte 12, then a flag at 13 (0 when Byte10 is 1, else 1
// when Byte1124 is below 2, else 2). The 24 hour entries fill bytes 14 to 349, one entry for X, Y
// and Z starts at 350, and four D/E entries fill 364 to 419. Each D/E entry's third value is that
// D read as a double.
std::string ConvertRoadRecord420(const TRoadRecord1030& road) {
    std::string record = CommonHead(road);
    record += static_cast<char>(road.Byte1157);
    record += static_cast<char>(road.Byte10 == 1 ? 0 : road.Byte1124 < 2 ? 1 : 2);
    record += HourEntries(road);
    record += Entry(road.XBytes, RoundToInt16(100 * road.Y), RoundToInt16(road.Z));
    for (std::size_t j = 0; j < 4; ++j)
        record += Entry(road.DBytes[j], RoundToInt16(100 * road.E[j]),
                        RoundToInt16(GetDouble(road.DBytes[j], 0)));
    return record;
}

void UpdateTo1031(const std::filesystem::path& folder, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {
        NewTableAt("DBID", kTargetVersion),   NewTableNamed("ATTRIBS", "Attribs", kTargetVersion),
        NewTableAt("MAPELM", kTargetVersion), NewTableAt("GEO", kTargetVersion),
        NewTableAt("PNT", kTargetVersion),    NewTableAt("LINKS", kTargetVersion),
        NewTableAt("MAPATTR", kTargetVersion)};
    plan.DroppedTables = {"DBID", "Attribs", "MAPELM", "GEO", "PNT", "LINKS", "MAPATTR"};
    plan.StampMapInfo = true;
    // Copies run first so that every conversion edits the new tables. ConvertBuildingsToBarriers
    // fills convertedModels, which is then passed to ConvertRemainingBuildings and decides whose
    // result files are deleted. Road records are converted after the buildings, over the ids
    // present in the new ATTRIBS at that point.
    plan.Work = [&folder](TTableList& list, std::span<pdx::TTable* const> slots) {
        CopyRows(RequireTable(list, "DBID"), *slots[slDbid]);
        CopyRows(RequireTable(list, "ATTRIBS"), *slots[slAttribs]);
        CopyRows(RequireTable(list, "MAPELM"), *slots[slMapElm]);
        CopyRows(RequireTable(list, "GEO"), *slots[slGeo]);
        CopyRows(RequireTable(list, "PNT"), *slots[slPnt]);
        CopyRows(RequireTable(list, "LINKS"), *slots[slLinks]);
        pdx::TTable& mapAttr = RequireTable(list, "MAPATTR");
        CopyRows(mapAttr, *slots[slMapAttr]);
        pdx::TTable& map = RequireTable(list, "MAP");
        std::set<std::int32_t> convertedModels;
        const TBarrierTables barriers{*slots[slMapElm],
                                      *slots[slGeo],
                                      *slots[slPnt],
                                      *slots[slAttribs],
                                      *slots[slLinks],
                                      *slots[slMapAttr],
                                      map};
        ConvertBuildingsToBarriers(barriers, &convertedModels);
        ConvertRemainingBuildings(barriers, convertedModels);
        slots[slLinks]->SetIndexName("");
        ConvertRoadAttributes(
            {map, mapAttr, RequireTable(list, "MAPELM"), *slots[slAttribs], *slots[slMapAttr]});
        mapAttr.SetIndexName("");
        for (const std::int32_t mapId : convertedModels)
            DeleteResultFilesIn(ModelFolderOf(folder, mapId));
    };
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
