/*
 * These tests exercise the control-value table: categories with generated ids, categories linked
 * to models, and control values keyed by model, category, group and item, whose walks and lookups
 * skip values whose item lies in another branch of the group tree. TProject builds one project
 * folder and wires its control table to the group table, to an item-to-group map the tests fill
 * in, and to a fixed project database id. Tests change values through TCtlTable and read them back
 * through it, or through direct CATEGORY rows and ControlKeys. Export tests build a second
 * TProject as the target and check which of its categories each exported value lands in.
 */
#include "TableTestSupport.h"
#include "db50/Ctl_Pdx.h"
#include "db50/Grp_Pdx.h"
#include "db50/MapMapTable.h"
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <qarn/L_IdList.h>
#include <qarn/ModelFolder.h>
#include <qarn/SafeClass.h>
#include <repair/ParadoxRepair.h>

#include <gtest/gtest.h>

#include <map>

using namespace db50;
using db50::testing::TFolderDatabase;

namespace {

// kProjectId is what the table reports as its own database id; an export writes it into the
// DBASEID field of the target's new categories.
constexpr std::int32_t kModel = 3;
constexpr std::int32_t kOtherModel = 4;
constexpr std::int32_t kProjectId = 111;

// The five levels run from level upward, so 100 gives 100..104 and -300 gives -300..-296. The
// single description line names the item.
std::unique_ptr<TControlInfo> Control(std::int32_t map, std::int32_t cat, std::int32_t group,
                                      std::int32_t item, std::int32_t level = 100) {
    auto info = std::make_unique<TControlInfo>();
    info->MapId = map;
    info->CategoryId = cat;
    info->GroupId = group;
    info->ItemId = item;
    info->Levels = {level, level + 1, level + 2, level + 3, level + 4};
    info->DescriptionLines = {"text of " + std::to_string(item)};
    return info;
}

using db50::testing::Ids;

// Lines as (name, id).
std::vector<std::pair<std::string, std::int32_t>> Lines(qarn::TZtStringList* list) {
    // The list is copied and then handed back through Release, so callers must not touch it after
    // this call.
    std::vector<std::pair<std::string, std::int32_t>> lines;
    for (int i = 0; i < list->Count(); ++i)
        lines.emplace_back(list->Get(i), list->IdAt(i));
    list->Release();
    return lines;
}

// One project with its control-value table, the group table of its models
// and the items' groups as their topology rows give them.
struct TProject {
    // Members are initialised in declaration order, so Database exists before Groups and Table use
    // it. The lambdas capture this, so a TProject must stay where it was built; it is only ever
    // held in place or through a unique_ptr.
    TProject(const std::filesystem::path& folder, std::int32_t id)
        : Database(folder), Groups(&Database), Table(&Database) {
        for (const std::int32_t model : {kModel, kOtherModel})
            std::filesystem::create_directories(folder / qarn::ModelFolderName(model));
        Table.CreateTable();
        Table.OpenTable();
        Table.GroupTable = &Groups;
        // Items missing from ItemGroups report group 0, the main group.
        Table.ItemGroupOf = [this](std::int32_t map, std::int32_t item) {
            const auto found = ItemGroups.find({map, item});
            return found == ItemGroups.end() ? 0 : found->second;
        };
        Table.ProjectDatabaseId = [id] { return id; };
    }

    void AddCategoryRow(std::int32_t catId, const std::string& name, std::int32_t databaseId = 0,
                        std::int32_t orgCatId = 0) {
        // Inserts directly into CATEGORY, bypassing TCtlTable, as rows written by another session
        // or an earlier import would be. DBASEID and ORGCATID stay empty unless a database id is
        // given, and empty fields read back as 0.
        pdx::TTable& rows = CategoryRows();
        rows.Insert();
        rows.FieldByName("CATID").SetAsInteger(catId);
        rows.FieldByName("DESC").SetAsString(name);
        if (databaseId != 0) {
            rows.FieldByName("DBASEID").SetAsInteger(databaseId);
            rows.FieldByName("ORGCATID").SetAsInteger(orgCatId);
        }
        rows.Post();
    }

    pdx::TTable& CategoryRows() {
        // The table is opened on first use and kept open; the repair test closes it before
        // repairing.
        if (!Categories.Active()) {
            Categories.SetDatabaseName(Database.ProjectPath());
            Categories.SetTableName("CATEGORY");
            Categories.Open();
        }
        return Categories;
    }

    // (CATID, DESC, DBASEID, ORGCATID) of every category.
    std::vector<std::tuple<int, std::string, int, int>> CategoryList() {
        pdx::TTable& rows = CategoryRows();
        std::vector<std::tuple<int, std::string, int, int>> list;
        for (rows.First(); !rows.Eof(); rows.Next())
            list.emplace_back(
                rows.FieldByName("CATID").AsInteger(), rows.FieldByName("DESC").AsString(),
                rows.FieldByName("DBASEID").AsInteger(), rows.FieldByName("ORGCATID").AsInteger());
        return list;
    }

    // (CATID, GRPID, ELMID) of every control value of the model.
    std::vector<std::tuple<int, int, int>> ControlKeys(std::int32_t map) {
        std::vector<std::tuple<int, int, int>> keys;
        Table.FirstControlValue(map);
        TControlInfo info;
        // Every item lies in the main group here, so each row is handed out.
        const auto saved = ItemGroups;
        ItemGroups.clear();
        while (Table.NextControlValue(info))
            keys.emplace_back(info.CategoryId, info.GroupId, info.ItemId);
        Table.EndControlValues();
        ItemGroups = saved;
        return keys;
    }

    TFolderDatabase Database;
    TGrpTable Groups;
    TCtlTable Table;
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> ItemGroups;
    pdx::TTable Categories;
};

class ControlTables : public db50::testing::TProjectFolderTest {
protected:
    // Every test gets a new project in its own folder_.
    void SetUp() override {
        TProjectFolderTest::SetUp();
        project_ = std::make_unique<TProject>(folder_, kProjectId);
    }
    void TearDown() override {
        // The project and its tables are released before the base TearDown runs.
        project_.reset();
        TProjectFolderTest::TearDown();
    }

    TCtlTable& Table() { return project_->Table; }

    // Model kModel's groups: 1 at the top with 2 and 3 below it.
    void MakeGroups() {
        // The group table must be opened for the model before SaveGroup can store its groups.
        ASSERT_TRUE(project_->Groups.OpenMap(kModel, 1));
        for (const auto& [id, parent] : {std::pair{1, 0}, {2, 1}, {3, 1}}) {
            TGroupInfo group;
            group.GroupId = id;
            group.ParentId = parent;
            project_->Groups.SaveGroup(kModel, &group);
        }
    }

    std::unique_ptr<TProject> project_;
};

// Proposes an id that is taken, as when another session inserted first.
class TRacingCtlTable : public TCtlTable {
public:
    TRacingCtlTable(TTableDatabase* database, std::int32_t proposal)
        : TCtlTable(database), proposal_(proposal) {}

protected:
    // Returns the same taken id on every call, so only the table's own retry can find a free one.
    std::int32_t ProposeCategoryId() override { return proposal_; }

private:
    std::int32_t proposal_;
};

} // namespace

TEST_F(ControlTables, NewCategoriesFollowTheHighestId) {
    // An empty table gives id 1. After rows 2 and 5 are added and 1 is deleted, the next id is 6,
    // one above the highest, and the freed 1 is not reused.
    EXPECT_EQ(Table().AddCategory("first"), 1);
    for (const std::int32_t id : {2, 5})
        project_->AddCategoryRow(id, "row " + std::to_string(id));
    Table().DeleteCategory(1);
    // A 60-character name is stored cut to 45 characters.
    EXPECT_EQ(Table().AddCategory(std::string(60, 'c')), 6);
    std::string name;
    Table().GetCategoryName(6, name);
    EXPECT_EQ(name, std::string(45, 'c'));
    Table().SetCategoryName(6, "renamed");
    Table().GetCategoryName(6, name);
    EXPECT_EQ(name, "renamed");
    Table().GetCategoryName(1, name);
    EXPECT_EQ(name, "") << "deleted";
}

TEST_F(ControlTables, ATakenCategoryIdIsRetriedABoundedNumberOfTimes) {
    for (std::int32_t id = 1; id <= 3; ++id)
        project_->AddCategoryRow(id, "taken");
    // Ids 1..3 are taken and the proposal of 2 collides, yet AddCategory still returns 4.
    TRacingCtlTable racing(&project_->Database, 2);
    racing.OpenTable();
    EXPECT_EQ(racing.AddCategory("late"), 4);

    // Ids from 5 to kCategoryInsertAttempts + 5 are taken, so no attempt starting from a proposal
    // of 5 finds a free id. The key violation must reach the caller, and the plain table's next id
    // is kCategoryInsertAttempts + 6.
    for (std::int32_t id = 5; id <= TCtlTable::kCategoryInsertAttempts + 5; ++id)
        project_->AddCategoryRow(id, "taken");
    TRacingCtlTable hopeless(&project_->Database, 5);
    hopeless.OpenTable();
    try {
        hopeless.AddCategory("never");
        FAIL() << "every id tried was taken";
    } catch (const pdx::EDBEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), pdx::errKeyViolation);
    }
    EXPECT_EQ(Table().AddCategory("next"), TCtlTable::kCategoryInsertAttempts + 6);
}

TEST_F(ControlTables, WalkHandsOutOnlyValuesWhoseItemLiesInOrAboveTheirGroup) {
    MakeGroups();
    // All values below have group 2, except the one added with group 3. Item 10's group 3 is a
    // sibling of 2, so its group-2 value is hidden. Items 11 and 12 (not in the map, hence 0) and
    // item 13 (group 1) lie above group 2, and item 14 lies in it, so those values show.
    project_->ItemGroups = {{{kModel, 10}, 3}, // moved to a sibling group
                            {{kModel, 11}, 0}, // in the main group
                            {{kModel, 13}, 1}, // in the parent group
                            {{kModel, 14}, 2}};
    for (const std::int32_t item : {14, 13, 12, 11, 10})
        Table().AddControlValue(Control(kModel, 7, 2, item).get());
    Table().AddControlValue(Control(kModel, 5, 3, 10).get());
    Table().AddControlValue(Control(kOtherModel, 7, 2, 10).get());

    // The count of 6 includes the hidden row but not the other model's row. The walk still skips
    // the hidden row.
    EXPECT_EQ(Table().FirstControlValue(kModel), 6);
    std::vector<std::tuple<int, int, int>> walked;
    TControlInfo info;
    while (Table().NextControlValue(info))
        walked.emplace_back(info.CategoryId, info.GroupId, info.ItemId);
    EXPECT_FALSE(Table().NextControlValue(info));
    Table().EndControlValues();
    // The walk comes back ordered by category, then group, then item.
    EXPECT_EQ(walked, (std::vector<std::tuple<int, int, int>>{
                          {5, 3, 10}, {7, 2, 11}, {7, 2, 12}, {7, 2, 13}, {7, 2, 14}}));

    // Lookups by key apply the same group rule as the walk, so the hidden value counts as absent.
    EXPECT_FALSE(Table().ControlValueExists(kModel, 7, 2, 10));
    EXPECT_TRUE(Table().ControlValueExists(kModel, 7, 2, 12));
    EXPECT_EQ(Table().GetControlValue(kModel, 7, 2, 10), nullptr);
    EXPECT_EQ(Ids(Table().GetCategoryItemIds(kModel, 7, 2)),
              (std::vector<std::int32_t>{11, 12, 13, 14}));

    // A walk whose last rows are all passed over ends without a value.
    project_->ItemGroups[{kModel, 14}] = 3;
    project_->ItemGroups[{kModel, 13}] = 3;
    Table().FirstControlValue(kModel);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Table().NextControlValue(info));
    EXPECT_FALSE(Table().NextControlValue(info));
}

TEST_F(ControlTables, AddKeepsAnExistingValueWhereSaveOverwritesIt) {
    Table().AddControlValue(Control(kModel, 1, 0, 20, 100).get());
    // Adding an existing key keeps the stored value, so level 100 survives the second add with
    // 500.
    Table().AddControlValue(Control(kModel, 1, 0, 20, 500).get());
    std::unique_ptr<TControlInfo> read(Table().GetControlValue(kModel, 1, 0, 20));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Levels[0], 100);

    auto changed = Control(kModel, 1, 0, 20, -300);
    changed->DescriptionLines = {"new", "text"};
    // Saving overwrites the levels and the description lines of an existing key and inserts a
    // missing key, here item 21.
    Table().SaveControlValue(changed.get());
    Table().SaveControlValue(Control(kModel, 1, 0, 21, 7).get());
    read.reset(Table().GetControlValue(kModel, 1, 0, 20));
    EXPECT_EQ(read->Levels, (std::array<std::int32_t, 5>{-300, -299, -298, -297, -296}));
    EXPECT_EQ(read->DescriptionLines, (TTextLines{"new", "text"}));
    EXPECT_EQ(read->MapId, kModel);
    EXPECT_TRUE(Table().ControlValueExists(kModel, 1, 0, 21));
    EXPECT_EQ(Table().GetControlValue(kModel, 1, 0, -21), nullptr) << "kids have none";
}

TEST_F(ControlTables, ModelQueriesAndDeletions) {
    const std::int32_t a = Table().AddCategory("a");
    const std::int32_t b = Table().AddCategory("b");
    // Model 0 asks about any model. It turns true once any model has a category linked.
    EXPECT_FALSE(Table().HasCategories(0));
    EXPECT_TRUE(Lines(Table().GetMapCategories(kModel)).empty());
    Table().AddMapCategory(kModel, b);
    Table().AddMapCategory(kModel, a);
    // Linking a twice is harmless; the list still holds one line per category, ordered by name.
    Table().AddMapCategory(kModel, a);
    EXPECT_TRUE(Table().HasCategories(0));
    EXPECT_TRUE(Table().HasCategories(kModel));
    EXPECT_FALSE(Table().HasCategories(kOtherModel));
    EXPECT_EQ(Lines(Table().GetMapCategories(kModel)),
              (std::vector<std::pair<std::string, std::int32_t>>{{"a", a}, {"b", b}}));

    for (const auto& [cat, group, item] :
         {std::tuple{b, 2, 30}, {a, 2, 31}, {a, 2, 32}, {a, 3, 30}, {b, 3, 33}})
        Table().AddControlValue(Control(kModel, cat, group, item).get());
    EXPECT_EQ(Lines(Table().GetGroupCategories(kModel, 2)),
              (std::vector<std::pair<std::string, std::int32_t>>{{"a", a}, {"b", b}}));
    // Category a has three values in kModel: items 31 and 32 in group 2, and item 30 in group 3.
    EXPECT_EQ(Table().CountCategoryControlValues(kModel, a), 3);
    // An id whose origin is this project itself comes back unchanged.
    EXPECT_EQ(Table().TranslateCategoryId(kProjectId, 77), 77);

    // Deleting item 30 removes its values in every group and category.
    Table().DeleteItemControlValues(kModel, 30);
    EXPECT_EQ(project_->ControlKeys(kModel),
              (std::vector<std::tuple<int, int, int>>{{a, 2, 31}, {a, 2, 32}, {b, 3, 33}}));
    Table().DeleteGroupControlValues(kModel, 2);
    EXPECT_EQ(project_->ControlKeys(kModel), (std::vector<std::tuple<int, int, int>>{{b, 3, 33}}));
    // Unlinking b from the model also removes b's remaining values there.
    Table().DeleteMapCategory(kModel, b);
    EXPECT_TRUE(project_->ControlKeys(kModel).empty());
    EXPECT_EQ(Lines(Table().GetMapCategories(kModel)),
              (std::vector<std::pair<std::string, std::int32_t>>{{"a", a}}));
    Table().DeleteControlValue(kModel, a, 2, 31); // none left: nothing happens
}

TEST_F(ControlTables, DeletedGroupsTakeTheirControlValuesAlong) {
    MakeGroups();
    // The hook makes deleting a group remove that group's control values too. Another model's
    // values with the same group id stay.
    project_->Groups.OnDeleteGroup = [this](std::int32_t map, std::int32_t group) {
        Table().DeleteGroupControlValues(map, group);
    };
    for (const std::int32_t group : {1, 2, 3})
        Table().AddControlValue(Control(kModel, 1, group, 40).get());
    Table().AddControlValue(Control(kOtherModel, 1, 2, 40).get());
    project_->Groups.DeleteGroup(kModel, 2);
    EXPECT_EQ(project_->ControlKeys(kModel),
              (std::vector<std::tuple<int, int, int>>{{1, 1, 40}, {1, 3, 40}}));
    EXPECT_EQ(project_->ControlKeys(kOtherModel).size(), 1u);
}

TEST_F(ControlTables, CopyAndDeleteAModelLeaveTheCategories) {
    const std::int32_t a = Table().AddCategory("a");
    Table().AddMapCategory(kModel, a);
    Table().AddControlValue(Control(kModel, a, 0, 50, 10).get());
    Table().AddControlValue(Control(kModel, a, 1, 51, 20).get());
    // CopyMap copies every value of the model with its levels and description lines.
    Table().CopyMap(kModel, kOtherModel);
    EXPECT_EQ(project_->ControlKeys(kOtherModel), project_->ControlKeys(kModel));
    std::unique_ptr<TControlInfo> copied(Table().GetControlValue(kOtherModel, a, 1, 51));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->Levels[0], 20);
    EXPECT_EQ(copied->DescriptionLines, (TTextLines{"text of 51"}));

    // DeleteMap removes only kModel's values and links. The category row itself stays.
    Table().DeleteMap(kModel);
    EXPECT_TRUE(project_->ControlKeys(kModel).empty());
    EXPECT_FALSE(Table().HasCategories(kModel));
    EXPECT_EQ(project_->ControlKeys(kOtherModel).size(), 2u);
    EXPECT_TRUE(Table().HasCategories(kOtherModel));
    EXPECT_EQ(project_->CategoryList().size(), 1u);
}

TEST_F(ControlTables, ExportFindsOrAddsEachCategoryByMode) {
    constexpr std::int32_t kTargetId = 222;
    // Here: 1 made here, 2 came from the target's 5, 3 from a third project.
    project_->AddCategoryRow(1, "local");
    project_->AddCategoryRow(2, "from target", kTargetId, 5);
    project_->AddCategoryRow(3, "from third", 333, 9);
    for (const std::int32_t cat : {1, 2, 3}) {
        Table().AddMapCategory(kModel, cat);
        Table().AddControlValue(Control(kModel, cat, 1, 10 * cat).get());
    }
    // Exported values get mapped ids: item 10 becomes 1010 and group 1 becomes 101.
    Table().ItemIdMapper = [](std::int32_t id) { return id + 1000; };
    Table().GroupIdMapper = [](std::int32_t id) { return id + 100; };
    EXPECT_THROW(Table().ExportMap(kModel, kOtherModel, 0, nullptr), plat::Exception);

    using TCategories = std::vector<std::tuple<int, std::string, int, int>>;
    struct TCase {
        int Mode;
        TCategories Expected;
        // The target categories the exported values belong to, for 1, 2 and 3.
        std::vector<int> Targets;
    };
    const TCategories start = {{5, "target's own", 0, 0}, {7, "third's", 333, 9}};
    // Mode 0 adds every category to the target as new, after its highest id 7, with this project
    // as origin. Mode 1 maps category 2 back to the target's own 5 but adds the others anew
    // without an origin. Mode 2 also finds the target's 7 through the shared origin 333/9.
    const std::vector<TCase> cases = {
        {0,
         {{5, "target's own", 0, 0},
          {7, "third's", 333, 9},
          {8, "local", kProjectId, 1},
          {9, "from target", kProjectId, 2},
          {10, "from third", kProjectId, 3}},
         {8, 9, 10}},
        {1,
         {{5, "target's own", 0, 0},
          {7, "third's", 333, 9},
          {8, "local", 0, 0},
          {9, "from third", 0, 0}},
         {8, 5, 9}},
        {2, {{5, "target's own", 0, 0}, {7, "third's", 333, 9}, {8, "local", 0, 0}}, {8, 5, 7}},
    };
    for (const TCase& c : cases) {
        const std::filesystem::path targetFolder = folder_ / ("target" + std::to_string(c.Mode));
        // Each mode exports into its own fresh target folder.
        TProject target(targetFolder, kTargetId);
        target.AddCategoryRow(5, "target's own");
        target.AddCategoryRow(7, "third's", 333, 9);
        Table().ExportControlValues(kModel, kOtherModel, c.Mode, target.Table);
        EXPECT_EQ(target.CategoryList(), c.Expected) << "mode " << c.Mode;
        std::vector<std::tuple<int, int, int>> expectedValues;
        for (int i = 0; i < 3; ++i)
            expectedValues.emplace_back(c.Targets[i], 101, 1000 + 10 * (i + 1));
        std::sort(expectedValues.begin(), expectedValues.end());
        EXPECT_EQ(target.ControlKeys(kOtherModel), expectedValues) << "mode " << c.Mode;
        EXPECT_EQ(Lines(target.Table.GetMapCategories(kOtherModel)).size(), 3u);

        // A second export finds the categories again where the mode knows
        // their origin.
        if (c.Mode == 0) {
            // A second export under mode 0 finds the categories by their (kProjectId, local id)
            // origin and adds none.
            Table().ExportControlValues(kModel, kModel, c.Mode, target.Table);
            EXPECT_EQ(target.CategoryList(), c.Expected);
        }
    }
}

TEST_F(ControlTables, PackDropsUnusedCategoriesAndRepairKeepsTheRows) {
    const std::int32_t used = Table().AddCategory("used");
    Table().AddCategory("unused");
    Table().AddMapCategory(kModel, used);
    Table().AddControlValue(Control(kModel, used, 0, 1).get());
    // Only the category linked to a model and used by a value survives packing.
    Table().PackCategories();
    EXPECT_EQ(project_->CategoryList(),
              (std::vector<std::tuple<int, std::string, int, int>>{{used, "used", 0, 0}}));
    // The test's own handle on CATEGORY is closed before the tables are verified and regenerated.
    project_->Categories.Close();

    repair::TParadoxRepair repairer(folder_);
    EXPECT_TRUE(Table().VerifyTables(repairer));
    Table().OpenTable();
    // Regenerating must keep the value row and the model's category link.
    EXPECT_TRUE(Table().RegenerateTables(repairer));
    EXPECT_TRUE(Table().ControlValueExists(kModel, used, 0, 1));
    EXPECT_TRUE(Table().HasCategories(kModel));
}
