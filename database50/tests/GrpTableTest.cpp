/*
 * Tests TGrpTable, which keeps one GROUP table in each model's folder and answers questions about
 * the group tree in it. The fixture creates the folders of two models and a table object but opens
 * nothing, so each test builds its data with WriteRows, which writes raw rows, including orphans
 * and cycles, straight through pdx. Tests then call OpenMap and query or change the tree, and
 * check results through the table itself, through StoredIds, or through RecLines. The tests cover
 * id assignment, name length, a renamed description column, tree walks, D1 totals, deletion
 * callbacks, list ordering, locking, and copying, deleting and exporting a model's group files.
 */
#include "TableTestSupport.h"
#include "db50/Grp_Pdx.h"
#include "db50/MapMapTable.h"
#include "db50/Top_Pdx.h"
#include <pdx/Table.h>
#include <pdx/TableDefs.h>
#include <plat/Files.h>
#include <plat/Stream.h>
#include <plat/Text.h>
#include <qarn/L_IdList.h>
#include <qarn/ModelFolder.h>

#include <gtest/gtest.h>

using namespace db50;
using db50::testing::TFolderDatabase;

namespace {

// Two model numbers, each with its own folder named by qarn::ModelFolderName, so tests can check
// that calls on one model leave the other alone.
constexpr std::int32_t kModel = 0x1F;
constexpr std::int32_t kOtherModel = 0x20;

// One raw GROUP row; D1 defaults to 0 for tests that do not check totals.
struct TRow {
    std::int32_t Id;
    std::int32_t Parent;
    std::string Name;
    std::int32_t D1 = 0;
};

using db50::testing::Ids;

class GroupTable : public db50::testing::TProjectFolderTest {
protected:
    // Both model folders must exist before any GROUP table is created in them; no table is created
    // or opened here.
    void SetUp() override {
        TProjectFolderTest::SetUp();
        for (const std::int32_t model : {kModel, kOtherModel})
            std::filesystem::create_directories(folder_ / qarn::ModelFolderName(model));
        database_ = std::make_unique<TFolderDatabase>(folder_);
        table_ = std::make_unique<TGrpTable>(database_.get());
    }
    void TearDown() override {
        table_.reset();
        TProjectFolderTest::TearDown();
    }

    // Writes the model's GROUP table with exactly Rows, as damaged data may
    // hold them.
    void WriteRows(std::int32_t model, const std::vector<TRow>& wanted) {
        // CreateMap supplies the empty GROUP table, and the rows are then posted directly, so ids,
        // parents and D1 are stored exactly as given without TGrpTable checking them.
        table_->CreateMap(model);
        pdx::TTable rows;
        rows.SetDatabaseName(folder_);
        rows.SetTableName(qarn::ModelFolderName(model) + "\\GROUP");
        rows.Open();
        for (const TRow& row : wanted) {
            rows.Insert();
            rows.FieldByName("GROUPID").SetAsInteger(row.Id);
            rows.FieldByName("PARENTID").SetAsInteger(row.Parent);
            rows.FieldByName("DESC").SetAsString(row.Name);
            rows.FieldByName("D1").SetAsInteger(row.D1);
            rows.Post();
        }
    }

    std::vector<std::int32_t> StoredIds(std::int32_t model) {
        // FlushTable first, so that rows still buffered by table_ reach the file before this
        // second handle reads it; ids come back in table order.
        table_->FlushTable();
        pdx::TTable rows;
        rows.SetDatabaseName(folder_);
        rows.SetTableName(qarn::ModelFolderName(model) + "\\GROUP");
        rows.Open();
        std::vector<std::int32_t> ids;
        for (rows.First(); !rows.Eof(); rows.Next())
            ids.push_back(rows.FieldByName("GROUPID").AsInteger());
        return ids;
    }

    std::vector<std::pair<std::string, std::pair<int, int>>> RecLines(int mode) {
        // Flattens GetGroupRecList into (name, (GroupId, Level)) in list order; the caller owns
        // the returned list, hence the unique_ptr.
        std::unique_ptr<TGrouprecList> list(table_->GetGroupRecList(kModel, mode));
        std::vector<std::pair<std::string, std::pair<int, int>>> lines;
        for (const auto& [name, rec] : list->Lines)
            lines.push_back({name, {rec->GroupId, rec->Level}});
        return lines;
    }

    std::unique_ptr<TFolderDatabase> database_;
    std::unique_ptr<TGrpTable> table_;
};

} // namespace

// AddGroup ignores the incoming GroupId of 3, which already exists, and takes the highest stored
// id plus one: 7 + 1 = 8.
TEST_F(GroupTable, NewGroupsTakeTheIdAfterTheHighestAndNeverAnExistingOne) {
    WriteRows(kModel, {{3, 0, "three"}, {7, 0, "seven"}});
    ASSERT_TRUE(table_->OpenMap(kModel, 1));
    TGroupInfo group;
    group.GroupId = 3;
    group.Name = "new";
    table_->AddGroup(kModel, &group);
    EXPECT_EQ(group.GroupId, 8);

    // The same on a model that is not open: the table is opened for the call.
    table_->CloseMap(kModel);
    // With the map closed, AddGroup still works and continues from 8 to 9; the stored ids become
    // 3, 7, 8, 9.
    TGroupInfo another;
    another.GroupId = 7;
    another.Name = "newer";
    table_->AddGroup(kModel, &another);
    EXPECT_EQ(another.GroupId, 9);
    EXPECT_EQ(StoredIds(kModel), (std::vector<std::int32_t>{3, 7, 8, 9}));

    ASSERT_TRUE(table_->OpenMap(kModel, 1));
    std::string name;
    // Reopening shows the row written before the additions still carries its own name.
    table_->GetGroupName(kModel, 7, name);
    EXPECT_EQ(name, "seven");
}

TEST_F(GroupTable, SaveGroupKeepsTheIdAndAnEmptyModelStartsAtOne) {
    // On an empty model, a group saved without its id being set gets 1.
    ASSERT_TRUE(table_->OpenMap(kModel, 1)) << "the missing table is created";
    TGroupInfo group;
    group.Name = std::string(50, 'n');
    table_->SaveGroup(kModel, &group);
    EXPECT_EQ(group.GroupId, 1);

    // Unlike AddGroup, SaveGroup keeps an explicit id of 12 even though it leaves a gap after 1.
    group.GroupId = 12;
    group.ParentId = 1;
    group.MemoLines = {"first", "second"};
    table_->SaveGroup(kModel, &group);
    EXPECT_EQ(StoredIds(kModel), (std::vector<std::int32_t>{1, 12}));

    table_->CloseMap(kModel);
    ASSERT_TRUE(table_->OpenMap(kModel, 0));
    std::unique_ptr<TGroupInfo> read(table_->GetGroup(kModel, 12));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ParentId, 1);
    // A 50-character name reads back cut to its first 45 characters, while the memo lines and the
    // parent come back unchanged.
    EXPECT_EQ(read->Name, std::string(45, 'n'));
    EXPECT_EQ(read->MemoLines, (TTextLines{"first", "second"}));
    // An unknown id and a model that is not open both give nullptr.
    EXPECT_EQ(table_->GetGroup(kModel, 5), nullptr);
    EXPECT_EQ(table_->GetGroup(kOtherModel, 12), nullptr) << "model not open";
}

// The version update makes the model group tables with the description
// column named DESCR; the library reads and writes it all the same.
TEST_F(GroupTable, DescriptionIsReadByPlaceWhateverTheColumnIsCalled) {
    // The description column sits at index 6 under the name DESCR; the test depends on TGrpTable
    // finding it by position rather than by name.
    static constexpr pdx::TFieldDefRec kUpdatedFields[] = {
        {0, "GROUPID", pdx::ftInteger, 0, true}, {1, "PARENTID", pdx::ftInteger, 0, false},
        {2, "D1", pdx::ftInteger, 0, false},     {3, "D2", pdx::ftInteger, 0, false},
        {4, "D3", pdx::ftInteger, 0, false},     {5, "D4", pdx::ftInteger, 0, false},
        {6, "DESCR", pdx::ftString, 45, false},  {7, "MEMO", pdx::ftMemo, 0, false},
    };
    static constexpr pdx::TIndexDefRec kUpdatedIndexes[] = {
        {"GROUP", "GROUPID", pdx::ixPrimary | pdx::ixUnique}};
    pdx::TTable rows;
    // The table is made directly in the model folder from these definitions, without CreateMap.
    rows.SetDatabaseName(folder_ / qarn::ModelFolderName(kModel));
    rows.SetTableName("GROUP");
    pdx::CreateTableFromDefs(rows, kUpdatedFields, kUpdatedIndexes);
    rows.Open();
    rows.Append();
    rows.FieldByName("GROUPID").SetAsInteger(4);
    rows.FieldByName("DESCR").SetAsString("Wegen noord");
    rows.Post();
    rows.Close();

    ASSERT_TRUE(table_->OpenMap(kModel, 0));
    std::unique_ptr<TGroupInfo> read(table_->GetGroup(kModel, 4));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Name, "Wegen noord");
    read->Name = "Wegen zuid";
    // Saving through the same column and reading back after a close and reopen proves the write
    // also goes to the column at that position.
    table_->SaveGroup(kModel, read.get());
    table_->CloseMap(kModel);
    ASSERT_TRUE(table_->OpenMap(kModel, 0));
    std::string name;
    table_->GetGroupName(kModel, 4, name);
    EXPECT_EQ(name, "Wegen zuid");
}

TEST_F(GroupTable, TreeQuestionsSkipGroupsWhoseParentIsMissing) {
    // Groups 1 and 5 are top level, 2 and 3 sit under 1, and 6 under 2; group 4 names a parent 99
    // that has no row, and 7 hangs under that orphan.
    WriteRows(kModel, {{1, 0, "a"},
                       {2, 1, "b"},
                       {3, 1, "c"},
                       {4, 99, "orphan"},
                       {5, 0, "d"},
                       {6, 2, "e"},
                       {7, 4, "below orphan"}});
    ASSERT_TRUE(table_->OpenMap(kModel, 1));
    // Direct children only; the orphan 4 is not a child of 0, and 99, which has no row, has no
    // children.
    EXPECT_EQ(Ids(table_->GetSubGroupIds(kModel, 0)), (std::vector<std::int32_t>{1, 5}));
    EXPECT_EQ(Ids(table_->GetSubGroupIds(kModel, 1)), (std::vector<std::int32_t>{2, 3}));
    EXPECT_TRUE(Ids(table_->GetSubGroupIds(kModel, 99)).empty());
    // Level by level from the root: 1 and 5, then 2 and 3, then 6. Groups 4 and 7 are out of reach
    // from 0, but a walk that starts at 4 still finds 7.
    EXPECT_EQ(Ids(table_->GetAllSubGroupIds(kModel, 0)),
              (std::vector<std::int32_t>{1, 5, 2, 3, 6}));
    EXPECT_EQ(Ids(table_->GetAllSubGroupIds(kModel, 4)), (std::vector<std::int32_t>{7}));
    EXPECT_TRUE(Ids(table_->GetSubGroupIds(kOtherModel, 0)).empty());

    // The stored parent 99 is returned even though it has no row; an unknown group gives 0, and a
    // group that is only named as a parent does not exist.
    EXPECT_EQ(table_->GetParentGroupId(kModel, 4), 99);
    EXPECT_EQ(table_->GetParentGroupId(kModel, 42), 0);
    EXPECT_TRUE(table_->GroupExists(kModel, 4));
    EXPECT_FALSE(table_->GroupExists(kModel, 99));

    struct TCase {
        std::int32_t Ancestor, Group;
        bool Expected;
    };
    // A group counts as below itself (6,6). The chain 6→2→1 makes both 1 and 2 ancestors of 6. 99
    // is above 7 through 7→4→99 even though 99 has no row, and 0 is above even the unknown 42.
    for (const TCase& c :
         {TCase{0, 42, true}, TCase{6, 6, true}, TCase{1, 6, true}, TCase{2, 6, true},
          TCase{3, 6, false}, TCase{6, 1, false}, TCase{99, 7, true}, TCase{1, 42, false}})
        EXPECT_EQ(table_->IsSubGroupOf(kModel, c.Ancestor, c.Group), c.Expected)
            << c.Ancestor << " above " << c.Group;
}

TEST_F(GroupTable, TotalsAddUpDownTheTreeAndFollowChanges) {
    // TotalD1 sums D1 up the parent chain: group 3 gives 1 + 5 + 10 = 16, while the chain from
    // group 4 stops at its missing parent, so 4 has just 7.
    WriteRows(kModel, {{1, 0, "top", 10}, {2, 1, "mid", 5}, {3, 2, "low", 1}, {4, 50, "lost", 7}});
    ASSERT_TRUE(table_->OpenMap(kModel, 1));
    auto total = [&](std::int32_t id) {
        std::unique_ptr<TGroupInfo> group(table_->GetGroup(kModel, id));
        return group->TotalD1;
    };
    EXPECT_EQ(total(3), 16);
    EXPECT_EQ(total(4), 7);

    std::unique_ptr<TGroupInfo> top(table_->GetGroup(kModel, 1));
    top->D1 = 100;
    table_->SaveGroup(kModel, top.get());
    // After top's D1 becomes 100, group 3 gives 1 + 5 + 100 = 106, so totals follow a saved
    // change.
    EXPECT_EQ(total(3), 106);

    // A new group 50 adopts the group that named it as parent.
    TGroupInfo fifty;
    fifty.GroupId = 50;
    fifty.D1 = 1000;
    // Once group 50 exists, group 4's chain reaches it, giving 7 + 1000 = 1007, and 4 becomes a
    // direct child of 50.
    table_->SaveGroup(kModel, &fifty);
    EXPECT_EQ(total(4), 1007);
    EXPECT_EQ(Ids(table_->GetSubGroupIds(kModel, 50)), (std::vector<std::int32_t>{4}));
}

TEST_F(GroupTable, DeletingAGroupDeletesItsSubTreeAndMovesTheItemsUp) {
    WriteRows(kModel,
              {{1, 0, "top"}, {2, 1, "mid"}, {3, 2, "low"}, {4, 2, "low too"}, {5, 1, "x"}});
    std::vector<std::int32_t> deleted;
    std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> moves;
    // Both callbacks only record what they are given; the test checks the order of calls as well
    // as their arguments.
    table_->OnDeleteGroup = [&](std::int32_t map, std::int32_t id) {
        EXPECT_EQ(map, kModel);
        deleted.push_back(id);
    };
    table_->ElementMover = [&](std::int32_t map, std::int32_t from, std::int32_t to) {
        moves.emplace_back(map, from, to);
    };
    ASSERT_TRUE(table_->OpenMap(kModel, 1));
    table_->DeleteGroup(kModel, 2);

    // Children 3 and 4 are reported before their parent 2. Each move goes from the deleted group
    // to 1, the parent of the group deleted, and group 5 is left alone.
    EXPECT_EQ(deleted, (std::vector<std::int32_t>{3, 4, 2}));
    EXPECT_EQ(moves, (std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>>{
                         {kModel, 3, 1}, {kModel, 4, 1}, {kModel, 2, 1}}));
    EXPECT_EQ(StoredIds(kModel), (std::vector<std::int32_t>{1, 5}));
    EXPECT_EQ(Ids(table_->GetAllSubGroupIds(kModel, 0)), (std::vector<std::int32_t>{1, 5}));
    EXPECT_FALSE(table_->GroupExists(kModel, 3));
}

TEST_F(GroupTable, ItemsOfDeletedGroupsEndInTheParentThroughTheTopologyTable) {
    // A topology table in the same database; ElementMover forwards each move to it, so item rows
    // are actually rewritten.
    TTopTable top(database_.get());
    top.CreateTable();
    top.OpenTable();
    table_->ElementMover = [&top](std::int32_t map, std::int32_t from, std::int32_t to) {
        top.MoveGroupElements(map, from, to);
    };
    WriteRows(kModel, {{1, 0, "top"}, {2, 1, "mid"}, {3, 2, "low"}, {4, 3, "lowest"}});
    // Items 10..13 in groups 1..4, and one in group 3 of another model.
    for (std::int32_t group = 1; group <= 4; ++group)
        top.SaveElementRow({kModel, 9 + group, 100 + group, group, 100, 0, 0});
    // Item 12 also exists in the other model's group 3; it must stay there, because a move is made
    // per map.
    top.SaveElementRow({kOtherModel, 12, 103, 3, 100, 0, 0});

    ASSERT_TRUE(table_->OpenMap(kModel, 1));
    // Deleting 2 also removes 3 and 4 below it, and every item in 2, 3 or 4 ends up in group 1,
    // even item 13, which was two levels down.
    table_->DeleteGroup(kModel, 2);
    EXPECT_EQ(StoredIds(kModel), (std::vector<std::int32_t>{1}));
    for (std::int32_t item = 10; item <= 13; ++item) {
        TElmTopRec row;
        top.ReadElementRow(kModel, item, row);
        EXPECT_EQ(row.GroupId, 1) << "item " << item;
    }
    TElmTopRec other;
    top.ReadElementRow(kOtherModel, 12, other);
    EXPECT_EQ(other.GroupId, 3);
}

TEST_F(GroupTable, GroupListSortsEachLevelByNameUnderTheMainGroupLine) {
    WriteRows(kModel, {{1, 0, "beta"},
                       {2, 0, "Alpha"},
                       {3, 2, "zulu"},
                       {4, 2, "Echo"},
                       {5, 0, "alpha"},
                       {6, 3, "deep"}});
    ASSERT_TRUE(table_->OpenMap(kModel, 1));
    using TLines = std::vector<std::pair<std::string, std::pair<int, int>>>;
    // Equal names without regard to case: the one listed later goes first.
    const TLines tree = {{"alpha", {5, 1}}, {"Alpha", {2, 1}}, {"Echo", {4, 2}},
                         {"zulu", {3, 2}},  {"deep", {6, 3}},  {"beta", {1, 1}}};
    // Mode 0 gives no main line. Each child follows right after its parent, Level counts from 1 at
    // the top, and names are sorted without regard to case, so beta comes after Alpha's whole
    // subtree.
    EXPECT_EQ(RecLines(0), tree);
    // Modes 1 and 2 both open the list with a main line of id 0 and level 0.
    for (const int mode : {1, 2}) {
        TLines withMain = tree;
        withMain.insert(withMain.begin(), {"(main group)", {0, 0}});
        EXPECT_EQ(RecLines(mode), withMain) << "mode " << mode;
    }
    // A model that is not open gives an empty list rather than nullptr.
    std::unique_ptr<TGrouprecList> closed(table_->GetGroupRecList(kOtherModel, 1));
    EXPECT_TRUE(closed->Lines.empty());
}

TEST_F(GroupTable, ExclusiveOpenAnswersFalseWhileTheTableIsInUse) {
    WriteRows(kModel, {{1, 0, "a"}});
    {
        // While another handle holds the GROUP file, OpenMap fails and the map is not marked open.
        pdx::TTable other;
        other.SetDatabaseName(folder_);
        other.SetTableName(qarn::ModelFolderName(kModel) + "\\GROUP");
        other.Open();
        EXPECT_FALSE(table_->OpenMap(kModel, 0));
        EXPECT_FALSE(table_->IsMapOpen(kModel));
    }
    ASSERT_TRUE(table_->OpenMap(kModel, 0));
    // A second OpenMap on a map that is already open fails, whatever its second argument.
    EXPECT_FALSE(table_->OpenMap(kModel, 1)) << "already open";
    EXPECT_TRUE(table_->GroupExists(kModel, 1));
    table_->CloseMap(kModel);
    ASSERT_TRUE(table_->OpenMap(kModel, 1)) << "no longer exclusive after closing";
}

TEST_F(GroupTable, AParentCycleEndsEveryWalk) {
    // Groups 1 and 2 are each other's parent, 5 is its own parent, and 3→4 is a normal branch.
    WriteRows(kModel, {{1, 2, "ring one", 1},
                       {2, 1, "ring two", 2},
                       {3, 0, "top", 3},
                       {4, 3, "kid", 4},
                       {5, 5, "own parent", 5}});
    ASSERT_TRUE(table_->OpenMap(kModel, 1));
    // Walks stop on a repeat: from 1 only 2 is found, 5 yields nothing, and from 0 only 3 and 4
    // appear, because the ring has no top-level entry.
    EXPECT_EQ(Ids(table_->GetAllSubGroupIds(kModel, 1)), (std::vector<std::int32_t>{2}));
    EXPECT_TRUE(Ids(table_->GetAllSubGroupIds(kModel, 5)).empty());
    EXPECT_EQ(Ids(table_->GetAllSubGroupIds(kModel, 0)), (std::vector<std::int32_t>{3, 4}));
    // The ancestor walk ends in the ring and in the self-loop without a match, yet 2 is above 1
    // because it is 1's stored parent.
    EXPECT_FALSE(table_->IsSubGroupOf(kModel, 3, 1));
    EXPECT_FALSE(table_->IsSubGroupOf(kModel, 3, 5));
    EXPECT_TRUE(table_->IsSubGroupOf(kModel, 2, 1));
    std::unique_ptr<TGrouprecList> list(table_->GetGroupRecList(kModel, 0));
    EXPECT_EQ(list->Lines.size(), 2u);
    // Group 4's total is 4 + 3 = 7, with its chain ending at the top group 3.
    std::unique_ptr<TGroupInfo> kid(table_->GetGroup(kModel, 4));
    EXPECT_EQ(kid->TotalD1, 7);

    // Deleting 1 removes the whole ring, 1 and 2, without looping, and deleting 5 removes only
    // itself.
    table_->DeleteGroup(kModel, 1);
    EXPECT_EQ(StoredIds(kModel), (std::vector<std::int32_t>{3, 4, 5}));
    table_->DeleteGroup(kModel, 5);
    EXPECT_EQ(StoredIds(kModel), (std::vector<std::int32_t>{3, 4}));
}

TEST_F(GroupTable, CopyMapReplacesTheTargetsGroupFiles) {
    WriteRows(kModel, {{1, 0, "a"}, {2, 1, "b"}});
    WriteRows(kOtherModel, {{9, 0, "old"}});
    const std::filesystem::path source = folder_ / qarn::ModelFolderName(kModel);
    const std::filesystem::path target = folder_ / qarn::ModelFolderName(kOtherModel);
    // Files written in lower case by another tool are group files too, and a
    // stale companion in the target must not survive.
    std::vector<std::string> sourceFiles;
    // Each source group file is renamed to lower case; sourceFiles keeps the new names for
    // comparison.
    for (const plat::TFileEntry& file : plat::ListFolder(source, "GROUP.*")) {
        sourceFiles.push_back(plat::LowerCase(file.Name));
        std::filesystem::rename(source / file.Name, source / sourceFiles.back());
    }
    // An empty stray file in the target that the source does not have.
    plat::TFileStream(target / "GROUP.XG9", plat::fmCreate);

    ASSERT_TRUE(table_->OpenMap(kModel, 1));
    // The target's listing has to match the source's names exactly, so the stray file is gone and
    // the lower-case names are kept.
    table_->CopyMap(kModel, kOtherModel);
    std::vector<std::string> copied;
    for (const plat::TFileEntry& file : plat::ListFolder(target, "GROUP.*"))
        copied.push_back(file.Name);
    EXPECT_EQ(copied, sourceFiles);

    // The source map stays open after the copy, and its next new id is still 3.
    EXPECT_TRUE(table_->GroupExists(kModel, 2)) << "the source stays open";
    TGroupInfo added;
    table_->AddGroup(kModel, &added);
    EXPECT_EQ(added.GroupId, 3);
    ASSERT_TRUE(table_->OpenMap(kOtherModel, 1));
    // The target now holds the source tree 1 and 2, and its old group 9 is gone.
    EXPECT_EQ(Ids(table_->GetAllSubGroupIds(kOtherModel, 0)), (std::vector<std::int32_t>{1, 2}));

    table_->CloseMap(kOtherModel);
    // DeleteMap, after CloseMap, leaves no GROUP.* file in the target folder.
    table_->DeleteMap(kOtherModel);
    EXPECT_TRUE(plat::ListFolder(target, "GROUP.*").empty());
}

TEST_F(GroupTable, ExportAddsTheTreeUnderNewIdsInTheTarget) {
    // The source tree is 4→6→12 with 9 as a second top group; the target model gets one group of
    // its own first.
    WriteRows(kModel, {{4, 0, "a"}, {6, 4, "b"}, {9, 0, "c"}, {12, 6, "d"}});
    const std::filesystem::path targetFolder = folder_ / "target";
    std::filesystem::create_directories(targetFolder / qarn::ModelFolderName(kOtherModel));
    TFolderDatabase targetDatabase(targetFolder);
    TGrpTable target(&targetDatabase);
    ASSERT_TRUE(target.OpenMap(kOtherModel, 1));
    TGroupInfo existing;
    target.AddGroup(kOtherModel, &existing);

    std::vector<std::pair<std::int32_t, std::int32_t>> translated;
    table_->IdTranslation = [&](std::int32_t old, std::int32_t created) {
        translated.emplace_back(old, created);
    };
    // Called while the source model is not yet open, ExportMap throws plat::Exception.
    EXPECT_THROW(table_->ExportMap(kModel, kOtherModel, 0, &targetDatabase), plat::Exception);
    ASSERT_TRUE(table_->OpenMap(kModel, 1));
    // New ids continue after the target's existing group and follow a depth-first walk: 4→2, 6→3,
    // 12→4, then 9→5. Parent links use the new ids, so 4's parent is 3 and 3's parent is 2.
    table_->ExportGroups(kModel, kOtherModel, target);

    EXPECT_EQ(translated, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                              {4, 2}, {6, 3}, {12, 4}, {9, 5}}));
    EXPECT_EQ(target.GetParentGroupId(kOtherModel, 4), 3);
    EXPECT_EQ(target.GetParentGroupId(kOtherModel, 3), 2);
    std::string name;
    target.GetGroupName(kOtherModel, 4, name);
    EXPECT_EQ(name, "d");
}
