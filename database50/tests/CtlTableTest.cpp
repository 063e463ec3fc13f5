#include "TableTestSupport.h"
#include "db50/Ctl_Pdx.h"
#include "db50/Grp_Pdx.h"
#include "db50/MapMapTable.h"

#include <gtest/gtest.h>
#include <map>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <qarn/L_IdList.h>
#include <qarn/SafeClass.h>
#include <repair/ParadoxRepair.h>

using namespace db50;
using db50::testing::TFolderDatabase;

namespace {

constexpr std::int32_t kModel = 3;
constexpr std::int32_t kOtherModel = 4;
constexpr std::int32_t kProjectId = 111;

std::unique_ptr<TControlInfo> Control(std::int32_t Map, std::int32_t Cat, std::int32_t Group,
                                      std::int32_t Item, std::int32_t Level = 100) {
    auto info = std::make_unique<TControlInfo>();
    info->MapId = Map;
    info->CategoryId = Cat;
    info->GroupId = Group;
    info->ItemId = Item;
    info->Levels = {Level, Level + 1, Level + 2, Level + 3, Level + 4};
    info->DescriptionLines = {"text of " + std::to_string(Item)};
    return info;
}

using db50::testing::Ids;

// Lines as (name, id).
std::vector<std::pair<std::string, std::int32_t>> Lines(qarn::TZtStringList* List) {
    std::vector<std::pair<std::string, std::int32_t>> lines;
    for (int i = 0; i < List->Count(); ++i)
        lines.emplace_back(List->Get(i), static_cast<std::int32_t>(
                                             reinterpret_cast<std::intptr_t>(List->GetObject(i))));
    List->Release();
    return lines;
}

// One project with its control-value table, the group table of its models
// and the items' groups as their topology rows give them.
struct TProject {
    TProject(const std::filesystem::path& Folder, std::int32_t Id)
        : Database(Folder), Groups(&Database), Table(&Database) {
        for (const std::int32_t model : {kModel, kOtherModel})
            std::filesystem::create_directories(Folder / ModelFolderName(model));
        Table.CreateTable();
        Table.OpenTable();
        Table.GroupTable = &Groups;
        Table.ItemGroupOf = [this](std::int32_t Map, std::int32_t Item) {
            const auto found = ItemGroups.find({Map, Item});
            return found == ItemGroups.end() ? 0 : found->second;
        };
        Table.ProjectDatabaseId = [Id] { return Id; };
    }

    void AddCategoryRow(std::int32_t CatId, const std::string& Name, std::int32_t DatabaseId = 0,
                        std::int32_t OrgCatId = 0) {
        pdx::TTable& rows = CategoryRows();
        rows.Insert();
        rows.FieldByName("CATID").SetAsInteger(CatId);
        rows.FieldByName("DESC").SetAsString(Name);
        if (DatabaseId != 0) {
            rows.FieldByName("DBASEID").SetAsInteger(DatabaseId);
            rows.FieldByName("ORGCATID").SetAsInteger(OrgCatId);
        }
        rows.Post();
    }

    pdx::TTable& CategoryRows() {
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
    std::vector<std::tuple<int, int, int>> ControlKeys(std::int32_t Map) {
        std::vector<std::tuple<int, int, int>> keys;
        Table.FirstControlValue(Map);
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
    void SetUp() override {
        TProjectFolderTest::SetUp();
        project = std::make_unique<TProject>(folder, kProjectId);
    }
    void TearDown() override {
        project.reset();
        TProjectFolderTest::TearDown();
    }

    TCtlTable& table() { return project->Table; }

    // Model kModel's groups: 1 at the top with 2 and 3 below it.
    void MakeGroups() {
        ASSERT_TRUE(project->Groups.OpenMap(kModel, 1));
        for (const auto& [id, parent] : {std::pair{1, 0}, {2, 1}, {3, 1}}) {
            TGroupInfo group;
            group.GroupId = id;
            group.ParentId = parent;
            project->Groups.SaveGroup(kModel, &group);
        }
    }

    std::unique_ptr<TProject> project;
};

// Proposes an id that is taken, as when another session inserted first.
class TRacingCtlTable : public TCtlTable {
public:
    TRacingCtlTable(TDataTypesbaseAbstract* Database, std::int32_t Proposal)
        : TCtlTable(Database), Proposal(Proposal) {}

protected:
    std::int32_t ProposeCategoryId() override { return Proposal; }

private:
    std::int32_t Proposal;
};

} // namespace

TEST_F(ControlTables, NewCategoriesFollowTheHighestId) {
    EXPECT_EQ(table().AddCategory("first"), 1);
    for (const std::int32_t id : {2, 5})
        project->AddCategoryRow(id, "row " + std::to_string(id));
    table().DeleteCategory(1);
    EXPECT_EQ(table().AddCategory(std::string(60, 'c')), 6);
    std::string name;
    table().GetCategoryName(6, name);
    EXPECT_EQ(name, std::string(45, 'c'));
    table().SetCategoryName(6, "renamed");
    table().GetCategoryName(6, name);
    EXPECT_EQ(name, "renamed");
    table().GetCategoryName(1, name);
    EXPECT_EQ(name, "") << "deleted";
}

TEST_F(ControlTables, ATakenCategoryIdIsRetriedABoundedNumberOfTimes) {
    for (std::int32_t id = 1; id <= 3; ++id)
        project->AddCategoryRow(id, "taken");
    TRacingCtlTable racing(&project->Database, 2);
    racing.OpenTable();
    EXPECT_EQ(racing.AddCategory("late"), 4);

    for (std::int32_t id = 5; id <= TCtlTable::kCategoryInsertAttempts + 5; ++id)
        project->AddCategoryRow(id, "taken");
    TRacingCtlTable hopeless(&project->Database, 5);
    hopeless.OpenTable();
    try {
        hopeless.AddCategory("never");
        FAIL() << "every id tried was taken";
    } catch (const pdx::EDBEngineError& error) {
        EXPECT_EQ(error.ErrorCode(), pdx::errKeyViolation);
    }
    EXPECT_EQ(table().AddCategory("next"), TCtlTable::kCategoryInsertAttempts + 6);
}

TEST_F(ControlTables, WalkHandsOutOnlyValuesWhoseItemLiesInOrAboveTheirGroup) {
    MakeGroups();
    project->ItemGroups = {{{kModel, 10}, 3}, // moved to a sibling group
                           {{kModel, 11}, 0}, // in the main group
                           {{kModel, 13}, 1}, // in the parent group
                           {{kModel, 14}, 2}};
    for (const std::int32_t item : {14, 13, 12, 11, 10})
        table().AddControlValue(Control(kModel, 7, 2, item).get());
    table().AddControlValue(Control(kModel, 5, 3, 10).get());
    table().AddControlValue(Control(kOtherModel, 7, 2, 10).get());

    EXPECT_EQ(table().FirstControlValue(kModel), 6);
    std::vector<std::tuple<int, int, int>> walked;
    TControlInfo info;
    while (table().NextControlValue(info))
        walked.emplace_back(info.CategoryId, info.GroupId, info.ItemId);
    EXPECT_FALSE(table().NextControlValue(info));
    table().EndControlValues();
    EXPECT_EQ(walked, (std::vector<std::tuple<int, int, int>>{
                          {5, 3, 10}, {7, 2, 11}, {7, 2, 12}, {7, 2, 13}, {7, 2, 14}}));

    EXPECT_FALSE(table().ControlValueExists(kModel, 7, 2, 10));
    EXPECT_TRUE(table().ControlValueExists(kModel, 7, 2, 12));
    EXPECT_EQ(table().GetControlValue(kModel, 7, 2, 10), nullptr);
    EXPECT_EQ(Ids(table().GetCategoryItemIds(kModel, 7, 2)),
              (std::vector<std::int32_t>{11, 12, 13, 14}));

    // A walk whose last rows are all passed over ends without a value.
    project->ItemGroups[{kModel, 14}] = 3;
    project->ItemGroups[{kModel, 13}] = 3;
    table().FirstControlValue(kModel);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(table().NextControlValue(info));
    EXPECT_FALSE(table().NextControlValue(info));
}

TEST_F(ControlTables, AddKeepsAnExistingValueWhereSaveOverwritesIt) {
    table().AddControlValue(Control(kModel, 1, 0, 20, 100).get());
    table().AddControlValue(Control(kModel, 1, 0, 20, 500).get());
    std::unique_ptr<TControlInfo> read(table().GetControlValue(kModel, 1, 0, 20));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Levels[0], 100);

    auto changed = Control(kModel, 1, 0, 20, -300);
    changed->DescriptionLines = {"new", "text"};
    table().SaveControlValue(changed.get());
    table().SaveControlValue(Control(kModel, 1, 0, 21, 7).get());
    read.reset(table().GetControlValue(kModel, 1, 0, 20));
    EXPECT_EQ(read->Levels, (std::array<std::int32_t, 5>{-300, -299, -298, -297, -296}));
    EXPECT_EQ(read->DescriptionLines, (TTextLines{"new", "text"}));
    EXPECT_EQ(read->MapId, kModel);
    EXPECT_TRUE(table().ControlValueExists(kModel, 1, 0, 21));
    EXPECT_EQ(table().GetControlValue(kModel, 1, 0, -21), nullptr) << "kids have none";
}

TEST_F(ControlTables, ModelQueriesAndDeletions) {
    const std::int32_t a = table().AddCategory("a");
    const std::int32_t b = table().AddCategory("b");
    EXPECT_FALSE(table().HasCategories(0));
    EXPECT_TRUE(Lines(table().GetMapCategories(kModel)).empty());
    table().AddMapCategory(kModel, b);
    table().AddMapCategory(kModel, a);
    table().AddMapCategory(kModel, a);
    EXPECT_TRUE(table().HasCategories(0));
    EXPECT_TRUE(table().HasCategories(kModel));
    EXPECT_FALSE(table().HasCategories(kOtherModel));
    EXPECT_EQ(Lines(table().GetMapCategories(kModel)),
              (std::vector<std::pair<std::string, std::int32_t>>{{"a", a}, {"b", b}}));

    for (const auto& [cat, group, item] :
         {std::tuple{b, 2, 30}, {a, 2, 31}, {a, 2, 32}, {a, 3, 30}, {b, 3, 33}})
        table().AddControlValue(Control(kModel, cat, group, item).get());
    EXPECT_EQ(Lines(table().GetGroupCategories(kModel, 2)),
              (std::vector<std::pair<std::string, std::int32_t>>{{"a", a}, {"b", b}}));
    EXPECT_EQ(table().CountCategoryControlValues(kModel, a), 3);
    EXPECT_EQ(table().TranslateCategoryId(kProjectId, 77), 77);

    table().DeleteItemControlValues(kModel, 30);
    EXPECT_EQ(project->ControlKeys(kModel),
              (std::vector<std::tuple<int, int, int>>{{a, 2, 31}, {a, 2, 32}, {b, 3, 33}}));
    table().DeleteGroupControlValues(kModel, 2);
    EXPECT_EQ(project->ControlKeys(kModel), (std::vector<std::tuple<int, int, int>>{{b, 3, 33}}));
    table().DeleteMapCategory(kModel, b);
    EXPECT_TRUE(project->ControlKeys(kModel).empty());
    EXPECT_EQ(Lines(table().GetMapCategories(kModel)),
              (std::vector<std::pair<std::string, std::int32_t>>{{"a", a}}));
    table().DeleteControlValue(kModel, a, 2, 31); // none left: nothing happens
}

TEST_F(ControlTables, DeletedGroupsTakeTheirControlValuesAlong) {
    MakeGroups();
    project->Groups.OnDeleteGroup = [this](std::int32_t Map, std::int32_t Group) {
        table().DeleteGroupControlValues(Map, Group);
    };
    for (const std::int32_t group : {1, 2, 3})
        table().AddControlValue(Control(kModel, 1, group, 40).get());
    table().AddControlValue(Control(kOtherModel, 1, 2, 40).get());
    project->Groups.DeleteGroup(kModel, 2);
    EXPECT_EQ(project->ControlKeys(kModel),
              (std::vector<std::tuple<int, int, int>>{{1, 1, 40}, {1, 3, 40}}));
    EXPECT_EQ(project->ControlKeys(kOtherModel).size(), 1u);
}

TEST_F(ControlTables, CopyAndDeleteAModelLeaveTheCategories) {
    const std::int32_t a = table().AddCategory("a");
    table().AddMapCategory(kModel, a);
    table().AddControlValue(Control(kModel, a, 0, 50, 10).get());
    table().AddControlValue(Control(kModel, a, 1, 51, 20).get());
    table().CopyMap(kModel, kOtherModel);
    EXPECT_EQ(project->ControlKeys(kOtherModel), project->ControlKeys(kModel));
    std::unique_ptr<TControlInfo> copied(table().GetControlValue(kOtherModel, a, 1, 51));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->Levels[0], 20);
    EXPECT_EQ(copied->DescriptionLines, (TTextLines{"text of 51"}));

    table().DeleteMap(kModel);
    EXPECT_TRUE(project->ControlKeys(kModel).empty());
    EXPECT_FALSE(table().HasCategories(kModel));
    EXPECT_EQ(project->ControlKeys(kOtherModel).size(), 2u);
    EXPECT_TRUE(table().HasCategories(kOtherModel));
    EXPECT_EQ(project->CategoryList().size(), 1u);
}

TEST_F(ControlTables, ExportFindsOrAddsEachCategoryByMode) {
    constexpr std::int32_t kTargetId = 222;
    // Here: 1 made here, 2 came from the target's 5, 3 from a third project.
    project->AddCategoryRow(1, "local");
    project->AddCategoryRow(2, "from target", kTargetId, 5);
    project->AddCategoryRow(3, "from third", 333, 9);
    for (const std::int32_t cat : {1, 2, 3}) {
        table().AddMapCategory(kModel, cat);
        table().AddControlValue(Control(kModel, cat, 1, 10 * cat).get());
    }
    table().ItemIdMapper = [](std::int32_t Id) { return Id + 1000; };
    table().GroupIdMapper = [](std::int32_t Id) { return Id + 100; };
    EXPECT_THROW(table().ExportMap(kModel, kOtherModel, 0, nullptr), plat::Exception);

    using TCategories = std::vector<std::tuple<int, std::string, int, int>>;
    struct TCase {
        int Mode;
        TCategories Expected;
        // The target categories the exported values belong to, for 1, 2 and 3.
        std::vector<int> Targets;
    };
    const TCategories start = {{5, "target's own", 0, 0}, {7, "third's", 333, 9}};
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
        const std::filesystem::path targetFolder = folder / ("target" + std::to_string(c.Mode));
        TProject target(targetFolder, kTargetId);
        target.AddCategoryRow(5, "target's own");
        target.AddCategoryRow(7, "third's", 333, 9);
        table().ExportControlValues(kModel, kOtherModel, c.Mode, target.Table);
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
            table().ExportControlValues(kModel, kModel, c.Mode, target.Table);
            EXPECT_EQ(target.CategoryList(), c.Expected);
        }
    }
}

TEST_F(ControlTables, PackDropsUnusedCategoriesAndRepairKeepsTheRows) {
    const std::int32_t used = table().AddCategory("used");
    table().AddCategory("unused");
    table().AddMapCategory(kModel, used);
    table().AddControlValue(Control(kModel, used, 0, 1).get());
    table().PackCategories();
    EXPECT_EQ(project->CategoryList(),
              (std::vector<std::tuple<int, std::string, int, int>>{{used, "used", 0, 0}}));
    project->Categories.Close();

    repair::TParadoxRepair repairer(folder);
    EXPECT_TRUE(table().VerifyTables(repairer));
    table().OpenTable();
    EXPECT_TRUE(table().RegenerateTables(repairer));
    EXPECT_TRUE(table().ControlValueExists(kModel, used, 0, 1));
    EXPECT_TRUE(table().HasCategories(kModel));
}
