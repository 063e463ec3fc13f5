// One failed write at each file-changing call of a whole update run: the
// program's own composition converts a small realistic project while the
// file-fault seam fails one write, resize or rename in the new project's
// staging folder, its move into place or the temporary copy (ENOSPC, then
// EIO). Every run either succeeds with everything a clean run brings, or
// fails with a message, the system's reason in no more than one, and leaves
// no new folder; none succeeds with less.
//
// The points are counted by a clean run first; every one of them is swept
// (about 300 per error, a minute or two). ZT_FAULT_SWEEP_POINTS=N sweeps an
// even sample of N per error instead (always the first and the last), for
// a larger project or a slower machine. The counts are printed and recorded
// as test properties.
#include "morvane/UpdateRun.h"
#include "qarn/ReleasePtr.h"
#include "testing/ProjectBuilder.h"
#include <FileFaults.h>
#include <StandingDescriptors.h>
#include <contracts/db51/Ctl_Intf.h>
#include <contracts/db51/Elm_Intf.h>
#include <contracts/db51/Exports.h>
#include <contracts/db51/GroupList.h>
#include <contracts/db51/Grp_Intf.h>
#include <contracts/db51/Map_Intf.h>
#include <contracts/db51/ModelInfo.h>
#include <plat/Files.h>
#include <qarn/L_IdList.h>
#include <testing/RunFixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What a project holds, per entry name: its type, and of a model the number
// of its items, groups, categories and control values; and the names of the
// files beside the tables.
struct TProjectCounts {
    std::map<std::string, std::array<int, 5>> Entries;
    std::set<std::string> Files;

    bool operator==(const TProjectCounts&) const = default;
};

int CountOf(qarn::TLongIntListCom* list) {
    qarn::TReleasePtr<qarn::TLongIntListCom> owned(list);
    return owned ? owned->Count() : -1;
}

TProjectCounts CountsOf(const fs::path& folder) {
    TProjectCounts counts;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            counts.Files.insert(entry.path().filename().string());
    db51::TDataTypesbaseInterface* db = GetZantorDatabase();
    if (!db->Open(folder)) {
        db->Release();
        return counts;
    }
    qarn::TReleasePtr<db51::TMapList> maps(db->GetMapTable()->GetMapList());
    for (int i = 0; i < maps->Count(); ++i) {
        const db51::TMapInfo& map = *maps->GetItem(i);
        std::array<int, 5> numbers{map.MapType, -1, -1, -1, -1};
        if (map.MapType == db51::mtModel && db->OpenModel(map.MapId)) {
            qarn::TReleasePtr<db51::TGroupList> groups(db->GetGrpTable()->GetGroupList(map.MapId));
            numbers[1] = CountOf(db->GetElmTable()->GetItemIds(map.MapId));
            numbers[2] = groups ? groups->Count() : -1;
            numbers[3] = CountOf(db->GetCtlTable()->GetCategoryIds(map.MapId));
            numbers[4] = CountOf(db->GetCtlTable()->GetControlValueIds(map.MapId));
            db->CloseModel(map.MapId);
        }
        counts.Entries[map.Description] = numbers;
    }
    db->Close();
    db->Release();
    return counts;
}

// The calls the sweep fails: the writes and renames on the new project's
// staging folder and new folder, and on the temporary folders (the copy of
// the old project).
bool InSweep(plat::TFileStep step, const fs::path& file, const fs::path& newFolder) {
    if (step != plat::TFileStep::Write && step != plat::TFileStep::Rename)
        return false;
    const std::string path = file.string();
    return path.find(".~update-") != std::string::npos ||
           path.rfind(newFolder.parent_path().string(), 0) == 0 || plat::IsInsideTempFolder(file);
}

// The files under folder the process holds open, the table engine's lock
// files among them: a run that has ended, however it ended, holds none.
std::vector<fs::path> FilesHeldUnder(const fs::path& folder) {
    std::vector<fs::path> held;
    for (const fs::path& target : ztsupport::OpenDescriptorTargets()) {
        if (target.string().starts_with(folder.string()))
            held.push_back(target);
    }
    return held;
}

// Up to count points of 1..total, evenly spread, the first and the last
// among them; all of them when count is 0 or not below total.
std::vector<int> SamplePoints(int total, int count) {
    std::vector<int> points;
    if (count <= 0 || count >= total) {
        for (int i = 1; i <= total; ++i)
            points.push_back(i);
        return points;
    }
    for (int i = 0; i < count; ++i)
        points.push_back(1 +
                         static_cast<int>(static_cast<long long>(i) * (total - 1) / (count - 1)));
    return points;
}

// 0: every point.
int PointsPerError() {
    const char* value = std::getenv("ZT_FAULT_SWEEP_POINTS");
    return value && *value ? std::atoi(value) : 0;
}

class FaultSweepTest : public runtest::TProgramRunTest {};

TEST_F(FaultSweepTest, OneFailedWriteAnywhereFailsTheRunOrLosesNothing) {
    testing::TProjectBuilder builder(ZT_BIN_DIR);
    const testing::TBuiltProject built =
        builder.Build(root_ / "Geluid OOST", testing::TProjectSize::Tiny);

    const fs::path reference = root_ / "reference" / "";
    int total = 0;
    {
        TFileFaults counting(0, [&](plat::TFileStep step, const fs::path& file) {
            return InSweep(step, file, reference);
        });
        ASSERT_TRUE(Convert(built.Folder, reference)) << Shown();
        total = counting.Seen();
    }
    const TProjectCounts whole = CountsOf(reference);
    ASSERT_FALSE(whole.Entries.empty());
    ASSERT_GT(total, 0);

    for (const int error : {ENOSPC, EIO}) {
        int points = 0, wholeSuccesses = 0, cleanFailures = 0, lessSuccesses = 0;
        for (const int point : SamplePoints(total, PointsPerError())) {
            SCOPED_TRACE(std::string(std::strerror(error)) + " at call " + std::to_string(point));
            const fs::path newFolder =
                root_ / (std::to_string(error) + "-" + std::to_string(point)) / "";
            const std::size_t shownBefore = messages_.StandardShown().size();
            bool converted = false;
            {
                TFileFaults faults(
                    point,
                    [&](plat::TFileStep step, const fs::path& file) {
                        return InSweep(step, file, newFolder);
                    },
                    error, true);
                converted = Convert(built.Folder, newFolder);
            }
            ++points;
            if (converted) {
                const TProjectCounts counts = CountsOf(newFolder);
                if (counts == whole)
                    ++wholeSuccesses;
                else
                    ++lessSuccesses;
                EXPECT_EQ(counts, whole) << "a run that succeeded lost data";
            } else {
                const auto& shown = messages_.StandardShown();
                const bool told = shown.size() > shownBefore &&
                                  shown[shownBefore].first == plat::ui::TStandardKind::Error;
                if (told)
                    ++cleanFailures;
                EXPECT_TRUE(told) << "a failed run said nothing";
                // The failure reaches the user once: no two messages give
                // the system's reason.
                const auto naming = std::count_if(
                    shown.begin() + static_cast<std::ptrdiff_t>(shownBefore), shown.end(),
                    [&](const auto& message) {
                        return message.second.find(std::strerror(error)) != std::string::npos;
                    });
                EXPECT_LE(naming, 1) << "a failure told twice";
                EXPECT_FALSE(fs::exists(newFolder)) << "a failed run left a new folder";
            }
            EXPECT_EQ(FilesHeldUnder(root_), std::vector<fs::path>()) << "a run left a file open";
            fs::remove_all(newFolder);
        }
        std::cout << "fault sweep (" << std::strerror(error) << "): " << total << " calls, "
                  << points << " points, " << wholeSuccesses << " whole successes, "
                  << cleanFailures << " clean failures, " << lessSuccesses
                  << " successes with less\n";
        const std::string prefix = error == ENOSPC ? "enospc_" : "eio_";
        RecordProperty(prefix + "points", points);
        RecordProperty(prefix + "whole_successes", wholeSuccesses);
        RecordProperty(prefix + "clean_failures", cleanFailures);
        RecordProperty(prefix + "successes_with_less", lessSuccesses);
        EXPECT_EQ(lessSuccesses, 0);
    }
    // Nothing of the failed runs' staging folders stays beside the new folders.
    for (const auto& entry : fs::directory_iterator(root_))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

} // namespace
