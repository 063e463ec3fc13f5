#include "db50/PdxProjectTables.h"

#include "db50/ModelOps.h"
#include "db50/Top_Pdx.h"
#include "db50/WorkDb.h"

namespace db50 {

TPdxProjectTables::TPdxProjectTables(TZtWorkDatabase& database)
    : database_(database), mapMethod_(&database), openDbRegister_(database), ctl_(&database),
      elm_(&database), grp_(&database), map_(&database), mes_(&database),
      openModelRegister_(database) {
    CtlTable = &ctl_;
    ElmTable = &elm_;
    GrpTable = &grp_;
    MapTable = &map_;
    MesTable = &mes_;
    MapMethodTable = &mapMethod_;
    // A model header that cannot be read fails the model operation with its code.
    map_.OnLastError = [this](std::uint8_t code) { database_.SetLastError(code); };
}

TPdxProjectTables::~TPdxProjectTables() = default;

TTopTable& TPdxProjectTables::Topology() {
    return static_cast<TTopTable&>(*elm_.GetTopTable());
}

void TPdxProjectTables::WireTables() {
    elm_.MapTable = &map_;
    elm_.OnDeleteItem = [this](std::int32_t mapId, std::int32_t itemId) {
        ctl_.DeleteItemControlValues(mapId, itemId);
    };
    elm_.OnAllocateKidIds = [this](std::int32_t mapId, std::int32_t count) {
        return map_.ReserveKidIds(mapId, count);
    };
    elm_.OnGetParentGroupId = [this](std::int32_t mapId, std::int32_t groupId) {
        return grp_.GetParentGroupId(mapId, groupId);
    };
    grp_.OnDeleteGroup = [this](std::int32_t mapId, std::int32_t groupId) {
        ctl_.DeleteGroupControlValues(mapId, groupId);
    };
    ctl_.GroupTable = &grp_;
    ctl_.ItemGroupOf = [this](std::int32_t mapId, std::int32_t elmId) {
        TElmTopRec row;
        Topology().ReadElementRow(mapId, elmId, row);
        return row.GroupId;
    };
    ctl_.ProjectDatabaseId = [this] { return database_.GetDatabaseId(); };
}

void TPdxProjectTables::StampLastOpened(std::int32_t) {}

bool TPdxProjectTables::KidIdsAgree(std::int32_t mapId) {
    return Topology().CheckKidNumbering(mapId, map_.GetLastKid(mapId));
}

void TPdxProjectTables::RenumberKidIds(std::int32_t mapId) {
    map_.SetLastKid(mapId, Topology().RenumberKids(mapId));
    elm_.ClearTransmissions(mapId);
    elm_.ClearResults(mapId);
}

bool TPdxProjectTables::VerifyTables(repair::TParadoxRepair& repairer) {
    // Every table is verified, whatever the others answered.
    bool sound = true;
    if (TIdTable* identity = database_.GetIdTable())
        sound = identity->Repair(repairer) && sound;
    sound = openDbRegister_.Repair(repairer) && sound;
    sound = ctl_.VerifyTables(repairer) && sound;
    sound = elm_.Verify(repairer) && sound;
    sound = map_.VerifyTables(repairer) && sound;
    sound = mes_.VerifyMeasurements(repairer) && sound;
    sound = mapMethod_.VerifyTable(repairer) && sound;
    return sound;
}

void TPdxProjectTables::PackTables() {
    ctl_.PackCategories();
    elm_.Purge();
    mes_.PackMeasurements();
}

void TPdxProjectTables::RegenerateTables(repair::TParadoxRepair& repairer) {
    map_.RepairTables(repairer);
    elm_.Regenerate(repairer);
    ctl_.RegenerateTables(repairer);
    mes_.RegenerateMeasurements(repairer);
}

bool TPdxProjectTables::GetModelTables(TModelTables& tables) {
    tables.MapTable = &map_;
    tables.OpenMapTable = &openModelRegister_.OpenMapTable();
    tables.CtlTable = &ctl_;
    tables.ElmTable = &elm_;
    tables.GrpTable = &grp_;
    tables.MapMethodTable = &mapMethod_;
    tables.MesTable = &mes_;
    tables.CopyElements = [this](std::int32_t src, std::int32_t dst, bool withResults) {
        elm_.CopyMapEx(src, dst, withResults);
    };
    tables.FlushTables = [this] { database_.FlushTables(); };
    return true;
}

std::unique_ptr<TProjectTables> MakePdxProjectTables(TZtWorkDatabase& database) {
    return std::make_unique<TPdxProjectTables>(database);
}

} // namespace db50
