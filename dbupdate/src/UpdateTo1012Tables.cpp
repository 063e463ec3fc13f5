#include "UpdateTo1012Tables.h"

#include "dbup/Db_UpdUtils.h"
#include "dbup/RunLog.h"
#include <defs/Defs.h>
#include <psql/Query.h>

#include <array>
#include <cstring>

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

void AssignNamed(pdx::TTable& from, pdx::TTable& to, const char* name) {
    AssignByValue(from.FieldByName(name), to.FieldByName(name));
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
void PerModel(const T1012Copy& copy, pdx::TTable& old, pdx::TTable& target, TFill fill) {
    for (std::int32_t mapId : copy.Register.TargetMaps(old.FieldByName("MAPID").AsInteger())) {
        target.Append();
        target.FieldByName("MAPID").SetAsInteger(mapId);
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
TRouted PerModelAndMethod(const T1012Copy& copy, TSource& old, pdx::TTable& target, TFill fill) {
    const std::int32_t mapId = copy.Register.TargetMap(old.FieldByName("MAPID").AsInteger(),
                                                       old.FieldByName("METHODID").AsInteger());
    if (mapId <= 0)
        return TRouted::NoModel;
    target.Append();
    target.FieldByName("MAPID").SetAsInteger(mapId);
    fill();
    return PostPassingIntegrity(target) ? TRouted::Stored : TRouted::KeyTaken;
}

// A line in the run log for an old row of model and method that found no
// place; what names the row.
void NoteWhereRouted(TRouted routed, const std::string& what, pdx::TTable& old) {
    if (routed == TRouted::Stored)
        return;
    NoteInRunLog(what + " of model " + std::to_string(old.FieldByName("MAPID").AsInteger()) +
                 " and method " + std::to_string(old.FieldByName("METHODID").AsInteger()) +
                 (routed == TRouted::NoModel
                      ? " left out: no model was made for them"
                      : " left out: the model made for them holds it from another method"));
}

std::string LevelBlock(pdx::TTable& old) {
    std::array<std::int16_t, kLevelBlockValues> values{};
    values.fill(kNoLevel);
    std::size_t at = 0;
    for (int i = 0; i < 24; ++i)
        values[at++] = static_cast<std::int16_t>(old.Fields(kFirstHour + i).AsInteger());
    for (int i = 0; i < 5; ++i)
        values[at++] = static_cast<std::int16_t>(old.Fields(kFirstCorrection + i).AsInteger());
    for (int i = 0; i < 9; ++i)
        values[at++] = static_cast<std::int16_t>(old.Fields(kFirstBand + i).AsInteger());
    std::string block(2 * kLevelBlockValues, '\0');
    for (std::size_t i = 0; i < kLevelBlockValues; ++i) {
        const auto bits = static_cast<std::uint16_t>(values[i]);
        block[2 * i] = static_cast<char>(bits & 0xFF);
        block[2 * i + 1] = static_cast<char>(bits >> 8);
    }
    return block;
}

} // namespace

void CopyOpenMaps(const T1012Copy& copy) {
    WalkOld(copy, "OPENMAP", slOpenMap, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModelAndMethod(copy, old, target, [&] {
            for (const char* name : {"USERNAME", "MACHINE", "DATETIME", "OPENTYPE"})
                CopyFieldValue(old.FieldByName(name), target.FieldByName(name));
        });
    });
}

void CopyMapGroups(const T1012Copy& copy) {
    WalkOld(copy, "MAPGRP", slMapGrp, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModel(copy, old, target, [&] {
            for (const char* name : {"GROUPID", "PARENTID", "MEMO", "D0", "D1", "D2", "D3", "D4"})
                CopyFieldValue(old.FieldByName(name), target.FieldByName(name));
        });
    });
}

void CopyMapCategories(const T1012Copy& copy) {
    WalkOld(copy, "MAPCAT", slMapCat, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModel(copy, old, target, [&] { AssignNamed(old, target, "CATID"); });
    });
}

void CopyControls(const T1012Copy& copy) {
    WalkOld(copy, "CONTROL", slControl, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModel(copy, old, target, [&] {
            for (const char* name : {"CATID", "GRPID", "ELMID"})
                AssignNamed(old, target, name);
            CopyFieldValue(old.FieldByName("DESC"), target.FieldByName("DESC"));
            for (const char* name : {"DBA_0", "DBA_1", "DBA_2", "DBA_3", "DBA_4"})
                AssignNamed(old, target, name);
        });
    });
}

// Grids and receivers (category 1) lose their group.
void CopyMapElements(const T1012Copy& copy) {
    WalkOld(copy, "MAPELM", slMapElm, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModel(copy, old, target, [&] {
            for (const char* name : {"ELMID", "GEOID", "COMPID", "ELMTYPE"})
                CopyFieldValue(old.FieldByName(name), target.FieldByName(name));
            const auto type = static_cast<std::uint16_t>(old.FieldByName("ELMTYPE").AsInteger());
            if (GetElementCat(type) == 1)
                target.FieldByName("GROUPID").SetAsInteger(0);
            else
                CopyFieldValue(old.FieldByName("GROUPID"), target.FieldByName("GROUPID"));
        });
    });
}

void CopyAttributes(const T1012Copy& copy) {
    WalkOld(copy, "MAPATTR", slMapAttr, [&](pdx::TTable& old, pdx::TTable& target) {
        const TRouted routed = PerModelAndMethod(copy, old, target, [&] {
            AssignNamed(old, target, "ELMID");
            AssignNamed(old, target, "ATTRIBID");
        });
        NoteWhereRouted(routed,
                        "The attribute link of element " +
                            std::to_string(old.FieldByName("ELMID").AsInteger()),
                        old);
    });
    // Every attribute once, under its own id, read by position.
    WalkOld(copy, "ATTRIBS", slAttribs, [&](pdx::TTable& old, pdx::TTable& target) {
        target.Append();
        AssignByValue(old.Fields(0), target.FieldByName("ATTRIBID"));
        CopyFieldValue(old.Fields(1), target.FieldByName("DESC"));
        AssignByValue(old.Fields(2), target.FieldByName("ATTRSIZE"));
        CopyFieldValue(old.Fields(3), target.FieldByName("ATTRBLOB"));
        target.FieldByName("LWBLOB").SetAsBlob(LevelBlock(old));
        Post(target);
    });
    WalkOld(copy, "LINKS", slLinks, [&](pdx::TTable& old, pdx::TTable& target) {
        const TRouted routed = PerModelAndMethod(copy, old, target, [&] {
            for (const char* name : {"ELMID", "INDEX", "LINKID"})
                AssignNamed(old, target, name);
        });
        NoteWhereRouted(routed,
                        "Link " + std::to_string(old.FieldByName("INDEX").AsInteger()) +
                            " of element " + std::to_string(old.FieldByName("ELMID").AsInteger()),
                        old);
    });
}

void CopyResults(const T1012Copy& copy) {
    WalkOld(copy, "NOTRANS", slNoTrans, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModelAndMethod(copy, old, target, [] {});
    });
    WalkOld(copy, "ALLTRANS", slAllTrans, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModelAndMethod(copy, old, target, [&] { AssignNamed(old, target, "ALLTRANS"); });
    });
    pdx::TTable* target = copy.Slots[slTrans];
    pdx::TTable* old = FindOpenTable(copy.Tables, "TRANS");
    if (!old || !target)
        return;
    psql::TQuery trans;
    trans.SetDatabaseName(old->DatabaseName());
    trans.Add("SELECT * FROM TRANS");
    for (trans.Open(); !trans.Eof(); trans.Next()) {
        PerModelAndMethod(copy, trans, *target, [&] {
            for (const char* name : {"RECID", "SRCID"})
                AssignByValue(trans.FieldByName(name), target->FieldByName(name));
            for (const char* name : kBands)
                AssignByValue(trans.FieldByName(name), target->FieldByName(name));
            AssignByValue(trans.FieldByName("CORRECT"), target->FieldByName("CORRECT"));
        });
        ProgressTick();
    }
}

// A period row that cannot be stored is passed over, with a line in the run
// log.
void CopyPeriods(const T1012Copy& copy) {
    WalkOld(copy, "PERIOD", slPeriod, [&](pdx::TTable& old, pdx::TTable& target) {
        for (std::int32_t mapId : copy.Register.TargetMaps(old.FieldByName("MAPID").AsInteger())) {
            try {
                target.Append();
                target.FieldByName("MAPID").SetAsInteger(mapId);
                for (const char* name :
                     {"INDEX", "LONGNAME", "SHRTNAME", "START", "STOP", "OFFSET", "CALCTYPE"})
                    AssignNamed(old, target, name);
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
    WalkOld(copy, "MEASRMNT", slMeasrmnt, [&](pdx::TTable& old, pdx::TTable& target) {
        PerModel(copy, old, target, [&] {
            for (const char* name : {"MESID", "START", "STOP", "DESC"})
                AssignNamed(old, target, name);
            for (const char* name : kBands)
                AssignNamed(old, target, name);
        });
    });
}

} // namespace dbup50
