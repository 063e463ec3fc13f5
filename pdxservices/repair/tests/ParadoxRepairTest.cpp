// The repair engine on a project folder whose tables the engine wrote and the
// tests then damaged: what each damage level leads to, the log lines, the
// statistics file byte for byte, and the block size setting.
#include "repair/ParadoxRepair.h"

#include "repair/DamagedTable.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <plat/Settings.h>
#include <qarn/L_FileUtils.h>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace repair;
namespace fs = std::filesystem;

namespace {

// Reference indexes: a primary unique index on ID with an empty name, and a secondary index
// ITEMNAME on NAME. TRun::Verify passes them by pointer together with CreateItems.
const std::vector<pdx::TIndexDef> kItemIndexes = {{"", "ID", pdx::ixPrimary | pdx::ixUnique},
                                                  {"ITEMNAME", "NAME", 0}};

// The definition the table classes would create a table from.
void CreateItems(pdx::TTable& t) {
    // Three fields: ID is the required key, NAME holds 24 characters and NOTE is a memo of size 8.
    // The index definitions are set before CreateTable, so the table is created with both indexes.
    t.FieldDefs() = {{"ID", pdx::TFieldType::Long, 0, true},
                     {"NAME", pdx::TFieldType::Alpha, 24, false},
                     {"NOTE", pdx::TFieldType::Memo, 8, false}};
    t.IndexDefs() = kItemIndexes;
    t.CreateTable();
}

// Builds a sound table of count records with IDs 1 to count. Every tenth record (ID 10, 20, ...)
// gets a 200-character note and every other record the four-character "note", so long and short
// memos can be told apart after a repair.
void MakeItems(const fs::path& folder, const std::string& name, int count = 600) {
    pdx::TTable t;
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    CreateItems(t);
    t.SetExclusive(true);
    t.Open();
    for (int id = 1; id <= count; ++id) {
        t.Append();
        t.FieldByName("ID").SetAsInteger(id);
        t.FieldByName("NAME").SetAsString("Name " + std::to_string(id));
        t.FieldByName("NOTE").SetAsString(id % 10 == 0 ? std::string(200, 'x') : "note");
        t.Post();
    }
    t.Close();
}

// The same definition as records of the table toolkit.
const pdx::TFieldDefRec kItemFieldRecs[] = {{0, "ID", pdx::ftInteger, 0, true},
                                            {1, "NAME", pdx::ftString, 24, false},
                                            {2, "NOTE", pdx::ftMemo, 8, false}};
// Index records that go with kItemFieldRecs, for the overload of VerifyTableWithReference that
// takes records instead of a creating function.
const pdx::TIndexDefRec kItemIndexRecs[] = {{"GROUP", "ID", 3}, {"ITEMNAME", "NAME", 0}};

// Opens the table without exclusive use and answers its record count. It is used after a repair to
// see how many of the appended records came back.
int CountRecords(const fs::path& folder, const std::string& name) {
    pdx::TTable t;
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.Open();
    const auto n = t.RecordCount();
    t.Close();
    return static_cast<int>(n);
}

// One engine run over a project. Every log line is collected in Lines, in order, and the report's
// time stamp is fixed so the statistics file can be compared byte for byte.
struct TRun {
    explicit TRun(const fs::path& project) : Repair(project) {
        Repair.OnLog = [this](const std::string& line) { Lines.push_back(line); };
        Repair.ReportDateTime = [] { return std::string("Monday, December 14, 2026,  14:05"); };
    }
    bool Verify(const fs::path& folder, const std::string& name) {
        pdx::TTable t;
        t.SetDatabaseName(folder);
        t.SetTableName(name);
        // Checks the table against the reference built by CreateItems and kItemIndexes. The answer
        // is true for a sound or repaired table and false for one left unrepaired, as the BROKEN
        // case shows.
        return Repair.VerifyTableWithReference(t, CreateItems, &kItemIndexes);
    }
    // Matches one whole log line exactly; partial text needs a search in Joined.
    bool Logged(const std::string& line) const {
        return std::find(Lines.begin(), Lines.end(), line) != Lines.end();
    }
    // All lines, each followed by a newline, used as the failure message and for substring
    // searches.
    std::string Joined() const {
        std::string all;
        for (const std::string& l : Lines)
            all += l + "\n";
        return all;
    }
    TParadoxRepair Repair;
    std::vector<std::string> Lines;
};

} // namespace

TEST(ParadoxRepair, SoundProjectVerifiesCleanAndReportsNoErrors) {
    TScratchDir project;
    MakeItems(project.Path(), "ITEMS");
    {
        // The engine lives only to the closing brace, so the checks after it see what its teardown
        // left in the module temp folder.
        TRun run(project.Path());
        EXPECT_TRUE(fs::is_directory(run.Repair.WorkFolder()));
        // The work folder already exists right after construction and is named BORROW.
        EXPECT_EQ(run.Repair.WorkFolder().filename(), "BORROW");
        EXPECT_TRUE(run.Verify(project.Path(), "ITEMS"));
        // A sound table gives exactly one line, and the bare name ITEMS is logged with .DB added.
        EXPECT_EQ(run.Lines, std::vector<std::string>{"Verifying table '" +
                                                      (project / "ITEMS.DB").string() + "'"});
        // The report goes into the folder given, as PDREPAIR.LOG, and writing it is logged too.
        run.Repair.WriteStatusReport(project.Path());
        EXPECT_TRUE(
            run.Logged("Writing status report file " + (project / "PDREPAIR.LOG").string()));
        // The reference table is gone again.
        EXPECT_FALSE(fs::exists(run.Repair.WorkFolder() / "ITEMS.DB"));
    }
    const std::string report = ReadFileBytes(project / "PDREPAIR.LOG");
    // Report lines end in CR LF. With no errors the body is the single line "No errors found."
    // indented by three spaces.
    EXPECT_NE(report.find("\r\n   No errors found.\r\n"), std::string::npos) << report;
    // The run's tables and work folder are removed with the engine.
    const fs::path temp = qarn::GetModuleTempFolder();
    EXPECT_FALSE(fs::exists(temp / "BORROW"));
    EXPECT_FALSE(fs::exists(temp / "PDerr.DB"));
}

TEST(ParadoxRepair, ExtensionIsAddedToATableNameWithoutOneWhateverItsFolder) {
    TScratchDir project;
    // The folder's own .DBS extension does not count as the table's, so the engine still adds .DB
    // to ITEMS.
    const fs::path folder = project / "Archive.DBS";
    fs::create_directory(folder);
    MakeItems(folder, "ITEMS", 5);
    TRun run(project.Path());
    EXPECT_TRUE(run.Verify(folder, "ITEMS")) << run.Joined();
    EXPECT_TRUE(run.Logged("Verifying table '" + (folder / "ITEMS.DB").string() + "'"));
}

TEST(ParadoxRepair, EachLevelLeadsToItsRepair) {
    TScratchDir project;
    // A model subfolder of the project; further down, its table is also reached by a name holding
    // a backslash.
    const fs::path sub = project / "0000001F.MAP";
    fs::create_directory(sub);
    MakeItems(project.Path(), "COUNTED"); // level 1: header record count wrong
    MakeItems(project.Path(), "NOINDEX"); // level 2: primary index deleted
    MakeItems(sub, "GROUP");              // level 2, in a model folder
    MakeItems(project.Path(), "NOBLOBS"); // level 2: blob file gone
    MakeItems(project.Path(), "BROKEN");  // level 4: header unreadable
    MakeItems(project.Path(), "STALEPX"); // level 2: primary index of an older state
    {
        std::string db = ReadFileBytes(project / "COUNTED.DB");
        // Writes 650 as a 32-bit value at offset 6, so the header claims 50 more records than the
        // 600 appended. After the repair the count must be back to 600.
        pdx::PutU32(reinterpret_cast<std::uint8_t*>(&db[6]), 650);
        WriteFileBytes(project / "COUNTED.DB", db);
        // Both the primary index and the secondary ITEMNAME index file are removed, so the repair
        // has to create each of them again.
        fs::remove(project / "NOINDEX.PX");
        fs::remove(project / "NOINDEX.XG0");
        fs::remove(sub / "GROUP.PX");
        fs::remove(sub / "GROUP.YG0");
        fs::remove(project / "NOBLOBS.MB");
        // Builds a stale primary index. Its file is copied while the table still has 600 records,
        // the first record is then deleted through the table, and the copy is put back over the
        // new index.
        fs::copy_file(project / "STALEPX.PX", project / "OLD.PX");
        pdx::TTable t;
        t.SetDatabaseName(project.Path());
        t.SetTableName("STALEPX");
        t.Open();
        t.First();
        t.Delete();
        t.Close();
        fs::copy_file(project / "OLD.PX", project / "STALEPX.PX",
                      fs::copy_options::overwrite_existing);
        std::string broken = ReadFileBytes(project / "BROKEN.DB");
        // Zeroes the 16-bit value at offset 0x21; this table is expected to stay unrepaired.
        pdx::PutU16(reinterpret_cast<std::uint8_t*>(&broken[0x21]), 0);
        WriteFileBytes(project / "BROKEN.DB", broken);
    }
    TRun run(project.Path());
    EXPECT_TRUE(run.Verify(project.Path(), "COUNTED")) << run.Joined();
    // A backup named COUNTED_.DB must not remain once the repair is done.
    EXPECT_FALSE(fs::exists(project / "COUNTED_.DB")) << "backup files are removed";
    EXPECT_EQ(CountRecords(project.Path(), "COUNTED"), 600);

    EXPECT_TRUE(run.Verify(project.Path(), "NOINDEX")) << run.Joined();
    EXPECT_TRUE(fs::exists(project / "NOINDEX.PX"));
    // The secondary index file is rebuilt from the reference indexes as well, not only the primary
    // one.
    EXPECT_TRUE(fs::exists(project / "NOINDEX.XG0")) << "the lost index is added again";
    EXPECT_EQ(CountRecords(project.Path(), "NOINDEX"), 600);

    pdx::TTable group;
    group.SetDatabaseName(project.Path());
    // The name holds the subfolder with a backslash; the logged path shows it resolves to GROUP.DB
    // inside sub.
    group.SetTableName("0000001F.MAP\\GROUP");
    EXPECT_TRUE(run.Repair.VerifyTableWithReference(group, kItemFieldRecs, kItemIndexRecs, true))
        << run.Joined();
    EXPECT_TRUE(fs::exists(sub / "GROUP.PX"));
    EXPECT_TRUE(fs::exists(sub / "GROUP.XG0"));
    EXPECT_TRUE(run.Logged("Verifying table '" + (sub / "GROUP.DB").string() + "'"));

    EXPECT_TRUE(run.Verify(project.Path(), "NOBLOBS")) << run.Joined();
    {
        // The records stay, without the blobs that were in the lost file.
        pdx::TTable t;
        t.SetDatabaseName(project.Path());
        t.SetTableName("NOBLOBS");
        t.Open();
        // The lost blob file costs no rows: all 600 records remain.
        EXPECT_EQ(t.RecordCount(), 600);
        // ID 10 had a 200-character note, now null because the lost file held it. ID 11's
        // four-character note can still be read.
        ASSERT_TRUE(t.FindKey({pdx::TKeyValue(10)}));
        EXPECT_TRUE(t.FieldByName("NOTE").IsNull());
        ASSERT_TRUE(t.FindKey({pdx::TKeyValue(11)}));
        EXPECT_EQ(t.FieldByName("NOTE").AsString(), "note");
    }
    // BROKEN is the only table in this run for which Verify answers false.
    EXPECT_FALSE(run.Verify(project.Path(), "BROKEN"));
    EXPECT_TRUE(run.Logged("       Table not repaired due to an error of level 4"));
    // Lines accumulates over the whole run, so these checks also find the level 2 lines logged
    // earlier for NOINDEX and NOBLOBS.
    EXPECT_TRUE(run.Logged(" - repairing level 4 error: (1) The table's header cannot be read"));
    EXPECT_TRUE(run.Logged(" - repairing level 2 error: (20) The primary index file is missing"));
    EXPECT_TRUE(run.Logged(" - repairing level 2 error: (30) Records point into a blob file that "
                           "does not exist"));
    // A stale secondary index (level 1, error 45) is repaired without a line;
    // a stale primary index (level 2, error 45) is reported.
    EXPECT_EQ(run.Joined().find("level 1 error: (45)"), std::string::npos) << run.Joined();
    // STALEPX lost a record after its index copy was made, so its primary index is stale at level
    // 2, and that repair is logged.
    EXPECT_TRUE(run.Verify(project.Path(), "STALEPX")) << run.Joined();
    EXPECT_TRUE(run.Logged(" - repairing level 2 error: (45) The primary index does not describe "
                           "the data blocks"))
        << run.Joined();
}

// A rebuild that cannot bring every record back says how many each table
// lost, in the log and at the end of the report, the tables named inside
// the project; a repair that loses nothing adds no such lines.
TEST(ParadoxRepair, RecordsARepairLostAreCountedPerTable) {
    TScratchDir project;
    const fs::path sub = project / "0000001F.MAP";
    fs::create_directory(sub);
    MakeItems(project.Path(), "ELEMENT");
    MakeItems(sub, "GROUP");
    MakeItems(project.Path(), "NOINDEX");
    // Each data file is cut to its header plus one block, so only the records in that first block
    // can be rebuilt.
    for (const fs::path& db : {project / "ELEMENT.DB", sub / "GROUP.DB"}) {
        const pdx::TTableHeader header = pdx::ReadHeader(db);
        fs::resize_file(db, header.HeaderSize + header.BlockSize);
    }
    // NOINDEX loses only its primary index. Its rebuild keeps all 600 records, so it must not
    // appear among the tables that lost records.
    fs::remove(project / "NOINDEX.PX");

    TRun run(project.Path());
    EXPECT_TRUE(run.Verify(project.Path(), "ELEMENT")) << run.Joined();
    EXPECT_TRUE(run.Verify(sub, "GROUP")) << run.Joined();
    EXPECT_TRUE(run.Verify(project.Path(), "NOINDEX")) << run.Joined();
    const int lostElements = 600 - CountRecords(project.Path(), "ELEMENT");
    const int lostGroups = 600 - CountRecords(sub, "GROUP");
    // Stops the test if the cut lost nothing, since the report rows below need a nonzero count.
    ASSERT_GT(lostElements, 0);
    // Unsaved has one entry per table that lost records: ELEMENT and GROUP, but not NOINDEX.
    ASSERT_EQ(run.Repair.Unsaved().size(), 2u);
    EXPECT_TRUE(run.Logged("       " + std::to_string(lostElements) + " records niet gered"))
        << run.Joined();

    run.Repair.WriteStatusReport(project.Path());
    const std::string report = ReadFileBytes(project / "PDREPAIR.LOG");
    // Each row right-aligns the lost count in ten columns and the incomplete count (0 here) in
    // twelve, then two spaces and the path relative to the project with forward slashes. For
    // example, 573 lost gives seven spaces, "573", eleven spaces and "0".
    const std::string lost = "\r\nRecords die bij de reparatie verloren gingen of onvolledig "
                             "bleven:\r\n"
                             "Niet gered  Onvolledig  Tabel\r\n" +
                             std::string(10 - std::to_string(lostElements).size(), ' ') +
                             std::to_string(lostElements) + "           0  ELEMENT.DB\r\n" +
                             std::string(10 - std::to_string(lostGroups).size(), ' ') +
                             std::to_string(lostGroups) + "           0  0000001F.MAP/GROUP.DB\r\n";
    EXPECT_NE(report.find(lost), std::string::npos) << report;
    EXPECT_EQ(report.find("NOINDEX.DB\r\n"), std::string::npos) << report;
    // The counts go into one report only.
    EXPECT_TRUE(run.Repair.Unsaved().empty());
}

TEST(ParadoxRepair, LevelTwoFallsBackToTheReferenceStructure) {
    TScratchDir project;
    MakeItems(project.Path(), "ITEMS");
    // Without its primary index the table needs a level 2 repair, the level whose rebuild this
    // test checks.
    fs::remove(project / "ITEMS.PX");
    // The header now names two fields NAME: the table's own structure cannot
    // be created again, the reference's can.
    std::string db = ReadFileBytes(project / "ITEMS.DB");
    // The first NOTE followed by a zero byte is the field name in the header. Overwriting its four
    // letters leaves two fields named NAME.
    const auto at = db.find(std::string("NOTE\0", 5));
    ASSERT_NE(at, std::string::npos);
    db.replace(at, 4, "NAME");
    WriteFileBytes(project / "ITEMS.DB", db);

    TRun run(project.Path());
    EXPECT_TRUE(run.Verify(project.Path(), "ITEMS")) << run.Joined();
    // The failed rebuild with the table's own structure is logged with the engine error in hex and
    // the file. A second line follows with the reason in parentheses.
    EXPECT_TRUE(
        run.Logged("Error: TURebuildTable error 3E06h at file " + (project / "ITEMS.DB").string()))
        << run.Joined();
    EXPECT_TRUE(run.Logged("       (Cannot create the rebuilt table)"));
    pdx::TTable t;
    t.SetDatabaseName(project.Path());
    t.SetTableName("ITEMS");
    t.Open();
    // All 600 records come back and the NOTE field exists again, which only the reference
    // structure from CreateItems could give.
    EXPECT_EQ(t.RecordCount(), 600);
    EXPECT_GE(t.FindFieldIndex("NOTE"), 0);
}

TEST(ParadoxRepair, RegenerateTablePacksAndReopens) {
    TScratchDir project;
    MakeItems(project.Path(), "ITEMS", 50);
    TRun run(project.Path());
    pdx::TTable t;
    t.SetDatabaseName(project.Path());
    t.SetTableName("ITEMS");
    EXPECT_FALSE(run.Repair.RegenerateTable(t)) << "a closed table is not packed";
    t.Open();
    // On an open table the pack succeeds and leaves the table open with all 50 records.
    EXPECT_TRUE(run.Repair.RegenerateTable(t));
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.RecordCount(), 50);
    EXPECT_TRUE(run.Logged("Regenerate table '" + (project / "ITEMS.DB").string() + "'"));

    // Another open of the table keeps the pack from taking it exclusively.
    pdx::TTable other;
    other.SetDatabaseName(project.Path());
    other.SetTableName("ITEMS");
    // This second handle stays open to the end of the test.
    other.Open();
    // Cleared so the three lines of the failed pack can be checked by position.
    run.Lines.clear();
    EXPECT_FALSE(run.Repair.RegenerateTable(t));
    EXPECT_TRUE(t.Active());
    ASSERT_EQ(run.Lines.size(), 3u) << run.Joined();
    // The second line gives the engine error code in decimal and the bare table name; the third
    // gives the reason in parentheses, indented by seven spaces.
    EXPECT_EQ(run.Lines[1],
              "Error " + std::to_string(pdx::errTableLocked) + " while packing table ITEMS");
    EXPECT_EQ(run.Lines[2], "       (Table is locked)");
}

namespace {

// An error table as the utility leaves it, with rows chosen by the test.
void WriteErrorRows(const fs::path& errorTable,
                    const std::vector<std::tuple<std::string, int, int, std::string>>& rows) {
    // The error table's path is split into folder and name. Only Table, ErrorNo, Level and Message
    // (fields 2, 4, 5 and 6) are filled, so Date and Folder stay empty.
    pdx::TTable t;
    t.SetDatabaseName(errorTable.parent_path());
    t.SetTableName(errorTable.filename().string());
    t.FieldDefs() = {{"Date", pdx::TFieldType::Timestamp, 0, false},
                     {"Folder", pdx::TFieldType::Alpha, 255, false},
                     {"Table", pdx::TFieldType::Alpha, 64, false},
                     {"File", pdx::TFieldType::Alpha, 64, false},
                     {"ErrorNo", pdx::TFieldType::Short, 0, false},
                     {"Level", pdx::TFieldType::Short, 0, false},
                     {"Message", pdx::TFieldType::Alpha, 255, false}};
    t.CreateTable();
    t.Open();
    for (const auto& [table, error, level, message] : rows) {
        t.Append();
        t.Fields(2).SetAsString(table);
        t.Fields(4).SetAsInteger(error);
        t.Fields(5).SetAsInteger(level);
        t.Fields(6).SetAsString(message);
        t.Post();
    }
    t.Close();
}

// The report head: an 80-dash rule, the title, the fixed time stamp from TRun, another rule and a
// blank line, all with CR LF endings.
const std::string kHead = std::string(80, '-') +
                          "\r\n"
                          "   PROJECT VERIFY AND REPAIR - STATISTICS\r\n"
                          "   Monday, December 14, 2026,  14:05\r\n" +
                          std::string(80, '-') + "\r\n\r\n";

} // namespace

TEST(ParadoxRepair, StatisticsFileLayoutAndAppend) {
    TScratchDir project;
    TRun run(project.Path());
    // Rows are written straight into the engine's error table, so the report layout is checked
    // without a damaged project.
    WriteErrorRows(run.Repair.ErrorTable(),
                   {{"MAPELM", 45, 1, "Index is out of date"},
                    {"MAPELM", 45, 2, "Index is out of date"},
                    {"ELEMENTTABLENAME", 7, 1, "Record count in the header is wrong"},
                    {"GEO", 20, 2, "The primary index file is missing"},
                    {"PNT", 1, 4, "The table's header cannot be read"},
                    {"OPENDB", 3, 0, "A warning"}});
    run.Repair.WriteStatusReport(project.Path());
    // The level legend comes first. The two MAPELM rows with error 45 become one row at the higher
    // level 2, ELEMENTTABLENAME is cut to twelve characters, and the other rows keep their order.
    const std::string rows = "Level 0:  warning\r\n"
                             "Level 1:  slight damage, recoverable\r\n"
                             "Level 2:  moderate damage, recoverable\r\n"
                             "Level 3:  serious damage, possibly recoverable\r\n"
                             "Level 4:  irrecoverable damage, restore from backup\r\n"
                             "\r\n"
                             "Table       Level  Error  Message\r\n"
                             "MAPELM         2     45   Index is out of date\r\n"
                             "ELEMENTTABLE   1      7   Record count in the header is wrong\r\n"
                             "GEO            2     20   The primary index file is missing\r\n"
                             "PNT            4      1   The table's header cannot be read\r\n"
                             "OPENDB         0      3   A warning\r\n";
    EXPECT_EQ(ReadFileBytes(project / "PDREPAIR.LOG"), kHead + rows);

    // A second run (its error table gone) appends after two empty lines.
    fs::remove(run.Repair.ErrorTable().string() + ".DB");
    // With the error table gone, this report says no errors. It is appended after two empty CR LF
    // lines instead of replacing the first one.
    run.Repair.WriteStatusReport(project.Path());
    EXPECT_EQ(ReadFileBytes(project / "PDREPAIR.LOG"),
              kHead + rows + "\r\n\r\n" + kHead + "   No errors found.\r\n");
}

TEST(ParadoxRepair, EnsureBlockSizeRaisesOnlyASetSizeBelowTheMinimum) {
    TScratchDir dir;
    struct TCase {
        const char* Stored; // nullptr: no entry
        const char* After;
    };
    // Stored value, then value after the call: no entry stays absent, 0 stays 0, and 2048 is
    // raised to 16384. Values at or above the minimum stay, and "4k", which is no number, stays as
    // written.
    const TCase cases[] = {{nullptr, nullptr}, {"0", "0"},         {"2048", "16384"},
                           {"16384", "16384"}, {"32768", "32768"}, {"4k", "4k"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stored ? c.Stored : "none");
        plat::TSettings config(dir / "engine.ini");
        // The file left by the previous case is removed, so each case starts from its own stored
        // value.
        fs::remove(dir / "engine.ini");
        if (c.Stored) {
            config.OpenKey(kTableCreateKey, true);
            config.WriteString(kBlockSizeName, c.Stored);
            config.CloseKey();
        }
        // Every one of these cases answers true, whether the value changed or not.
        EXPECT_TRUE(TParadoxRepair::EnsureBlockSize(config, 16384));
        // Opening without create fails when no entry was ever written, which is what the none case
        // expects.
        if (config.OpenKey(kTableCreateKey, false)) {
            auto value = config.ReadString(kBlockSizeName);
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(*value, c.After);
        } else {
            EXPECT_EQ(c.After, nullptr);
        }
    }
    // A store that cannot be written answers false.
    fs::create_directory(dir / "ro");
    plat::TSettings readOnly(dir / "ro" / "engine.ini");
    readOnly.OpenKey(kTableCreateKey, true);
    readOnly.WriteString(kBlockSizeName, "4096");
    // The folder is made read-only so the raised value cannot be stored. Root ignores such
    // permissions, so the check is skipped for it.
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) {
        EXPECT_FALSE(TParadoxRepair::EnsureBlockSize(readOnly, 16384));
    }
    // Permissions are restored so the scratch folder can be deleted.
    fs::permissions(dir / "ro", fs::perms::owner_all);
}

TEST(DamagedTable, OnlyDamageErrorsLeadToTheRepairAndTheOpenIsTriedOnceMore) {
    struct TCase {
        std::uint16_t Code;
        bool Damaged;
    };
    // File corruption, key violations and out-of-date indexes count as damage; a missing file or a
    // locked table does not.
    for (TCase c : {TCase{pdx::errFileCorrupt, true}, TCase{pdx::errKeyViolation, true},
                    TCase{pdx::errIndexOutOfDate, true}, TCase{pdx::errNoSuchFile, false},
                    TCase{pdx::errTableLocked, false}}) {
        SCOPED_TRACE(c.Code);
        EXPECT_EQ(IsDamagedTableError(pdx::EDBEngineError(c.Code, "x")), c.Damaged);
    }
    // The last entry decides.
    pdx::EDBEngineError stacked(pdx::errFileCorrupt, "x");
    // The pushed entry becomes the last one, and as a non-damage error it overrides the corrupt
    // entry beneath it.
    stacked.Push(pdx::errNoSuchFile, "y");
    EXPECT_FALSE(IsDamagedTableError(stacked));

    int opens = 0, repairs = 0;
    // Raises a corrupt-file error on the first open only, so a second try succeeds.
    auto failFirst = [&] {
        if (++opens == 1)
            pdx::RaiseCorrupt("T.DB", "chain");
    };
    // A damage error, a repair answering true and a working retry give two opens, one repair and
    // no exception.
    OpenWithRepair(failFirst, [&] { return ++repairs, true; });
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(repairs, 1);

    opens = repairs = 0;
    // A repair answering false ends the attempt: an EDBEngineError leaves OpenWithRepair and open
    // is not tried again.
    EXPECT_THROW(OpenWithRepair(failFirst, [&] { return ++repairs, false; }), pdx::EDBEngineError);
    EXPECT_EQ(opens, 1);

    opens = repairs = 0;
    auto alwaysFail = [&] {
        ++opens;
        pdx::RaiseCorrupt("T.DB", "chain");
    };
    // When the retry fails too, its error is passed on and there is no third open.
    EXPECT_THROW(OpenWithRepair(alwaysFail, [&] { return ++repairs, true; }), pdx::EDBEngineError);
    EXPECT_EQ(opens, 2) << "tried again once only";

    opens = repairs = 0;
    // A locked table is not damage, so the repair callback is never called.
    EXPECT_THROW(OpenWithRepair([&] { ++opens, pdx::RaiseEngineError(pdx::errTableLocked, "l"); },
                                [&] { return ++repairs, true; }),
                 pdx::EDBEngineError);
    EXPECT_EQ(repairs, 0);
}
