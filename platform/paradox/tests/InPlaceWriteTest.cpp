// Writes of changed blocks in place: the files agree with the same table
// written whole, other readers read them, and a journal left behind is
// rolled back or dropped before the table is read.
#include "../src/Journal.h"
#include "InPlaceCheck.h"
#include <PxlibCheck.h>
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace pdx;

namespace {

void DefineParts(TTable& t, const std::filesystem::path& folder, bool keyed) {
    t.SetDatabaseName(folder);
    t.SetTableName("PARTS");
    t.FieldDefs() = {{"ID", TFieldType::Long, 0, keyed},
                     {"NAME", TFieldType::Alpha, 30, false},
                     {"KIND", TFieldType::Short, 0, false},
                     {"NOTE", TFieldType::Memo, 8, false}};
    t.IndexDefs() = {{"BYNAME", "NAME", ixCaseInsensitive}, {"BYKIND", "KIND;NAME", 0}};
    if (keyed)
        t.IndexDefs().insert(t.IndexDefs().begin(), {"PARTS", "ID", ixPrimary | ixUnique});
}

std::string NameFor(std::mt19937& rng) {
    static const char* const kWords[] = {"Ash", "birch", "CEDAR", "elm", "Fir", "oak"};
    return std::string(kWords[rng() % 6]) + " " + std::to_string(rng() % 40);
}

// Makes the keyed table with parts 0..199, then deletes part 5 in a child
// process killed at the write step numbered step of its flush; answers whether
// the child was killed there.
bool KilledDeletingPart5(const std::filesystem::path& folder, int step) {
    {
        TTable t;
        DefineParts(t, folder, true);
        t.CreateTable();
        t.Open();
        for (int id = 0; id < 200; ++id) {
            t.Insert();
            t.FieldByName("ID").SetAsInteger(id);
            t.FieldByName("NAME").SetAsString("part " + std::to_string(id));
            t.Post();
        }
    }
    const pid_t pid = fork();
    if (pid == 0) {
        TTable t;
        DefineParts(t, folder, true);
        t.Open();
        t.FindKey({5});
        t.Delete();
        RaiseAtWriteStep(step, SIGKILL);
        t.FlushBuffers();
        _exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

} // namespace

// Random posts, edits and deletes, flushed a few at a time (and the table
// now and then closed and read again): after each flush the files hold what
// the same table written whole holds, and pxlib reads the data file.
TEST(InPlaceWrite, FlushedChangesMatchTheTableWrittenWhole) {
    for (bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "keyed" : "unkeyed");
        TScratchDir dir;
        TTable t;
        DefineParts(t, dir.Path(), keyed);
        t.CreateTable();
        t.Open();
        std::mt19937 rng(keyed ? 71 : 72);
        std::map<int, std::string> model;    // id -> name
        std::map<int, std::int64_t> records; // id -> record id, for the unkeyed table
        auto find = [&](int id) {
            if (keyed)
                return t.FindKey({id});
            return records.count(id) > 0 && t.GotoRecordId(records[id]);
        };
        for (int step = 1; step <= 1500; ++step) {
            const int id = static_cast<int>(rng() % 700);
            const int op = static_cast<int>(rng() % 10);
            const bool found = find(id);
            if (op < 6 && !found) {
                t.Insert();
                t.FieldByName("ID").SetAsInteger(id);
                model[id] = NameFor(rng);
                t.FieldByName("NAME").SetAsString(model[id]);
                t.FieldByName("KIND").SetAsInteger(static_cast<int>(rng() % 5));
                if (rng() % 4 == 0)
                    t.FieldByName("NOTE").SetAsString(std::string(20 + rng() % 3000, 'n'));
                t.Post();
                records[id] = t.RecordId();
            } else if (op < 8 && found) {
                t.Edit();
                model[id] = NameFor(rng);
                t.FieldByName("NAME").SetAsString(model[id]);
                t.Post();
            } else if (found) {
                t.Delete();
                model.erase(id);
                records.erase(id);
            }
            if (step % 7 == 0)
                t.FlushBuffers();
            if (step % 150 == 0) {
                t.FlushBuffers();
                pdxtest::CheckAgainstWholeWrite(dir.Path(), "PARTS",
                                                [&](TTable& c) { DefineParts(c, {}, keyed); });
#ifdef ZT_HAVE_PXLIB
                pdxtest::CompareWithPxlib(dir / "PARTS.DB");
#endif
                ASSERT_FALSE(HasFatalFailure()) << "step " << step;
            }
            if (step % 500 == 0) {
                t.Close();
                t.Open();
                records.clear();
                for (t.First(); !t.Eof(); t.Next())
                    records[t.FieldByName("ID").AsInteger()] = t.RecordId();
            }
        }
        EXPECT_EQ(t.RecordCount(), static_cast<std::int64_t>(model.size()));
        t.SetIndexName("BYNAME");
        std::size_t seen = 0;
        for (t.First(); !t.Eof(); t.Next(), ++seen)
            ASSERT_EQ(t.FieldByName("NAME").AsString(), model.at(t.FieldByName("ID").AsInteger()));
        EXPECT_EQ(seen, model.size());
    }
}

// A journal that is not whole was cut short in its own write, before any
// file was touched: it is dropped and the table reads as it was.
TEST(InPlaceWrite, JournalNotWholeIsDropped) {
    const std::vector<std::pair<const char*, std::function<void(std::vector<char>&)>>> damages = {
        {"cut short", [](std::vector<char>& b) { b.resize(b.size() / 2); }},
        {"one byte changed", [](std::vector<char>& b) { b[b.size() / 2] ^= 0x40; }},
        {"empty", [](std::vector<char>& b) { b.clear(); }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        TScratchDir dir;
        // Killed with the journal written and synced, before the files are touched.
        ASSERT_TRUE(KilledDeletingPart5(dir.Path(), 2));
        const auto journal = dir / "PARTS.JNL";
        ASSERT_TRUE(std::filesystem::exists(journal));
        std::vector<char> bytes;
        {
            std::ifstream in(journal, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        damage(bytes);
        std::ofstream(journal, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        TTable t;
        DefineParts(t, dir.Path(), true);
        t.Open();
        EXPECT_FALSE(std::filesystem::exists(journal));
        EXPECT_EQ(t.RecordCount(), 200);
        EXPECT_TRUE(t.FindKey({5}));
    }
}

// A table left with a journal by a killed writer is rolled back before it is
// renamed or deleted: the renamed table reads as before the write, and no
// journal stays behind to be applied to another table of the old name.
TEST(InPlaceWrite, RenameAndDeleteRollBackAnUnfinishedWrite) {
    for (const bool rename : {true, false}) {
        SCOPED_TRACE(rename ? "rename" : "delete");
        TScratchDir dir;
        // Killed after the first block was written in place.
        ASSERT_TRUE(KilledDeletingPart5(dir.Path(), 3));
        ASSERT_TRUE(std::filesystem::exists(dir / "PARTS.JNL"));
        TTable t;
        DefineParts(t, dir.Path(), true);
        if (rename) {
            t.RenameTable("MOVED");
            t.Open();
            EXPECT_EQ(t.RecordCount(), 200);
            EXPECT_TRUE(t.FindKey({5}));
        } else {
            t.DeleteTable();
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "PARTS.JNL"));
        EXPECT_FALSE(std::filesystem::exists(dir / "MOVED.JNL"));
    }
}

// What a damaged journal claims never reaches outside the table's folder:
// neither a file it restores, nor one it renames or removes.
TEST(InPlaceWrite, JournalNamesOnlyFilesOfItsFolder) {
    for (const char* name : {"../PARTS.DB", "", "..", "a/b"}) {
        SCOPED_TRACE(name);
        TJournal restores, renamesFrom, renamesTo, removes;
        restores.Files.emplace_back(name, 10);
        renamesFrom.Renames.emplace_back(name, "PARTS.DB");
        renamesTo.Renames.emplace_back("PARTS.DB.~1", name);
        removes.Removes.emplace_back(name);
        for (const TJournal* journal : {&restores, &renamesFrom, &renamesTo, &removes})
            EXPECT_FALSE(ParseJournal(EncodeJournal(*journal)).has_value());
    }
    TJournal fine;
    fine.Files.emplace_back("PARTS.DB", 10);
    fine.Ranges.push_back({0, 4, {1, 2, 3}});
    fine.Renames.emplace_back("PARTS.PX.~7", "PARTS.PX");
    fine.Removes.emplace_back("PARTS.XG1");
    const auto parsed = ParseJournal(EncodeJournal(fine));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Ranges.at(0).Bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(parsed->Renames, fine.Renames);
    EXPECT_EQ(parsed->Removes, fine.Removes);
}

// A journal beside one table that names another table's files is dropped,
// touching none of them.
TEST(InPlaceWrite, JournalOfOneTableRenamesNoFileOfAnother) {
    TScratchDir dir;
    std::ofstream(dir / "OTHER.DB") << "old";
    std::ofstream(dir / "OTHER.DB.~1") << "new";
    std::ofstream(dir / "OTHER.PX") << "index";
    TJournal journal;
    journal.Renames.emplace_back("OTHER.DB.~1", "OTHER.DB");
    journal.Removes.emplace_back("OTHER.PX");
    const std::vector<std::uint8_t> bytes = EncodeJournal(journal);
    std::ofstream(dir / "PARTS.JNL", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(RecoverJournal(dir / "PARTS.DB"));
    EXPECT_FALSE(std::filesystem::exists(dir / "PARTS.JNL"));
    EXPECT_TRUE(std::filesystem::exists(dir / "OTHER.DB.~1"));
    EXPECT_TRUE(std::filesystem::exists(dir / "OTHER.PX"));
}

// A write in place journals and writes only the pieces of its ranges that
// change the file (and what lies past its end): a killed writer's journal
// is small, and rolling it back gives the file as it was.
TEST(InPlaceWrite, JournalHoldsOnlyTheBytesThatChange) {
    TScratchDir dir;
    const auto file = dir / "T.DB";
    std::vector<std::uint8_t> original(40000);
    for (std::size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<std::uint8_t>(i * 7);
    const auto put = [&](const std::vector<std::uint8_t>& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    const auto held = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    // Two bytes far apart change; 300 bytes go past the end.
    std::vector<std::uint8_t> changed = original;
    changed[100] ^= 1;
    changed[30000] ^= 1;
    const std::vector<std::uint8_t> tail(300, 9);
    std::vector<std::uint8_t> expected = changed;
    expected.insert(expected.end(), tail.begin(), tail.end());
    const auto write = [&] {
        TInPlaceWrite w(file);
        w.Write(file, 0, changed);
        w.Write(file, static_cast<std::int64_t>(original.size()), tail);
        w.Apply();
    };
    put(original);
    const pid_t pid = fork();
    if (pid == 0) {
        RaiseAtWriteStep(2, SIGKILL); // the journal written and synced
        write();
        _exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::ifstream in(dir / "T.JNL", std::ios::binary);
    const auto journal =
        ParseJournal(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(journal.has_value());
    std::size_t journalled = 0;
    for (const TJournal::TRange& r : journal->Ranges) {
        journalled += r.Bytes.size();
        EXPECT_TRUE(std::equal(r.Bytes.begin(), r.Bytes.end(), original.begin() + r.Offset));
    }
    EXPECT_GE(journalled, 2u);
    EXPECT_LE(journalled, 256u);
    EXPECT_TRUE(RecoverJournal(file));
    EXPECT_EQ(held(), original);
    write();
    EXPECT_EQ(held(), expected);
    EXPECT_FALSE(std::filesystem::exists(dir / "T.JNL"));
}

// A write whose file cannot be opened for writing raises the open's error
// before anything is journalled or written: the other files of the write
// stay as they were, and no journal is left to be applied later.
TEST(InPlaceWrite, FileThatCannotBeOpenedRaisesBeforeAnyWrite) {
    TScratchDir dir;
    const auto table = dir / "T.DB";
    const std::vector<std::uint8_t> original(100, 1);
    std::ofstream(table, std::ios::binary)
        .write(reinterpret_cast<const char*>(original.data()),
               static_cast<std::streamsize>(original.size()));
    TInPlaceWrite w(table);
    w.Write(table, 10, std::vector<std::uint8_t>(5, 2));
    w.Write(dir / "T.PX", 0, std::vector<std::uint8_t>(5, 3));
    try {
        w.Apply();
        FAIL() << "no error";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), errNoSuchFile);
        EXPECT_NE(std::string(e.what()).find("File or path not found"), std::string::npos);
    }
    std::ifstream in(table, std::ios::binary);
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), original);
    EXPECT_FALSE(std::filesystem::exists(dir / "T.JNL"));
    EXPECT_FALSE(std::filesystem::exists(dir / "T.PX"));
}

// A post into a full data block splits it: the records that move to the new
// block keep their secondary entries but for the block number, which is all
// that is written of blocks of the index files nothing else changed in.
TEST(InPlaceWrite, RecordsMovedBySplitNameTheirNewBlock) {
    TScratchDir dir;
    {
        TTable t;
        DefineParts(t, dir.Path(), true);
        t.CreateTable();
        t.SetExclusive(true);
        t.Open();
        std::mt19937 rng(5);
        for (int id = 2; id <= 6000; id += 2) {
            t.Insert();
            t.FieldByName("ID").SetAsInteger(id);
            t.FieldByName("NAME").SetAsString(NameFor(rng));
            t.FieldByName("KIND").SetAsInteger(static_cast<int>(rng() % 5));
            t.Post();
        }
    }
    TTable t;
    DefineParts(t, dir.Path(), true);
    t.Open();
    t.Insert();
    t.FieldByName("ID").SetAsInteger(1);
    t.FieldByName("NAME").SetAsString("zzz");
    t.FieldByName("KIND").SetAsInteger(9);
    t.Post();
    t.FlushBuffers();
    pdxtest::CheckAgainstWholeWrite(dir.Path(), "PARTS",
                                    [](TTable& c) { DefineParts(c, {}, true); });
}
