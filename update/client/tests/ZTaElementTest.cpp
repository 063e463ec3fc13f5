// The application element over a real 5.1 project whose model uses the test
// plug-in's method 258: the registry's use counts, saving through the item
// handlers, and editing item properties.
#include "ProjectFixture.h"
#include "contracts/elements/ElemData.h"
#include "contracts/elements/GenInfo.h"
#include "morvane/MethList.h"
#include "qarn/L_IdList.h"
#include "qarn/L_Identity.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using clienttest::MakeItem;
using morvane::TElementData;

// What the plug-in's calls ask of the test, and what they answered.
std::vector<std::string> GCalls;
// For each call name, the answers still to be given, taken from the front. A name with none left
// answers 0.
std::map<std::string, std::vector<std::int32_t>> GAnswers;

} // namespace

// Exported with C linkage and default visibility so that the plug-in finds it with dlsym over the
// global scope. The recorded line carries the item's id for CheckItem, or n for BeforeSave and
// BeforeSaveSource: a BeforeSave from the handler of type 600 is recorded as "BeforeSave 600".
// Answers are looked up under the bare name.
extern "C" __attribute__((visibility("default"))) std::int32_t
ZtcPluginCall(const char* what, void* a, void* b, std::int32_t n) {
    std::string call = what;
    if (call == "CheckItem" && b)
        call += " " + std::to_string(static_cast<TElementData*>(b)->GetId());
    if (call == "BeforeSave" || call == "BeforeSaveSource")
        call += " " + std::to_string(n);
    GCalls.push_back(call);
    // operator[] adds an empty queue for a name never scripted, so that call answers 0.
    std::vector<std::int32_t>& answers = GAnswers[what];
    if (answers.empty())
        return 0;
    const std::int32_t answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

namespace {

// Runs against a model of method 258. The base constructor runs first, so the model exists before
// the method list loads the plug-ins from ZT_CLIENT_PLUGIN_DIR.
class ZTaElementTest : public clienttest::ClientProjectTest {
protected:
    ZTaElementTest() : ClientProjectTest(258) {
        // The recorded calls and scripted answers are globals, so each test starts by emptying
        // what earlier tests left.
        GCalls.clear();
        GAnswers.clear();
        qarn::SetProductIdentity("V5.00");
        methods_ = new morvane::TMethodList(ZT_CLIENT_PLUGIN_DIR, &status_, &host_);
        morvane::MethodList = methods_;
    }
    ~ZTaElementTest() override {
        morvane::MethodList = nullptr;
        delete methods_;
    }
    // Each call is a get that must be balanced by a Release, as the first test shows through the
    // use count.
    morvane::TZTaElement* Element() { return morvane::GetZTaElementObject(mapId_); }

    morvane::TMethodList* methods_;
};

// Two gets answer the same object, and only the second Release brings the count to 0.
// ReleaseZTaElement frees the object at once, even though two gets are still unreleased.
TEST_F(ZTaElementTest, SharedPerModelAndFreedByTheLastRelease) {
    morvane::TZTaElement* first = Element();
    morvane::TZTaElement* second = Element();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->MethodId, 258);
    EXPECT_EQ(first->GetPeriod()->HourCount(1), 12);
    first->Release();
    EXPECT_EQ(morvane::ZTaElementCount(), 1);
    second->Release();
    EXPECT_EQ(morvane::ZTaElementCount(), 0);

    Element();
    Element();
    morvane::ReleaseZTaElement(mapId_);
    EXPECT_EQ(morvane::ZTaElementCount(), 0);
}

// State 0x02 is set before saving. The first save gives the item a positive id, writes it back
// into the item and runs BeforeSave and then BeforeSaveSource of the type-600 handler.
TEST_F(ZTaElementTest, SaveItemRunsTheHandlersAndAnswersTheId) {
    ASSERT_TRUE(wrapper_->OpenModel(mapId_));
    morvane::TZTaElement* element = Element();
    TElementData* source = MakeItem(600, 0);
    source->SetState(0x02);
    const std::int32_t id = element->SaveItem(source);
    EXPECT_GT(id, 0);
    EXPECT_EQ(source->GetId(), id);
    EXPECT_EQ(GCalls, (std::vector<std::string>{"BeforeSave 600", "BeforeSaveSource 600"}));
    // Unchanged and stored: nothing happens.
    GCalls.clear();
    EXPECT_EQ(element->SaveItem(source), id);
    EXPECT_TRUE(GCalls.empty());
    // A building is no source.
    TElementData* building = MakeItem(100, 0);
    element->SaveItem(building);
    EXPECT_EQ(GCalls, std::vector<std::string>{"BeforeSave 100"});
    EXPECT_EQ(db_->GetElmTable()->GetItemCount(mapId_), 2);
    element->Release();
}

// Of 41 items, the one already saved with state 0x02 raises no handler call, so 40 calls follow.
// Progress is reported at steps 0, 20 and 40.
TEST_F(ZTaElementTest, SaveItemsPassesOverUnchangedStoredItems) {
    ASSERT_TRUE(wrapper_->OpenModel(mapId_));
    morvane::TZTaElement* element = Element();
    TElementData* stored = MakeItem(100, 0);
    stored->SetState(0x02);
    element->SaveItem(stored);
    morvane::TElementDataList items;
    items.Add(stored);
    for (int i = 0; i < 40; ++i)
        items.Add(MakeItem(100, 0)); // new, state 0
    GCalls.clear();
    status_.Log.clear();
    element->SaveItems(&items);
    EXPECT_EQ(db_->GetElmTable()->GetItemCount(mapId_), 41);
    EXPECT_EQ(GCalls.size(), 40u);
    EXPECT_EQ(status_.Log, (std::vector<std::string>{"Begin Saving changes... 41 busy", "Step 0",
                                                     "Step 20", "Step 40", "End 8"}));
    element->Release();
}

TEST_F(ZTaElementTest, ItemsByCategoryOfTheMethodsTypes) {
    ASSERT_TRUE(wrapper_->OpenModel(mapId_));
    morvane::TZTaElement* element = Element();
    std::vector<std::int32_t> sources, buildings;
    for (std::uint16_t type : {600, 100, 600, 1300}) {
        TElementData* item = MakeItem(type, 0);
        item->SetState(0x02);
        const std::int32_t id = element->SaveItem(item);
        if (type == 600)
            sources.push_back(id);
        else if (type == 100)
            buildings.push_back(id);
    }
    // Copies a list's ids and releases the list, so each call of GetItemIdsOfCategory below is
    // balanced.
    auto ids = [](qarn::TLongIntListCom* list) {
        std::vector<std::int32_t> out;
        for (int i = 0; i < list->Count(); ++i)
            out.push_back(list->Get(i));
        list->Release();
        return out;
    };
    // Barriers (1300) are no type of the method: they are not listed.
    EXPECT_EQ(ids(element->GetItemIdsOfCategory(0)), sources);
    // Category 2 answers the buildings (type 100) and category 0 the sources (type 600). Category
    // 1 is empty because no saved type falls in it.
    EXPECT_EQ(ids(element->GetItemIdsOfCategory(2)), buildings);
    EXPECT_TRUE(ids(element->GetItemIdsOfCategory(1)).empty());
    element->Release();
}

TEST_F(ZTaElementTest, ResultTableOpensForListedItemsOnly) {
    ASSERT_TRUE(wrapper_->OpenModel(mapId_));
    morvane::TZTaElement* element = Element();
    TElementData* source = MakeItem(600, 0);
    source->SetState(0x02);
    element->SaveItem(source);
    morvane::TElementDataList items;
    items.Add(source);
    // Without the results form the table cannot open.
    morvane::SetResultTableOpener(nullptr);
    // The throw comes from the missing opener, before anything is listed.
    EXPECT_THROW(element->ShowResultTable(&items), plat::Exception);
    int opened = 0;
    morvane::SetResultTableOpener(
        [&](std::int32_t model, morvane::TElementQueryList& listed, std::uint16_t method) {
            ++opened;
            EXPECT_EQ(model, mapId_);
            EXPECT_EQ(method, 258);
            EXPECT_EQ(listed.Count(), 1);
        });
    // The opener runs once, for the one listed source. The empty list below never reaches it, so
    // opened stays 1.
    element->ShowResultTable(&items);
    morvane::TElementDataList none;
    element->ShowResultTable(&none);
    EXPECT_EQ(opened, 1);
    // The opener is a global setting; clearing it keeps this test's lambda, which captures locals,
    // from outliving the test.
    morvane::SetResultTableOpener(nullptr);
    element->Release();
}

TEST_F(ZTaElementTest, LoadedItemsAreCheckedByTheModelsMethod) {
    clienttest::TElementData* a = MakeItem(100, 0);
    // Both items are made with id 0 and stored before the wrapper opens the model. The checks
    // below show they came back as 1 and 2, one CheckItem each.
    StoreBeforeOpen({a, MakeItem(600, 0)});
    ASSERT_TRUE(wrapper_->OpenModel(mapId_));
    std::vector<std::string> checks;
    for (const std::string& call : GCalls)
        if (call.rfind("CheckItem", 0) == 0)
            checks.push_back(call);
    EXPECT_EQ(checks, (std::vector<std::string>{"CheckItem 1", "CheckItem 2"}));
}

TEST_F(ZTaElementTest, EditingManyItemsAsksFirst) {
    ASSERT_TRUE(wrapper_->OpenModel(mapId_));
    morvane::TZTaElement* element = Element();
    qarn::TLongIntListCom ids;
    for (int i = 0; i < 101; ++i) {
        TElementData* item = MakeItem(100, 0);
        item->SetState(0x02);
        ids.Add(element->SaveItem(item));
    }
    morvane::TModelView view;
    view.Element = element;

    // 101 items: the question comes first; No ends the edit untouched.
    presenter_.Answer(1);
    GCalls.clear();
    EXPECT_EQ(morvane::EditItems(view, ids, 0), 0);
    ASSERT_EQ(presenter_.Shown().size(), 1u);
    EXPECT_EQ(presenter_.Shown()[0].Caption, "Show Properties");
    EXPECT_TRUE(GCalls.empty());

    // 100 items: no question; the handler's edit is done and the items saved.
    ids.Delete(100);
    GAnswers["Edit"] = {1};
    EXPECT_EQ(morvane::EditItems(view, ids, 0x08), 0);
    // Still the one question from the first edit: this time none was shown.
    EXPECT_EQ(presenter_.Shown().size(), 1u);
    EXPECT_EQ(GCalls, (std::vector<std::string>{"SetElement", "Edit"}));
    element->Release();
}

TEST_F(ZTaElementTest, APickThatTheMapCannotTakeEndsCancelled) {
    ASSERT_TRUE(wrapper_->OpenModel(mapId_));
    morvane::TZTaElement* element = Element();
    TElementData* item = MakeItem(100, 0);
    item->SetState(0x02);
    const std::int32_t id = element->SaveItem(item);
    morvane::TModelView view;
    view.Element = element;
    // Edit asks for a pick; no map takes it, so the pick comes back cancelled
    // and the handler finishes.
    GAnswers["Edit"] = {2};
    // The pick asks for type 600. With no map to take it, ApplyPick is still called, and EditState
    // ends at 0.
    GAnswers["GetPickItemType"] = {600};
    GAnswers["ApplyPick"] = {1};
    GCalls.clear();
    morvane::ShowItemProperties(view, id, 0);
    EXPECT_EQ(GCalls,
              (std::vector<std::string>{"SetElement", "Edit", "GetPickItemType", "ApplyPick"}));
    EXPECT_EQ(view.EditState, 0);
    element->Release();
}

} // namespace
