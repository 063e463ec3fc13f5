#include "db50/RepairRun.h"

#include <plat/Files.h>
#include <plat/Text.h>

namespace db50 {

namespace fs = std::filesystem;

double ProjectSize(const fs::path& Folder, const std::vector<std::string>& TableNames) {
    double size = 0;
    for (const plat::TFileEntry& entry : plat::ListFolder(Folder, "*.MAP")) {
        if (!entry.Directory || entry.Hidden)
            continue;
        for (const plat::TFileEntry& file : plat::ListFolder(Folder / entry.Name))
            if (!file.Directory && !file.Hidden)
                size += static_cast<double>(file.Size);
    }
    for (const std::string& table : TableNames)
        for (const plat::TFileEntry& file : plat::ListFolder(Folder, table + ".*"))
            if (!file.Directory)
                size += static_cast<double>(file.Size);
    return size;
}

std::vector<std::string> StatisticsLines(double SizeBefore, double SizeAfter) {
    const std::int64_t reduction =
        SizeBefore > 0 ? plat::Round((SizeBefore - SizeAfter) * 100 / SizeBefore) : 0;
    return {
        "Statistics:",
        "  " + plat::Format("size before verify and repair:%s%d kb",
                            {std::string("\t"), plat::Round(SizeBefore / 1024)}),
        "  " + plat::Format("size after verify and repair:%s%d kb",
                            {std::string("\t"), plat::Round(SizeAfter / 1024)}),
        "  " + plat::Format("reduction:%s%d %%", {std::string("\t\t"), reduction}),
    };
}

} // namespace db50
