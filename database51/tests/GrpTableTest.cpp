#include "ModelTableFixture.h"
#include "db51/Grp_Pdx.h"
#include "db51/ModelFolder.h"
#include "plat/Exceptions.h"
#include "qarn/L_BinStreamer.h"

#include <utility>
#include <vector>

namespace db51::test {
namespace {

class GrpTableTest : public ModelTableTest {
protected:
    // Adds a group and answers the id it got.
    std::int32_t Add(TGrpTable& table, const std::string& name, std::int32_t parentId = 0,
                     std::int32_t id = 0, std::int32_t d1 = 0) {
        TGroupInfo group;
        group.GroupId = id;
        group.ParentId = parentId;
        group.Name = name;
        group.D1 = d1;
        table.AddGroup(kModel, &group);
        return group.GroupId;
    }

    static std::vector<std::int32_t> Ids(TGrpTable& table) {
        auto list = qarn::Adopt(table.GetGroupList(kModel));
        std::vector<std::int32_t> ids;
        for (int i = 0; i < list->Count(); ++i)
            ids.push_back(list->GetIdAt(i));
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::unique_ptr<TGrpTable> OpenTable() {
        auto table = std::make_unique<TGrpTable>(database_, maps_);
        table->OpenMap(kModel);
        return table;
    }
};

TEST_F(GrpTableTest, NewGroupsDrawIdsFromTheFileAndComeBackAsTheTablesOwnRecords) {
    ExpectWarnings(1);
    auto table = OpenTable();
    EXPECT_EQ(MissingWarnings(), 1);
    EXPECT_EQ(messages_.Shown().back().Text,
              "Table GROUPS does not exist. An empty table will be created.");
    EXPECT_TRUE(fs::exists(File("GROUPS")));

    EXPECT_EQ(Add(*table, "A"), 1);
    EXPECT_EQ(Add(*table, "B"), 2);
    EXPECT_EQ(Add(*table, "A1", 1), 3);
    EXPECT_EQ(Add(*table, "Chosen", 0, 40), 40);
    EXPECT_EQ(Add(*table, "Next"), 41);

    TGroupInfo mine;
    mine.Name = "Mine";
    table->AddGroup(kModel, &mine);
    TGroupInfo* cached = table->GetGroup(kModel, mine.GroupId);
    ASSERT_NE(cached, nullptr);
    EXPECT_NE(cached, &mine);
    EXPECT_EQ(cached->Name, "Mine");

    std::string name;
    table->GetGroupName(kModel, 3, name);
    EXPECT_EQ(name, "A1");
    EXPECT_EQ(table->GetParentGroupId(kModel, 3), 1);
    table->GetGroupName(kModel, 99, name);
    EXPECT_EQ(name, "");
}

TEST_F(GrpTableTest, RefusesDuplicatesUnknownParentsAndTextsTooLongToReadBack) {
    ExpectWarnings(1);
    auto table = OpenTable();
    Add(*table, "A");
    const std::pair<const char*, std::function<void()>> refused[] = {
        {"Group already exists", [&] { Add(*table, "again", 0, 1); }},
        {"Parent group not found", [&] { Add(*table, "orphan", 77); }},
        {"too long", [&] { Add(*table, std::string(5001, 'x')); }},
    };
    for (const auto& [text, action] : refused) {
        try {
            action();
            ADD_FAILURE() << text;
        } catch (const plat::EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(Ids(*table), (std::vector<std::int32_t>{1}));
    table.reset();
    EXPECT_EQ(Ids(*OpenTable()), (std::vector<std::int32_t>{1}));
}

TEST_F(GrpTableTest, DeletesASubTreeDeepestFirstTellingAboutEveryGroup) {
    ExpectWarnings(1);
    auto table = OpenTable();
    const std::int32_t a = Add(*table, "A");
    const std::int32_t b = Add(*table, "B", a);
    const std::int32_t c = Add(*table, "C", b);
    const std::int32_t d = Add(*table, "D", a);
    const std::int32_t keep = Add(*table, "Keep");
    std::vector<std::int32_t> told;
    table->OnDeleteGroup = [&](std::int32_t mapId, std::int32_t groupId) {
        EXPECT_EQ(mapId, kModel);
        told.push_back(groupId);
    };

    table->DeleteGroup(kModel, a);
    EXPECT_EQ(told, (std::vector<std::int32_t>{c, b, d, a}));
    EXPECT_EQ(Ids(*table), (std::vector<std::int32_t>{keep}));

    table->DeleteGroup(kModel, 0);
    table->DeleteGroup(kModel, 99);
    EXPECT_EQ(told.size(), 4u);

    table.reset();
    EXPECT_EQ(Ids(*OpenTable()), (std::vector<std::int32_t>{keep}));
}

TEST_F(GrpTableTest, ReopenedModelHasItsGroupsWithTotalsRecomputed) {
    ExpectWarnings(1);
    auto table = OpenTable();
    const std::int32_t a = Add(*table, "A", 0, 0, 10);
    const std::int32_t b = Add(*table, "B", a, 0, 5);
    const std::int32_t c = Add(*table, "C", b, 0, -2);
    EXPECT_EQ(table->GetGroup(kModel, c)->TotalD1, 13);

    TGroupInfo changed;
    changed.Assign(table->GetGroup(kModel, b));
    changed.Name = "B2";
    changed.D1 = 7;
    changed.D4 = -4;
    changed.MemoLines().Add("line one");
    changed.MemoLines().Add("");
    table->SaveGroup(kModel, &changed);
    EXPECT_EQ(table->GetGroup(kModel, b)->Name, "B2");
    EXPECT_EQ(table->GetGroup(kModel, c)->TotalD1, 15);
    table.reset();

    table = OpenTable();
    EXPECT_EQ(MissingWarnings(), 1);
    const TGroupInfo* read = table->GetGroup(kModel, b);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Name, "B2");
    EXPECT_EQ(read->ParentId, a);
    EXPECT_EQ(read->D1, 7);
    EXPECT_EQ(read->D4, -4);
    ASSERT_EQ(read->MemoLines().Count(), 2);
    EXPECT_EQ(read->MemoLines().Get(0), "line one");
    EXPECT_EQ(read->TotalD1, 17);
    EXPECT_EQ(table->GetGroup(kModel, c)->TotalD1, 15);
}

TEST_F(GrpTableTest, OpenSkipsBlobsThatAreNoWholeGroup) {
    {
        TBinaryTable file(ModelFile(dir_, "GROUPS", kModel));
        file.Open();
        qarn::TBinaryStreamer streamer;
        const auto put = [&](std::int32_t id, const std::string& tag, std::int32_t version,
                             bool whole) {
            TBlobData blob;
            blob.Id = id;
            streamer.SetStream(blob.Stream.get());
            streamer.WriteString(tag);
            streamer.WriteInteger(version);
            streamer.WriteString("name " + std::to_string(id));
            for (int i = 0; i < 6; ++i) // parent, four values, no memo lines
                streamer.WriteInteger(0);
            if (whole)
                streamer.WriteSeparator();
            file.WriteBlob(blob);
        };
        put(1, "GROUPINFO", 1, true);
        put(2, "GROUPINFO", 2, true);
        put(3, "CATEGORY", 1, true);
        put(4, "GROUPINFO", 1, false);
        put(5, "GROUPINFO", 1, true);
    }
    auto table = OpenTable();
    EXPECT_EQ(MissingWarnings(), 0);
    EXPECT_EQ(Ids(*table), (std::vector<std::int32_t>{1, 5}));
    EXPECT_FALSE(table->GroupExists(kModel, 0));
}

TEST_F(GrpTableTest, TreeQueries) {
    ExpectWarnings(1);
    auto table = OpenTable();
    const std::int32_t a = Add(*table, "A");
    const std::int32_t b = Add(*table, "B", a);
    const std::int32_t c = Add(*table, "C", b);
    const std::int32_t other = Add(*table, "Other");

    EXPECT_TRUE(table->IsSubGroupOf(kModel, 0, c));
    EXPECT_TRUE(table->IsSubGroupOf(kModel, a, c));
    EXPECT_TRUE(table->IsSubGroupOf(kModel, c, c));
    EXPECT_FALSE(table->IsSubGroupOf(kModel, other, c));
    EXPECT_FALSE(table->IsSubGroupOf(kModel, a, 0));
    EXPECT_TRUE(table->IsSubGroupOf(kModel, 0, 0));

    auto direct = qarn::Adopt(table->GetSubGroups(kModel, a));
    ASSERT_EQ(direct->Count(), 1);
    EXPECT_EQ(direct->GetIdAt(0), b);
    auto below = qarn::Adopt(table->GetSubGroupIds(kModel, a, true));
    ASSERT_EQ(below->Count(), 2);
    EXPECT_EQ(below->Get(0), b);
    EXPECT_EQ(below->Get(1), c);

    // A model that is not open answers empty.
    EXPECT_EQ(qarn::Adopt(table->GetGroupList(kOtherModel))->Count(), 0);
    EXPECT_EQ(table->GetGroup(kOtherModel, a), nullptr);
    TGroupInfo group;
    EXPECT_THROW(table->AddGroup(kOtherModel, &group), plat::EInOutError);
}

TEST_F(GrpTableTest, ModelFilesFollowTheModelTree) {
    TGrpTable table(database_, maps_);
    EXPECT_TRUE(table.OpenMap(kFolder));
    table.CreateMap(kFolder);
    EXPECT_FALSE(fs::exists(ModelFolder(dir_, kFolder)));

    table.CreateMap(kModel);
    EXPECT_TRUE(fs::exists(File("GROUPS")));
    EXPECT_EQ(MissingWarnings(), 0);

    table.OpenMap(kModel);
    TGroupInfo group;
    group.Name = "A";
    table.AddGroup(kModel, &group);
    EXPECT_THROW(table.DeleteMap(kModel), plat::EInOutError);
    EXPECT_THROW(table.CopyMap(kModel, kOtherModel), plat::EInOutError);
    EXPECT_THROW(table.Pack(), plat::EInOutError);
    EXPECT_TRUE(fs::exists(File("GROUPS")));
    table.CloseMap(kModel);

    table.CopyMap(kModel, kOtherModel);
    table.OpenMap(kOtherModel);
    EXPECT_TRUE(table.GroupExists(kOtherModel, group.GroupId));
    table.CloseMap(kOtherModel);
    EXPECT_THROW(table.CopyMap(kModel, kOtherModel), plat::EInOutError) << "target exists";

    const int closesBefore = maps_.Closes;
    table.Pack();
    EXPECT_EQ(maps_.Closes, closesBefore + 1);
    table.DeleteAllGroupFiles();
    EXPECT_FALSE(fs::exists(File("GROUPS")));
    EXPECT_FALSE(fs::exists(File("GROUPS", kOtherModel)));
    try {
        table.CopyMap(kModel, kOtherModel);
        ADD_FAILURE();
    } catch (const plat::EInOutError& e) {
        EXPECT_STREQ(e.what(), "TGrpTable.CopyMap - Group table not found. Unable to make copy");
    }
}

TEST_F(GrpTableTest, ExportKeepsIdsAndPutsParentsFirst) {
    ExpectWarnings(2);
    auto table = OpenTable();
    const std::int32_t a = Add(*table, "A", 0, 5);
    const std::int32_t b = Add(*table, "B", a, 3);
    const std::int32_t c = Add(*table, "C", b, 1);
    table->OpenMap(kOtherModel);
    table->ExportGroups(kModel, kOtherModel, *table);
    EXPECT_EQ(table->GetParentGroupId(kOtherModel, c), b);
    EXPECT_EQ(table->GetParentGroupId(kOtherModel, b), a);
    EXPECT_TRUE(table->GroupExists(kOtherModel, a));
}

} // namespace
} // namespace db51::test
