// The information file of a 5.1 project held by another session
// ("DBID.nfo"): any bytes, read by a second session whose lock is refused.
// The refusal is never taken back by what the file holds, and it names the
// holder at most once.
#include "FuzzSupport.h"
#include "db51/Opd_Pdx.h"
#include "plat/ui/Headless.h"

#include <cstdlib>

namespace {

// The project folder, locked by the first session for the whole process.
struct THeldProject {
    std::filesystem::path Folder = fuzzsupport::ProcessFolder() / "project";
    db51::TDBLockFile Holder;
    THeldProject() {
        std::filesystem::create_directories(Folder);
        Holder.SetProject(Folder);
        if (!Holder.Lock())
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static THeldProject held;
    fuzzsupport::WriteFile(held.Holder.InfoFileName(),
                           std::string(reinterpret_cast<const char*>(data), size));
    plat::ui::TScriptedMessagePresenter presenter;
    const plat::ui::TScopedMessagePresenter scope(presenter);
    db51::TDBLockFile second;
    second.SetProject(held.Folder);
    if (second.Lock() || presenter.StandardShown().size() > 1)
        std::abort();
    return 0;
}
