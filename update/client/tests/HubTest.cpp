// The notification hub: registration ids, lists walked last first with
// registrations dropped lazily, single-handler slots.
#include "morvane/MainHub.h"
#include "qarn/L_IdList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using morvane::THubMethod;
using morvane::TMainComHub;

class HubTest : public ::testing::Test {
protected:
    // The program-wide hub is freed after each test, so registrations and the Active flag do not
    // carry over.
    ~HubTest() override { morvane::FreeMainComHub(); }
    // The reference is taken when the fixture is built, so it refers to the hub current at that
    // time.
    TMainComHub& hub_ = morvane::MainComHub();
};

// With no registrations, notifications do nothing, the active model id answers 0, and a pick is
// refused. The selection is still an empty list, which the caller releases.
TEST_F(HubTest, WithoutRegistrationsNotificationsDoNothing) {
    hub_.NotifyActiveModelChanged(3);
    hub_.NotifyItemDeleting(nullptr);
    EXPECT_EQ(hub_.GetActiveModelId(), 0);
    EXPECT_FALSE(hub_.RequestPick(1400, 5));
    qarn::TLongIntListCom* selected = hub_.GetSelectedItems();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->Count(), 0);
    selected->Release();
}

// Ids count up from 0. After id 1 is freed, FindMethod no longer finds it, and the next
// registration takes 2 rather than 1. Its Description names the registration method and the id.
TEST_F(HubTest, IdsCountUpAndAreNeverReused) {
    std::unique_ptr<THubMethod> a(hub_.RegisterNotifyActiveModelChanged([](std::int32_t) {}));
    std::unique_ptr<THubMethod> b(hub_.RegisterNotifyActiveModelChanged([](std::int32_t) {}));
    EXPECT_EQ(a->Id(), 0);
    EXPECT_EQ(b->Id(), 1);
    EXPECT_EQ(b->Description, "RegisterNotifyActiveModelChanged -> 1");
    b.reset();
    EXPECT_EQ(hub_.FindMethod(1), nullptr);
    EXPECT_EQ(hub_.FindMethod(-1), nullptr);
    std::unique_ptr<THubMethod> c(hub_.RegisterNotifyActiveModelChanged([](std::int32_t) {}));
    EXPECT_EQ(c->Id(), 2);
    EXPECT_EQ(hub_.FindMethod(0), a.get());
}

// Four handlers are registered in order. Notification walks them last first, skipping the freed
// one and the disabled one, so only "last 9" and then "first" run, with the passed id reaching the
// handler.
TEST_F(HubTest, ListRunsLastRegisteredFirstAndSkipsFreedAndDisabled) {
    std::vector<std::string> calls;
    std::unique_ptr<THubMethod> first(
        hub_.RegisterNotifyActiveModelChanged([&](std::int32_t id) { calls.push_back("first"); }));
    std::unique_ptr<THubMethod> freed(
        hub_.RegisterNotifyActiveModelChanged([&](std::int32_t) { calls.push_back("freed"); }));
    std::unique_ptr<THubMethod> off(
        hub_.RegisterNotifyActiveModelChanged([&](std::int32_t) { calls.push_back("off"); }));
    std::unique_ptr<THubMethod> last(hub_.RegisterNotifyActiveModelChanged(
        [&](std::int32_t id) { calls.push_back("last " + std::to_string(id)); }));
    freed.reset();
    off->Enabled = false;
    hub_.NotifyActiveModelChanged(9);
    EXPECT_EQ(calls, (std::vector<std::string>{"last 9", "first"}));

    calls.clear();
    // Clearing the hub's Active flag suppresses every handler.
    hub_.Active = false;
    hub_.NotifyActiveModelChanged(9);
    EXPECT_TRUE(calls.empty());
}

// Handler c runs first and frees a and b mid-walk. Neither is called, and the walk survives their
// removal on this and later notifications.
TEST_F(HubTest, WalkSurvivesHandlersThatEndRegistrations) {
    std::vector<std::string> calls;
    std::unique_ptr<THubMethod> a, b, c;
    a.reset(hub_.RegisterNotifyActiveModelChanged([&](std::int32_t) { calls.push_back("a"); }));
    b.reset(hub_.RegisterNotifyActiveModelChanged([&](std::int32_t) { calls.push_back("b"); }));
    // The last one, called first, ends the other two registrations.
    c.reset(hub_.RegisterNotifyActiveModelChanged([&](std::int32_t) {
        calls.push_back("c");
        a.reset();
        b.reset();
    }));
    hub_.NotifyActiveModelChanged(1);
    EXPECT_EQ(calls, std::vector<std::string>{"c"});
    calls.clear();
    hub_.NotifyActiveModelChanged(2);
    EXPECT_EQ(calls, std::vector<std::string>{"c"});
}

// A slot handler answers through THubArgs: GetActiveModelId reads AnswerId, and RequestPick passes
// Value and ItemId and reads Accepted.
TEST_F(HubTest, SingleSlotsAnswerAndForgetFreedHandlers) {
    std::unique_ptr<THubMethod> active(hub_.RegisterSlot(
        morvane::THubSlot::GetActiveModelId, [](morvane::THubArgs& args) { args.AnswerId = 12; }));
    EXPECT_EQ(hub_.GetActiveModelId(), 12);
    int picks = 0;
    std::unique_ptr<THubMethod> pick(
        hub_.RegisterSlot(morvane::THubSlot::RequestPick, [&](morvane::THubArgs& args) {
            ++picks;
            args.Accepted = args.Value == 1400 && args.ItemId == 5;
        }));
    EXPECT_TRUE(hub_.RequestPick(1400, 5));
    EXPECT_FALSE(hub_.RequestPick(2000, 5));
    pick.reset();
    EXPECT_FALSE(hub_.RequestPick(1400, 5));
    // A new registration under the same slot is called again.
    pick.reset(hub_.RegisterSlot(morvane::THubSlot::RequestPick,
                                 [&](morvane::THubArgs& args) { args.Accepted = true; }));
    EXPECT_TRUE(hub_.RequestPick(1, 1));
    // picks counts only the first handler's two calls. Once it was freed, neither the refused pick
    // nor the new handler's call reached it.
    EXPECT_EQ(picks, 2);
}

// Creating a second hub makes it the one MainComHub answers. The first hub's registration is then
// ended by its owner, and the current hub is freed.
TEST(HubLifetime, RegistrationsOutliveTheirHub) {
    auto* hub = new TMainComHub();
    std::unique_ptr<THubMethod> method(hub->RegisterNotifyActiveModelChanged([](std::int32_t) {}));
    // A new hub replaces the program-wide one; the old registration stays its
    // owner's and ends without touching a hub.
    auto* next = new TMainComHub();
    EXPECT_EQ(&morvane::MainComHub(), next);
    method.reset();
    morvane::FreeMainComHub();
}

} // namespace
