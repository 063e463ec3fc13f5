/*
 * Keeps a stack of folders to go back through. It hands a project folder to a callback only after
 * refusing any folder that holds a read-only entry.
 */
#include "qarn/L_FolderChoice.h"

#include "qarn/L_Busy.h"
#include "qarn/L_FileUtils.h"
#include "qarn/L_MsgDlg.h"
#include <plat/ScopeExit.h>

namespace qarn {

namespace fs = std::filesystem;

std::optional<fs::path> TFolderHistory::Pop() {
    if (folders_.empty())
        return std::nullopt;
    fs::path folder = folders_.back();
    folders_.pop_back();
    return folder;
}

std::string TFolderHistory::Hint() const {
    return folders_.empty() ? std::string() : folders_.back().string();
}

bool OfferProjectFolder(const fs::path& folder, const char* readOnlyMessage,
                        const std::function<void(bool enabled)>& setInputEnabled,
                        const std::function<bool(const fs::path&)>& take) {
    bool readOnlySeen = false;
    // The size is discarded; the walk runs only to fill readOnlySeen.
    GetFolderSize(folder, readOnlySeen);
    if (readOnlySeen) {
        MessageStr(readOnlyMessage);
        return false;
    }
    setInputEnabled(false);
    // Input is re-enabled on every exit, even when take throws. Pending events are processed while
    // input is off.
    const auto enableInput = plat::OnScopeExit([&setInputEnabled] { setInputEnabled(true); });
    ProcessPendingMessages();
    return take(folder);
}

} // namespace qarn
