// Makes a realistic 5.0 project of the size asked for in a new folder:
//   zt_make_project FOLDER tiny|small|large[:ITEMS] [DESCRIPTION]
// (ITEMS: the items of a large project's big model, 100,000 by default)
// The build makes the demonstration project with it, the end-to-end
// benchmark its large project.
#include <plat/DeferredSync.h>
#include <testing/ProjectBuilder.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    const std::string given = argc >= 3 ? argv[2] : "";
    const std::size_t colon = given.find(':');
    const std::string size = given.substr(0, colon);
    const std::string items = colon == std::string::npos ? "" : given.substr(colon + 1);
    const bool itemsValid =
        colon == std::string::npos ||
        (size == "large" && !items.empty() && items.size() <= 7 &&
         items.find_first_not_of("0123456789") == std::string::npos && std::stoi(items) > 0);
    if ((argc != 3 && argc != 4) || (size != "tiny" && size != "small" && size != "large") ||
        !itemsValid) {
        std::fprintf(stderr, "usage: %s FOLDER tiny|small|large[:ITEMS] [DESCRIPTION]\n", argv[0]);
        return 2;
    }
    try {
        const testing::TProjectSize projectSize = size == "large"   ? testing::TProjectSize::Large
                                                  : size == "small" ? testing::TProjectSize::Small
                                                                    : testing::TProjectSize::Tiny;
        testing::TProjectBuilder builder(ZT_BIN_DIR);
        if (!items.empty())
            builder.SetBigModelItems(std::stoi(items));
        // The libraries sync a file at each save (an element's result index
        // among them); a project made in one go is synced once, whole, at
        // the end instead: a large project is hundreds of thousands of saves.
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        const plat::TDeferredSyncScope deferred;
        plat::DeferSyncIn(folder);
        const testing::TBuiltProject project = argc == 4
                                                   ? builder.Build(folder, projectSize, argv[3])
                                                   : builder.Build(folder, projectSize);
        plat::SyncFolderTree(folder);
        std::printf("%zu entries, %zu items\n", project.Entries.size(), project.ItemCount());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
