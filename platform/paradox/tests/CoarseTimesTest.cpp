// Two processes taking turns with one table in a folder whose file times are
// coarse (whole seconds, or two): every round falls within one tick, and a
// write of the same size leaves the data file the stamp it had. Each turn
// reads the table through the engine and must find what the file holds, and
// each change committed must still be in the file at its owner's next turn.
#include "RoundedStamps.h"
#include <LoopFileSystem.h>
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Format.h>
#include <pdx/Table.h>
#include <plat/ScopeExit.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace pdx;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 100;

void Define(TTable& t, const fs::path& folder) {
    t.SetDatabaseName(folder);
    t.SetTableName("COARSE");
    t.FieldDefs() = {{"ID", TFieldType::Long, 0, true}, {"COUNT", TFieldType::Long, 0, false}};
    t.IndexDefs() = {{"COARSE", "ID", ixPrimary | ixUnique}};
}

// The COUNT of the record with key id as the data file holds it, read past
// every store, and where it lies in the file.
struct TOnDisk {
    std::int64_t Offset = -1;
    std::int32_t Count = 0;
};

TOnDisk CountOnDisk(const fs::path& dbFile, std::int32_t id) {
    const TDataFile data(dbFile);
    const TTableHeader& h = data.Header();
    std::vector<std::uint8_t> block;
    for (const TBlockInfo& b : data.Blocks()) {
        data.ReadBlock(b.Number, block);
        for (std::size_t r = 0; r < b.RecordCount; ++r) {
            const std::size_t at = 6 + r * h.RecordSize;
            std::int32_t key = 0;
            TOnDisk found;
            if (DecodeLong(&block[at], key) && key == id) {
                DecodeLong(&block[at + h.Fields[1].Offset], found.Count);
                found.Offset = h.HeaderSize + std::int64_t{b.Number - 1} * h.BlockSize +
                               static_cast<std::int64_t>(at + h.Fields[1].Offset);
                return found;
            }
        }
    }
    return {};
}

struct TTally {
    int StaleReads = 0;  // values read through the engine that the file no longer held
    int LostChanges = 0; // committed changes gone from the file by their owner's next turn
};

// A turn through the engine of the process that owns record id, which last
// committed mine there: it opens the table, reads both records, counts its
// own one up and closes.
void EngineTurn(const fs::path& folder, std::int32_t id, std::int32_t& mine, TTally& tally) {
    const fs::path dbFile = folder / "COARSE.DB";
    const std::int32_t onDisk[] = {CountOnDisk(dbFile, 1).Count, CountOnDisk(dbFile, 2).Count};
    tally.LostChanges += onDisk[id - 1] != mine ? 1 : 0;
    TTable t;
    Define(t, folder);
    t.Open();
    bool stale = false;
    for (const std::int32_t key : {1, 2}) {
        t.FindKey({key});
        stale = stale || t.Fields(1).AsInteger() != onDisk[key - 1];
    }
    tally.StaleReads += stale ? 1 : 0;
    t.FindKey({id});
    t.Edit();
    t.Fields(1).SetAsInteger(++mine);
    t.Post();
    t.Close();
}

// A writer outside the engine: counts record 1 up in place, the file's size
// unchanged.
void OutsideTurn(const fs::path& folder, std::int32_t& mine, TTally& tally) {
    const fs::path dbFile = folder / "COARSE.DB";
    const TOnDisk own = CountOnDisk(dbFile, 1);
    tally.LostChanges += own.Count != mine ? 1 : 0;
    std::uint8_t bytes[4];
    EncodeLong(bytes, ++mine);
    const int fd = ::open(dbFile.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, bytes, sizeof bytes, own.Offset), 4);
    ::close(fd);
}

// The other process ended early where these raise.
void Send(int fd, const void* data, std::size_t size) {
    if (::write(fd, data, size) != static_cast<ssize_t>(size))
        throw std::runtime_error("the other process is gone");
}

void Receive(int fd, void* data, std::size_t size) {
    if (::read(fd, data, size) != static_cast<ssize_t>(size))
        throw std::runtime_error("the other process is gone");
}

// Runs kRounds of turns in folder: this process writes record 1 (through
// the engine, or from outside it), a forked one reads the table and writes
// record 2 through the engine. Answers both processes' tallies added up.
TTally TakeTurns(const fs::path& folder, bool outsideWriter) {
    {
        TTable t;
        Define(t, folder);
        t.CreateTable();
        t.Open();
        for (const std::int32_t id : {1, 2}) {
            t.Insert();
            t.Fields(0).SetAsInteger(id);
            t.Fields(1).SetAsInteger(0);
            t.Post();
        }
        t.Close();
    }
    // A write to a child that ended raises rather than ending this process.
    std::signal(SIGPIPE, SIG_IGN);
    int toChild[2], toParent[2];
    if (::pipe(toChild) != 0 || ::pipe(toParent) != 0)
        throw std::runtime_error("no pipe");
    std::cout.flush(); // the child prints nothing of this process's
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(toChild[1]);
        ::close(toParent[0]);
        TTally tally;
        std::int32_t mine = 0;
        char go = 0;
        int code = 0;
        try {
            for (int round = 0; round < kRounds; ++round) {
                Receive(toChild[0], &go, 1);
                EngineTurn(folder, 2, mine, tally);
                Send(toParent[1], &go, 1);
            }
            tally.LostChanges += CountOnDisk(folder / "COARSE.DB", 2).Count != mine ? 1 : 0;
            Send(toParent[1], &tally, sizeof tally);
        } catch (const std::exception& e) {
            std::cerr << "the child's turn raised: " << e.what() << "\n";
            code = 1;
        }
        _exit(code);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    // A turn that raises ends the child too: its next read finds no writer.
    const auto closing = plat::OnScopeExit([&] {
        ::close(toChild[1]);
        ::close(toParent[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    });
    TTally tally;
    std::int32_t mine = 0;
    char go = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (outsideWriter)
            OutsideTurn(folder, mine, tally);
        else
            EngineTurn(folder, 1, mine, tally);
        Send(toChild[1], &go, 1);
        Receive(toParent[0], &go, 1);
    }
    tally.LostChanges += CountOnDisk(folder / "COARSE.DB", 1).Count != mine ? 1 : 0;
    TTally other;
    Receive(toParent[0], &other, sizeof other);
    return {tally.StaleReads + other.StaleReads, tally.LostChanges + other.LostChanges};
}

void ExpectNoStaleReadNorLostChange(const fs::path& folder, const std::string& what) {
    for (const bool outside : {false, true}) {
        const fs::path run = folder / (outside ? "outside" : "engine");
        fs::create_directory(run);
        const TTally tally = TakeTurns(run, outside);
        const std::string writer = outside ? "a writer outside the engine" : "the engine's writer";
        std::cout << "[ figures  ] " << what << ", " << writer << ": " << tally.StaleReads << "/"
                  << kRounds * 2 - (outside ? kRounds : 0) << " stale reads, " << tally.LostChanges
                  << " lost changes\n";
        EXPECT_EQ(tally.StaleReads, 0) << what << ", " << writer;
        EXPECT_EQ(tally.LostChanges, 0) << what << ", " << writer;
    }
}

} // namespace

// On the scratch folder's own disk (rounding 0), and there with the engine
// seeing its stamps as a coarse file system keeps them.
TEST(CoarseTimes, StampsRoundedAwayHideNoChangeOfAnotherProcess) {
    for (const std::int64_t rounding : {0LL, 1000000000LL, 2000000000LL}) {
        TScratchDir dir;
        const TRoundedStamps rounded(rounding);
        ExpectNoStaleReadNorLostChange(
            dir.Path(), rounding == 0
                            ? std::string("the scratch folder's disk")
                            : "times rounded to " + std::to_string(rounding / 1000000000) + " s");
    }
}

// The same on file systems of coarse times made in loop files, where the
// machine lets this process make and mount them.
TEST(CoarseTimes, LoopFileSystemsHideNoChangeOfAnotherProcess) {
    const struct {
        const char* What;
        const char* Make;
        int SizeMiB;
        const char* Fuse;
    } kinds[] = {
        {"ext4 with 128-byte inodes (1 s)", "mkfs.ext4 -q -F -I 128", 16, ""},
        {"FAT32 (2 s)", "mkfs.vfat -F 32", 64, "fusefat -o rw+"},
        {"exFAT (10 ms)", "mkfs.exfat", 16, "mount.exfat-fuse"},
    };
    int mounted = 0;
    for (const auto& kind : kinds) {
        const TLoopFileSystem disk(kind.Make, kind.SizeMiB, kind.Fuse);
        if (!disk.Mounted()) {
            std::cout << "[ skipped  ] " << kind.What << ": " << disk.Why() << "\n";
            continue;
        }
        ++mounted;
        ExpectNoStaleReadNorLostChange(disk.Path(), kind.What);
    }
    if (mounted == 0)
        GTEST_SKIP() << "no loop file system could be made here";
}

// Where the stamps cannot tell, a first change that finds the data file as it
// was keeps its record: an unkeyed table, whose record is known only by its
// place, edits and deletes as on any disk, after a write of its own too. A
// change in the file's bytes still reads the table anew.
TEST(CoarseTimes, AnUnchangedFileKeepsTheRecordOfAFirstChange) {
    TScratchDir dir;
    const TRoundedStamps rounded(1000000000LL);
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("PLAIN");
    t.FieldDefs() = {{"NAME", TFieldType::Alpha, 20, false}};
    t.CreateTable();
    t.Open();
    for (const char* name : {"een", "twee", "drie"}) {
        t.Append();
        t.FieldByName("NAME").SetAsString(name);
        t.Post();
    }
    t.Close();

    t.Open();
    t.First();
    t.Edit();
    t.FieldByName("NAME").SetAsString("EEN");
    t.Post();
    t.Next();
    t.Delete();
    t.Edit();
    t.FieldByName("NAME").SetAsString("DRIE");
    t.Post();
    std::vector<std::string> names;
    for (t.First(); !t.Eof(); t.Next())
        names.push_back(t.FieldByName("NAME").AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"EEN", "DRIE"}));
    t.Close();
}
