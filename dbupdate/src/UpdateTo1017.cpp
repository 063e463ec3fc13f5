/*
 * Carries a project to version 1017 by rebuilding MAP and giving each model its own folder. For
 * every MAP row, the folder is created or reused, MAPINFO.DAT is written from the row with
 * unreadable parts noted in the run log, and five empty model tables are created; when the project
 * TRANS is still open, that model's rows move into the model's TRANS. A TModelFolderLog records
 * each folder as created or reused, so a failed step can remove what it made. Project tables that
 * now live per model are dropped.
 */
#include "dbup/UpdateTo1017.h"

#include "dbup/Catalogue.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/MapInfo.h"
#include "dbup/RunLog.h"
#include <pdx/Errors.h>
#include <plat/Files.h>
#include <psql/Query.h>
#include <qarn/L_FileUtils.h>

#include <array>

namespace dbup50 {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kTargetVersion = 1017;

// The tables every model folder gets, TRANS first.
constexpr std::array<const char*, 5> kModelTables = {"TRANS", "RESSD", "RESSO", "RESGD", "RESGO"};

// One TTable object per table name is reused for every model: it is closed and repointed at the
// new folder before creation, and is not opened here.
void CreateModelTable(const fs::path& modelFolder, const char* name, pdx::TTable& table) {
    const TTableLayout* layout = LayoutAt(name, kTargetVersion, TTableScope::ModelFolder);
    table.Close();
    table.SetDatabaseName(modelFolder);
    table.SetTableName(name);
    pdx::CreateTableFromDefs(table, layout->Fields, layout->Indexes);
}

// Appends the project TRANS rows of model mapId to the model's open TRANS.
void MoveTransRows(pdx::TTable& projectTrans, pdx::TTable& modelTrans, std::int32_t mapId) {
    // The range uses the active index, so that index must lead with the model id; CancelRange
    // leaves the project TRANS whole for the next model.
    projectTrans.SetRange({mapId}, {mapId});
    projectTrans.First();
    // Only the twelve named fields go over, appended after whatever the model's TRANS already
    // holds.
    psql::TBatchMove move(projectTrans, modelTrans, psql::TBatchMode::Append);
    move.Mappings() = {"RECID", "SRCID", "F31",   "F63",   "F125",  "F250",
                       "F500",  "F1000", "F2000", "F4000", "F8000", "CORRECT"};
    move.Execute();
    projectTrans.CancelRange();
}

// What MAPINFO.DAT of model mapId could not take over from its MAP row.
void NoteGaps(std::int32_t mapId, const TMapInfoGaps& gaps) {
    const std::string model = "Model " + std::to_string(mapId) + ": ";
    if (gaps.ImportData)
        NoteInRunLog(model + "import data that cannot be read left out of MAPINFO.DAT");
    if (gaps.CalcSpecification)
        NoteInRunLog(model + "a calculation specification that cannot be read left out of "
                             "MAPINFO.DAT (methods 258 and 259 take their default)");
}

} // namespace

void CopyMapRows(TTableList& tables, pdx::TTable& newMap) {
    pdx::TTable* old = FindOpenTable(tables, "MAP");
    // Unlike the other copies, a missing MAP is an error here; each new MAP field is filled by
    // name from the old table, so every new field name must exist there.
    if (!old)
        pdx::RaiseEngineError(pdx::errNoSuchFile, "MAP is not open for the update");
    for (old->First(); !old->Eof(); old->Next()) {
        newMap.Insert();
        for (int i = 0; i < newMap.FieldCount(); ++i)
            CopyFieldValue(old->FieldByName(newMap.Fields(i).FieldName()), newMap.Fields(i));
        newMap.Post();
        ProgressTick();
    }
}

void CreateModelFolders(const fs::path& folder, TTableList& tables, TModelFolderLog& log) {
    pdx::TTable* old = FindOpenTable(tables, "MAP");
    if (!old)
        pdx::RaiseEngineError(pdx::errNoSuchFile, "MAP is not open for the update");
    // The project's TRANS of 1016 when the lock plan could open it (the
    // driver's first pass deletes it, so its absence is the normal case).
    pdx::TTable* projectTrans = FindOpenTable(tables, "TRANS");
    std::array<pdx::TTable, kModelTables.size()> modelTables;

    for (old->First(); !old->Eof(); old->Next()) {
        const std::int32_t mapId = old->Fields(0).AsInteger();
        const fs::path modelFolder =
            plat::ResolveForCreate(MapInfoFile(folder, mapId).parent_path());
        // The folder is logged before anything is written into it, so a failure later in this
        // model still lets RemoveModelFolders undo it.
        if (fs::is_directory(modelFolder)) {
            log.Reused.push_back(modelFolder);
        } else {
            fs::create_directories(modelFolder);
            log.Created.push_back(modelFolder);
        }
        NoteGaps(mapId, WriteMapInfo1017(modelFolder, *old));
        for (std::size_t i = 0; i < kModelTables.size(); ++i)
            CreateModelTable(modelFolder, kModelTables[i], modelTables[i]);
        // TRANS sits first in kModelTables, so modelTables[0] is the model's TRANS; it is opened
        // only for the move and then closed again.
        if (projectTrans) {
            pdx::TTable& trans = modelTables[0];
            trans.Open();
            MoveTransRows(*projectTrans, trans, mapId);
            trans.Close();
        }
        ProgressTick();
    }
}

void RemoveModelFolders(const TModelFolderLog& log) {
    // Created folders go entirely; reused ones lose only MAPINFO.DAT and the five model tables,
    // and anything else they held stays.
    for (const fs::path& modelFolder : log.Created)
        qarn::DeleteFolderTree(modelFolder);
    for (const fs::path& modelFolder : log.Reused) {
        std::error_code ignored;
        if (const auto file = plat::ResolveExisting(modelFolder / kMapInfoFileName))
            fs::remove(*file, ignored);
        for (const char* name : kModelTables) {
            // Each failure is swallowed so the remaining tables are still tried, and the step's
            // own exception, rethrown by UpdateTo1017, is the one reported.
            try {
                pdx::TTable table;
                table.SetDatabaseName(modelFolder);
                table.SetTableName(name);
                if (table.Exists())
                    table.DeleteTable();
            } catch (const std::exception&) {
                // What cannot be removed stays; the step's failure is reported.
            }
        }
    }
}

void UpdateTo1017(const fs::path& folder, TTableList& tables) {
    TModelFolderLog log;
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {{"MAP", [](pdx::TTable& slot) {
                           const TTableLayout* layout = LayoutAt("MAP", kTargetVersion);
                           pdx::CreateTableFromDefs(slot, layout->Fields, layout->Indexes);
                           slot.Open();
                       }}};
    // Only MAP is rebuilt; TRANS, NOTRANS and the four result tables leave the project.
    plan.DroppedTables = {"MAP", "NOTRANS", "TRANS", "RESSD", "RESSO", "RESGD", "RESGO"};
    plan.Work = [&](TTableList& list, std::span<pdx::TTable* const> slots) {
        CopyMapRows(list, *slots[0]);
        CreateModelFolders(folder, list, log);
    };
    // log is shared by reference with the work, so every folder it recorded before a failure
    // anywhere in the frame is removed before the rethrow.
    try {
        RunStepFrame(folder, tables, plan);
    } catch (...) {
        RemoveModelFolders(log);
        throw;
    }
}

} // namespace dbup50
