// The owner file of a staging folder that an ended run left inside an
// existing new folder, as the clean-up of ended runs reads it (the new
// folder's name, then the entries its run was moving up): whatever it names,
// nothing outside the new folder is moved, made or removed.
#include "FuzzSupport.h"
#include "morvane/StagingFolder.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& folder = fuzzsupport::EmptyFolder();
    const fs::path target = folder / "base" / "stick";
    const fs::path staging = target / ".~update-1-1";
    fs::create_directories(staging);
    fuzzsupport::WriteFile(folder / "keep", "keep");
    fuzzsupport::WriteFile(folder / "base" / "keep", "keep");
    fuzzsupport::WriteFile(staging / "A.DB", "a");
    fuzzsupport::WriteFile(staging / "DBID.DB", "id");
    fuzzsupport::WriteFile(target / "B.DB", "b");
    fuzzsupport::WriteFile(staging / ".~owner",
                           target.string() +
                               std::string(reinterpret_cast<const char*>(data), size));

    std::vector<morvane::TUnfinishedPublish> unfinished;
    morvane::TStagingFolder::RemoveStale(target, unfinished);

    // Outside the new folder everything stands as it was.
    std::set<std::string> outside;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path relative = entry.path().lexically_relative(folder);
        const fs::path inside = relative.lexically_relative("base/stick");
        if (inside.empty() || *inside.begin() == "..")
            outside.insert(relative.generic_string());
    }
    if (outside != std::set<std::string>{"base", "base/keep", "keep"} || !fs::is_directory(target))
        std::abort();
    if (unfinished.size() > 1 || (!unfinished.empty() && unfinished[0].Target != target))
        std::abort();
    return 0;
}
