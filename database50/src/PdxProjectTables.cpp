#include "db50/PdxProjectTables.h"

#include "db50/ModelOps.h"
#include "db50/Top_Pdx.h"
#include "db50/WorkDb.h"

namespace db50 {

TPdxProjectTables::TPdxProjectTables(TZtWorkDatabase& ADatabase)
    : Database(ADatabase), MapMethod(&ADatabase), OpenDbRegister(ADatabase), Ctl(&ADatabase),
      Elm(&ADatabase), Grp(&ADatabase), Map(&ADatabase), Mes(&ADatabase),
      OpenModelRegister(ADatabase) {
    CtlTable = &Ctl;
    ElmTable = &Elm;
    GrpTable = &Grp;
    MapTable = &Map;
    MesTable = &Mes;
    MapMethodTable = &MapMethod;
    // A model header that cannot be read fails the model operation with its code.
    Map.OnLastError = [this](std::uint8_t Code) { Database.SetLastError(Code); };
}

TPdxProjectTables::~TPdxProjectTables() = default;

TTopTable& TPdxProjectTables::Topology() {
    return static_cast<TTopTable&>(*Elm.GetTopTable());
}

void TPdxProjectTables::WireTables() {
    Elm.MapTable = &Map;
    Elm.OnDeleteItem = [this](std::int32_t MapId, std::int32_t ItemId) {
        Ctl.DeleteItemControlValues(MapId, ItemId);
    };
    Elm.OnAllocateKidIds = [this](std::int32_t MapId, std::int32_t Count) {
        return Map.ReserveKidIds(MapId, Count);
    };
    Elm.OnGetParentGroupId = [this](std::int32_t MapId, std::int32_t GroupId) {
        return Grp.GetParentGroupId(MapId, GroupId);
    };
    Grp.OnDeleteGroup = [this](std::int32_t MapId, std::int32_t GroupId) {
        Ctl.DeleteGroupControlValues(MapId, GroupId);
    };
    Ctl.GroupTable = &Grp;
    Ctl.ItemGroupOf = [this](std::int32_t MapId, std::int32_t ElmId) {
        TElmTopRec row;
        Topology().ReadElementRow(MapId, ElmId, row);
        return row.GroupId;
    };
    Ctl.ProjectDatabaseId = [this] { return Database.GetDatabaseId(); };
}

void TPdxProjectTables::StampLastOpened(std::int32_t) {}

bool TPdxProjectTables::KidIdsAgree(std::int32_t MapId) {
    return Topology().CheckKidNumbering(MapId, Map.GetLastKid(MapId));
}

void TPdxProjectTables::RenumberKidIds(std::int32_t MapId) {
    Map.SetLastKid(MapId, Topology().RenumberKids(MapId));
    Elm.ClearTransmissions(MapId);
    Elm.ClearResults(MapId);
}

bool TPdxProjectTables::VerifyTables(repair::TParadoxRepair& Repairer) {
    // Every table is verified, whatever the others answered.
    bool sound = true;
    if (TIdTable* identity = Database.GetIdTable())
        sound = identity->Repair(Repairer) && sound;
    sound = OpenDbRegister.Repair(Repairer) && sound;
    sound = Ctl.VerifyTables(Repairer) && sound;
    sound = Elm.Verify(Repairer) && sound;
    sound = Map.VerifyTables(Repairer) && sound;
    sound = Mes.VerifyMeasurements(Repairer) && sound;
    sound = MapMethod.VerifyTable(Repairer) && sound;
    return sound;
}

void TPdxProjectTables::PackTables() {
    Ctl.PackCategories();
    Elm.Purge();
    Mes.PackMeasurements();
}

void TPdxProjectTables::RegenerateTables(repair::TParadoxRepair& Repairer) {
    Map.RepairTables(Repairer);
    Elm.Regenerate(Repairer);
    Ctl.RegenerateTables(Repairer);
    Mes.RegenerateMeasurements(Repairer);
}

bool TPdxProjectTables::GetModelTables(TModelTables& Tables) {
    Tables.MapTable = &Map;
    Tables.OpenMapTable = &OpenModelRegister.OpenMapTable();
    Tables.CtlTable = &Ctl;
    Tables.ElmTable = &Elm;
    Tables.GrpTable = &Grp;
    Tables.MapMethodTable = &MapMethod;
    Tables.MesTable = &Mes;
    Tables.CopyElements = [this](std::int32_t Src, std::int32_t Dst, bool WithResults) {
        Elm.CopyMapEx(Src, Dst, WithResults);
    };
    Tables.FlushTables = [this] { Database.FlushTables(); };
    return true;
}

std::unique_ptr<TProjectTables> MakePdxProjectTables(TZtWorkDatabase& Database) {
    return std::make_unique<TPdxProjectTables>(Database);
}

} // namespace db50
