// The version update of a large project made at data version 1011, timed
// step by step beside a plain copy of the project folder, with the peak
// memory of the whole run.
//   bench_dbup_steps FOLDER [MODELS] [ELEMENTS]
// FOLDER/Old is made once (MODELS variants under one version, ELEMENTS
// buildings spread over them, each with its outline, attribute record and
// element row) and kept; FOLDER/Updated is made anew from it by every run.
#include <plat/ui/Headless.h>
#include <testing/ProjectAtVersion.h>
#include <testing/VersionContent1012.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dbup/Db_upd.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void MakeOldProject(const fs::path& folder, int models, int elements) {
    fs::create_directories(folder);
    testing50::TVersionProjectOptions options;
    options.VariantMethods.assign(static_cast<std::size_t>(models), 514);
    const testing50::TVersionProject made = testing50::MakeProjectAtVersion(folder, 1011, options);

    std::vector<testing50::TBuilding1011> buildings;
    for (std::int32_t id = 1; id <= elements; ++id)
        buildings.push_back({made.VariantIds[static_cast<std::size_t>(id) % made.VariantIds.size()],
                             id, 514, (id % 1000) * 10000, (id / 1000) * 10000});
    testing50::AddBuildings1011(folder, buildings);
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [MODELS] [ELEMENTS]\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    const int models = argc > 2 ? std::atoi(argv[2]) : 20;
    const int elements = argc > 3 ? std::atoi(argv[3]) : 100000;
    const fs::path old = root / "Old";
    const fs::path updated = root / "Updated";
    if (!fs::exists(old / ".complete")) {
        fs::remove_all(old);
        const auto start = std::chrono::steady_clock::now();
        MakeOldProject(old, models, elements);
        std::printf("made %s: %d models, %d elements in %.2f s\n", old.c_str(), models, elements,
                    Seconds(start));
        std::fclose(std::fopen((old / ".complete").c_str(), "w"));
    }

    fs::remove_all(updated);
    auto start = std::chrono::steady_clock::now();
    fs::copy(old, updated, fs::copy_options::recursive);
    const double copySeconds = Seconds(start);
    std::printf("copy of the project folder: %.3f s\n", copySeconds);

    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost hostScope{host};
    plat::ui::TScriptedMessagePresenter messages;
    plat::ui::TScopedMessagePresenter messagesScope{messages};
    double total = 0;
    for (;;) {
        dbup50::TZantorDatabase database;
        dbup50::TRunningUpdate running(database);
        dbup50::SetProjectPath(database, updated);
        const std::int32_t version = database.Version;
        if (version >= dbup50::kLastDataVersion)
            break;
        if (!dbup50::LockTables(database)) {
            std::fprintf(stderr, "the tables of %d do not lock\n", version);
            return 1;
        }
        const dbup50::TStepEntry step = dbup50::StepForVersion(version);
        if (!step) {
            std::fprintf(stderr, "no step from %d\n", version);
            return 1;
        }
        start = std::chrono::steady_clock::now();
        try {
            step(database.Path, *database.TableList);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "step from %d failed: %s\n", version, error.what());
            return 1;
        }
        dbup50::FreeTableList(database);
        const double seconds = Seconds(start);
        total += seconds;
        std::printf("step %d -> %d: %8.3f s  (%.1f x the copy)\n", version, version + 1, seconds,
                    copySeconds > 0 ? seconds / copySeconds : 0.0);
    }
    std::printf("all steps: %.3f s (%.1f x the copy), peak %ld KB\n", total,
                copySeconds > 0 ? total / copySeconds : 0.0, PeakKb());
    return 0;
}
