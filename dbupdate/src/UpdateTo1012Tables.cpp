#include "UpdateTo1012Tables.h"

#include "BlockBytes.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/RunLog.h"
#include <defs/Defs.h>
#include <pdx/DataFile.h>
#include <pdx/RowAppend.h>
#include <psql/Query.h>

#include <array>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>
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
// place; what() names the row (asked only then: most rows find theirs), and
// integer(name) reads a field of the row.
template <class TWhat, class TInteger>
void NoteWhereRouted(TRouted routed, TWhat what, TInteger integer) {
    if (routed == TRouted::Stored)
        return;
    NoteInRunLog(what() + " of model " + std::to_string(integer("MAPID")) + " and method " +
                 std::to_string(integer("METHODID")) +
                 (routed == TRouted::NoModel
                      ? " left out: no model was made for them"
                      : " left out: the model made for them holds it from another method"));
}

// The fields of the current row of old read by name, for NoteWhereRouted.
auto CurrentIntegers(pdx::TTable& old) {
    return [&old](const char* name) { return old.FieldByName(name).AsInteger(); };
}

// An old table's rows appended to a new one in one walk (pdx::TRowAppend),
// each into the model its route answers: fields named in stored go over as
// their stored bytes (as CopyValues sets them), those in integers as well
// but a blank one becomes 0 (as AssignValues sets an integer), and the new
// row's MAPID is set to the model. The old fields are read from the row's
// bytes.
class TRoutedAppend {
public:
    TRoutedAppend(pdx::TTable& old, pdx::TTable& target, std::initializer_list<const char*> stored,
                  std::initializer_list<const char*> integers)
        : old_(old), target_(target), append_(old, target, Pairs(stored, integers)) {
        const pdx::TTableHeader& from = old.Header();
        const pdx::TTableHeader& to = target.Header();
        covers_ = covers_ && append_.Covers() && from.FieldIndex("MAPID") >= 0 &&
                  to.FieldIndex("MAPID") >= 0;
        if (!covers_)
            return;
        for (const char* name : integers) {
            const pdx::TFieldDesc& field =
                from.Fields[static_cast<std::size_t>(from.FieldIndex(name))];
            if (field.Type != pdx::TFieldType::Short && field.Type != pdx::TFieldType::Long &&
                field.Type != pdx::TFieldType::AutoInc)
                covers_ = false;
            integers_.push_back({field, to.FieldIndex(name)});
        }
        map_ = from.Fields[static_cast<std::size_t>(from.FieldIndex("MAPID"))];
        newMap_ = to.FieldIndex("MAPID");
    }

    // Whether the rows can go over so; otherwise they go field by field.
    bool Covers() const { return covers_; }
    // An integer field of the old row record by name (blank as 0); raises
    // as FieldByName does when old has no such field.
    std::int32_t Integer(const std::uint8_t* record, const char* name) const {
        const int field = old_.Header().FieldIndex(name);
        if (field < 0)
            return old_.FieldByName(name).AsInteger();
        return pdx::FieldInteger(old_.Header().Fields[static_cast<std::size_t>(field)], record);
    }
    std::int32_t Model(const std::uint8_t* record) const { return pdx::FieldInteger(map_, record); }
    // Appends the rows of old from its current one on: model(record) answers
    // the new row's model (none: the row is left out), change(record, row)
    // sets what else differs in the new row. A raise at a row leaves old on
    // it and target inserting it.
    template <class TModel, class TChange> void Append(TModel model, TChange change) {
        std::int32_t mapId = 0;
        append_.AppendChanged(
            [&](const std::uint8_t* record) {
                const std::optional<std::int32_t> to = model(record);
                mapId = to.value_or(0);
                return to.has_value();
            },
            [&](const std::uint8_t* record, pdx::TRowEdit& row) {
                row.SetInteger(newMap_, mapId);
                for (const auto& [field, to] : integers_)
                    if (pdx::FieldIsNull(field, record))
                        row.SetInteger(to, 0);
                change(record, row);
            },
            [] { ProgressTick(); });
    }

private:
    std::vector<pdx::TRowAppend::TPair> Pairs(std::initializer_list<const char*> stored,
                                              std::initializer_list<const char*> integers) {
        std::vector<pdx::TRowAppend::TPair> pairs;
        for (std::initializer_list<const char*> names : {stored, integers})
            for (const char* name : names) {
                const int from = old_.Header().FieldIndex(name);
                const int to = target_.Header().FieldIndex(name);
                if (from < 0 || to < 0)
                    covers_ = false;
                pairs.push_back({to, from});
            }
        return pairs;
    }

    pdx::TTable& old_;
    pdx::TTable& target_;
    bool covers_ = true;
    pdx::TRowAppend append_;
    std::vector<std::pair<pdx::TFieldDesc, int>> integers_;
    pdx::TFieldDesc map_{};
    int newMap_ = -1;
};

// The one new model of each old model, where no old model turns into more
// than one: its rows then go over one new row each.
std::optional<std::unordered_map<std::int32_t, std::int32_t>>
SingleTargets(const TMapMethodRegister& reg) {
    std::unordered_map<std::int32_t, std::int32_t> targets;
    for (const TMapMethodRegister::TEntry& entry : reg.Entries()) {
        const std::int32_t target = entry.NewMapId.value_or(entry.MapId);
        const auto [at, added] = targets.try_emplace(entry.MapId, target);
        if (!added && at->second != target)
            return std::nullopt;
    }
    return targets;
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

// Every attribute once, under its own id, read by position: ATTRIBID and
// ATTRSIZE by value, DESC and ATTRBLOB as they are, and the level block made
// of the row's levels. The rows go over in one append (pdx::TRowAppend)
// where the fields allow, else field by field.
void CopyAttributeRows(const T1012Copy& copy) {
    pdx::TTable* old = FindOpenTable(copy.Tables, "ATTRIBS");
    pdx::TTable* target = copy.Slots[slAttribs];
    if (!old || !target)
        return;
    const pdx::TTableHeader& from = old->Header();
    const pdx::TTableHeader& to = target->Header();
    const int id = to.FieldIndex("ATTRIBID"), size = to.FieldIndex("ATTRSIZE"),
              levels = to.FieldIndex("LWBLOB");
    const auto isInteger = [&](int field) {
        const pdx::TFieldType type = to.Fields[static_cast<std::size_t>(field)].Type;
        return type == pdx::TFieldType::Short || type == pdx::TFieldType::Long ||
               type == pdx::TFieldType::AutoInc;
    };
    pdx::TRowAppend append(*old, *target,
                           {{to.FieldIndex("DESC"), 1}, {to.FieldIndex("ATTRBLOB"), 3}});
    if (from.Fields.size() >= kFirstCorrection + 5u && id >= 0 && size >= 0 && levels >= 0 &&
        isInteger(id) && isInteger(size) &&
        pdx::IsBlobType(to.Fields[static_cast<std::size_t>(levels)].Type) && append.Covers()) {
        // The level fields in the order of the level block: hours,
        // corrections, bands.
        std::vector<pdx::TFieldDesc> levelFields;
        for (int i = 0; i < 24; ++i)
            levelFields.push_back(from.Fields[kFirstHour + i]);
        for (int i = 0; i < 5; ++i)
            levelFields.push_back(from.Fields[kFirstCorrection + i]);
        for (int i = 0; i < 9; ++i)
            levelFields.push_back(from.Fields[kFirstBand + i]);
        old->SetIndexName("");
        old->First();
        std::string block;
        try {
            append.AppendChanged(
                [](const std::uint8_t*) { return true; },
                [&](const std::uint8_t* record, pdx::TRowEdit& row) {
                    row.SetInteger(id, pdx::FieldInteger(from.Fields[0], record));
                    row.SetInteger(size, pdx::FieldInteger(from.Fields[2], record));
                    block = NoLevelBlock();
                    for (std::size_t i = 0; i < levelFields.size(); ++i)
                        PutAt(block, 2 * i,
                              static_cast<std::int16_t>(pdx::FieldInteger(levelFields[i], record)));
                    row.SetBlob(levels, block);
                },
                [] { ProgressTick(); });
        } catch (...) {
            target->Cancel();
            throw;
        }
        return;
    }
    pdx::TFieldRef idField("ATTRIBID"), desc("DESC"), sizeField("ATTRSIZE"), block("ATTRBLOB"),
        levelBlock("LWBLOB");
    std::vector<pdx::TField> levelFields; // found at the first row
    WalkOld(copy, "ATTRIBS", slAttribs, [&](pdx::TTable& oldTable, pdx::TTable& newTable) {
        if (levelFields.empty())
            levelFields = LevelFields(oldTable);
        newTable.Append();
        AssignByValue(oldTable.Fields(0), idField.In(newTable));
        CopyFieldValue(oldTable.Fields(1), desc.In(newTable));
        AssignByValue(oldTable.Fields(2), sizeField.In(newTable));
        CopyFieldValue(oldTable.Fields(3), block.In(newTable));
        levelBlock.In(newTable).SetAsBlob(LevelBlock(oldTable, levelFields));
        Post(newTable);
    });
}

// For rows left out without a line in the run log.
constexpr auto kNoNote = [](TRouted, auto) {};

// The rows of the old table name into the slot's table, each into the model
// made for its model and method, through a TRoutedAppend of the fields named
// in stored and integers; a row whose pair has no model, or whose model
// holds its key from another method already, is left out and noted
// (note(routed, integer) with integer(name) reading the row's fields), as
// PerModelAndMethod and PostPassingIntegrity leave them out. False, doing
// nothing, where the append does not cover the fields: the caller copies
// them field by field.
template <class TNote>
bool AppendByModelAndMethod(const T1012Copy& copy, const char* name, T1012Slot slot,
                            std::initializer_list<const char*> stored,
                            std::initializer_list<const char*> integers, TNote note) {
    pdx::TTable* old = FindOpenTable(copy.Tables, name);
    pdx::TTable* target = copy.Slots[slot];
    if (!old || !target)
        return true;
    const int methodField = old->Header().FieldIndex("METHODID");
    TRoutedAppend append(*old, *target, stored, integers);
    if (!append.Covers() || methodField < 0)
        return false;
    const pdx::TFieldDesc method = old->Header().Fields[static_cast<std::size_t>(methodField)];
    old->SetIndexName("");
    old->First();
    for (;;) {
        try {
            append.Append(
                [&](const std::uint8_t* record) -> std::optional<std::int32_t> {
                    const std::int32_t mapId = copy.Register.TargetMap(
                        append.Model(record), pdx::FieldInteger(method, record));
                    if (mapId > 0)
                        return mapId;
                    note(TRouted::NoModel,
                         [&](const char* field) { return append.Integer(record, field); });
                    return std::nullopt;
                },
                [](const std::uint8_t*, pdx::TRowEdit&) {});
            return true;
        } catch (const pdx::EDBEngineError& e) {
            target->Cancel();
            if (e.Errors().front().Category != pdx::ecIntegrity)
                throw;
        }
        note(TRouted::KeyTaken, CurrentIntegers(*old));
        ProgressTick();
        old->Next();
    }
}

} // namespace

void CopyOpenMaps(const T1012Copy& copy) {
    TRoute route;
    TFieldPairs<4> fields{TFieldPair{"USERNAME"}, TFieldPair{"MACHINE"}, TFieldPair{"DATETIME"},
                          TFieldPair{"OPENTYPE"}};
    if (!AppendByModelAndMethod(copy, "OPENMAP", slOpenMap,
                                {"USERNAME", "MACHINE", "DATETIME", "OPENTYPE"}, {}, kNoNote))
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
    pdx::TTable* old = FindOpenTable(copy.Tables, "MAPELM");
    pdx::TTable* target = copy.Slots[slMapElm];
    const auto targets = SingleTargets(copy.Register);
    if (old && target && targets) {
        TRoutedAppend append(*old, *target, {"ELMID", "GEOID", "COMPID", "ELMTYPE", "GROUPID"}, {});
        if (append.Covers()) {
            const pdx::TFieldDesc type =
                old->Header().Fields[static_cast<std::size_t>(old->Header().FieldIndex("ELMTYPE"))];
            const int group = target->Header().FieldIndex("GROUPID");
            old->SetIndexName("");
            old->First();
            try {
                append.Append(
                    [&](const std::uint8_t* record) -> std::optional<std::int32_t> {
                        const std::int32_t mapId = append.Model(record);
                        const auto to = targets->find(mapId);
                        return to == targets->end() ? mapId : to->second;
                    },
                    [&](const std::uint8_t* record, pdx::TRowEdit& row) {
                        if (GetElementCat(
                                static_cast<std::uint16_t>(pdx::FieldInteger(type, record))) == 1)
                            row.SetInteger(group, 0);
                    });
            } catch (...) {
                target->Cancel();
                throw;
            }
            return;
        }
    }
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
    const auto noteLink = [](TRouted routed, auto integer) {
        NoteWhereRouted(
            routed,
            [&] { return "The attribute link of element " + std::to_string(integer("ELMID")); },
            integer);
    };
    if (!AppendByModelAndMethod(copy, "MAPATTR", slMapAttr, {}, {"ELMID", "ATTRIBID"}, noteLink))
        WalkOld(copy, "MAPATTR", slMapAttr, [&](pdx::TTable& old, pdx::TTable& target) {
            noteLink(PerModelAndMethod(copy, route, old, target,
                                       [&] { AssignValues(links, old, target); }),
                     CurrentIntegers(old));
        });
    CopyAttributeRows(copy);
    TFieldPairs<3> linkFields{TFieldPair{"ELMID"}, TFieldPair{"INDEX"}, TFieldPair{"LINKID"}};
    const auto noteElementLink = [](TRouted routed, auto integer) {
        NoteWhereRouted(
            routed,
            [&] {
                return "Link " + std::to_string(integer("INDEX")) + " of element " +
                       std::to_string(integer("ELMID"));
            },
            integer);
    };
    if (!AppendByModelAndMethod(copy, "LINKS", slLinks, {}, {"ELMID", "INDEX", "LINKID"},
                                noteElementLink))
        WalkOld(copy, "LINKS", slLinks, [&](pdx::TTable& old, pdx::TTable& target) {
            noteElementLink(PerModelAndMethod(copy, route, old, target,
                                              [&] { AssignValues(linkFields, old, target); }),
                            CurrentIntegers(old));
        });
}

void CopyResults(const T1012Copy& copy) {
    TRoute route;
    if (!AppendByModelAndMethod(copy, "NOTRANS", slNoTrans, {}, {}, kNoNote))
        WalkOld(copy, "NOTRANS", slNoTrans, [&](pdx::TTable& old, pdx::TTable& target) {
            PerModelAndMethod(copy, route, old, target, [] {});
        });
    TFieldPairs<1> all{TFieldPair{"ALLTRANS"}};
    if (!AppendByModelAndMethod(copy, "ALLTRANS", slAllTrans, {}, {"ALLTRANS"}, kNoNote))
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
