// What the 5.1 library's project dialogs are made with: the release labels
// of the data versions, the recent list in the product ini (mode 2) and OK
// refusing projects older than 5.1. SelectOpen, import and export and the
// archive dialog pick projects through the selection seam
// (db51/ProjectSelection.h), which the Qt desktop fills with the common
// qarn::TL_DatabaseForm made with these rules.
#pragma once

#include "qarn/L_dbsele.h"

#include <cstdint>
#include <string>

namespace db51 {

inline constexpr const char* SOlderProject =
    "Project is older than V5.1. Use the Morvane program to update project.";

// "ZT5.22" for 1035; a version without a label gives "U1024 > ZT5.22".
std::string GetVersionLabel(std::int32_t version);
const qarn::TProjectDialogRules& ProjectDialogRules();

} // namespace db51
