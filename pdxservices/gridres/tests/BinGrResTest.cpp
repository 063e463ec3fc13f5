#include "gridres/BinGrRes.h"

#include <FileBytes.h>
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace gridres;
namespace fs = std::filesystem;

namespace {

struct Receiver {
    std::int32_t Id;
    std::int32_t PointCount;
    std::vector<std::pair<std::int32_t, std::int32_t>> GroupFiles; // group id, file number
};

void Int(std::string& bytes, std::int32_t value) {
    bytes.append(reinterpret_cast<const char*>(&value), 4);
}

// The index as the file format lays it out.
std::string IndexImage(const std::vector<Receiver>& receivers) {
    std::string bytes = "\x08IBGR0001";
    Int(bytes, static_cast<std::int32_t>(receivers.size()));
    for (const Receiver& r : receivers) {
        Int(bytes, r.Id);
        Int(bytes, r.PointCount);
        Int(bytes, static_cast<std::int32_t>(r.GroupFiles.size()));
        for (const auto& [group, file] : r.GroupFiles) {
            Int(bytes, group);
            Int(bytes, file);
        }
    }
    return bytes;
}

// Point records: six 16-bit levels each.
std::string PointsImage(const std::vector<qarn::TLevelSet>& points) {
    std::string bytes;
    for (const qarn::TLevelSet& levels : points)
        bytes.append(reinterpret_cast<const char*>(levels.data()), 12);
    return bytes;
}

const qarn::TLevelSet kNone = {-25000, -25000, -25000, -25000, -25000, -25000};
const qarn::TLevelSet kSample = {5010, 5020, 5030, 5040, 5000, 123};

class BinGrResTest : public ::testing::Test {
protected:
    void Put(const std::string& name, const std::string& bytes) {
        WriteFileBytes(folder_ / name, bytes);
    }
    std::string Get(const std::string& name) { return ReadFileBytes(folder_ / name); }
    ino_t InodeOf(const std::string& name) {
        struct stat st {};
        EXPECT_EQ(::stat((folder_ / name).c_str(), &st), 0);
        return st.st_ino;
    }
    // Every file of the folder with its bytes.
    std::map<std::string, std::string> Snapshot() {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(folder_))
            files[entry.path().filename().string()] =
                entry.is_regular_file() ? Get(entry.path().filename().string()) : "<folder>";
        return files;
    }

    TScratchDir scratch_{"gridres"};
    const fs::path folder_ = scratch_.Path();
};

} // namespace

TEST_F(BinGrResTest, FirstWriteCreatesDataFileAndIndex) {
    for (const TResultFormat format : {TResultFormat::Format51, TResultFormat::Format50}) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        TBinResults results(folder_, format);
        EXPECT_EQ(results.NextFileNumber(), 1);
        EXPECT_FALSE(results.WritePoint(7, 2, 0, kSample));

        results.AddReceiver(7, 3);
        EXPECT_FALSE(fs::exists(folder_ / "Index.BGR"));
        ASSERT_TRUE(results.WritePoint(7, 2, 1, kSample));
        EXPECT_EQ(Get("00000001.BGR"), PointsImage({kNone, kSample, kNone}));
        EXPECT_EQ(Get("Index.BGR"), IndexImage({{7, 3, {{2, 1}}}}));
        EXPECT_FALSE(fs::exists(folder_ / "Index.$$$"));
        EXPECT_EQ(results.NextFileNumber(), 2);

        qarn::TLevelSet read{};
        ASSERT_TRUE(results.ReadPoint(7, 2, 1, read));
        EXPECT_EQ(read, kSample);
        auto whole = results.LoadGroupFile(7, 2);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->Bytes(), Get("00000001.BGR"));
        EXPECT_EQ(results.LoadGroupFile(7, 3), nullptr);
    }
}

TEST_F(BinGrResTest, PointsOutsideTheFileAreRefused) {
    TBinResults results(folder_, TResultFormat::Format51);
    results.AddReceiver(1, 2);
    ASSERT_TRUE(results.AddGroupFile(1, 5));
    const std::string before = Get("00000001.BGR");
    qarn::TLevelSet levels = kSample;
    for (const std::int32_t point : {2, 3, -1}) {
        EXPECT_FALSE(results.WritePoint(1, 5, point, kSample)) << point;
        EXPECT_FALSE(results.ReadPoint(1, 5, point, levels)) << point;
    }
    EXPECT_FALSE(results.ReadPoint(1, 6, 0, levels));
    EXPECT_FALSE(results.ReadPoint(2, 5, 0, levels));
    EXPECT_EQ(levels, kSample);
    EXPECT_EQ(Get("00000001.BGR"), before);
}

TEST_F(BinGrResTest, LoadChecksDataFiles) {
    Put("Index.BGR", IndexImage({{4, 2, {{1, 3}, {2, 7}}}, {9, 1, {{1, 5}}}}));
    Put("00000003.BGR", PointsImage({kSample, kNone}));
    Put("00000007.BGR", PointsImage({kNone, kSample}).substr(0, 23)); // one byte short
    // File 5 is missing.

    TBinResults results(folder_, TResultFormat::Format51);
    EXPECT_TRUE(results.IndexIntact());
    EXPECT_EQ(results.NextFileNumber(), 4);
    EXPECT_FALSE(fs::exists(folder_ / "00000007.BGR"));
    EXPECT_EQ(Get("Index.BGR"), IndexImage({{4, 2, {{1, 3}}}}));
    EXPECT_FALSE(results.HasReceiver(9));
    qarn::TLevelSet read{};
    ASSERT_TRUE(results.ReadPoint(4, 1, 0, read));
    EXPECT_EQ(read, kSample);
}

TEST_F(BinGrResTest, NextFileNumberFollowsTheHighest) {
    Put("Index.BGR", IndexImage({{1, 1, {{1, 3}, {2, 7}}}}));
    Put("00000003.BGR", PointsImage({kNone}));
    Put("00000007.BGR", PointsImage({kNone}));
    TBinResults results(folder_, TResultFormat::Format51);
    EXPECT_EQ(results.NextFileNumber(), 8);
    ASSERT_TRUE(results.WritePoint(1, 4, 0, kSample));
    EXPECT_EQ(Get("00000008.BGR"), PointsImage({kSample}));
}

TEST_F(BinGrResTest, FiveZeroLoadKeepsTheIndexUntilTheNextSave) {
    const std::string index = IndexImage({{1, 1, {{1, 1}, {2, 2}}}});
    Put("Index.BGR", index);
    Put("00000001.BGR", PointsImage({kNone}));
    TBinResults results(folder_, TResultFormat::Format50);
    qarn::TLevelSet read{};
    EXPECT_FALSE(results.ReadPoint(1, 2, 0, read));
    EXPECT_EQ(Get("Index.BGR"), index);

    results.DeleteGroup(42); // no receiver has it: the index is still written
    EXPECT_EQ(Get("Index.BGR"), IndexImage({{1, 1, {{1, 1}}}}));
}

// A save that would write the bytes the index already holds leaves the file
// alone (same inode, no temporary file), whatever the case of its name;
// bytes changed on disk since the load, by another process, are still
// written over, also when the change keeps the index's size and follows the
// last look at it at once.
TEST_F(BinGrResTest, AnIndexIsReplacedOnlyWhenItsBytesChange) {
    const std::string index = IndexImage({{1, 1, {{1, 1}}}});
    for (const std::string name : {"Index.BGR", "index.bgr"}) {
        SCOPED_TRACE(name);
        for (const auto& entry : fs::directory_iterator(folder_))
            fs::remove(entry.path());
        Put(name, index);
        Put("00000001.BGR", PointsImage({kNone}));
        TBinResults results(folder_, TResultFormat::Format50);
        const ino_t before = InodeOf(name);
        results.DeleteGroup(42);
        EXPECT_EQ(InodeOf(name), before);
        EXPECT_EQ(Snapshot().size(), 2u);

        for (const std::string& other :
             {IndexImage({{1, 1, {{1, 1}, {5, 9}}}}), IndexImage({{1, 1, {{1, 7}}}})}) {
            std::ofstream(folder_ / name, std::ios::binary | std::ios::in) << other;
            results.DeleteGroup(42);
            EXPECT_EQ(Get(name), index);
        }
        EXPECT_EQ(Snapshot().size(), 2u);
    }
}

TEST_F(BinGrResTest, DeletingTheLastGroup) {
    struct Case {
        TResultFormat Format;
        bool IndexKept;
    };
    for (const Case c :
         {Case{TResultFormat::Format51, false}, Case{TResultFormat::Format50, true}}) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        TBinResults results(folder_, c.Format);
        results.AddReceiver(1, 1);
        ASSERT_TRUE(results.WritePoint(1, 10, 0, kSample));
        results.AddReceiver(2, 1);
        ASSERT_TRUE(results.WritePoint(2, 10, 0, kSample));
        ASSERT_TRUE(results.WritePoint(2, 11, 0, kSample));

        results.DeleteGroup(11);
        EXPECT_FALSE(fs::exists(folder_ / "00000003.BGR"));
        EXPECT_EQ(Get("Index.BGR"), IndexImage({{1, 1, {{10, 1}}}, {2, 1, {{10, 2}}}}));

        results.DeleteReceiver(1);
        results.DeleteGroup(10);
        EXPECT_EQ(Snapshot().size(), c.IndexKept ? 1u : 0u);
        if (c.IndexKept) {
            EXPECT_EQ(Get("Index.BGR"), IndexImage({{2, 1, {}}}));
        }
        EXPECT_FALSE(results.HasReceiver(1));
    }
}

TEST_F(BinGrResTest, DeleteAllStartsNumberingAgain) {
    for (const TResultFormat format : {TResultFormat::Format51, TResultFormat::Format50}) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        TBinResults results(folder_, format);
        results.AddReceiver(1, 2);
        ASSERT_TRUE(results.WritePoint(1, 1, 0, kSample));
        ASSERT_TRUE(results.WritePoint(1, 2, 0, kSample));
        results.DeleteAll();
        if (format == TResultFormat::Format51) {
            EXPECT_TRUE(Snapshot().empty());
        } else {
            EXPECT_EQ(Snapshot().size(), 1u);
            EXPECT_EQ(Get("Index.BGR"), IndexImage({}));
            EXPECT_EQ(Get("Index.BGR").size(), 13u);
        }
        EXPECT_EQ(results.NextFileNumber(), 1);
        results.AddReceiver(3, 1);
        ASSERT_TRUE(results.WritePoint(3, 1, 0, kSample));
        EXPECT_TRUE(fs::exists(folder_ / "00000001.BGR"));
    }
}

TEST_F(BinGrResTest, EachFormatReadsTheLevelsInItsOwnOrder) {
    {
        TBinResults writer(folder_, TResultFormat::Format51);
        writer.AddReceiver(1, 1);
        ASSERT_TRUE(writer.WritePoint(1, 1, 0, kSample));
    }
    for (const TResultFormat format : {TResultFormat::Format51, TResultFormat::Format50}) {
        TBinResults reader(folder_, format);
        qarn::TLevelSet levels{};
        ASSERT_TRUE(reader.ReadPoint(1, 1, 0, levels));
        EXPECT_EQ(levels, kSample);
    }
    // kSample holds, in the 5.1 order, periods 1..4 = 5010..5040, combined 5000.
    EXPECT_EQ(kSample[LevelIndex(TResultFormat::Format51, 0)], 5000);
    EXPECT_EQ(kSample[LevelIndex(TResultFormat::Format51, 3)], 5030);
    // The same record read by the 5.0 library: combined 5010, period 4 = 5000.
    EXPECT_EQ(kSample[LevelIndex(TResultFormat::Format50, 0)], 5010);
    EXPECT_EQ(kSample[LevelIndex(TResultFormat::Format50, 4)], 5000);
    EXPECT_EQ(LevelIndex(TResultFormat::Format50, 5), 5);
    EXPECT_EQ(LevelIndex(TResultFormat::Format51, 5), 5);
}

TEST_F(BinGrResTest, ForeignSignatureReadsAsEmptyAndIsReplaced) {
    Put("Index.BGR", std::string("\x08XBGR0001\x05\x00\x00\x00", 13));
    Put("00000001.BGR", PointsImage({kSample}));
    TBinResults results(folder_, TResultFormat::Format51);
    EXPECT_TRUE(results.IndexIntact());
    EXPECT_EQ(results.ReceiverCount(), 0);
    results.AddReceiver(4, 1);
    ASSERT_TRUE(results.WritePoint(4, 1, 0, kNone));
    EXPECT_EQ(Get("Index.BGR"), IndexImage({{4, 1, {{1, 1}}}}));
}

TEST_F(BinGrResTest, FilesAreFoundWhateverTheirCase) {
    Put("index.bgr", IndexImage({{1, 1, {{1, 1}}}}));
    Put("00000001.bgr", PointsImage({kSample}));
    TBinResults results(folder_, TResultFormat::Format51);
    qarn::TLevelSet read{};
    ASSERT_TRUE(results.ReadPoint(1, 1, 0, read));
    EXPECT_EQ(read, kSample);
    ASSERT_TRUE(results.WritePoint(1, 2, 0, kSample));
    EXPECT_EQ(Snapshot().size(), 3u); // index.bgr replaced in place, no second index
    EXPECT_EQ(Get("index.bgr"), IndexImage({{1, 1, {{1, 1}, {2, 2}}}}));
}

TEST_F(BinGrResTest, UnreadableIndexLeavesEveryFileUntouched) {
    const std::string index = IndexImage({{1, 2, {{1, 1}, {2, 2}}}, {3, 2, {{1, 4}}}});
    const std::vector<std::pair<std::string, std::function<void()>>> damages = {
        {"truncated in a receiver entry", [&] { Put("Index.BGR", index.substr(0, 40)); }},
        {"shorter than the signature", [&] { Put("Index.BGR", index.substr(0, 5)); }},
        {"not a file", [&] { fs::create_directory(folder_ / "Index.BGR"); }},
        {"not readable",
         [&] {
             Put("Index.BGR", index);
             fs::permissions(folder_ / "Index.BGR", fs::perms::none);
         }},
    };
    for (const auto& [damage, apply] : damages) {
        for (const TResultFormat format : {TResultFormat::Format51, TResultFormat::Format50}) {
            fs::remove_all(folder_);
            fs::create_directories(folder_);
            Put("00000001.BGR", PointsImage({kSample, kSample}));
            Put("00000002.BGR", PointsImage({kSample, kSample}));
            Put("00000004.BGR", PointsImage({kSample}));
            apply();
            if (damage == "not readable" && ::geteuid() == 0)
                continue; // root reads it anyway
            const auto before = Snapshot();

            TBinResults results(folder_, format);
            EXPECT_FALSE(results.IndexIntact()) << damage;
            results.AddReceiver(1, 2);
            results.AddReceiver(5, 2);
            EXPECT_FALSE(results.WritePoint(5, 1, 0, kNone)) << damage;
            EXPECT_FALSE(results.WritePoint(1, 1, 0, kNone)) << damage;
            EXPECT_FALSE(results.AddGroupFile(1, 9)) << damage;
            results.DeleteGroup(1);
            results.DeleteReceiver(1);
            results.DeleteAll();
            EXPECT_EQ(Snapshot(), before) << damage;
        }
    }
}

TEST_F(BinGrResTest, FiveZeroReadsADamagedIndexAsFarAsItGoes) {
    const std::string index = IndexImage({{1, 1, {{1, 1}}}, {3, 1, {{1, 2}}}});
    Put("Index.BGR", index.substr(0, index.size() - 2));
    Put("00000001.BGR", PointsImage({kSample}));
    qarn::TLevelSet read{};
    {
        TBinResults results(folder_, TResultFormat::Format50);
        EXPECT_FALSE(results.IndexIntact());
        EXPECT_TRUE(results.ReadPoint(1, 1, 0, read));
        EXPECT_FALSE(results.HasReceiver(3) && results.ReadPoint(3, 1, 0, read));
    }
    TBinResults results(folder_, TResultFormat::Format51);
    EXPECT_FALSE(results.ReadPoint(1, 1, 0, read));
    EXPECT_EQ(Get("Index.BGR"), index.substr(0, index.size() - 2));
}

TEST_F(BinGrResTest, FailedIndexWriteKeepsTheOldIndex) {
    TBinResults results(folder_, TResultFormat::Format51);
    results.AddReceiver(1, 1);
    ASSERT_TRUE(results.WritePoint(1, 1, 0, kSample));
    const std::string index = Get("Index.BGR");
    fs::create_directory(folder_ / "Index.$$$"); // the temporary index cannot be made
    EXPECT_FALSE(results.WritePoint(1, 2, 0, kSample));
    EXPECT_EQ(Get("Index.BGR"), index);
}

// A 53-byte index whose second receiver lost its point count: the count is
// not confirmed by the receiver's data file, so it never sizes a new data
// file; the receiver counts as absent until the caller lists it again.
TEST_F(BinGrResTest, AnUnconfirmedPointCountNeverSizesADataFile) {
    for (const TResultFormat format : {TResultFormat::Format50, TResultFormat::Format51}) {
        const std::string index = IndexImage({{1, 2, {{1, 1}}}, {2, 10'000'000, {{1, 2}}}});
        ASSERT_EQ(index.size(), 53u);
        Put("Index.BGR", index);
        Put("00000001.BGR", PointsImage({kSample, kSample}));
        Put("00000002.BGR", PointsImage({kSample, kSample}));
        TBinResults results(folder_, format);
        EXPECT_TRUE(results.HasReceiver(1));
        EXPECT_FALSE(results.HasReceiver(2));
        EXPECT_FALSE(results.WritePoint(2, 5, 0, kSample));
        for (const auto& entry : fs::directory_iterator(folder_))
            EXPECT_LE(entry.file_size(), 1000u) << entry.path();

        results.AddReceiver(2, 2);
        EXPECT_TRUE(results.WritePoint(2, 5, 1, kSample));
        qarn::TLevelSet read{};
        EXPECT_TRUE(results.ReadPoint(2, 5, 1, read));
        EXPECT_EQ(read, kSample);
        results.DeleteAll();
    }
}

TEST_F(BinGrResTest, CountsBeyondTheIndexDoNotRead) {
    std::string receivers = IndexImage({});
    receivers.replace(9, 4, std::string("\xff\xff\xff\x0f", 4));
    std::string groups = IndexImage({{1, 1, {}}});
    groups.replace(21, 4, std::string("\xff\xff\xff\x0f", 4));
    std::string negative = IndexImage({{1, -1, {{1, 1}}}});
    for (const std::string& index : {receivers, groups, negative}) {
        Put("Index.BGR", index);
        TBinResults results(folder_, TResultFormat::Format51);
        EXPECT_FALSE(results.IndexIntact());
        EXPECT_FALSE(results.HasReceiver(1));
    }
}
