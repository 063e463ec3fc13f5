#include "dbup/DBUP_DLL.h"

#include "dbup/Db_upd.h"
#include "dbup/Messages.h"
#include "dbup/RunLog.h"
#include <plat/DateTime.h>
#include <plat/FolderNames.h>
#include <plat/ScopeExit.h>
#include <plat/ui/UiHost.h>
#include <qarn/L_Identity.h>

#include <optional>

namespace dbup50 {

namespace {

// The caller's application hosts the run: its window, its events and its help
// file serve this module's dialogs until the run ends.
class THostedBy {
public:
    explicit THostedBy(plat::ui::TUiHost* application)
        : previousApplication_(qarn::Identity().HostApplication) {
        qarn::Identity().HostApplication = application;
        if (application)
            host_.emplace(*application);
    }
    ~THostedBy() { qarn::Identity().HostApplication = previousApplication_; }
    THostedBy(const THostedBy&) = delete;
    THostedBy& operator=(const THostedBy&) = delete;

private:
    plat::ui::TUiHost* previousApplication_;
    std::optional<plat::ui::TScopedUiHost> host_;
};

// The run, and its notes into the project's run log whatever its outcome.
TUpdateOutcome RunAndKeepLog(const std::filesystem::path& path, const std::string& productName,
                             const std::string& versionText,
                             morvane::v50::TStatusLineIntf* statusLine) {
    const std::tm started = plat::LocalNow().Fields;
    // What the module keeps of the project's folder listings goes with the
    // run, whatever its outcome: the system retires the watches on it while
    // the caller goes on, rather than holding up the process's exit for them.
    const auto forget = plat::OnScopeExit([&path] { plat::ForgetFolderTree(path); });
    TZantorDatabase database;
    TRunningUpdate running(database);
    SetProjectPath(database, path);
    const std::int32_t fromVersion = database.Version;
    database.ProductName = productName;
    database.VersionText = versionText;
    database.StatusLine = statusLine;
    const TUpdateOutcome outcome = RunUpdate(database);
    WriteRunLog(database.Path, started, fromVersion, database.Version, database.RunLog.Lines());
    return outcome;
}

} // namespace

bool UpdateProject(const std::filesystem::path& path, const std::string& productName,
                   const std::string& versionText, morvane::v50::TStatusLineIntf* statusLine,
                   plat::ui::TUiHost* application) {
    THostedBy hosted(application);
    const TUpdateOutcome outcome = RunAndKeepLog(path, productName, versionText, statusLine);
    return outcome == uoUpdated || outcome == uoAlreadyCurrent;
}

db50::TModuleIdentification ModuleIdentification(const std::filesystem::path& moduleFile) {
    db50::TModuleIdentification identification;
    identification.Kind = 6;
    identification.FileName = moduleFile.filename().string().substr(0, 255);
    identification.Version = "V4.00";
    identification.Number = 0;
    identification.Description = LoadStr(kStrDescription);
    return identification;
}

} // namespace dbup50
