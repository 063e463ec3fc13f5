// The version update of a large project made at data version 1011, timed
// step by step beside a plain copy of the project folder, with the peak
// memory of the whole run.
//   bench_dbup_steps FOLDER [MODELS] [ELEMENTS] [sync]
// FOLDER/Old is made once (MODELS variants under one version, ELEMENTS
// buildings spread over them, each with its outline, attribute record and
// element row) and kept; FOLDER/Updated is made anew from it by every run.
// The program updates a throwaway copy of the project whose files are not
// synced on flush; so does the bench, unless "sync" is given.
// Per step it names the bytes of the files the step wrote (new or changed),
// the time of a plain copy of those files (warm: they were just written) and
// the step's time over that copy.
#include <dbup/Db_upd.h>
#include <plat/DeferredSync.h>
#include <plat/ui/Headless.h>
#include <qarn/DataVersions.h>
#include <testing/ProjectAtVersion.h>
#include <testing/VersionContent1012.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>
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

// What tells a file written since: its inode, size and change time.
using TFileStamp = std::tuple<ino_t, off_t, std::int64_t>;
using TFolderStamps = std::map<fs::path, TFileStamp>;

TFolderStamps StampFiles(const fs::path& folder) {
    TFolderStamps stamps;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        if (entry.is_regular_file() && ::stat(entry.path().c_str(), &st) == 0)
            stamps[entry.path()] = {st.st_ino, st.st_size,
                                    st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
    }
    return stamps;
}

// The files present after a step that were not there, or not so, before it.
std::vector<fs::path> WrittenFiles(const TFolderStamps& before, const TFolderStamps& after) {
    std::vector<fs::path> written;
    for (const auto& [file, stamp] : after) {
        const auto found = before.find(file);
        if (found == before.end() || found->second != stamp)
            written.push_back(file);
    }
    return written;
}

struct TCopyFigures {
    std::uintmax_t Bytes = 0;
    double Seconds = 0;
};

// A plain copy of files into scratch, the best of three, timed; the copies
// are removed after.
TCopyFigures TimePlainCopy(const std::vector<fs::path>& files, const fs::path& scratch) {
    TCopyFigures figures;
    for (const fs::path& file : files)
        figures.Bytes += fs::file_size(file);
    for (int round = 0; round < 3; ++round) {
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        const auto start = std::chrono::steady_clock::now();
        std::size_t n = 0;
        for (const fs::path& file : files)
            fs::copy_file(file, scratch / std::to_string(n++));
        const double seconds = Seconds(start);
        figures.Seconds = round == 0 ? seconds : std::min(figures.Seconds, seconds);
    }
    fs::remove_all(scratch);
    return figures;
}

// The processor time of this process so far, user and system.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
    const bool sync = argc > 4 && std::string(argv[4]) == "sync";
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
    const fs::path scratch = root / "PlainCopy";
    auto start = std::chrono::steady_clock::now();
    fs::copy(old, updated, fs::copy_options::recursive);
    const double copySeconds = Seconds(start);
    std::printf("copy of the project folder: %.3f s\n", copySeconds);

    const plat::TDeferredSyncScope deferredSync;
    if (!sync)
        plat::DeferSyncIn(updated);
    std::printf("files synced on flush: %s\n", sync ? "yes" : "no (as the program's working copy)");
    std::printf("%-14s %9s %12s %10s %8s\n", "step", "seconds", "bytes written", "copy s", "ratio");

    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost hostScope{host};
    plat::ui::TScriptedMessagePresenter messages;
    plat::ui::TScopedMessagePresenter messagesScope{messages};
    double total = 0;
    double totalCopy = 0;
    for (;;) {
        dbup50::TZantorDatabase database;
        dbup50::TRunningUpdate running(database);
        dbup50::SetProjectPath(database, updated);
        const std::int32_t version = database.Version;
        if (version >= qarn::kLastDataVersion50)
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
        const TFolderStamps before = StampFiles(updated);
        const double cpuBefore = CpuSeconds();
        start = std::chrono::steady_clock::now();
        try {
            step(database.Path, *database.TableList);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "step from %d failed: %s\n", version, error.what());
            return 1;
        }
        dbup50::FreeTableList(database);
        const double seconds = Seconds(start);
        const double cpu = CpuSeconds() - cpuBefore;
        total += seconds;
        const TCopyFigures copy = TimePlainCopy(WrittenFiles(before, StampFiles(updated)), scratch);
        std::printf("%d -> %d   %9.3f %9.3f %13ju %10.4f %8.1f\n", version, version + 1, seconds,
                    cpu, copy.Bytes, copy.Seconds, copy.Seconds > 0 ? seconds / copy.Seconds : 0.0);
        totalCopy += copy.Seconds;
    }
    std::printf("all steps: %.3f s; copies of the files they wrote %.3f s (%.1f x); copy of the "
                "folder %.3f s (%.1f x); peak %ld KB\n",
                total, totalCopy, totalCopy > 0 ? total / totalCopy : 0.0, copySeconds,
                copySeconds > 0 ? total / copySeconds : 0.0, PeakKb());
    return 0;
}
