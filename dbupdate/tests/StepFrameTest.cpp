// The rebuild frame every step runs in: new tables beside the old ones, the
// version stamp, drop and rename, and what a failure at any point leaves.
#include "UpdateTestSupport.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <dbup/Db_UpdUtils.h>
#include <plat/Files.h>
#include <plat/Text.h>
#include <plat/ui/Headless.h>

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

namespace fs = std::filesystem;
using namespace dbup50;

// The rebuilt PNT layout: the two fields WriteSmallTable gives PNT, plus EXTRA, which the work
// fills from ID.
constexpr pdx::TFieldDefRec kNewFields[] = {{0, "ID", pdx::ftInteger, 0, true},
                                            {1, "TEXT", pdx::ftString, 20, false},
                                            {2, "EXTRA", pdx::ftInteger, 0, false}};
// The same single primary, unique key on ID that the old PNT has, so the copied IDs stay unique in
// the new table.
constexpr pdx::TIndexDefRec kNewIndexes[] = {{"ID", "ID", pdx::ixPrimary | pdx::ixUnique}};

class StepFrame : public ::testing::Test {
protected:
    // Builds a project at 1017 with a five-row PNT, a MAP listing models 5 and 6, and a
    // MAPINFO.DAT in each model folder. It then opens DBID and PNT in that order, which is why the
    // tests read tables_[0] as DBID and tables_[1] as PNT.
    void SetUp() override {
        dbup50::testing::WriteIdentity(dir_.Path(), 1017);
        dbup50::testing::WriteSmallTable(dir_.Path(), "PNT", 5);
        WriteMapTable({5, 6});
        // The folder names match the MAP ids 5 and 6; removing model 6's file fails the step, so
        // each listed id must have its file.
        for (const char* model : {"00000005.MAP", "00000006.MAP"}) {
            fs::create_directory(dir_ / model);
            // The explicit lengths are needed because both literals contain NUL bytes, and without
            // a length the string would end at the first one.
            WriteFileBytes(dir_ / model / "MAPINFO.DAT",
                           std::string("MAPINFO\0\0\0\0", 11) + std::string("\xF9\x03\0\0", 4));
        }
        // Points the fixture's database at the scratch folder before any table is opened.
        database_.Path = dir_.Path();
        for (const char* name : {"DBID", "PNT"}) {
            tables_.push_back(OpenExclusiveTable(name));
            tables_.back()->Open();
        }
    }

    // MAP with the models ids.
    void WriteMapTable(std::initializer_list<std::int32_t> ids) {
        // A one-field MAP keyed on MAPID; only the ids matter to the frame's model stamping.
        static constexpr pdx::TFieldDefRec kFields[] = {{0, "MAPID", pdx::ftInteger, 0, true}};
        static constexpr pdx::TIndexDefRec kIndexes[] = {
            {"MAPID", "MAPID", pdx::ixPrimary | pdx::ixUnique}};
        pdx::TTable map;
        map.SetDatabaseName(dir_.Path());
        map.SetTableName("MAP");
        pdx::CreateTableFromDefs(map, kFields, kIndexes);
        map.Open();
        for (std::int32_t id : ids) {
            map.Append();
            map.Fields(0).SetAsInteger(id);
            map.Post();
        }
    }

    // A plan that rebuilds PNT with one more field, copying its rows.
    TStepPlan RebuildPnt(std::function<void()> duringWork = {}) {
        TStepPlan plan;
        plan.TargetVersion = 1018;
        // Each NewTables entry gets a slot; this creator gives slot 0 the new definitions and
        // opens it so the work can append.
        plan.NewTables = {{"PNT", [](pdx::TTable& slot) {
                               pdx::CreateTableFromDefs(slot, kNewFields, kNewIndexes);
                               slot.Open();
                           }}};
        // Dropping the old PNT frees its name for the rename;
        // RenameOntoAFileThatIsLeftFailsTheStep shows the step failing without it.
        plan.DroppedTables = {"PNT"};
        // Copies ID and TEXT row by row and sets EXTRA to ID times 10. The last row, ID 5, gives
        // 50, which the first test checks.
        plan.Work = [duringWork](TTableList& tables, std::span<pdx::TTable* const> slots) {
            pdx::TTable* old = FindOpenTable(tables, "PNT");
            for (old->First(); !old->Eof(); old->Next()) {
                slots[0]->Append();
                CopyFieldValue(old->Fields(0), slots[0]->Fields(0));
                CopyFieldValue(old->Fields(1), slots[0]->Fields(1));
                slots[0]->Fields(2).SetAsInteger(old->Fields(0).AsInteger() * 10);
                slots[0]->Post();
                ProgressTick();
            }
            // The hook runs only after every row is copied, so a failure injected here strikes a
            // fully written new table.
            if (duringWork)
                duringWork();
        };
        // Makes the frame rewrite each model's MAPINFO.DAT along with the DBID version.
        plan.StampMapInfo = true;
        return plan;
    }

    // Only plain files of the project folder are listed; the model folders are skipped so the NPNT
    // checks see table files alone.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : plat::ListFolder(dir_.Path(), "*.*"))
            if (!entry.Directory)
                names.push_back(entry.Name);
        return names;
    }

    TScratchDir dir_{"dbup-frame"};
    TZantorDatabase database_;
    // Declared after database_ because it is built from it; members are destroyed in reverse
    // order, so the running update ends first.
    TRunningUpdate running_{database_};
    TTableList tables_;
    plat::ui::TScriptedMessagePresenter presenter_;
    // Installs presenter_ for the fixture's lifetime, so any message the frame shows is recorded
    // instead of displayed.
    plat::ui::TScopedMessagePresenter installed_{presenter_};
};

TEST_F(StepFrame, RebuiltTableTakesTheOldOnesPlace) {
    RunStepFrame(dir_.Path(), tables_, RebuildPnt());
    ASSERT_EQ(tables_.size(), 2u);
    EXPECT_EQ(tables_[1]->TableName(), "PNT");
    // Left closed under its final name: the driver lets go of the step's tables.
    EXPECT_FALSE(tables_[1]->Active());
    tables_[1]->Open();
    EXPECT_EQ(tables_[1]->FieldCount(), 3);
    EXPECT_EQ(tables_[1]->RecordCount(), 5);
    tables_[1]->Last();
    EXPECT_EQ(tables_[1]->Fields(2).AsInteger(), 50);
    tables_[0]->First();
    EXPECT_EQ(tables_[0]->FieldByName("DBVRS").AsInteger(), 1018);
    EXPECT_EQ(ReadFileBytes(dir_ / "00000005.MAP" / "MAPINFO.DAT").substr(11),
              std::string("\xFA\x03\0\0", 4));
    // No file whose name begins with NPNT may remain after a successful step.
    for (const std::string& name : Files())
        EXPECT_NE(name.rfind("NPNT", 0), 0u) << name;
}

TEST_F(StepFrame, FailureLeavesNoNewTableAndTheOldOneUntouched) {
    const std::string before = ReadFileBytes(dir_ / "PNT.DB");
    // The key violation is raised after all five rows are copied, so the new table exists and must
    // be removed on failure.
    EXPECT_THROW(RunStepFrame(dir_.Path(), tables_, RebuildPnt([] {
                                  pdx::RaiseEngineError(pdx::errKeyViolation, "Key violation");
                              })),
                 pdx::EDBEngineError);
    for (const std::string& name : Files())
        EXPECT_NE(name.rfind("NPNT", 0), 0u) << name;
    ASSERT_NE(FindOpenTable(tables_, "PNT"), nullptr);
    // PNT is closed before its file is compared byte for byte with the copy taken before the step.
    tables_[1]->Close();
    EXPECT_EQ(ReadFileBytes(dir_ / "PNT.DB"), before);
    tables_[0]->First();
    EXPECT_EQ(tables_[0]->FieldByName("DBVRS").AsInteger(), 1017);
}

// A model whose file is gone could not be opened after the update: the step
// fails and the project stays at its version.
TEST_F(StepFrame, AModelWithoutItsFileFailsTheStep) {
    // Without model 6's file the stamp cannot open it; the error passes out and DBID keeps 1017.
    fs::remove(dir_ / "00000006.MAP" / "MAPINFO.DAT");
    EXPECT_THROW(RunStepFrame(dir_.Path(), tables_, RebuildPnt()), plat::EFOpenError);
    for (const std::string& name : Files())
        EXPECT_NE(name.rfind("NPNT", 0), 0u) << name;
    tables_[0]->First();
    EXPECT_EQ(tables_[0]->FieldByName("DBVRS").AsInteger(), 1017);
}

TEST_F(StepFrame, AModelFileUnderAnotherTagIsLeftAndNoted) {
    // An 11-byte tag that differs from MAPINFO, followed by four zero bytes; the frame leaves such
    // a file unchanged and writes one log line.
    const std::string foreign = std::string("MAPINFOX\0\0\0", 11) + std::string(4, '\0');
    WriteFileBytes(dir_ / "00000006.MAP" / "MAPINFO.DAT", foreign);
    RunStepFrame(dir_.Path(), tables_, RebuildPnt());
    EXPECT_EQ(ReadFileBytes(dir_ / "00000006.MAP" / "MAPINFO.DAT"), foreign);
    EXPECT_EQ(database_.RunLog.Lines(),
              std::vector<std::string>{
                  "Model 6: MAPINFO.DAT is no model-information file and is left as it is"});
}

// A model whose file the work wrote with the version is not opened again
// (here it is gone, which would fail the stamp); every other model is
// stamped, or noted, as before.
TEST_F(StepFrame, ModelsTheWorkStampedArePassedOver) {
    const std::string foreign = std::string("MAPINFOX\0\0\0", 11) + std::string(4, '\0');
    WriteFileBytes(dir_ / "00000005.MAP" / "MAPINFO.DAT", foreign);
    fs::remove(dir_ / "00000006.MAP" / "MAPINFO.DAT");
    // Model 6 is listed as already stamped by the work, so its missing file is not opened and does
    // not fail the step.
    const std::unordered_set<std::int32_t> stamped{6};
    TStepPlan plan = RebuildPnt();
    // The plan keeps only a pointer, so the set must outlive the RunStepFrame call.
    plan.MapInfoStamped = &stamped;
    RunStepFrame(dir_.Path(), tables_, plan);
    EXPECT_EQ(ReadFileBytes(dir_ / "00000005.MAP" / "MAPINFO.DAT"), foreign);
    EXPECT_EQ(database_.RunLog.Lines(),
              std::vector<std::string>{
                  "Model 5: MAPINFO.DAT is no model-information file and is left as it is"});
    tables_[0]->First();
    EXPECT_EQ(tables_[0]->FieldByName("DBVRS").AsInteger(), 1018);
}

TEST_F(StepFrame, RenameOntoAFileThatIsLeftFailsTheStep) {
    // The step forgets to drop the old table: its files still carry the final name.
    TStepPlan plan = RebuildPnt();
    // With no drop, PNT.DB still holds the final name when the rename comes, and the engine error
    // leaves tables_ at two entries.
    plan.DroppedTables.clear();
    EXPECT_THROW(RunStepFrame(dir_.Path(), tables_, plan), pdx::EDBEngineError);
    for (const std::string& name : Files())
        EXPECT_NE(name.rfind("NPNT", 0), 0u) << name;
    EXPECT_EQ(tables_.size(), 2u);
}

TEST_F(StepFrame, AFileOfTheFinalNameThatNoTableFileTakesIsLeft) {
    // Named as the table in another case, with an extension none of its files has.
    WriteFileBytes(dir_ / "pnt.txt", "notes");
    RunStepFrame(dir_.Path(), tables_, RebuildPnt());
    EXPECT_EQ(ReadFileBytes(dir_ / "pnt.txt"), "notes");
    pdx::TTable* pnt = FindOpenTable(tables_, "PNT");
    ASSERT_NE(pnt, nullptr);
    pnt->Open();
    EXPECT_EQ(pnt->RecordCount(), 5);
    for (const std::string& name : Files())
        EXPECT_NE(name.rfind("NPNT", 0), 0u) << name;
}

TEST_F(StepFrame, NotEnoughDiskSpaceChangesNothing) {
    // The probe reports 1024 bytes free whatever the path; the previous probe is put back before
    // the folder is checked.
    const TFreeSpaceProbe previous = SetFreeSpaceProbe([](const fs::path&) { return 1024; });
    const std::vector<std::string> before = Files();
    // Scripts the answer to the single message the frame shows before it throws.
    presenter_.Answer(0);
    EXPECT_THROW(RunStepFrame(dir_.Path(), tables_, RebuildPnt()), ENotEnoughSpace);
    SetFreeSpaceProbe(previous);
    EXPECT_EQ(Files(), before);
    ASSERT_EQ(presenter_.Shown().size(), 1u);
    // The expected figure comes from the same measurement over PNT. The available part is 1024 /
    // 1024, printed as 1.00 Kb.
    const TDiskSpace space = MeasureDiskSpace(dir_.Path(), std::vector<std::string>{"PNT"});
    EXPECT_EQ(presenter_.Shown()[0].Text,
              "Not enough disk space to perform project update. " +
                  plat::Format("%f", {static_cast<double>(space.Required) / 1024.0}) +
                  " Kb required, 1.00 Kb available!");
    tables_[0]->First();
    EXPECT_EQ(tables_[0]->FieldByName("DBVRS").AsInteger(), 1017);
}

TEST_F(StepFrame, FileMovesHappenWithTheStep) {
    WriteFileBytes(dir_ / "00000005.P01", "print");
    TFileMoves moves;
    // The copy is queued before the rename, so it still finds 00000005.P01 when the moves are
    // applied.
    moves.Copy(dir_ / "00000005.P01", dir_ / "0000000A.P01");
    moves.Rename(dir_ / "00000005.P01", dir_ / "00000009.P01");
    TStepPlan plan = RebuildPnt();
    plan.FileMoves = &moves;
    RunStepFrame(dir_.Path(), tables_, plan);
    EXPECT_FALSE(fs::exists(dir_ / "00000005.P01"));
    EXPECT_EQ(ReadFileBytes(dir_ / "00000009.P01"), "print");
    EXPECT_EQ(ReadFileBytes(dir_ / "0000000A.P01"), "print");
}

TEST_F(StepFrame, FileMovesGoBackWhenTheStepFailsAfterThem) {
    WriteFileBytes(dir_ / "00000005.P01", "print");
    TFileMoves moves;
    moves.Copy(dir_ / "00000005.P01", dir_ / "0000000A.P01");
    moves.Rename(dir_ / "00000005.P01", dir_ / "00000009.P01");
    // Without its row DBID cannot take the version, which the frame stamps last.
    TStepPlan plan = RebuildPnt([this] {
        tables_[0]->First();
        tables_[0]->Delete();
    });
    plan.FileMoves = &moves;
    EXPECT_THROW(RunStepFrame(dir_.Path(), tables_, plan), pdx::EDBEngineError);
    EXPECT_EQ(ReadFileBytes(dir_ / "00000005.P01"), "print");
    // Only 00000005.P01 may match, so both 0000000A and 00000009 are gone again.
    EXPECT_TRUE(plat::ListFolder(dir_.Path(), "0000000?.P01").size() == 1);
}

TEST(FileMoves, ATargetThatExistsIsNotWrittenOverAndTheMovesBeforeGoBack) {
    TScratchDir dir("dbup-moves");
    WriteFileBytes(dir / "00000005.P01", "first");
    WriteFileBytes(dir / "00000005.P02", "second");
    // The existing target differs from the second rename's target only in case and still counts as
    // taken.
    WriteFileBytes(dir / "00000009.p02", "there already");
    TFileMoves moves;
    moves.Rename(dir / "00000005.P01", dir / "00000009.P01");
    moves.Rename(dir / "00000005.P02", dir / "00000009.P02");
    // The second rename fails, the first one is undone, and the file already there keeps its
    // content.
    EXPECT_THROW(moves.Apply(), plat::EFCreateError);
    EXPECT_EQ(ReadFileBytes(dir / "00000005.P01"), "first");
    EXPECT_EQ(ReadFileBytes(dir / "00000005.P02"), "second");
    EXPECT_EQ(ReadFileBytes(dir / "00000009.p02"), "there already");
    EXPECT_FALSE(fs::exists(dir / "00000009.P01"));
}

TEST(DiskSpace, RealFreeSpaceIsMeasured) {
    TScratchDir dir("dbup-space");
    dbup50::testing::WriteSmallTable(dir.Path(), "MAP", 100);
    const TDiskSpace space = MeasureDiskSpace(dir.Path(), std::vector<std::string>{"MAP"});
    EXPECT_GE(space.Required, fs::file_size(dir / "MAP.DB"));
    EXPECT_GT(space.Available, 0u);
    EXPECT_TRUE(HasDiskSpace(space));
    // Required exceeding Available by one byte is enough to fail the check.
    EXPECT_FALSE(HasDiskSpace({space.Available + 1, space.Available}));
}

// The room the step needs counts every file of the tables it names, whatever
// the case of their names, and nothing else of the folder: not another
// table whose name begins alike, not a folder named like a table's file.
TEST(DiskSpace, RequiredCountsTheFilesOfTheNamedTablesOnly) {
    // Worked cases: the MAP table gives 10 + 20 + 30 + 7 = 67, since the extension-less MAP file
    // is counted but MAPELM.DB and the MAP.OLD folder are not. 72 is that 67 plus the 5 of PNT.DB.
    // MAPELM counts only its own 100, and an unknown name or an empty list gives 0.
    TScratchDir dir("dbup-space");
    for (const auto& [name, bytes] :
         std::vector<std::pair<const char*, std::size_t>>{{"MAP.DB", 10},
                                                          {"map.px", 20},
                                                          {"Map.XG0", 30},
                                                          {"MAP", 7},
                                                          {"MAPELM.DB", 100},
                                                          {"PNT.DB", 5}})
        WriteFileBytes(dir / name, std::string(bytes, 'x'));
    fs::create_directory(dir / "MAP.OLD");
    const std::vector<std::pair<std::vector<std::string>, std::uint64_t>> cases = {
        {{"MAP"}, 67}, {{"MAP.DB", "PNT"}, 72}, {{"MAPELM"}, 100}, {{"NONE"}, 0}, {{}, 0}};
    for (const auto& [tables, required] : cases) {
        // Each case is labelled by its first table name, or left blank for the empty list.
        SCOPED_TRACE(tables.empty() ? "" : tables[0]);
        EXPECT_EQ(MeasureDiskSpace(dir.Path(), tables).Required, required);
    }
}

} // namespace
