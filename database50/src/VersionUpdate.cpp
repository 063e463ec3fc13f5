#include "db50/VersionUpdate.h"

#include "db50/Db50Library.h"
#include "db50/LibStatus.h"

#include <db50/Exports.h>
#include <pdx/Table.h>
#include <plat/DynLib.h>
#include <plat/Text.h>
#include <qarn/L_Busy.h>
#include <qarn/L_Identity.h>
#include <qarn/L_MsgDlg.h>

namespace db50 {

namespace fs = std::filesystem;

namespace {

// Why a version check failed, when it is this library's to say.
enum class TCheckFailure { None, InUse, NotPossible };

void ShowCheckFailure(TCheckFailure Failure) {
    const std::string title = qarn::Identity().ProductTitle;
    if (Failure == TCheckFailure::InUse)
        qarn::MessageStrFmt("3|Update Project|OK||The selected project was created with an older "
                            "version of %s. Making an update is not possible, because the project "
                            "is already in use.",
                            {plat::TFormatArg(title)});
    else if (Failure == TCheckFailure::NotPossible)
        qarn::MessageStrFmt("3|Update Project|OK||The selected project was created with an older "
                            "version of %s. Updating the project to the current version of the "
                            "program is not possible.",
                            {plat::TFormatArg(title)});
}

} // namespace

fs::path UpdateModuleFile(const fs::path& ModuleFolder) {
    return plat::LibraryFileName(ModuleFolder /
                                 (qarn::Identity().ProductShortName + "S_DBUP50.DLL"));
}

TUpdateModuleResult RunUpdateModule(const fs::path& ProjectFolder, const fs::path& ModuleFolder) {
    const fs::path file = UpdateModuleFile(ModuleFolder);
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return TUpdateModuleResult::Missing;

    // Freed when this function is left, also by an exception of the run.
    plat::TDynLib module;
    if (!module.Load(file))
        return TUpdateModuleResult::Refused;
    const auto getProductNumber = module.Function<TGetProductNumber>(kGetProductNumber);
    const auto initModule = module.Function<TInitModule>(kInitModule);
    const auto updateDatabase = module.Function<TUpdateDatabase>(kUpdateDatabase);
    if (!getProductNumber || !initModule || !updateDatabase)
        return TUpdateModuleResult::Refused;
    const qarn::TIdentity& identity = qarn::Identity();
    if (getProductNumber() != identity.ProductNumber)
        return TUpdateModuleResult::Refused;
    const std::string folder = ProjectFolder.string();
    return updateDatabase(folder.c_str(), identity.ProductTitle.c_str(),
                          identity.VersionText.c_str(), LibraryStatusLine(), LibraryApplication())
               ? TUpdateModuleResult::Updated
               : TUpdateModuleResult::NotUpdated;
}

bool CheckProjectVersion(const fs::path& ProjectFolder, std::int32_t DataVersion,
                         const TVersionCheckSteps& Steps, const fs::path& ModuleFolder) {
    if (DataVersion >= kLastDataVersion)
        return true;

    TCheckFailure failure = TCheckFailure::None;
    bool updated = false;
    {
        qarn::TLockGuard windowLock;
        if (!Steps.LockDatabase()) {
            failure = TCheckFailure::InUse;
        } else {
            // The project lock is given back on every way out, also when the
            // run raises.
            struct TUnlock {
                const TVersionCheckSteps& Steps;
                ~TUnlock() { Steps.UnlockDatabase(); }
            } unlock{Steps};
            switch (RunUpdateModule(ProjectFolder, ModuleFolder)) {
            case TUpdateModuleResult::Updated:
                updated = true;
                break;
            case TUpdateModuleResult::NotUpdated:
                break;
            case TUpdateModuleResult::Missing:
                qarn::MessageStr("1|Project Update|OK||The project update could not be performed "
                                 "because the update-module is not available!");
                break;
            case TUpdateModuleResult::Refused:
                failure = TCheckFailure::NotPossible;
                break;
            }
        }
        if (updated && Steps.DatabaseType() == 1)
            Steps.CheckModels();
    }
    ShowCheckFailure(failure);
    return updated;
}

std::int32_t ReadDataVersion(const fs::path& Folder) {
    pdx::TTable table;
    table.SetDatabaseName(Folder);
    table.SetTableName("DBID");
    table.SetReadOnly(true);
    if (!table.Exists())
        return 0;
    table.Open();
    table.First();
    return table.Eof() ? 0 : table.FieldByName("DBVRS").AsInteger();
}

} // namespace db50
