// The table objects of an open 5.0 project over its Paradox tables: the
// library's table classes, wired to each other as the work database opens a
// project. The work database makes them through its default table factory.
#pragma once

#include "db50/Ctl_Pdx.h"
#include "db50/Elm_Pdx.h"
#include "db50/Grp_Pdx.h"
#include "db50/MapMet_Pdx.h"
#include "db50/Map_Pdx.h"
#include "db50/Mes_Pdx.h"
#include "db50/PdxRegisters.h"
#include "db50/ProjectTables.h"

#include <memory>

namespace db50 {

class TZtWorkDatabase;

class TPdxProjectTables : public TProjectTables {
public:
    explicit TPdxProjectTables(TZtWorkDatabase& database);
    ~TPdxProjectTables() override;

    TOpenDbRegister& OpenDb() override { return openDbRegister_; }
    TOpenModelRegister& OpenModels() override { return openModelRegister_; }
    void WireTables() override;
    // The model tree keeps no record of who opened a model last.
    void StampLastOpened(std::int32_t mapId) override;
    bool KidIdsAgree(std::int32_t mapId) override;
    void RenumberKidIds(std::int32_t mapId) override;
    bool VerifyTables(repair::TParadoxRepair& repairer) override;
    void PackTables() override;
    void RegenerateTables(repair::TParadoxRepair& repairer) override;
    bool GetModelTables(TModelTables& tables) override;

private:
    TTopTable& Topology();

    TZtWorkDatabase& database_;
    // Freed in the reverse order: the open-model register first.
    TMapMethodTable mapMethod_;
    TOpenDbRegisterTable openDbRegister_;
    TCtlTable ctl_;
    TElmTable elm_;
    TGrpTable grp_;
    TMapTable map_;
    TMesTable mes_;
    TOpenModelRegisterTable openModelRegister_;
};

// The default table factory of the work database.
std::unique_ptr<TProjectTables> MakePdxProjectTables(TZtWorkDatabase& database);

} // namespace db50
