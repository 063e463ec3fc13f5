// The model tree of an open project: adding, opening under a lock, closing,
// copying, moving and deleting models with their folders and ini sections.
#include "FacadeFixture.h"
#include "contracts/db51/Elm_Intf.h"
#include "contracts/db51/GenInfo.h"
#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/ModelInfo.h"
#include "contracts/elements/ElemData.h"
#include "contracts/elements/GeoInfo.h"
#include "db51/ModelFolder.h"
#include "plat/FailedWrites.h"
#include "plat/IniFile.h"
#include "qarn/L_IdList.h"
#include "qarn/ReleasePtr.h"

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace db51::test {
namespace {

class ModelOpsTest : public FacadeTest {
protected:
    void SetUp() override {
        FacadeTest::SetUp();
        CreateProject();
        ASSERT_TRUE(db_.Open(Project()));
    }
    void TearDown() override {
        db_.Close();
        FacadeTest::TearDown();
    }

    std::int32_t Add(std::uint8_t type, std::int32_t parent, const std::string& description) {
        qarn::TReleasePtr<TMapInfo> info = qarn::Adopt(new TMapInfo());
        info->MapType = type;
        info->ParentId = parent;
        info->Description = description;
        return db_.AddModel(*info);
    }

    static void Touch(const fs::path& file) { std::ofstream(file) << "x"; }

    std::vector<std::int32_t> Children(std::int32_t parent) {
        qarn::TReleasePtr<TMapList> all = qarn::Adopt(db_.GetMapTable()->GetMapList());
        qarn::TReleasePtr<TMapList> children = qarn::Adopt(all->ChildrenOf(parent, false));
        std::vector<std::int32_t> ids;
        for (int i = 0; i < children->Count(); ++i)
            ids.push_back(children->GetItem(i)->MapId);
        return ids;
    }

    TDataTypesbase db_{"DB510"};
};

TEST_F(ModelOpsTest, AddOpenAndCloseUnderTheModelLock) {
    const std::int32_t id = Add(mtModel, 0, "Model");
    ASSERT_GT(id, 0);
    EXPECT_TRUE(fs::is_directory(db_.GetModelFolder(id)));
    EXPECT_EQ(db_.GetModelFolder(id),
              IncludeDelimiter(Project()) / (plat::IntToHex(id, 8) + ".MAP/"));
    EXPECT_TRUE(db_.IsModelFree(id));

    EXPECT_FALSE(db_.CloseModel(id)) << "a model that is not open";
    ASSERT_TRUE(db_.OpenModel(id));
    EXPECT_TRUE(db_.IsModelOpen(id));
    EXPECT_FALSE(db_.IsModelFree(id));
    EXPECT_FALSE(db_.OpenModel(id));
    ASSERT_EQ(messages_.StandardShown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown()[0].second,
              "Could not open model. It either no longer exists or is opened by another user.");
    EXPECT_TRUE(db_.CloseModel(id));
    EXPECT_FALSE(db_.IsModelOpen(id));
    EXPECT_FALSE(db_.OpenModel(id + 1000)) << "an unknown model";
}

TEST_F(ModelOpsTest, AModelFolderThatCannotBeMadeLeavesTheModelUnlocked) {
    const std::int32_t id = Add(mtModel, 0, "Model");
    const fs::path folder = db_.GetModelFolder(id);
    fs::remove_all(folder);
    // A file in its place: the folder cannot be made.
    std::ofstream(folder.parent_path()) << "in the way";

    EXPECT_FALSE(db_.OpenModel(id));
    EXPECT_FALSE(db_.IsModelOpen(id));
    EXPECT_TRUE(db_.IsModelFree(id));
    EXPECT_TRUE(db_.LockModels({id})) << "no lock was left behind";
    db_.UnlockModels({id});
}

TEST_F(ModelOpsTest, LockModelsRollsBackWhenOneIsRefused) {
    const std::int32_t a = Add(mtModel, 0, "A");
    const std::int32_t b = Add(mtModel, 0, "B");
    const std::int32_t c = Add(mtModel, 0, "C");
    ASSERT_TRUE(db_.LockModels({c}));
    EXPECT_FALSE(db_.LockModels({a, b, c}));
    EXPECT_TRUE(db_.IsModelFree(a));
    EXPECT_TRUE(db_.IsModelFree(b));
    EXPECT_FALSE(db_.IsModelFree(c)) << "the lock held before stays";
    EXPECT_TRUE(db_.LockModels({}));
}

TEST_F(ModelOpsTest, CopyModelCopiesTheBranchWithoutResults) {
    const std::int32_t folder = Add(mtFolder, 0, "Folder");
    const std::int32_t first = Add(mtModel, folder, "First");
    const std::int32_t second = Add(mtModel, folder, "Second");
    Touch(db_.GetModelFolder(first) / "notes.txt");
    Touch(db_.GetModelFolder(first) / "RESSD.DB");
    Touch(db_.GetModelFolder(first) / "TRANS.PX");
    Touch(db_.GetModelFolder(first) / "00000001.BGR");
    {
        plat::TIniFile ini(IncludeDelimiter(Project()) / "Zantor.ini");
        ini.WriteString("Print" + plat::IntToHex(first, 8), "Scale", "500");
    }

    const std::int32_t copy = db_.CopyModel(folder);
    ASSERT_GT(copy, 0);
    EXPECT_EQ(db_.GetMapTable()->GetMapInfo(copy)->Description, "Copy of Folder");
    const std::vector<std::int32_t> copied = Children(copy);
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(db_.GetMapTable()->GetMapInfo(copied[0])->Description, "First");
    EXPECT_EQ(db_.GetMapTable()->GetMapInfo(copied[1])->Description, "Second");
    const fs::path target = db_.GetModelFolder(copied[0]);
    EXPECT_TRUE(fs::exists(target / "notes.txt"));
    EXPECT_FALSE(fs::exists(target / "RESSD.DB"));
    EXPECT_FALSE(fs::exists(target / "TRANS.PX"));
    EXPECT_FALSE(fs::exists(target / "00000001.BGR"));
    plat::TIniFile ini(IncludeDelimiter(Project()) / "Zantor.ini");
    EXPECT_EQ(ini.ReadString("Print" + plat::IntToHex(copied[0], 8), "Scale", ""), "500");
    EXPECT_TRUE(db_.IsModelFree(folder) && db_.IsModelFree(first) && db_.IsModelFree(second));
    EXPECT_EQ(Children(folder).size(), 2u);
    (void)second;
}

TEST_F(ModelOpsTest, DeleteModelRemovesTheBranchWithFoldersAndIniSections) {
    const std::int32_t folder = Add(mtFolder, 0, "Folder");
    const std::int32_t model = Add(mtModel, folder, "Model");
    const std::string hex = plat::IntToHex(model, 8);
    {
        plat::TIniFile ini(IncludeDelimiter(Project()) / "Zantor.ini");
        ini.WriteString("Print" + hex, "Scale", "500");
        ini.WriteString("Contours" + hex, "Step", "5");
        ini.WriteString("Display", "Labels" + hex, "1");
    }
    const fs::path modelFolder = db_.GetModelFolder(model);
    ASSERT_TRUE(fs::is_directory(modelFolder));

    ASSERT_TRUE(db_.OpenModel(model));
    EXPECT_FALSE(db_.DeleteModel(folder)) << "a model of the branch is open";
    EXPECT_TRUE(db_.CloseModel(model));

    EXPECT_TRUE(db_.DeleteModel(folder));
    EXPECT_FALSE(db_.GetMapTable()->MapExists(folder));
    EXPECT_FALSE(db_.GetMapTable()->MapExists(model));
    EXPECT_FALSE(fs::exists(modelFolder));
    plat::TIniFile ini(IncludeDelimiter(Project()) / "Zantor.ini");
    EXPECT_FALSE(ini.SectionExists("Print" + hex));
    EXPECT_FALSE(ini.SectionExists("Contours" + hex));
    EXPECT_EQ(ini.ReadString("Display", "Labels" + hex, ""), "1");
    EXPECT_FALSE(db_.DeleteModel(folder)) << "no longer known";
}

TEST_F(ModelOpsTest, DeleteModelsTakesEachListedModelsBranch) {
    const std::int32_t folder = Add(mtFolder, 0, "Folder");
    const std::int32_t sub = Add(mtFolder, folder, "Sub");
    const std::int32_t model = Add(mtModel, sub, "Model");
    const std::int32_t keep = Add(mtModel, 0, "Keep");
    const fs::path modelFolder = db_.GetModelFolder(model);
    qarn::TLongIntListCom ids;
    ids.Add(folder);
    ids.Add(model); // below another listed one

    ASSERT_TRUE(db_.OpenModel(model));
    EXPECT_FALSE(db_.DeleteModels(ids)) << "a model of a branch is open";
    EXPECT_TRUE(db_.GetMapTable()->MapExists(folder));
    EXPECT_TRUE(db_.CloseModel(model));

    ASSERT_TRUE(db_.DeleteModels(ids));
    for (const std::int32_t id : {folder, sub, model})
        EXPECT_FALSE(db_.GetMapTable()->MapExists(id)) << id;
    EXPECT_FALSE(fs::exists(modelFolder));
    EXPECT_TRUE(db_.GetMapTable()->MapExists(keep));
    EXPECT_TRUE(db_.IsModelFree(keep));
}

TEST_F(ModelOpsTest, MovesKeepTheTreeFreeOfCycles) {
    const std::int32_t top = Add(mtFolder, 0, "Top");
    const std::int32_t sub = Add(mtFolder, top, "Sub");
    const std::int32_t other = Add(mtFolder, 0, "Other");
    const std::int32_t model = Add(mtModel, sub, "Model");

    EXPECT_FALSE(db_.MoveModel(top, model)) << "into its own branch";
    EXPECT_FALSE(db_.MoveModel(top, top));
    qarn::TLongIntListCom ids;
    ids.Add(top);
    EXPECT_FALSE(db_.MoveModels(ids, sub));
    EXPECT_EQ(db_.GetMapTable()->GetMapInfo(top)->ParentId, 0);

    ASSERT_TRUE(db_.OpenModel(model));
    EXPECT_FALSE(db_.MoveModel(top, other)) << "the branch cannot be locked";
    EXPECT_EQ(db_.GetMapTable()->GetMapInfo(top)->ParentId, 0);
    EXPECT_TRUE(db_.CloseModel(model));

    EXPECT_TRUE(db_.MoveModel(top, other));
    EXPECT_EQ(db_.GetMapTable()->GetMapInfo(top)->ParentId, other);
    EXPECT_TRUE(db_.IsModelFree(top) && db_.IsModelFree(other) && db_.IsModelFree(model));
}

// A write in the project's folder that failed where nobody reported it (a
// record held back and lost in a later step) fails every later answer of
// the project object, and its close; the file and the reason are shown
// once. Opened again, the project starts afresh.
TEST_F(ModelOpsTest, AFailedWriteFailsEveryLaterAnswerUntilTheProjectIsOpenedAgain) {
    const std::int32_t id = Add(mtModel, 0, "Model");
    ASSERT_TRUE(db_.OpenModel(id));
    const fs::path lost = db_.GetModelFolder(id) / "ELEMENTS.BTB";
    plat::NoteFailedWrite(lost, ENOSPC);

    EXPECT_FALSE(db_.CloseModel(id));
    EXPECT_EQ(Add(mtModel, 0, "Later"), -1);
    EXPECT_FALSE(db_.OpenModel(id));
    EXPECT_FALSE(db_.Close());
    ASSERT_EQ(messages_.StandardShown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown()[0].second,
              "Unable to write the project (" + lost.string() + ": No space left on device)");

    ASSERT_TRUE(db_.Open(Project()));
    EXPECT_TRUE(db_.OpenModel(id));
    EXPECT_TRUE(db_.CloseModel(id));
}

// The element table that other deliverables reach (GetElmTable) raises
// nothing: each slot answers a failure by its result, and the project keeps
// the reason, which its next model close and its close answer with failure,
// shown once. Opened again, the project starts afresh.
TEST_F(ModelOpsTest, TheElementTablesSlotsAnswerFailureAndTheProjectShowsItOnce) {
    const std::int32_t id = Add(mtModel, 0, "Model");
    ASSERT_TRUE(db_.Close());
    const auto withGeometry = [] {
        auto element = qarn::Adopt(morvane::TElementData::CreateElementData(100, 0));
        element->SetGeoInfo(new morvane::TGeoInfo());
        element->GetGeoInfo()->AddLPoint({1, 2, 3, 4});
        return element;
    };
    const std::string notOpen = "List index out of bounds (-1)";
    struct TCase {
        const char* Name;
        bool OpenModel;
        std::function<bool(TElmTableInterface&)> AnswersFailure;
        std::string Reason;
    };
    const std::vector<TCase> cases = {
        {"SaveItem on a model not open", false,
         [&](TElmTableInterface& table) {
             auto element = withGeometry();
             return table.SaveItem(id, element.get()) == 0 && element->GetId() == 0;
         },
         notOpen},
        {"SaveItem of an element that cannot be stored", true,
         [&](TElmTableInterface& table) {
             auto element = qarn::Adopt(morvane::TElementData::CreateElementData(100, 0));
             return table.SaveItem(id, element.get()) == 0;
         },
         "TElementDataStreamer.WriteElement - Element has no geometry"},
        {"GetItemCount", false,
         [&](TElmTableInterface& table) { return table.GetItemCount(id) == 0; }, notOpen},
        {"GetItemIdAt", false,
         [&](TElmTableInterface& table) { return table.GetItemIdAt(id, 0) == 0; }, notOpen},
        {"GetItemIds", false,
         [&](TElmTableInterface& table) {
             auto ids = qarn::Adopt(table.GetItemIds(id));
             return ids && ids->Count() == 0;
         },
         notOpen},
        {"ItemExists", false, [&](TElmTableInterface& table) { return !table.ItemExists(id, 1); },
         notOpen},
        {"LoadItem", false,
         [&](TElmTableInterface& table) { return table.LoadItem(id, 1) == nullptr; }, notOpen},
        {"DeleteItem", false,
         [&](TElmTableInterface& table) {
             table.DeleteItem(id, 1);
             return true;
         },
         notOpen},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        ASSERT_TRUE(db_.Open(Project()));
        const std::size_t shownBefore = messages_.StandardShown().size();
        if (test.OpenModel) {
            ASSERT_TRUE(db_.OpenModel(id));
        }
        TElmTableInterface* table = db_.GetElmTable();
        ASSERT_NE(table, nullptr);
        EXPECT_NO_THROW(EXPECT_TRUE(test.AnswersFailure(*table)));
        if (test.OpenModel) {
            EXPECT_FALSE(db_.CloseModel(id));
        }
        EXPECT_FALSE(db_.Close());
        ASSERT_EQ(messages_.StandardShown().size(), shownBefore + 1);
        EXPECT_EQ(messages_.StandardShown().back().second,
                  "Unable to write the project (" + test.Reason + ")");
    }
    ASSERT_TRUE(db_.Open(Project()));
    ASSERT_TRUE(db_.OpenModel(id));
    auto element = withGeometry();
    EXPECT_GT(db_.GetElmTable()->SaveItem(id, element.get()), 0);
    EXPECT_TRUE(db_.CloseModel(id));
    EXPECT_TRUE(db_.Close());
}

} // namespace
} // namespace db51::test
