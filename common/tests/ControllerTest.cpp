#include "qarn/C_Memo.h"
#include "qarn/C_PageCn.h"
#include "qarn/C_QARN.h"

#include <gtest/gtest.h>

using namespace qarn;

TEST(ErrorHint, Placement) {
    const TSize screen{1024, 768};
    const TSize hint{200, 20};
    struct Case {
        const char* Name;
        TPoint Field;
        int FieldHeight;
        TPoint Expected;
    } cases[] = {
        {"below the field", {100, 100}, 21, {100, 121}},
        {"right edge", {900, 100}, 21, {824, 121}},
        {"bottom edge: above the field", {100, 740}, 21, {100, 720}},
        {"both edges", {1000, 750}, 15, {824, 730}},
        {"touching the bottom fits", {100, 727}, 21, {100, 748}},
        {"field below the screen: on the bottom edge", {100, 800}, 21, {100, 748}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceErrorHint(c.Field, c.FieldHeight, hint, screen), c.Expected) << c.Name;
}

namespace {

struct TFakeField : TEntryField {
    TFakeField(TPoint origin, int code) : Origin(origin), Code(code) {}
    TPoint ScreenOrigin() const override { return Origin; }
    int ClientHeight() const override { return 21; }
    int Validate(std::string& text) override {
        text = "own text";
        return Code;
    }
    TPoint Origin;
    int Code;
};

// Records the hints shown through it.
struct THints {
    struct Shown {
        TPoint At;
        std::string Text;
    };
    std::vector<Shown> Shown;
    int Alive = 0;

    THintWindowFactory Factory() {
        return [this] {
            struct Window : THintWindow {
                explicit Window(THints& owner) : Owner(owner) { ++owner.Alive; }
                ~Window() override { --Owner.Alive; }
                TSize Measure(const std::string& text) override {
                    return {static_cast<int>(6 * text.size()), 20};
                }
                TSize ScreenSize() const override { return {1024, 768}; }
                void ShowAt(TPoint at, const std::string& text) override {
                    Owner.Shown.push_back({at, text});
                }
                THints& Owner;
            };
            return std::make_unique<Window>(*this);
        };
    }
};

} // namespace

TEST(Controller, DefaultColours) {
    TqarnController controller(nullptr);
    EXPECT_EQ(controller.ReadOnlyColor, GetReadOnlyColor());
    EXPECT_EQ(controller.ReadOnlyFontColor, clWindowText);
    EXPECT_EQ(controller.MultiEditColor, 0xFFFF00);
    EXPECT_EQ(controller.MultiEditFontColor, clWindowText);
}

TEST(Controller, EntryErrorShowsOneHintWithTheTableText) {
    THints hints;
    TqarnController controller(hints.Factory());
    TFakeField corner({1000, 750}, oeRequiredField);
    TFakeField other({10, 10}, 999);
    controller.ShowEntryError(corner, oeRequiredField, "");
    ASSERT_EQ(hints.Shown.size(), 1u);
    EXPECT_EQ(hints.Shown[0].Text, "A required field was left blank");
    // 31 characters of 6 pixels: right-aligned to the screen, above the field.
    EXPECT_EQ(hints.Shown[0].At, (TPoint{1024 - 186, 730}));
    controller.ShowEntryError(other, 999, "Custom");
    EXPECT_EQ(hints.Shown[1].Text, "Custom");
    EXPECT_EQ(hints.Alive, 1);
    EXPECT_EQ(controller.ErrorField(), &other);
    controller.HideErrorHint();
    EXPECT_EQ(hints.Alive, 0);
    EXPECT_FALSE(controller.HintShown());
}

TEST(Controller, DeactivationRemovesTheHintAfterThePreviousHandler) {
    THints hints;
    std::vector<std::string> events;
    ApplicationOnDeactivate() = [&] { events.push_back("previous"); };
    {
        TqarnController controller(hints.Factory());
        controller.OnClearError = [&](TEntryField*) { events.push_back("clear"); };
        TFakeField field({10, 10}, oeRangeError);
        controller.ShowEntryError(field, oeRangeError, "");
        ApplicationDeactivated();
        EXPECT_EQ(events, (std::vector<std::string>{"previous", "clear"}));
        EXPECT_FALSE(controller.HintShown());
        ApplicationDeactivated(); // the previous handler is back in place
        EXPECT_EQ(events.size(), 3u);
    }
    EXPECT_EQ(events.back(), "previous");
    ApplicationOnDeactivate() = nullptr;
}

TEST(Controller, ValidateForm) {
    THints hints;
    TqarnController controller(hints.Factory());
    TFakeField good({0, 0}, 0);
    TFakeField bad({0, 0}, oeInvalidNumber);
    controller.AddField(good);
    controller.AddField(bad);
    int userCalls = 0;
    controller.OnUserValidateForm = [&](TqarnController&, std::uint16_t& code) {
        ++userCalls;
        code = 7;
    };
    EXPECT_EQ(controller.ValidateForm(mrCancel), 0); // closing with cancel: no validation
    EXPECT_TRUE(hints.Shown.empty());
    EXPECT_EQ(controller.ValidateForm(mrOk), 0x8000);
    EXPECT_EQ(hints.Shown.at(0).Text, "An invalid number was entered in a numeric field");
    EXPECT_EQ(userCalls, 0);
    controller.RemoveField(bad);
    EXPECT_FALSE(controller.HintShown()); // its hint went with it
    EXPECT_EQ(controller.ValidateForm(mrNone), 7);
    EXPECT_EQ(userCalls, 1);
}

TEST(PageControl, InvalidFieldOnActivePageRefusesTheChangeOnlyWhenValidating) {
    THints hints;
    TqarnController controller(hints.Factory());
    TFakeField bad({0, 0}, oeRequiredField);
    TPageControlModel pages;
    pages.Controller = &controller;
    EXPECT_TRUE(pages.CanChange(true, {&bad}));
    pages.ValidateOnPageChange = true;
    EXPECT_FALSE(pages.CanChange(true, {&bad}));
    EXPECT_TRUE(controller.HintShown());
    EXPECT_FALSE(pages.CanChange(false, {}));
    std::uint16_t pageCode = 3;
    pages.OnUserValidatePage = [&](std::uint16_t& code) { code = pageCode; };
    EXPECT_FALSE(pages.CanChange(true, {}));
    pageCode = 0;
    EXPECT_TRUE(pages.CanChange(true, {}));
}

TEST(Memo, ReadOnlyTakesTheControllersColours) {
    TqarnController controller(nullptr);
    controller.ReadOnlyColor = 0x70ABCDEF;
    controller.ReadOnlyFontColor = clGrayText;
    TMemoModel memo;
    memo.SetReadOnly(true);
    EXPECT_EQ(memo.Color(), GetReadOnlyColor()); // before a controller is bound
    memo.SetController(&controller);
    EXPECT_EQ(memo.Color(), 0x70ABCDEF);
    EXPECT_EQ(memo.FontColor(), clGrayText);
    EXPECT_FALSE(memo.TabStop());
    memo.SetReadOnly(false);
    EXPECT_EQ(memo.Color(), clWindow);
    EXPECT_EQ(memo.FontColor(), clWindowText);
    EXPECT_TRUE(memo.TabStop());
}
