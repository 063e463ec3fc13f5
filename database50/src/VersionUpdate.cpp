/*
 * Checks a project's stored data version and, when it is older than qarn::kLastDataVersion50, runs
 * a separately shipped update library on the project folder. ReadDataVersion gives the number from
 * the DBID table. CheckProjectVersion compares it, takes the project lock through the caller's
 * steps and calls RunUpdateModule. That function loads the library, looks up three exported
 * entries, checks that the library names this program's product number, and hands the update the
 * folder, product title, version text, status line and application. Messages about a refused or
 * locked update appear only after both the window lock and the project lock are given back.
 */
#include "db50/VersionUpdate.h"

#include "db50/Db50Library.h"
#include "db50/LibStatus.h"
#include <contracts/db50/Exports.h>
#include <pdx/Table.h>
#include <plat/DynLib.h>
#include <plat/ScopeExit.h>
#include <plat/Text.h>
#include <qarn/DataVersions.h>
#include <qarn/L_Busy.h>
#include <qarn/L_Identity.h>
#include <qarn/L_MsgDlg.h>

namespace db50 {

namespace fs = std::filesystem;

namespace {

// Why a version check failed, when it is this library's to say.
enum class TCheckFailure { None, InUse, NotPossible };

// None shows nothing; the other two cases share a heading and differ only in the reason, with the
// product title put in for %s.
void ShowCheckFailure(TCheckFailure failure) {
    const std::string title = qarn::Identity().ProductTitle;
    if (failure == TCheckFailure::InUse)
        qarn::MessageStrFmt("3|Update Project|OK||The selected project was created with an older "
                            "version of %s. Making an update is not possible, because the project "
                            "is already in use.",
                            {plat::TFormatArg(title)});
    else if (failure == TCheckFailure::NotPossible)
        qarn::MessageStrFmt("3|Update Project|OK||The selected project was created with an older "
                            "version of %s. Updating the project to the current version of the "
                            "program is not possible.",
                            {plat::TFormatArg(title)});
}

} // namespace

// The update library sits in moduleFolder under the product short name followed by a fixed file
// name, as plat::LibraryFileName gives it.
fs::path UpdateModuleFile(const fs::path& moduleFolder) {
    return plat::LibraryFileName(moduleFolder /
                                 (qarn::Identity().ProductShortName + "S_DBUP50.DLL"));
}

TUpdateModuleResult RunUpdateModule(const fs::path& projectFolder, const fs::path& moduleFolder) {
    const fs::path file = UpdateModuleFile(moduleFolder);
    std::error_code error;
    // The error_code overload keeps a missing or unreadable path from throwing; every such case is
    // reported as Missing.
    if (!fs::is_regular_file(file, error))
        return TUpdateModuleResult::Missing;

    // Freed when this function is left, also by an exception of the run.
    plat::TDynLib module;
    if (!module.Load(file))
        return TUpdateModuleResult::Refused;
    const auto getProductNumber = module.Function<TGetProductNumber>(kGetProductNumber);
    const auto initModule = module.Function<TInitModule>(kInitModule);
    const auto updateDatabase = module.Function<TUpdateDatabase>(kUpdateDatabase);
    // A library that lacks any one of the three entries counts as Refused rather than Missing, so
    // the caller says an update is not possible.
    if (!getProductNumber || !initModule || !updateDatabase)
        return TUpdateModuleResult::Refused;
    const qarn::TIdentity& identity = qarn::Identity();
    // A module built for another product is turned away before its update entry is ever called.
    if (getProductNumber() != identity.ProductNumber)
        return TUpdateModuleResult::Refused;
    // The folder text is kept in a local so its c_str pointer stays valid for the whole call.
    const std::string folder = projectFolder.string();
    // The module's own answer decides the result: true gives Updated and false gives NotUpdated,
    // which the caller passes over without a message.
    return updateDatabase(folder.c_str(), identity.ProductTitle.c_str(),
                          identity.VersionText.c_str(), LibraryStatusLine(), LibraryApplication())
               ? TUpdateModuleResult::Updated
               : TUpdateModuleResult::NotUpdated;
}

bool CheckProjectVersion(const fs::path& projectFolder, std::int32_t dataVersion,
                         const TVersionCheckSteps& steps, const fs::path& moduleFolder) {
    // Data at or above the current version needs no work and returns true without taking any lock.
    if (dataVersion >= qarn::kLastDataVersion50)
        return true;

    TCheckFailure failure = TCheckFailure::None;
    bool updated = false;
    {
        qarn::TLockGuard windowLock;
        // If the project lock cannot be had, no module runs and the user is told the project is in
        // use.
        if (!steps.LockDatabase()) {
            failure = TCheckFailure::InUse;
        } else {
            // The project lock is given back on every way out, also when the
            // run raises.
            const auto unlock = plat::OnScopeExit([&steps] { steps.UnlockDatabase(); });
            switch (RunUpdateModule(projectFolder, moduleFolder)) {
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
        // The project lock is already released here, since its guard ended with the else block,
        // but the window lock is still held; models are checked only after a successful update and
        // only when DatabaseType() returns 1.
        if (updated && steps.DatabaseType() == 1)
            steps.CheckModels();
    }
    ShowCheckFailure(failure);
    // True only when the module reports the update done; a missing, refused or failed update
    // returns false.
    return updated;
}

std::int32_t ReadDataVersion(const fs::path& folder) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName("DBID");
    table.SetReadOnly(true);
    // A folder without a DBID table reads as version 0, and so does an empty table.
    if (!table.Exists())
        return 0;
    table.Open();
    table.First();
    // Only the first record's DBVRS field is read.
    return table.Eof() ? 0 : table.FieldByName("DBVRS").AsInteger();
}

} // namespace db50
