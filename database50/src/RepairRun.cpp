/*
 * Measures a project's size on disk and turns the sizes from before and after verify and repair
 * into printable statistics lines.
 */
#include "db50/RepairRun.h"

#include <plat/Files.h>
#include <plat/Text.h>
#include <qarn/ModelFolder.h>

namespace db50 {

namespace fs = std::filesystem;

// Adds up two sets of files. The first is the visible files in each visible subfolder that matches
// the model folder mask. The second is every file in the project folder named after a table, with
// any extension. Subfolders below the model folders are not counted.
double ProjectSize(const fs::path& folder, const std::vector<std::string>& tableNames) {
    double size = 0;
    for (const plat::TFileEntry& entry : plat::ListFolder(folder, qarn::kModelFolderMask)) {
        if (!entry.Directory || entry.Hidden)
            continue;
        for (const plat::TFileEntry& file : plat::ListFolder(folder / entry.Name))
            if (!file.Directory && !file.Hidden)
                size += static_cast<double>(file.Size);
    }
    for (const std::string& table : tableNames)
        for (const plat::TFileEntry& file : plat::ListFolder(folder, table + ".*"))
            if (!file.Directory)
                size += static_cast<double>(file.Size);
    return size;
}

std::vector<std::string> StatisticsLines(double sizeBefore, double sizeAfter) {
    // The reduction is a rounded percentage of the size before. For example, 2048 bytes before and
    // 1536 after give 25. A size before of zero gives 0, which avoids a division by zero.
    const std::int64_t reduction =
        sizeBefore > 0 ? plat::Round((sizeBefore - sizeAfter) * 100 / sizeBefore) : 0;
    // A repair that rebuilt more than it dropped made the project larger: a
    // negative reduction reads as a fault, the increase says what happened.
    const std::string change =
        reduction < 0 ? plat::Format("increase:%s%d %%", {std::string("\t\t"), -reduction})
                      : plat::Format("reduction:%s%d %%", {std::string("\t\t"), reduction});
    // Sizes are shown in kilobytes, rounded from bytes divided by 1024. For example, 1536 bytes
    // shows as 2 kb.
    return {
        "Statistics:",
        "  " + plat::Format("size before verify and repair:%s%d kb",
                            {std::string("\t"), plat::Round(sizeBefore / 1024)}),
        "  " + plat::Format("size after verify and repair:%s%d kb",
                            {std::string("\t"), plat::Round(sizeAfter / 1024)}),
        "  " + change,
    };
}

} // namespace db50
