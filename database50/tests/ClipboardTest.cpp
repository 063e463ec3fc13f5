// The element clipboard on projects made by the library: copies with their
// group chains, pastes into the source model at a growing offset and into
// other models through the stand-in translation libraries the tests build
// (one folder each), the replace question, refused types, links between
// pasted elements, and a clipboard without its table.
#include "ProjectFixture.h"
#include "db50/RecordFactory.h"
#include <contracts/db50/Elm_Intf.h>
#include <contracts/db50/GeoInfo.h>
#include <contracts/db50/Grp_Intf.h>
#include <db50/ClipboardDb.h>
#include <db50/ClipboardTable.h>
#include <db50/DataTypesbase.h>
#include <plat/Settings.h>
#include <plat/ui/Headless.h>
#include <plat/ui/MessagePresenter.h>
#include <qarn/L_FileUtils.h>
#include <qarn/L_IdList.h>
#include <qarn/L_Identity.h>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace db50;
using db50::testing::NewFolder;
using plat::ui::TMessageKind;

using TElementRef = qarn::TReleasePtr<TElementData>;
using TIds = std::vector<std::int32_t>;

constexpr std::uint16_t kPointSource = 600;
constexpr std::uint16_t kRoad = 1400;    // a container
constexpr std::uint16_t kBuilding = 100; // refused between methods by the stand-in
constexpr std::int16_t kMethod = 1282;
constexpr std::int16_t kOtherMethod = 513;

// The folder with the stand-in translation library of variant; "" a folder
// without one.
fs::path ProgramFolder(const std::string& variant) {
    return variant.empty() ? NewFolder("no-translation")
                           : fs::path(ZT_BIN_DIR) / ".." / "tests" / ("trns_" + variant);
}

qarn::TReleasePtr<qarn::TLongIntListCom> IdList(const TIds& ids) {
    qarn::TReleasePtr<qarn::TLongIntListCom> list(new qarn::TLongIntListCom());
    for (const std::int32_t id : ids)
        list->Add(id);
    return list;
}

TIds Ids(qarn::TLongIntListCom& list) {
    TIds ids;
    for (int i = 0; i < list.Count(); ++i)
        ids.push_back(list.Get(i));
    return ids;
}

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        qarn::SetProductIdentity("V5.05");
        plat::SetConfigFolder(NewFolder("config"));
        folder_ = NewFolder("project");
        ASSERT_TRUE(db_.CreateNewDatabase(folder_, "Clipboard"));
        source_ = AddModel("Source", kMethod);
        other_ = AddModel("Other", kOtherMethod);
    }
    void TearDown() override {
        db_.Close();
        EXPECT_TRUE(presenter_.AllAnswersUsed());
        EXPECT_TRUE(presenter_.Unscripted().empty());
    }

    // A new model, open for writing.
    std::int32_t AddModel(const std::string& name, std::int16_t method) {
        TMapInfo info;
        info.MAPTYPE = 2;
        info.DESC = name;
        info.METHODID = method;
        const std::int32_t id = db_.AddModel(&info);
        EXPECT_TRUE(db_.OpenModel(id, omExclusive));
        return id;
    }
    // A copy of the source model (same element ids), open for writing.
    std::int32_t CopyOfSource() {
        EXPECT_TRUE(db_.CloseModel(source_));
        const std::int32_t copy = db_.CopyModel(source_, false);
        EXPECT_TRUE(db_.OpenModel(source_, omExclusive));
        EXPECT_TRUE(db_.OpenModel(copy, omExclusive));
        return copy;
    }
    std::int32_t AddGroup(std::int32_t mapId, const std::string& name, std::int32_t parentId) {
        TGroupInfo group;
        group.Name = name;
        group.ParentId = parentId;
        db_.GetGrpTable()->AddGroup(mapId, &group);
        return group.GroupId;
    }
    // An element of the source model at x with attributes linking to links.
    std::int32_t AddElement(std::uint16_t type, const std::string& shortName,
                            const std::string& longName, std::int32_t x, std::int32_t groupId = 0,
                            const TLinkIds& links = {0, 0, 0}) {
        TElementRef element(CreateElementData(type, source_, 0, kMethod));
        auto* info = new TElmInfo;
        info->ShortName = shortName;
        info->Text = longName;
        element->SetElmInfo(info);
        auto* geo = new TGeoInfo;
        geo->ShapeType = 1;
        geo->AddLPoint({x, 0, kNoGroundLevel, 10});
        element->SetGeoInfo(geo, 0);
        auto* attributes = new TAttributesInfo;
        attributes->SetDataSize(8);
        attributes->LinkedId1 = links[0];
        attributes->LinkedId2 = links[1];
        attributes->LinkedId3 = links[2];
        element->SetAttributesInfo(attributes);
        element->SetGroupId(groupId);
        if (type == kRoad) {
            element->SetKidCount(2);
            element->SetState(element->GetState() | esKidCount);
        }
        return db_.GetElmTable()->SaveElement(element.get());
    }
    void SetLinks(std::int32_t elmId, const TLinkIds& links) {
        db_.GetElmTable()->SaveLinks(Row(source_, elmId), links);
    }

    TElmTopRec Row(std::int32_t mapId, std::int32_t elmId) {
        TElmTopRec rec;
        db_.GetElmTable()->GetTopTable()->ReadElementRow(mapId, elmId, rec);
        return rec;
    }
    TLinkIds Links(std::int32_t mapId, std::int32_t elmId) {
        TLinkIds ids{};
        db_.GetElmTable()->ReadLinks(Row(mapId, elmId), ids);
        return ids;
    }
    std::int32_t X(std::int32_t mapId, std::int32_t elmId) {
        TElementRef element(db_.GetElmTable()->LoadElement(mapId, elmId));
        return element && element->GetGeoInfo() ? element->GetGeoInfo()->GetLPoint(0).X : INT_MIN;
    }
    std::int32_t GroupOf(std::int32_t mapId, std::int32_t elmId) {
        return Row(mapId, elmId).GroupId;
    }
    // The group's name with its parents', "Top/Mid/Leaf".
    std::string GroupPath(std::int32_t mapId, std::int32_t groupId) {
        std::string path;
        while (groupId != 0) {
            qarn::TReleasePtr<TGroupInfo> group(db_.GetGrpTable()->GetGroup(mapId, groupId));
            if (!group)
                return "missing " + std::to_string(groupId);
            path = group->Name + (path.empty() ? "" : "/" + path);
            groupId = group->ParentId;
        }
        return path;
    }
    std::size_t GroupCount(std::int32_t mapId) {
        qarn::TReleasePtr<qarn::TLongIntListCom> ids(
            db_.GetGrpTable()->GetAllSubGroupIds(mapId, 0));
        return static_cast<std::size_t>(ids->Count());
    }

    void Copy(TZtClipboardDatabase& clipboard, const TIds& ids) {
        clipboard.CopyItems(source_, IdList(ids).get());
    }
    TIds Paste(TZtClipboardDatabase& clipboard, std::int32_t mapId, std::int32_t offset = 0,
               std::uint8_t groupMode = 0, qarn::TLongIntListCom* deleted = nullptr) {
        qarn::TReleasePtr<qarn::TLongIntListCom> pasted(
            clipboard.PasteItems(mapId, 0, offset, deleted, groupMode, false));
        return Ids(*pasted);
    }

    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter installed_{presenter_};
    TDataTypesbase db_{"ZANLOCAL"};
    fs::path folder_;
    std::int32_t source_ = 0;
    std::int32_t other_ = 0;
};

// A clipboard on the project, with the stand-in library of Variant.
struct TClipboardOn {
    TClipboardOn(TDataTypesbaseInterface& database, const std::string& variant)
        : Object(ProgramFolder(variant)) {
        Object.SetTargetDatabase(&database);
    }
    TZtClipboardDatabase Object;
};

TEST_F(Clipboard, CopyKeepsEachElementAndEachGroupOfTheirChainsOnce) {
    const std::int32_t top = AddGroup(source_, "Top", 0);
    const std::int32_t mid = AddGroup(source_, "Mid", top);
    const std::int32_t leaf = AddGroup(source_, "Leaf", mid);
    const std::int32_t lone = AddGroup(source_, "Lone", 0);
    const std::int32_t e1 = AddElement(kPointSource, "E1", "One", 100, leaf);
    const std::int32_t e2 = AddElement(kRoad, "E2", "Two", 200, mid);
    const std::int32_t e3 = AddElement(kPointSource, "E3", "Three", 300, lone);
    TClipboardOn clipboard(db_, "full");
    // An id without an element and a repeated id add nothing.
    Copy(clipboard.Object, {e1, e2, 999, e1, e3});

    // With parents: the chain Top/Mid/Leaf and Lone, each once.
    const TIds withParents = Paste(clipboard.Object, other_, 0, 3);
    ASSERT_EQ(withParents.size(), 3u);
    EXPECT_EQ(GroupCount(other_), 4u);
    EXPECT_EQ(GroupPath(other_, GroupOf(other_, withParents[0])), "Top/Mid/Leaf");
    EXPECT_EQ(GroupPath(other_, GroupOf(other_, withParents[1])), "Top/Mid");
    EXPECT_EQ(GroupPath(other_, GroupOf(other_, withParents[2])), "Lone");

    // Without parents: each element's own group at the top.
    const std::int32_t third = AddModel("Third", kMethod);
    const TIds withoutParents = Paste(clipboard.Object, third, 0, 2);
    ASSERT_EQ(withoutParents.size(), 3u);
    EXPECT_EQ(GroupCount(third), 3u);
    EXPECT_EQ(GroupPath(third, GroupOf(third, withoutParents[0])), "Leaf");
    EXPECT_EQ(GroupPath(third, GroupOf(third, withoutParents[1])), "Mid");

    // No group, and the group given.
    const std::int32_t given = AddGroup(third, "Given", 0);
    for (const std::uint8_t mode : {0, 1, 4}) {
        qarn::TReleasePtr<qarn::TLongIntListCom> pasted(
            clipboard.Object.PasteItems(third, given, 0, nullptr, mode, true));
        ASSERT_EQ(pasted->Count(), 3);
        EXPECT_EQ(GroupOf(third, pasted->Get(0)), mode == 0 ? 0 : given) << int(mode);
    }
}

TEST_F(Clipboard, PastesIntoTheSourceModelMoveOnAndCarryTheLinks) {
    const std::int32_t e1 = AddElement(kPointSource, "E1", "One", 100);
    const std::int32_t e3 = AddElement(kPointSource, "E3", "Three", 300);
    const std::int32_t e2 = AddElement(kRoad, "E2", "Two", 200, 0, {e1, e3, 999999});
    TClipboardOn clipboard(db_, "full");
    Copy(clipboard.Object, {e1, e2});

    TClipboardStatus status;
    clipboard.Object.GetStatus(status);
    EXPECT_EQ(status.Valid, 1);
    EXPECT_EQ(status.Kind, 1);
    EXPECT_EQ(status.DatabaseId, db_.GetDatabaseId());
    EXPECT_EQ(status.ProjectPath, folder_.string());
    EXPECT_EQ(status.MapId, source_);
    EXPECT_EQ(status.MethodId, kMethod);
    EXPECT_EQ(status.PasteOffset, 0);

    const TIds first = Paste(clipboard.Object, source_, 5);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0], e1);
    EXPECT_NE(first[1], e2);
    EXPECT_EQ(X(source_, first[0]), 105);
    EXPECT_EQ(X(source_, first[1]), 205);
    // A link to a pasted element follows it, one to an element of the model
    // stays, one to nothing goes; the road's kids carry the same links.
    const TLinkIds expected{first[0], e3, 0};
    EXPECT_EQ(Links(source_, first[1]), expected);
    qarn::TReleasePtr<qarn::TLongIntListCom> kids(
        db_.GetElmTable()->GetTopTable()->GetKidIds(source_, first[1]));
    ASSERT_EQ(kids->Count(), 2);
    for (int i = 0; i < kids->Count(); ++i)
        EXPECT_EQ(Links(source_, kids->Get(i)), expected) << "kid " << i;
    EXPECT_EQ(Links(source_, e2), (TLinkIds{e1, e3, 999999})) << "the original keeps its links";

    const TIds second = Paste(clipboard.Object, source_, 5);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(X(source_, second[0]), 110);
    clipboard.Object.GetStatus(status);
    EXPECT_EQ(status.PasteOffset, 10);

    // A new copy starts again.
    Copy(clipboard.Object, {e1});
    const TIds third = Paste(clipboard.Object, source_, 5);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(X(source_, third[0]), 105);
}

struct TReplaceCase {
    std::vector<int> Answers; // button indexes: Yes, No, Yes to All, No to All; -1 closed
    std::vector<bool> Replaced;
};

TEST_F(Clipboard, ReplaceQuestionInAnotherModelOfTheProject) {
    const TIds elements = {AddElement(kPointSource, "E1", "One", 100),
                           AddElement(kPointSource, "E2", "Two", 200),
                           AddElement(kRoad, "E3", "Three", 300)};
    const std::int32_t copy = CopyOfSource();
    TClipboardOn clipboard(db_, "full");
    Copy(clipboard.Object, elements);

    const TReplaceCase cases[] = {
        {{0, 0, 1}, {true, true, false}}, {{0, 3}, {true, false, false}},
        {{1}, {false, false, false}},     {{3}, {false, false, false}},
        {{2}, {true, true, true}},        {{-1}, {false, false, false}},
    };
    for (const TReplaceCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first answer " << c.Answers.front());
        TIds geoIds;
        for (const std::int32_t id : elements)
            geoIds.push_back(Row(copy, id).GeoId);
        for (const int answer : c.Answers)
            presenter_.Answer(answer);
        const std::size_t shownBefore = presenter_.Shown().size();
        qarn::TLongIntListCom deleted;
        deleted.Add(12345); // emptied first
        const TIds pasted = Paste(clipboard.Object, copy, 0, 0, &deleted);

        EXPECT_EQ(presenter_.Shown().size() - shownBefore, c.Answers.size());
        ASSERT_EQ(pasted.size(), elements.size());
        TIds expectedDeleted;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            EXPECT_EQ(pasted[i] == elements[i], c.Replaced[i]) << i;
            if (c.Replaced[i]) {
                expectedDeleted.push_back(geoIds[i]);
                EXPECT_NE(Row(copy, elements[i]).GeoId, geoIds[i]) << i;
            } else {
                EXPECT_EQ(Row(copy, elements[i]).GeoId, geoIds[i]) << "kept " << i;
            }
        }
        EXPECT_EQ(Ids(deleted), expectedDeleted);
    }
    const plat::ui::TMessageRequest& question = presenter_.Shown().front();
    EXPECT_EQ(question.Kind, TMessageKind::Question);
    EXPECT_EQ(question.Caption, "Replace item");
    EXPECT_EQ(question.Text,
              "The item 'E1-One' already exitst.\nDo you want to override this item ?");
    EXPECT_EQ(question.Buttons, (std::vector<std::string>{"Yes", "No", "Yes to All", "No to All"}));
}

TEST_F(Clipboard, RefusedTypesAreLeftOutWithOneWarning) {
    const std::int32_t b1 = AddElement(kBuilding, "B1", "Building one", 100);
    const std::int32_t b2 = AddElement(kBuilding, "B2", "Building two", 200);
    const std::int32_t s1 = AddElement(kPointSource, "S1", "Source one", 300);
    struct TCase {
        TIds Copied;
        std::size_t Pasted;
        const char* Warning;
    };
    const TCase cases[] = {
        {{b1, s1, b2}, 1, "2 elements could not be copied to the current model."},
        {{b2, s1}, 1, "Element 'B2 - Building two' could not be copied to the current model."},
    };
    TClipboardOn clipboard(db_, "full");
    for (const TCase& c : cases) {
        presenter_.Answer(0);
        Copy(clipboard.Object, c.Copied);
        const std::size_t shownBefore = presenter_.Shown().size();
        EXPECT_EQ(Paste(clipboard.Object, AddModel("Other method", kOtherMethod)).size(), c.Pasted);
        ASSERT_EQ(presenter_.Shown().size(), shownBefore + 1);
        EXPECT_EQ(presenter_.Shown().back().Kind, TMessageKind::Warning);
        EXPECT_EQ(presenter_.Shown().back().Caption, "Warning");
        EXPECT_EQ(presenter_.Shown().back().Text, c.Warning);
    }
    // Within one calculation method every type goes.
    const std::int32_t sameMethod = AddModel("Same method", kMethod);
    Copy(clipboard.Object, {b1, b2});
    EXPECT_EQ(Paste(clipboard.Object, sameMethod).size(), 2u);
}

TEST_F(Clipboard, ElementTheLibraryCannotConvertIsLeftOutAndLinksStayPaired) {
    const std::int32_t lost = AddElement(kPointSource, "NOCOPY", "Not convertible", 50);
    const std::int32_t e1 = AddElement(kPointSource, "E1", "One", 100);
    const std::int32_t e2 = AddElement(kPointSource, "E2", "Two", 200, 0, {e1, 0, 0});
    SetLinks(e1, {e2, 0, 0});
    SetLinks(lost, {e2, 0, 0});
    const std::int32_t copy = CopyOfSource();
    TClipboardOn clipboard(db_, "full");
    Copy(clipboard.Object, {lost, e1, e2});

    const TIds pasted = Paste(clipboard.Object, source_);
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(Links(source_, pasted[0]), (TLinkIds{pasted[1], 0, 0}));
    EXPECT_EQ(Links(source_, pasted[1]), (TLinkIds{pasted[0], 0, 0}));

    // Replacing it in another model keeps the element there, as nothing
    // would take its place; the next collision is asked about again.
    const std::int32_t lostGeo = Row(copy, lost).GeoId;
    presenter_.Answer(0);
    presenter_.Answer(1);
    qarn::TLongIntListCom deleted;
    const TIds intoCopy = Paste(clipboard.Object, copy, 0, 0, &deleted);
    EXPECT_EQ(presenter_.Shown().size(), 2u);
    ASSERT_EQ(intoCopy.size(), 2u);
    EXPECT_EQ(Row(copy, lost).GeoId, lostGeo);
    EXPECT_EQ(deleted.Count(), 0);
}

TEST_F(Clipboard, WithoutTheTranslationFunctionsPastesStoreNothing) {
    const std::int32_t e1 = AddElement(kPointSource, "E1", "One", 100);
    struct TCase {
        const char* Variant;
        std::size_t IntoSource;
        std::size_t IntoOther;
    };
    for (const TCase& c : {TCase{"", 0, 0}, TCase{"translateonly", 1, 0}, TCase{"full", 1, 1}}) {
        SCOPED_TRACE(c.Variant);
        TClipboardOn clipboard(db_, c.Variant);
        Copy(clipboard.Object, {e1});
        TClipboardStatus status;
        clipboard.Object.GetStatus(status);
        EXPECT_EQ(status.Valid, 1) << "the copy fills the clipboard in any case";
        EXPECT_EQ(Paste(clipboard.Object, source_).size(), c.IntoSource);
        EXPECT_EQ(Paste(clipboard.Object, other_).size(), c.IntoOther);
    }
}

TEST_F(Clipboard, CutTakesTheElementsOutOfTheModel) {
    const std::int32_t e1 = AddElement(kPointSource, "E1", "One", 100);
    const std::int32_t e2 = AddElement(kRoad, "E2", "Two", 200);
    const std::int32_t e3 = AddElement(kPointSource, "E3", "Three", 300);
    TClipboardOn clipboard(db_, "full");
    clipboard.Object.CopyItemsEx(source_, IdList({e1, e2}).get());
    EXPECT_EQ(Row(source_, e1).ElmId, 0);
    EXPECT_EQ(Row(source_, e2).ElmId, 0);
    EXPECT_EQ(Row(source_, e3).ElmId, e3);
    const TIds pasted = Paste(clipboard.Object, other_);
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(X(other_, pasted[1]), 200);
}

TEST(ClipboardWithoutTable, TemporaryFolderHoldingAProjectGivesAnEmptyClipboard) {
    qarn::SetProductIdentity("V5.05");
    const fs::path temporary = qarn::GetModuleTempFolder();
    db50::testing::WriteIdentity(temporary, 1031, ptNormal);
    {
        TZtClipboardDatabase clipboard(ProgramFolder("full"));
        EXPECT_EQ(clipboard.ClipboardTable(), nullptr);
        TDataTypesbase db("ZANLOCAL");
        clipboard.SetTargetDatabase(&db);
        EXPECT_EQ(clipboard.GetTargetDatabase(), nullptr);
        TClipboardStatus status;
        status.Valid = 1;
        clipboard.SetStatus(status);
        clipboard.GetStatus(status);
        EXPECT_EQ(status.Valid, 0);
        qarn::TLongIntListCom deleted;
        deleted.Add(7);
        qarn::TReleasePtr<qarn::TLongIntListCom> pasted(
            clipboard.PasteItems(1, 0, 0, &deleted, 0, false));
        EXPECT_EQ(pasted->Count(), 0);
        EXPECT_EQ(deleted.Count(), 0);
    }
    for (const auto& entry : fs::directory_iterator(temporary))
        if (entry.path().stem() == "DBID")
            fs::remove(entry.path());
    TZtClipboardDatabase clipboard(ProgramFolder("full"));
    EXPECT_NE(clipboard.ClipboardTable(), nullptr);
}

} // namespace
