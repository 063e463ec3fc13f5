// The model window list over fake windows: which view is active, copies of
// its settings, and the announcements of a change of the active model; and
// the remembered choices.
#include "appc/ModelWindows.h"

#include "contracts/elements/GenInfo.h"
#include "morvane/MainHub.h"
#include "morvane/ZTaElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A model window whose only real behaviour is the Active flag the test sets. Caption, repaint and
// beep do nothing, so which view the list finds active depends on Active alone.
class TFakeWindow final : public morvane::TModelWindow {
public:
    bool IsActiveChild() const override { return Active; }
    void SetCaption(const std::string&) override {}
    void Repaint() override {}
    void Beep() override {}
    bool Active = false;
};

// Builds a view whose info carries the model id under kModelIdValue and the caption "Model <id>".
// View points into this object's own Window and Info, so a TFakeView must stay in place and
// outlive its use in the list.
struct TFakeView {
    explicit TFakeView(std::int32_t modelId) {
        Info->Values[morvane::TMDIinfo::kModelIdValue] = modelId;
        Info->Caption = "Model " + std::to_string(modelId);
        View.Window = &Window;
        View.MdiInfo = Info.get();
    }
    // The info is given up through Release rather than delete.
    struct TRelease {
        void operator()(morvane::TMDIinfo* info) const { info->Release(); }
    };
    TFakeWindow Window;
    std::unique_ptr<morvane::TMDIinfo, TRelease> Info{new morvane::TMDIinfo()};
    morvane::TModelView View;
};

class ModelWindowListTest : public ::testing::Test {
protected:
    // Each handler logs the announced id next to list_.ActiveModelId at that moment. The log
    // therefore shows whether the list stored the new id before or after each announcement.
    ModelWindowListTest() {
        changing_.reset(morvane::MainComHub().RegisterList(
            morvane::THubList::ActiveModelChanging, [this](morvane::THubArgs& args) {
                log_.push_back("changing " + std::to_string(args.ModelId) + " (kept " +
                               std::to_string(list_.ActiveModelId) + ")");
            }));
        changed_.reset(
            morvane::MainComHub().RegisterNotifyActiveModelChanged([this](std::int32_t id) {
                log_.push_back("changed " + std::to_string(id) + " (kept " +
                               std::to_string(list_.ActiveModelId) + ")");
            }));
    }
    // The registrations are reset before FreeMainComHub, so none is still held when the hub they
    // were made with is freed.
    ~ModelWindowListTest() override {
        changing_.reset();
        changed_.reset();
        morvane::FreeMainComHub();
    }

    appc::TModelWindowList list_;
    std::vector<std::string> log_;
    std::unique_ptr<morvane::THubMethod> changing_;
    std::unique_ptr<morvane::THubMethod> changed_;
};

TEST_F(ModelWindowListTest, AnnouncesEachChangeOfTheActiveModelOnce) {
    TFakeView first(7);
    TFakeView second(9);
    list_.Add(&first.View);
    list_.Add(&second.View);

    // No active window while nothing was announced: no change.
    EXPECT_EQ(list_.GetActiveMDIInfo(), nullptr);
    EXPECT_TRUE(log_.empty());

    second.Window.Active = true;
    // The three calls that follow leave a single changing/changed pair in the log, so asking again
    // while the same view stays active announces nothing more.
    EXPECT_EQ(list_.FindActiveIndex(), 1);
    EXPECT_EQ(list_.GetActiveMDIInfo(), &second.View);
    EXPECT_EQ(list_.GetActiveMDIInfo(), &second.View);
    // Changing comes before the id is kept, changed after.
    EXPECT_EQ(log_, (std::vector<std::string>{"changing 9 (kept -1)", "changed 9 (kept 9)"}));

    // Closing the last window announces -1.
    log_.clear();
    // Removing both views leaves no active window, which counts as one change, to -1.
    list_.Remove(&first.View);
    list_.Remove(&second.View);
    EXPECT_EQ(list_.GetActiveMDIInfo(), nullptr);
    EXPECT_EQ(log_, (std::vector<std::string>{"changing -1 (kept 9)", "changed -1 (kept -1)"}));
    EXPECT_EQ(list_.ActiveModelId, -1);
}

TEST_F(ModelWindowListTest, InfoCopiesAreNewAndOnlyInsideTheList) {
    TFakeView view(7);
    list_.Add(&view.View);
    // With one view in the list, index -1 and index 1 both lie outside it. With no window active
    // there is no active copy either, so all three give null.
    EXPECT_EQ(list_.GetInfoCopy(-1), nullptr);
    EXPECT_EQ(list_.GetInfoCopy(1), nullptr);
    EXPECT_EQ(list_.GetActiveInfoCopy(), nullptr);

    view.Window.Active = true;
    morvane::TMDIinfo* copy = list_.GetActiveInfoCopy();
    ASSERT_NE(copy, nullptr);
    // The copy is a different object holding the same caption and id, and the test releases it
    // itself.
    EXPECT_NE(copy, view.Info.get());
    EXPECT_EQ(copy->Caption, "Model 7");
    EXPECT_EQ(copy->Values[morvane::TMDIinfo::kModelIdValue], 7);
    copy->Release();
    // Copies announce nothing.
    EXPECT_TRUE(log_.empty());
}

TEST(ChoiceValuesTest, OneEntryPerNameWithTheLastValue) {
    appc::TChoiceValues values;
    std::int32_t value = 42;
    // An unknown name makes GetChoiceValue return false and leaves value at its earlier 42.
    EXPECT_FALSE(values.GetChoiceValue("ResultPeriod0000000A", value));
    EXPECT_EQ(value, 42);

    values.SetChoiceValue("ResultPeriod0000000A", 1);
    values.SetChoiceValue("ResultPeriod0000000A", 3);
    values.SetChoiceValue("ResultDecimals0000000A", 2);
    // The second set of the period name replaces the first, so the two names give 2 entries and
    // the period holds 3.
    EXPECT_EQ(values.Count(), 2);
    ASSERT_TRUE(values.GetChoiceValue("ResultPeriod0000000A", value));
    EXPECT_EQ(value, 3);
    // Names compare as the string list compares them: without case.
    ASSERT_TRUE(values.GetChoiceValue("resultdecimals0000000a", value));
    EXPECT_EQ(value, 2);
}

} // namespace
