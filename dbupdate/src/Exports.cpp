// The exports of ZTS_DBUP50, which the 5.0 library loads by file name to bring
// an older project up to date. Nothing raised inside the library leaves
// through them.
#include "dbup/DBUP_DLL.h"
#include "dbup/Db_upd.h"
#include "dbup/Messages.h"
#include <qarn/L_MsgDlg.h>
#include <qarn/ui/Desktop.h>

#include <dlfcn.h>
#include <memory>
#include <type_traits>

#define DBUP_EXPORT extern "C" __attribute__((visibility("default")))

DBUP_EXPORT std::int32_t GetProductNumber() {
    return dbup50::kModuleProductNumber;
}

DBUP_EXPORT std::int32_t InitModule() {
    return 0;
}

DBUP_EXPORT bool UpdateDatabase(const char* path, const char* productTitle, const char* versionText,
                                morvane::v50::TStatusLineIntf* statusLine,
                                plat::ui::TUiHost* application) {
    try {
        // Where a Qt application runs, this library's messages show on it for
        // the time of the run.
        std::unique_ptr<qarn::TQtUi> desktop;
        if (qarn::QtDesktopRuns())
            desktop = std::make_unique<qarn::TQtUi>();
        try {
            return dbup50::UpdateProject(path ? path : "", productTitle ? productTitle : "",
                                         versionText ? versionText : "", statusLine, application);
        } catch (const dbup50::EUpdateStopped&) {
            // The caller asked for the stop: there is nothing to tell it.
            return false;
        } catch (...) {
            // The lock plan or the pre-pass failed: the project was not
            // updated, and the caller learns it only from the answer.
            qarn::MessageStr(dbup50::LoadStr(dbup50::kStrOtherError));
            return false;
        }
    } catch (...) {
        return false;
    }
}

DBUP_EXPORT bool CanUpdateVersion(std::int32_t version) {
    try {
        return dbup50::CanUpdateVersion(version);
    } catch (...) {
        return false;
    }
}

DBUP_EXPORT void GetModuleIdentification(db50::TModuleIdentification* identification) {
    if (!identification)
        return;
    try {
        Dl_info info{};
        const bool found =
            dladdr(reinterpret_cast<void*>(&GetModuleIdentification), &info) != 0 && info.dli_fname;
        *identification = dbup50::ModuleIdentification(found ? info.dli_fname : "");
    } catch (...) {
        *identification = {};
    }
}

static_assert(std::is_same_v<decltype(&GetProductNumber), db50::TGetProductNumber>);
static_assert(std::is_same_v<decltype(&InitModule), db50::TInitModule>);
static_assert(std::is_same_v<decltype(&UpdateDatabase), db50::TUpdateDatabase>);
static_assert(std::is_same_v<decltype(&GetModuleIdentification), db50::TGetModuleIdentification>);
static_assert(std::is_same_v<decltype(&CanUpdateVersion), db50::TCanUpdateVersion>);
