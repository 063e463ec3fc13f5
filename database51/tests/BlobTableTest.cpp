#include "db51/BlobTable.h"

#include "plat/DeferredSync.h"
#include "plat/ui/Headless.h"
#include "qarn/SafeClass.h"
#include <FileBytes.h>
#include <FileFaults.h>
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace db51;

namespace {

std::int32_t Int32At(const std::string& bytes, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

std::string Int32Bytes(std::int32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF));
    return out;
}

// One record of the chain as the file holds it.
struct Record {
    std::size_t Position;
    std::int32_t Id, Capacity, Size;
    int Deleted;
};

std::vector<Record> Chain(const std::string& bytes) {
    std::vector<Record> records;
    for (std::size_t p = 4096; p + 13 <= bytes.size();) {
        const Record r{p, Int32At(bytes, p), Int32At(bytes, p + 4), Int32At(bytes, p + 8),
                       static_cast<unsigned char>(bytes[p + 12])};
        records.push_back(r);
        p += 13 + static_cast<std::size_t>(r.Capacity);
    }
    return records;
}

class BlobTableTest : public ::testing::Test {
protected:
    fs::path Name(const char* name = "GROUPS") const { return dir_ / name; }
    fs::path File(const char* name = "GROUPS") const { return dir_ / (std::string(name) + ".BTB"); }

    static std::int32_t Put(TBinaryTable& table, std::int32_t id, const std::string& bytes) {
        TBlobData blob;
        blob.Id = id;
        blob.Stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        return table.WriteBlob(blob);
    }
    static std::string Get(TBinaryTable& table, std::int32_t id) {
        auto blob = table.ReadBlob(id);
        return blob ? blob->Stream->Bytes() : "<none>";
    }

    // A closed table file with as many free records as deleted says, followed
    // by as many live blobs as live says ("blob N" under id N, from 1 on).
    void MakeTable(int live, int deleted) {
        TBinaryTable table(Name());
        table.Open();
        for (int i = 0; i < deleted; ++i)
            table.DeleteBlob(Put(table, 0, "gone"));
        for (int i = 0; i < live; ++i)
            Put(table, 0, "blob " + std::to_string(i + 1));
    }

    TScratchDir scratch_{"zt-btb"};
    const fs::path dir_ = scratch_.Path();
    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter scope_{messages_};
};

} // namespace

TEST_F(BlobTableTest, NewFileHasItsHeaderAndTheFirstBlobAt4096) {
    TBinaryTable table(Name("Groups"));
    EXPECT_FALSE(table.Exists());
    table.Open();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.LastId(), 0);
    std::string bytes = ReadFileBytes(File("Groups"));
    ASSERT_EQ(bytes.size(), 4096u);

    EXPECT_EQ(bytes.substr(0, 14), std::string("\x0A\0\0\0BLOB_TABLE", 14));
    EXPECT_EQ(Int32At(bytes, 14), 1);
    double date;
    std::memcpy(&date, bytes.data() + 18, 8);
    EXPECT_EQ(date, table.Header().Date);
    EXPECT_GT(date, 45000.0); // a date after 2023
    const std::int32_t n = Int32At(bytes, 26);
    const std::string text = bytes.substr(30, static_cast<std::size_t>(n));
    EXPECT_EQ(text, table.Header().Text);
    std::string path = (dir_ / "groups.btb").string();
    std::transform(path.begin(), path.end(), path.begin(), ::tolower);
    const std::string lowered = "FILENAME : " + path + " CREATED : ";
    EXPECT_EQ(text.substr(0, lowered.size()), lowered);
    EXPECT_EQ(bytes.substr(30 + n, 2), "\r\n");
    EXPECT_EQ(Int32At(bytes, 32 + n), 0); // empty user header
    for (std::size_t o = 36 + n; o < 4096; ++o) {
        const char expected = (o + 1) % 255 == 0 ? '\r' : o % 255 == 0 ? '\n' : '~';
        ASSERT_EQ(bytes[o], expected) << "offset " << o;
    }
    EXPECT_EQ(bytes[254], '\r');
    EXPECT_EQ(bytes[255], '\n');

    EXPECT_EQ(Put(table, 0, "abc"), 1);
    table.Flush();
    bytes = ReadFileBytes(File("Groups"));
    EXPECT_EQ(bytes.substr(4096), Int32Bytes(1) + Int32Bytes(3) + Int32Bytes(3) + '\0' + "abc");
}

// A project built in a hidden folder and renamed when complete: the header
// names the file the table will be, not the folder it was made in.
TEST_F(BlobTableTest, ATableMadeInAFolderBuiltForAnotherNameNamesItsFinalFile) {
    const fs::path staging = dir_ / ".Noord_v5.22.~build";
    fs::create_directories(staging / "0000000C.MAP");
    const plat::TDeferredSyncScope scope;
    plat::DeferSyncIn(staging, dir_ / "Noord_v5.22");
    TBinaryTable table(staging / "0000000C.MAP" / "ELEMENTS");
    table.Open();
    std::string path = (dir_ / "noord_v5.22" / "0000000c.map" / "elements.btb").string();
    std::transform(path.begin(), path.end(), path.begin(), ::tolower);
    EXPECT_EQ(table.Header().Text.substr(0, 11 + path.size() + 11),
              "FILENAME : " + path + " CREATED : ");
}

TEST_F(BlobTableTest, IdsAreHandedOutAndWalkedInAscendingOrder) {
    TBinaryTable table(Name());
    EXPECT_EQ(Put(table, 0, "x"), 0); // not open: nothing written
    table.Open();
    EXPECT_EQ(Put(table, 40, "forty"), 40);
    EXPECT_EQ(Put(table, 7, "seven"), 7);
    EXPECT_EQ(Put(table, 0, "next"), 41);
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table.IdAt(0), 7);
    EXPECT_EQ(table.IdAt(2), 41);
    EXPECT_THROW(table.IdAt(3), qarn::EStringListError);
    EXPECT_EQ(Get(table, 40), "forty");
    EXPECT_EQ(table.ReadBlob(8), nullptr);
    table.DeleteBlob(8); // absent: nothing happens
    EXPECT_EQ(table.Count(), 3);
    auto blob = table.ReadBlob(7);
    EXPECT_EQ(blob->Id, 7);
    EXPECT_EQ(blob->Stream->GetPosition(), 0);
}

TEST_F(BlobTableTest, RewriteStaysInPlaceWhenItFitsAndMovesOtherwise) {
    {
        TBinaryTable table(Name());
        table.Open();
        Put(table, 0, "0123456789");
        Put(table, 0, "second");
        table.Flush();
        const auto size = fs::file_size(File());

        Put(table, 1, "abcd"); // fits: same record, capacity kept
        EXPECT_EQ(fs::file_size(File()), size);
        EXPECT_EQ(Get(table, 1), "abcd");
        auto chain = Chain(ReadFileBytes(File()));
        EXPECT_EQ(chain[0].Position, 4096u);
        EXPECT_EQ(chain[0].Capacity, 10);
        EXPECT_EQ(chain[0].Size, 4);

        Put(table, 1, "longer than ten"); // moves to the end
        EXPECT_EQ(Get(table, 1), "longer than ten");
        chain = Chain(ReadFileBytes(File()));
        ASSERT_EQ(chain.size(), 3u);
        EXPECT_EQ(chain[0].Id, 0);
        EXPECT_EQ(chain[0].Deleted, 1);
        EXPECT_EQ(chain[0].Capacity, 10);
        EXPECT_EQ(chain[2].Id, 1);
        EXPECT_EQ(chain[2].Capacity, 15);

        table.DeleteBlob(2);
        EXPECT_EQ(table.DeletedCount(), 0); // counted by the next index build
    }
    TBinaryTable table(Name());
    table.Open();
    EXPECT_EQ(table.DeletedCount(), 2);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(Get(table, 1), "longer than ten");
    EXPECT_EQ(table.ReadBlob(2), nullptr);
}

// New blobs are held back and reach the file in one write on Flush or Close;
// they read back meanwhile. When that write fails, Close raises, and the
// blobs are gone from the table instead of pointing past its end.
TEST_F(BlobTableTest, NewBlobsReachTheFileTogetherAndAFailedWriteIsReported) {
    {
        TBinaryTable table(Name());
        table.Open();
        Put(table, 0, "kept");
        table.Close();
    }
    const auto size = fs::file_size(File());
    TBinaryTable table(Name());
    table.Open();
    EXPECT_EQ(Put(table, 0, "held 2"), 2);
    EXPECT_EQ(Put(table, 0, "held 3"), 3);
    EXPECT_EQ(fs::file_size(File()), size);
    EXPECT_EQ(Get(table, 3), "held 3"); // a read writes them first
    EXPECT_EQ(fs::file_size(File()), size + 2 * (13 + 6));

    Put(table, 0, "lost 4");
    {
        const TFileFaults faults(1, [](plat::TFileStep step, const fs::path& file) {
            return step == plat::TFileStep::Write && file.extension() == ".BTB";
        });
        EXPECT_THROW(table.Close(), plat::Exception);
    }
    EXPECT_EQ(fs::file_size(File()), size + 2 * (13 + 6));
    table.Open();
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(Get(table, 4), "<none>");
    EXPECT_EQ(Get(table, 2), "held 2");
}

TEST_F(BlobTableTest, PacksOnOpenAndOnRequestByTheShareOfFreeRecords) {
    struct Case {
        int Live, Deleted;
        bool PacksOnOpen;
        bool PacksOnRequest;
        int Percent; // before any pack
    };
    const Case cases[] = {
        {100, 120, true, true, 55}, {100, 101, false, true, 50}, // 50.25 rounds to 50
        {50, 100, false, true, 67},                              // not more than 100 free
        {90, 10, false, false, 10}, {89, 11, false, true, 11},
        {7, 1, false, true, 12}, // 12.5: halves go to the even neighbour
        {5, 3, false, true, 38}, // 37.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Live) + " live, " + std::to_string(c.Deleted) + " free");
        fs::remove(File());
        MakeTable(c.Live, c.Deleted);
        const std::string before = ReadFileBytes(File());

        TBinaryTable table(Name());
        table.Open();
        EXPECT_EQ(table.DeletedCount(), c.PacksOnOpen ? 0 : c.Deleted);
        if (!c.PacksOnOpen) {
            EXPECT_EQ(table.DeletedPercent(), c.Percent);
        }
        table.Pack();
        const bool packed = c.PacksOnOpen || c.PacksOnRequest;
        EXPECT_TRUE(table.IsOpen());
        EXPECT_EQ(table.DeletedCount(), packed ? 0 : c.Deleted);
        EXPECT_EQ(table.Count(), c.Live);
        EXPECT_EQ(Get(table, c.Live), "blob " + std::to_string(c.Live));

        const std::string after = ReadFileBytes(File());
        EXPECT_EQ(after.substr(0, 4096), before.substr(0, 4096)); // header kept
        if (packed) {
            const auto chain = Chain(after);
            ASSERT_EQ(static_cast<int>(chain.size()), c.Live);
            for (std::size_t i = 0; i < chain.size(); ++i) {
                EXPECT_EQ(chain[i].Id, 1 + static_cast<int>(i));
                EXPECT_EQ(chain[i].Capacity, chain[i].Size);
            }
        } else {
            EXPECT_EQ(after, before);
        }
        EXPECT_FALSE(fs::exists(Name().string() + ".BAK"));
    }
}

TEST_F(BlobTableTest, PackKeepsBlobsInAscendingIdOrderAndLeavesAClosedTableClosed) {
    {
        TBinaryTable table(Name());
        table.Open();
        for (int id : {30, 10, 20})
            Put(table, id, "id " + std::to_string(id));
        Put(table, 10, "id 10 grown past its room"); // leaves a free record
    }
    TBinaryTable table(Name());
    table.Pack();
    EXPECT_FALSE(table.IsOpen());
    const auto chain = Chain(ReadFileBytes(File()));
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].Id, 10);
    EXPECT_EQ(chain[1].Id, 20);
    EXPECT_EQ(chain[2].Id, 30);
    table.Open();
    EXPECT_EQ(Get(table, 10), "id 10 grown past its room");
}

TEST_F(BlobTableTest, LeftoverBackupIsRestoredOnOpen) {
    {
        TBinaryTable table(Name());
        table.Open();
        Put(table, 0, "before the pack");
    }
    const std::string backup = ReadFileBytes(File());
    {
        TBinaryTable table(Name());
        table.Open();
        Put(table, 1, "half packed");
    }
    WriteFileBytes(Name().string() + ".BAK", backup);

    TBinaryTable table(Name());
    table.Open();
    EXPECT_EQ(Get(table, 1), "before the pack");
    EXPECT_FALSE(fs::exists(Name().string() + ".BAK"));
}

TEST_F(BlobTableTest, SecondHolderIsRefused) {
    TBinaryTable first(Name());
    first.Open();
    Put(first, 0, "mine");

    TBinaryTable second(Name());
    try {
        second.Open();
        FAIL() << "second open succeeded";
    } catch (const ETableInUse& e) {
        EXPECT_EQ(e.Message(), "File " + File().string() + " is read-only or locked");
    }
    EXPECT_FALSE(second.IsOpen());
    EXPECT_THROW(second.DeleteTable(), ETableInUse);
    EXPECT_TRUE(fs::exists(File()));

    // Another process is refused as well.
    const pid_t child = fork();
    if (child == 0) {
        TBinaryTable other(Name());
        try {
            other.Open();
        } catch (const ETableInUse&) {
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    first.Close();
    second.Open();
    EXPECT_EQ(Get(second, 1), "mine");
    second.DeleteTable();
    EXPECT_FALSE(fs::exists(File()));
}

TEST_F(BlobTableTest, ReadOnlyFileIsRefused) {
    MakeTable(1, 0);
    fs::permissions(File(), fs::perms::owner_read | fs::perms::group_read);
    TBinaryTable table(Name());
    EXPECT_THROW(table.Open(), ETableInUse);
}

// The first open of a table makes its file, and so does Create, which
// expects it absent but opens a table that is there as it stands; a link to
// nothing in its place is not followed to make one where it leads, and a
// folder that is not there fails the make.
TEST_F(BlobTableTest, OpenMakesAnAbsentFileButNoLinkTarget) {
    const std::pair<const char*, void (TBinaryTable::*)()> opens[] = {
        {"Open", &TBinaryTable::Open}, {"Create", &TBinaryTable::Create}};
    for (const auto& [what, open] : opens) {
        SCOPED_TRACE(what);
        fs::remove(File());
        {
            TBinaryTable table(Name());
            (table.*open)();
            EXPECT_TRUE(table.IsOpen());
            EXPECT_TRUE(fs::is_regular_file(File()));
            Put(table, 0, "kept");
        }
        {
            TBinaryTable again(Name());
            (again.*open)();
            EXPECT_EQ(Get(again, 1), "kept");
        }
        const fs::path target = File("ELSEWHERE");
        fs::remove(File("LINKED"));
        fs::create_symlink(target, File("LINKED"));
        TBinaryTable linked(Name("LINKED"));
        EXPECT_THROW((linked.*open)(), ETableInUse);
        EXPECT_FALSE(linked.IsOpen());
        EXPECT_FALSE(fs::exists(target));

        TBinaryTable nowhere(Name() / "MISSING" / "GROUPS");
        EXPECT_THROW((nowhere.*open)(), plat::EFCreateError);
    }
}

TEST_F(BlobTableTest, DamagedRecordChainIsRepairedAndLaterBlobsSurvive) {
    struct Case {
        const char* What;
        // Changes the file made of blobs 1..5 ("blob 1".."blob 5").
        std::function<std::string(std::string, const std::vector<Record>&)> Damage;
        std::vector<int> Survivors;
        int FreeRecords;
    };
    const Case cases[] = {
        {"cut in the last record",
         [](std::string b, const std::vector<Record>& c) {
             return b.substr(0, c[4].Position + 15);
         },
         {1, 2, 3, 4},
         1},
        {"cut in a record header",
         [](std::string b, const std::vector<Record>& c) { return b.substr(0, c[4].Position + 5); },
         {1, 2, 3, 4},
         1},
        {"header smashed in the middle",
         [](std::string b, const std::vector<Record>& c) {
             b.replace(c[2].Position, 13, std::string(13, '\xFF'));
             return b;
         },
         {1, 2, 4, 5},
         1},
        {"capacity past the end",
         [](std::string b, const std::vector<Record>& c) {
             b.replace(c[1].Position + 4, 4, Int32Bytes(1 << 30));
             return b;
         },
         {1, 3, 4, 5},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove(File());
        MakeTable(5, 0);
        const std::string damaged = c.Damage(ReadFileBytes(File()), Chain(ReadFileBytes(File())));
        WriteFileBytes(File(), damaged);
        const auto shown = messages_.StandardShown().size();

        TBinaryTable table(Name());
        table.Open();
        ASSERT_EQ(messages_.StandardShown().size(), shown + 1);
        EXPECT_EQ(messages_.StandardShown().back().second, "Invalid record index repaired.");
        EXPECT_EQ(ReadFileBytes(Name().string() + ".DMG"), damaged);
        EXPECT_EQ(table.DeletedCount(), c.FreeRecords);
        ASSERT_EQ(table.Count(), static_cast<int>(c.Survivors.size()));
        for (int id : c.Survivors)
            EXPECT_EQ(Get(table, id), "blob " + std::to_string(id));

        table.Pack();
        EXPECT_EQ(table.DeletedCount(), 0);
        table.Close();
        table.Open();
        EXPECT_EQ(table.Count(), static_cast<int>(c.Survivors.size()));
        EXPECT_EQ(messages_.StandardShown().size(), shown + 1);
    }
}

TEST_F(BlobTableTest, RepairDoesNotPackInTheSameOpen) {
    MakeTable(100, 120);
    std::string bytes = ReadFileBytes(File());
    WriteFileBytes(File(), bytes.substr(0, bytes.size() - 3));
    TBinaryTable table(Name());
    table.Open();
    EXPECT_EQ(table.DeletedCount(), 121);
    EXPECT_EQ(table.Count(), 99);
    table.Close();
    table.Open(); // the next open packs
    EXPECT_EQ(table.DeletedCount(), 0);
    EXPECT_EQ(table.Count(), 99);
}

TEST_F(BlobTableTest, HeaderThatDoesNotVerifyIsRefusedAndLeftAlone) {
    MakeTable(2, 0);
    const std::string good = ReadFileBytes(File());
    struct Case {
        const char* What;
        std::string Bytes;
    };
    std::string wrongTag = good, wrongVersion = good, noSeparator = good, longUser = good;
    wrongTag[4] = 'X';
    wrongVersion.replace(14, 4, Int32Bytes(2));
    noSeparator[30 + Int32At(good, 26)] = ' ';
    longUser.replace(32 + Int32At(good, 26), 4, Int32Bytes(4000));
    const Case cases[] = {
        {"wrong tag", wrongTag},
        {"wrong version", wrongVersion},
        {"no CR LF after the text", noSeparator},
        {"user header past the header area", longUser},
        {"short read", good.substr(0, 20)},
        {"not a table at all", std::string(5000, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WriteFileBytes(File(), c.Bytes);
        TBinaryTable table(Name());
        EXPECT_THROW(table.Open(), EBlobRead);
        EXPECT_FALSE(table.IsOpen());
        EXPECT_EQ(ReadFileBytes(File()), c.Bytes);
    }
    EXPECT_TRUE(messages_.StandardShown().empty());
}

TEST_F(BlobTableTest, LaterOfTwoLiveRecordsOfOneIdWins) {
    // As a crash leaves a grown blob: the new record appended, the old one
    // not yet freed.
    MakeTable(2, 0);
    std::string bytes = ReadFileBytes(File());
    bytes += Int32Bytes(1) + Int32Bytes(5) + Int32Bytes(5) + '\0' + "newer";
    WriteFileBytes(File(), bytes);

    TBinaryTable table(Name());
    table.Open();
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(Get(table, 1), "newer");
    EXPECT_EQ(Chain(ReadFileBytes(File()))[0].Deleted, 1);
}

TEST_F(BlobTableTest, CopyToMakesANewFileAndRefusesAnExistingOne) {
    MakeTable(3, 2);
    TBinaryTable table(Name());
    table.CopyTo(Name("COPY"));
    EXPECT_FALSE(table.IsOpen());

    TBinaryTable copy(Name("COPY"));
    copy.Open();
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.DeletedCount(), 0);
    EXPECT_EQ(Get(copy, 3), "blob 3");
    EXPECT_NE(copy.Header().Text.find("copy.btb"), std::string::npos);
    copy.Close();

    const std::string source = ReadFileBytes(File()), target = ReadFileBytes(File("COPY"));
    EXPECT_THROW(table.CopyTo(Name("COPY")), plat::EInOutError);
    EXPECT_EQ(ReadFileBytes(File()), source);
    EXPECT_EQ(ReadFileBytes(File("COPY")), target);
}

TEST_F(BlobTableTest, OversizedHeaderIsRefusedBeforeAnythingIsWritten) {
    TBinaryTable table(Name());
    table.Open();
    const std::string before = ReadFileBytes(File());
    table.Header().UserHeader = std::make_unique<plat::TMemoryStream>(std::string(4000, 'u'));
    try {
        table.WriteHeader();
        FAIL() << "header written";
    } catch (const plat::EInOutError& e) {
        EXPECT_EQ(e.Message(), "TBinTableHeader - Header to large");
    }
    EXPECT_EQ(ReadFileBytes(File()), before);
}

TEST_F(BlobTableTest, LongWorkIsReportedThroughTheGivenDisplay) {
    MakeTable(3, 1);
    std::vector<std::string> got;
    TProgressDisplay display;
    display.SetHandlers([&] { got.push_back("end"); },
                        [&](int p) { got.push_back("step " + std::to_string(p)); },
                        [&](int max, const std::string& caption) {
                            got.push_back("begin " + std::to_string(max) + " " + caption);
                        });
    {
        TBinaryTable table(Name(), false, &display);
        table.Open();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), "begin 100 Indexing table (GROUPS)...");
        EXPECT_EQ(got.back(), "end");

        got.clear();
        table.Pack(); // 25 % free
        EXPECT_EQ(got[0], "begin 3 Packing table (GROUPS)...");
        EXPECT_EQ(got[1], "step 0");
        EXPECT_EQ(got[3], "step 2");
        EXPECT_EQ(got[4], "end");

        got.clear();
        table.CopyTo(Name("COPY"));
        EXPECT_EQ(got[0], "begin 3 Copying table contents...");
    }
    // Not owned by the table: still usable after it has gone.
    display.Begin(1, "after");
    EXPECT_EQ(got.back(), "begin 1 after");
}
