#include "db51/ProjectDialogs.h"

#include "plat/Text.h"

#include <map>

namespace db51 {

std::string GetVersionLabel(std::int32_t version) {
    static const std::map<std::int32_t, const char*> labels = {
        {1011, "ZT1.1"},  {1012, "ZT2.0"}, {1015, "ZT2.2"},  {1016, "ZT2.3"},
        {1018, "ZT3.0"},  {1019, "ZT3.1"}, {1020, "ZT3.2"},  {1022, "ZT4.0"},
        {1023, "ZT4.0x"}, {1029, "ZT5.0"}, {1030, "ZT5.04"}, {1031, "ZT5.05"},
        {1032, "ZT5.1x"}, {1033, "ZT5.2"}, {1034, "ZT5.21"}, {1035, "ZT5.22"},
    };
    if (const auto found = labels.find(version); found != labels.end())
        return found->second;
    return plat::Format("U%d > ZT5.22", {version});
}

const qarn::TProjectDialogRules& ProjectDialogRules() {
    static const qarn::TProjectDialogRules rules = [] {
        qarn::TProjectDialogRules made;
        made.VersionLabel = &GetVersionLabel;
        made.RecentIniMode = qarn::imUserOrInstallation;
        made.NewestRefusedVersion = 1030;
        made.OlderProjectText = SOlderProject;
        // A project another session holds is not renamed, moved or deleted
        // under it.
        made.InUseByLockFile = true;
        return made;
    }();
    return rules;
}

} // namespace db51
