#include "UpdateTo1012Tables.h"

#include "BlockBytes.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/RunLog.h"
#include <defs/Defs.h>
#include <psql/Query.h>

#include <array>
#include <cstring>
#include <vector>

namespace dbup50 {

namespace {

constexpr std::int16_t kNoLevel = -20000;
// The level block of an attribute: 24 hours, 5 corrections, 9 octave bands,
// then five groups of nine band values and six more, all without a level.
constexpr std::size_t kLevelBlockValues = 89;
constexpr int kFirstBand = 4;        // F31 .. F8000 in the old attributes
constexpr int kFirstHour = 13;       // HOUR01 .. HOUR24
constexpr int kFirstCorrection = 37; // CB0 .. CB4

constexpr const char* kBands[] = {"F31",   "F63",   "F125",  "F250", "F500",
                                  "F1000", "F2000", "F4000", "F8000"};

// Walks the old table name in key order; nothing when it or the slot is missing.
template <class TBody>
void WalkOld(const T1012Copy& copy, const char* name, T1012Slot slot, TBody body) {
    pdx::TTable* old = FindOpenTable(copy.Tables, name);
    pdx::TTable* target = copy.Slots[slot];
    if (!old || !target)
        return;
    old->SetIndexName("");
    for (old->First(); !old->Eof(); old->Next()) {
        body(*old, *target);
        ProgressTick();
    }
}

template <std::size_t N> using TFieldPairs = std::array<TFieldPair, N>;

// Each field's value of the old row set into the new one by value.
void AssignValues(std::span<TFieldPair> fields, pdx::TTable& old, pdx::TTable& target) {
    for (TFieldPair& field : fields)
        AssignByValue(field.Old.In(old), field.New.In(target));
}

// The fields that route an old row: its model and method, and the new row's model.
struct TRoute {
    pdx::TFieldRef OldMap{"MAPID"};
    pdx::TFieldRef OldMethod{"METHODID"};
    pdx::TFieldRef NewMap{"MAPID"};
};

// The columns of an open query that route its rows, found once: the query's
// current row as a source of rows to route.
struct TQueryRoute {
    explicit TQueryRoute(const psql::TQuery& query)
        : Map(query.FieldByName("MAPID")), Method(query.FieldByName("METHODID")) {}
    psql::TQueryField Map;
    psql::TQueryField Method;
};

std::pair<std::int32_t, std::int32_t> ModelAndMethod(TRoute& route, pdx::TTable& old) {
    const std::int32_t map = route.OldMap.In(old).AsInteger();
    return {map, route.OldMethod.In(old).AsInteger()};
}

std::pair<std::int32_t, std::int32_t> ModelAndMethod(TRoute&, const TQueryRoute& old) {
    const std::int32_t map = old.Map.AsInteger();
    return {map, old.Method.AsInteger()};
}

// Posts the new row; a row that breaks an integrity rule (two methods of one
// model that end in one new model) is discarded, and the answer is false.
bool PostPassingIntegrity(pdx::TTable& table) {
    try {
        table.Post();
        return true;
    } catch (const pdx::EDBEngineError& e) {
        table.Cancel();
        if (e.Errors().front().Category != pdx::ecIntegrity)
            throw;
        return false;
    }
}

void Post(pdx::TTable& table) {
    try {
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
}

// One new row per model the old row's model turns into.
template <class TFill>
void PerModel(const T1012Copy& copy, TRoute& route, pdx::TTable& old, pdx::TTable& target,
              TFill fill) {
    for (std::int32_t mapId : copy.Register.TargetMaps(route.OldMap.In(old).AsInteger())) {
        target.Append();
        route.NewMap.In(target).SetAsInteger(mapId);
        fill();
        Post(target);
    }
}

// Where a routed row went.
enum class TRouted { Stored, NoModel, KeyTaken };

// One new row in the model made for the row's model and method; none when
// the pair has no model or the model holds the row's key from another method
// already.
template <class TSource, class TFill>
TRouted PerModelAndMethod(const T1012Copy& copy, TRoute& route, TSource& old, pdx::TTable& target,
                          TFill fill) {
    const auto [map, method] = ModelAndMethod(route, old);
    const std::int32_t mapId = copy.Register.TargetMap(map, method);
    if (mapId <= 0)
        return TRouted::NoModel;
    target.Append();
    route.NewMap.In(target).SetAsInteger(mapId);
    fill();
    return PostPassingIntegrity(target) ? TRouted::Stored : TRouted::KeyTaken;
}

// A line in the run log for an old row of model and method that found no
// place; what() names the row (asked only then: most rows find theirs).
template <class TWhat> void NoteWhereRouted(TRouted routed, TWhat what, pdx::TTable& old) {
    if (routed == TRouted::Stored)
        return;
    NoteInRunLog(what() + " of model " + std::to_string(old.FieldByName("MAPID").AsInteger()) +
                 " and method " + std::to_string(old.FieldByName("METHODID").AsInteger()) +
                 (routed == TRouted::NoModel
                      ? " left out: no model was made for them"
                      : " left out: the model made for them holds it from another method"));
}

// The level fields of the old attribute rows in the order of the level
// block: hours, corrections, bands.
std::vector<pdx::TField> LevelFields(pdx::TTable& old) {
    std::vector<pdx::TField> fields;
    for (int i = 0; i < 24; ++i)
        fields.push_back(old.Fields(kFirstHour + i));
    for (int i = 0; i < 5; ++i)
        fields.push_back(old.Fields(kFirstCorrection + i));
    for (int i = 0; i < 9; ++i)
        fields.push_back(old.Fields(kFirstBand + i));
    return fields;
}

// The level block of an attribute without levels.
const std::string& NoLevelBlock() {
    static const std::string block = [] {
        std::string bytes(2 * kLevelBlockValues, '\0');
        for (std::size_t i = 0; i < kLevelBlockValues; ++i)
            PutAt(bytes, 2 * i, kNoLevel);
        return bytes;
    }();
    return block;
}

std::string LevelBlock(pdx::TTable& old, std::span<const pdx::TField> levels) {
    std::string block = NoLevelBlock();
    // 38 numbers of every attribute row: the row is looked up once for all.
    const pdx::TRecordView row(old);
    for (std::size_t i = 0; i < levels.size(); ++i)
        PutAt(block, 2 * i, static_cast<std::int16_t>(row.AsInteger(levels[i])));
    return block;
}

} // namespace

void CopyOpenMaps(const T1012Copy& copy) {
    TRoute route;
    TFieldPairs<4> fields{TFieldPair{"USERNAME"}, TFieldPair{"MACHINE"}, TFieldPair{"DATETIME"},
                          TFieldPair{"OPENTYPE"}};
    WalkOld(copy, "OPENMAP", slOpenMap, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModelAndMethod(copy, route, old, target, [&] { CopyValues(fields, old, target); });
    });
}

void CopyMapGroups(const T1012Copy& copy) {
    TRoute route;
    TFieldPairs<8> fields{TFieldPair{"GROUPID"}, TFieldPair{"PARENTID"}, TFieldPair{"MEMO"},
                          TFieldPair{"D0"},      TFieldPair{"D1"},       TFieldPair{"D2"},
                          TFieldPair{"D3"},      TFieldPair{"D4"}};
    WalkOld(copy, "MAPGRP", slMapGrp, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModel(copy, route, old, target, [&] { CopyValues(fields, old, target); });
    });
}

void CopyMapCategories(const T1012Copy& copy) {
    TRoute route;
    TFieldPairs<1> fields{TFieldPair{"CATID"}};
    WalkOld(copy, "MAPCAT", slMapCat, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModel(copy, route, old, target, [&] { AssignValues(fields, old, target); });
    });
}

void CopyControls(const T1012Copy& copy) {
    TRoute route;
    TFieldPairs<3> ids{TFieldPair{"CATID"}, TFieldPair{"GRPID"}, TFieldPair{"ELMID"}};
    TFieldPairs<1> desc{TFieldPair{"DESC"}};
    TFieldPairs<5> levels{TFieldPair{"DBA_0"}, TFieldPair{"DBA_1"}, TFieldPair{"DBA_2"},
                          TFieldPair{"DBA_3"}, TFieldPair{"DBA_4"}};
    WalkOld(copy, "CONTROL", slControl, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModel(copy, route, old, target, [&] {
            AssignValues(ids, old, target);
            CopyValues(desc, old, target);
            AssignValues(levels, old, target);
        });
    });
}

// Grids and receivers (category 1) lose their group.
void CopyMapElements(const T1012Copy& copy) {
    TRoute route;
    TFieldPairs<4> fields{TFieldPair{"ELMID"}, TFieldPair{"GEOID"}, TFieldPair{"COMPID"},
                          TFieldPair{"ELMTYPE"}};
    pdx::TFieldRef type("ELMTYPE");
    TFieldPairs<1> group{TFieldPair{"GROUPID"}};
    WalkOld(copy, "MAPELM", slMapElm, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModel(copy, route, old, target, [&] {
            CopyValues(fields, old, target);
            if (GetElementCat(static_cast<std::uint16_t>(type.In(old).AsInteger())) == 1)
                group[0].New.In(target).SetAsInteger(0);
            else
                CopyValues(group, old, target);
        });
    });
}

void CopyAttributes(const T1012Copy& copy) {
    TRoute route;
    TFieldPairs<2> links{TFieldPair{"ELMID"}, TFieldPair{"ATTRIBID"}};
    WalkOld(copy, "MAPATTR", slMapAttr, [&](pdx::TTable& old, pdx::TTable& target) {
        const TRouted routed =
            PerModelAndMethod(copy, route, old, target, [&] { AssignValues(links, old, target); });
        NoteWhereRouted(
            routed,
            [&] {
                return "The attribute link of element " +
                       std::to_string(old.FieldByName("ELMID").AsInteger());
            },
            old);
    });
    // Every attribute once, under its own id, read by position.
    pdx::TFieldRef id("ATTRIBID"), desc("DESC"), size("ATTRSIZE"), block("ATTRBLOB"),
        levels("LWBLOB");
    std::vector<pdx::TField> levelFields; // found at the first row
    WalkOld(copy, "ATTRIBS", slAttribs, [&](pdx::TTable& old, pdx::TTable& target) {
        if (levelFields.empty())
            levelFields = LevelFields(old);
        target.Append();
        AssignByValue(old.Fields(0), id.In(target));
        CopyFieldValue(old.Fields(1), desc.In(target));
        AssignByValue(old.Fields(2), size.In(target));
        CopyFieldValue(old.Fields(3), block.In(target));
        levels.In(target).SetAsBlob(LevelBlock(old, levelFields));
        Post(target);
    });
    TFieldPairs<3> linkFields{TFieldPair{"ELMID"}, TFieldPair{"INDEX"}, TFieldPair{"LINKID"}};
    WalkOld(copy, "LINKS", slLinks, [&](pdx::TTable& old, pdx::TTable& target) {
        const TRouted routed = PerModelAndMethod(copy, route, old, target,
                                                 [&] { AssignValues(linkFields, old, target); });
        NoteWhereRouted(
            routed,
            [&] {
                return "Link " + std::to_string(old.FieldByName("INDEX").AsInteger()) +
                       " of element " + std::to_string(old.FieldByName("ELMID").AsInteger());
            },
            old);
    });
}

void CopyResults(const T1012Copy& copy) {
    TRoute route;
    WalkOld(copy, "NOTRANS", slNoTrans, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModelAndMethod(copy, route, old, target, [] {});
    });
    TFieldPairs<1> all{TFieldPair{"ALLTRANS"}};
    WalkOld(copy, "ALLTRANS", slAllTrans, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModelAndMethod(copy, route, old, target, [&] { AssignValues(all, old, target); });
    });
    pdx::TTable* target = copy.Slots[slTrans];
    pdx::TTable* old = FindOpenTable(copy.Tables, "TRANS");
    if (!old || !target)
        return;
    psql::TQuery trans;
    trans.SetDatabaseName(old->DatabaseName());
    trans.Add("SELECT * FROM TRANS");
    trans.Open();
    if (trans.Eof())
        return;
    const TQueryRoute transRoute(trans);
    // Each copied column with the target's field of its name.
    std::vector<std::pair<psql::TQueryField, pdx::TFieldRef>> columns;
    for (const char* name : {"RECID", "SRCID"})
        columns.emplace_back(trans.FieldByName(name), pdx::TFieldRef(name));
    for (const char* name : kBands)
        columns.emplace_back(trans.FieldByName(name), pdx::TFieldRef(name));
    columns.emplace_back(trans.FieldByName("CORRECT"), pdx::TFieldRef("CORRECT"));
    for (; !trans.Eof(); trans.Next()) {
        PerModelAndMethod(copy, route, transRoute, *target, [&] {
            for (auto& [column, field] : columns)
                AssignByValue(column, field.In(*target));
        });
        ProgressTick();
    }
}

// A period row that cannot be stored is passed over, with a line in the run
// log.
void CopyPeriods(const T1012Copy& copy) {
    pdx::TFieldRef oldMap("MAPID"), newMap("MAPID");
    TFieldPairs<7> fields{TFieldPair{"INDEX"},   TFieldPair{"LONGNAME"}, TFieldPair{"SHRTNAME"},
                          TFieldPair{"START"},   TFieldPair{"STOP"},     TFieldPair{"OFFSET"},
                          TFieldPair{"CALCTYPE"}};
    WalkOld(copy, "PERIOD", slPeriod, [&](pdx::TTable& old, pdx::TTable& target) {
        for (std::int32_t mapId : copy.Register.TargetMaps(oldMap.In(old).AsInteger())) {
            try {
                target.Append();
                newMap.In(target).SetAsInteger(mapId);
                AssignValues(fields, old, target);
                target.Post();
            } catch (const pdx::EDBEngineError& error) {
                target.Cancel();
                NoteInRunLog("Period " + std::to_string(old.FieldByName("INDEX").AsInteger()) +
                             " of model " + std::to_string(old.FieldByName("MAPID").AsInteger()) +
                             " left out of model " + std::to_string(mapId) + ": " + error.what());
            }
        }
    });
}

void CopyMeasurements(const T1012Copy& copy) {
    TRoute route;
    TFieldPairs<4> fields{TFieldPair{"MESID"}, TFieldPair{"START"}, TFieldPair{"STOP"},
                          TFieldPair{"DESC"}};
    TFieldPairs<9> bands{TFieldPair{kBands[0]}, TFieldPair{kBands[1]}, TFieldPair{kBands[2]},
                         TFieldPair{kBands[3]}, TFieldPair{kBands[4]}, TFieldPair{kBands[5]},
                         TFieldPair{kBands[6]}, TFieldPair{kBands[7]}, TFieldPair{kBands[8]}};
    WalkOld(copy, "MEASRMNT", slMeasrmnt, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModel(copy, route, old, target, [&] {
            AssignValues(fields, old, target);
            AssignValues(bands, old, target);
        });
    });
}

} // namespace dbup50
