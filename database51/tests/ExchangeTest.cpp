// Copying models between projects: a model with everything it holds, a
// branch with the folders above it, ids that come back when a model returns
// to its project, and a copy that fails halfway and leaves no trace.
#include "ExchangeFixture.h"
#include "db51/Elm_Pdx.h"
#include "plat/Exceptions.h"

#include <fstream>

namespace db51::test {
namespace {

TEST_F(ExchangeTest, AModelWithEverythingArrivesWithNewIdsAndBookkeeping) {
    TDataTypesbase& a = NewProject("A");
    TDataTypesbase& b = NewProject("B");
    // Different counters, so that a new id cannot pass for a kept one.
    a.UpdateLastId(5000);
    const TBuiltModel other = BuildModel(a, 0, "Other");
    const TBuiltModel model = BuildModel(a, 0, "Model", other.ItemIds[3]);
    ASSERT_EQ(model.ItemIds.size(), 38u) << "an item of every 5.1 type";

    a.CopyModelToDatabase(model.MapId, b);

    ASSERT_EQ(Children(b, 0).size(), 1u);
    const std::int32_t copy = Children(b, 0)[0];
    EXPECT_EQ(DescriptionOf(b, copy), "Model");
    EXPECT_EQ(b.GetMapTable()->GetMapInfo(copy)->MemoLines().GetText(), "memo of Model\r\n");
    const auto idMap = ExpectCopyEqual(a, model, b, copy);
    for (const auto& [oldId, newId] : idMap)
        EXPECT_LT(newId, 5000) << "item " << oldId << " drew its id from the target";

    // The bookkeeping names the source and pairs every item's ids.
    auto exchange = ExchangeOf(b, copy);
    EXPECT_EQ(exchange->DatabaseId, a.GetDatabaseId());
    EXPECT_EQ(exchange->Name, "DBExport");
    EXPECT_EQ(exchange->DatabaseDescription, "Project A");
    EXPECT_EQ(exchange->ModelDescription, "Model");
    ASSERT_EQ(exchange->IdList().Count(), static_cast<int>(idMap.size()));
    int index = 0;
    for (const auto& [oldId, newId] : idMap) {
        EXPECT_EQ(exchange->IdList().SourceIdAt(index), oldId);
        EXPECT_EQ(exchange->IdList().TargetIdAt(index), newId);
        ++index;
    }
    EXPECT_TRUE(fs::exists(b.GetModelFolder(copy) / "DBExport.eid"));
    EXPECT_FALSE(HasExportEntry(a, model.MapId)) << "the source is not marked";
    EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(ExchangeTest, ABranchArrivesWithItsSubModelsUnderTheFoldersAboveIt) {
    TDataTypesbase& a = NewProject("A");
    TDataTypesbase& b = NewProject("B");
    const std::int32_t top = AddEntry(a, mtTopLevel, 0, "Top");
    const std::int32_t folder = AddEntry(a, mtFolder, top, "Folder");
    const TBuiltModel parent = BuildModel(a, folder, "Parent");
    const TBuiltModel child = BuildModel(a, parent.MapId, "Child");
    const TBuiltModel grandChild = BuildModel(a, child.MapId, "Grandchild");
    AddEntry(a, mtModel, folder, "Sibling");

    a.CopyModelToDatabase(parent.MapId, b);

    const std::vector<std::int32_t> tops = Children(b, 0);
    ASSERT_EQ(tops.size(), 1u);
    EXPECT_EQ(DescriptionOf(b, tops[0]), "Top");
    ASSERT_EQ(Children(b, tops[0]).size(), 1u);
    const std::int32_t copiedFolder = Children(b, tops[0])[0];
    EXPECT_EQ(DescriptionOf(b, copiedFolder), "Folder");
    EXPECT_EQ(b.GetMapTable()->GetMapInfo(copiedFolder)->MapType, mtFolder);
    ASSERT_EQ(Children(b, copiedFolder).size(), 1u) << "the sibling stays behind";
    const std::int32_t copiedParent = Children(b, copiedFolder)[0];
    ASSERT_EQ(Children(b, copiedParent).size(), 1u);
    const std::int32_t copiedChild = Children(b, copiedParent)[0];
    ASSERT_EQ(Children(b, copiedChild).size(), 1u);
    const std::int32_t copiedGrandChild = Children(b, copiedChild)[0];

    ExpectCopyEqual(a, parent, b, copiedParent);
    ExpectCopyEqual(a, child, b, copiedChild);
    ExpectCopyEqual(a, grandChild, b, copiedGrandChild);
    EXPECT_EQ(DescriptionOf(b, copiedGrandChild), "Grandchild");
    EXPECT_FALSE(b.IsModelOpen(copiedParent));
    EXPECT_FALSE(a.IsModelOpen(parent.MapId)) << "models opened by the copy are closed again";
}

TEST_F(ExchangeTest, IdsComeBackWhenAModelReturnsToItsProjectOnly) {
    TDataTypesbase& a = NewProject("A");
    TDataTypesbase& b = NewProject("B");
    TDataTypesbase& c = NewProject("C");
    a.UpdateLastId(5000);
    c.UpdateLastId(9000);
    const TBuiltModel model = BuildModel(a, 0, "Model");

    a.CopyModelToDatabase(model.MapId, b);
    const std::int32_t inB = Children(b, 0)[0];
    TBuiltModel builtInB;
    builtInB.MapId = inB;

    // Back into A: every item has its A id again, the copy keeps no bookkeeping.
    b.CopyModelToDatabase(inB, a);
    const std::int32_t backInA = Children(a, 0).back();
    ASSERT_NE(backInA, model.MapId);
    ASSERT_TRUE(a.OpenModel(backInA));
    ASSERT_TRUE(a.OpenModel(model.MapId));
    EXPECT_EQ(ItemIdsOf(a, backInA), ItemIdsOf(a, model.MapId));
    auto linking = qarn::Adopt(a.GetElmTable()->LoadItem(backInA, model.LinkingItem));
    ASSERT_TRUE(linking);
    EXPECT_EQ(linking->GetAttributesInfo()->LinkedId2, model.LinkedItem);
    EXPECT_EQ(linking->GetAttributesInfo()->LinkedId1, 0) << "links that were 0 stay 0";
    a.CloseModel(backInA);
    a.CloseModel(model.MapId);
    EXPECT_FALSE(HasExportEntry(a, backInA));
    ExpectCopyEqual(b, builtInB, a, backInA);

    // Into a third project the bookkeeping does not apply: new ids there.
    b.CopyModelToDatabase(inB, c);
    const std::int32_t inC = Children(c, 0)[0];
    ASSERT_TRUE(c.OpenModel(inC));
    for (const std::int32_t id : ItemIdsOf(c, inC))
        EXPECT_GT(id, 9000);
    c.CloseModel(inC);
    EXPECT_EQ(ExchangeOf(c, inC)->DatabaseId, b.GetDatabaseId());
}

TEST_F(ExchangeTest, UnreadableBookkeepingIsDroppedWithAWarningAndGivesNewIds) {
    TDataTypesbase& a = NewProject("A");
    TDataTypesbase& b = NewProject("B");
    a.UpdateLastId(5000);
    const TBuiltModel model = BuildModel(a, 0, "Model");
    a.CopyModelToDatabase(model.MapId, b);
    const std::int32_t inB = Children(b, 0)[0];
    const fs::path eid = b.GetModelFolder(inB) / "DBExport.eid";
    std::ofstream(eid, std::ios::binary | std::ios::trunc) << "xx";

    messages_.Answer(0);
    b.CopyModelToDatabase(inB, a);
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].Text, "Unable to read export info file " + eid.string() +
                                             ". Original database IDs will not be restored");
    EXPECT_FALSE(HasExportEntry(b, inB)) << "the unreadable entry is dropped from the source";
    const std::int32_t backInA = Children(a, 0).back();
    ASSERT_TRUE(a.OpenModel(backInA));
    for (const std::int32_t id : ItemIdsOf(a, backInA))
        EXPECT_GT(id, 5000);
    a.CloseModel(backInA);
    EXPECT_TRUE(HasExportEntry(a, backInA)) << "a copy with new ids keeps its own bookkeeping";
}

TEST_F(ExchangeTest, AnEmptyModelGivesAnEmptyMapAndStillItsBookkeeping) {
    TDataTypesbase& a = NewProject("A");
    TDataTypesbase& b = NewProject("B");
    const std::int32_t source = AddEntry(a, mtModel, 0, "Empty");
    const std::int32_t target = AddEntry(b, mtModel, 0, "Empty copy");
    ASSERT_TRUE(a.OpenModel(source));
    ASSERT_TRUE(b.OpenModel(target));
    auto map = qarn::Adopt(a.ElmTable()->ExportItems(source, target, b));
    EXPECT_EQ(map->Count(), 0);
    a.CloseModel(source);
    b.CloseModel(target);
    auto exchange = ExchangeOf(b, target);
    EXPECT_EQ(exchange->IdList().Count(), 0);
    EXPECT_EQ(exchange->ModelDescription, "Empty copy");
}

TEST_F(ExchangeTest, ModelFolderNamesAreTheMapEntriesOfTheProjectFolder) {
    TDataTypesbase& a = NewProject("A");
    const std::int32_t model = AddEntry(a, mtModel, 0, "Model");
    fs::create_directories(a.GetProjectPath() / ".hidden.MAP");
    fs::create_directories(a.GetProjectPath() / "Other");
    std::ofstream(a.GetProjectPath() / "0000FFFF.map") << "x";

    auto names = qarn::Adopt(TZtWorkDatabase::GetModelFolderNames(a));
    std::vector<std::string> listed;
    for (int i = 0; i < names->Count(); ++i)
        listed.push_back(names->Get(i));
    EXPECT_EQ(listed,
              (std::vector<std::string>{plat::IntToHex(model, 8) + ".MAP", "0000FFFF.map"}));
}

// --- A copy that fails halfway --------------------------------------------------------------

// The element table of a project as other deliverables reach it, refusing
// the write that FailAtSave counts to: it answers 0, as its slots answer a
// failure.
class TFailingItems : public TElmTableInterface {
public:
    explicit TFailingItems(TZtWorkDatabase& owner) : owner_(owner) {}

    TResTableInterface* GetResTable() override { return Real().GetResTable(); }
    std::int32_t GetItemIdAt(std::int32_t mapId, int index) override {
        return Real().GetItemIdAt(mapId, index);
    }
    int GetItemCount(std::int32_t mapId) override { return Real().GetItemCount(mapId); }
    bool OpenMap(std::int32_t mapId) override { return Real().OpenMap(mapId); }
    void CloseMap(std::int32_t mapId) override { Real().CloseMap(mapId); }
    void CreateMap(std::int32_t mapId) override { Real().CreateMap(mapId); }
    void CopyMap(std::int32_t from, std::int32_t to) override { Real().CopyMap(from, to); }
    void DeleteMap(std::int32_t mapId) override { Real().DeleteMap(mapId); }
    qarn::TLongIntListCom* GetItemIds(std::int32_t mapId) override {
        return Real().GetItemIds(mapId);
    }
    bool ItemExists(std::int32_t mapId, std::int32_t id) override {
        return Real().ItemExists(mapId, id);
    }
    std::int32_t SaveItem(std::int32_t mapId, morvane::TElementData* element) override {
        if (Saves++ == FailAtSave)
            return 0;
        return Real().SaveItem(mapId, element);
    }
    morvane::TElementData* LoadItem(std::int32_t mapId, std::int32_t id) override {
        return Real().LoadItem(mapId, id);
    }
    void DeleteItem(std::int32_t mapId, std::int32_t id) override { Real().DeleteItem(mapId, id); }

    int FailAtSave = -1;
    int Saves = 0;

private:
    TElmTableInterface& Real() { return *owner_.TZtWorkDatabase::GetElmTable(); }

    TZtWorkDatabase& owner_;
};

// A project whose element table fails on request.
class TFailingProject : public TDataTypesbase {
public:
    TFailingProject() : TDataTypesbase("DB510") {}

    TElmTableInterface* GetElmTable() override {
        return TDataTypesbase::GetElmTable() ? &Items : nullptr;
    }

    TFailingItems Items{*this};
};

TEST_F(ExchangeTest, ACopyFailingHalfwayLeavesTheTargetAsItWas) {
    TDataTypesbase& a = NewProject("A");
    auto failing = std::make_unique<TFailingProject>();
    TFailingProject& b = AdoptProject(std::move(failing), "B");
    const std::int32_t folder = AddEntry(a, mtFolder, 0, "Folder");
    const TBuiltModel first = BuildModel(a, folder, "First");
    BuildModel(a, folder, "Second");
    const TBuiltModel kept = BuildModel(b, 0, "Kept");
    ASSERT_TRUE(b.OpenModel(kept.MapId));
    const std::vector<std::int32_t> keptItems = ItemIdsOf(b, kept.MapId);
    b.CloseModel(kept.MapId);

    // The copy's ids run past the block reserved so far, which must go back too.
    b.UpdateLastId(190);
    const std::vector<std::int32_t> entriesBefore = Children(b, 0);
    const std::set<std::string> filesBefore = Tree(b.GetProjectPath());
    const std::optional<TIdMark> idsBefore = b.MarkItemIds();
    ASSERT_TRUE(idsBefore);
    // The whole first model (its items and the second save of the linking
    // item) goes through; the first item of the second model fails.
    b.Items.Saves = 0;
    b.Items.FailAtSave = static_cast<int>(first.ItemIds.size()) + 1;

    std::string error;
    try {
        a.CopyModelToDatabase(folder, b);
    } catch (const plat::Exception& e) {
        error = e.what();
    }
    EXPECT_TRUE(error.starts_with("Item ") &&
                error.ends_with(" could not be stored in the target project"))
        << error;
    EXPECT_GT(b.Items.Saves, b.Items.FailAtSave) << "the failure came where it was meant to";

    EXPECT_EQ(Children(b, 0), entriesBefore);
    EXPECT_EQ(Tree(b.GetProjectPath()), filesBefore);
    const std::optional<TIdMark> idsAfter = b.MarkItemIds();
    ASSERT_TRUE(idsAfter);
    EXPECT_EQ(idsAfter->LastGiven, idsBefore->LastGiven) << "the drawn ids were given back";
    EXPECT_EQ(idsAfter->ReservedTop, idsBefore->ReservedTop);
    EXPECT_EQ(idsBefore->ReservedTop, 200);
    EXPECT_EQ(b.GetNextId(), idsBefore->LastGiven + 1);
    ASSERT_TRUE(b.OpenModel(kept.MapId));
    EXPECT_EQ(ItemIdsOf(b, kept.MapId), keptItems);
    b.CloseModel(kept.MapId);
    EXPECT_FALSE(a.IsModelOpen(first.MapId));

    // The same copy without the failure goes through whole.
    b.Items.FailAtSave = -1;
    a.CopyModelToDatabase(folder, b);
    EXPECT_EQ(Children(b, 0).size(), entriesBefore.size() + 1);
}

} // namespace
} // namespace db51::test
