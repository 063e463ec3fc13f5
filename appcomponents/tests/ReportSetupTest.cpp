/*
 * Checks the report setup helpers and their model: margin texts that are parsed, clamped,
 * normalised, validated and spun; font sizes and font lists; the button layout for what a report
 * offers; the footer text; and settings saved to and loaded from the user and installation inis.
 * The ini fixture makes a scratch folder with a config subfolder, and each Inis() call opens both
 * files afresh. The last test drives TReportSetupModel over a recording printer list and a
 * callback that returns the shown settings. It checks which printer becomes current and when the
 * settings are written.
 */
#include "appc/F_RepSet.h"
#include "plat/IniFile.h"
#include "plat/Settings.h"
#include "qarn/L_Identity.h"
#include "qarn/L_Ini.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace appc {
namespace {

TEST(ReportSetupMargins, TextsAreClampedNormalisedAndValidated) {
    struct TCase {
        const char* Text;
        std::int32_t Margin;    // MarginOf
        const char* Normalised; // on leaving the edit
        const char* Error;      // the controller's check
    };
    // MarginOf clamps into 5 .. 99, but the normalised text keeps the typed number: "100 mm" reads
    // as 99, stays "100 mm" and fails the maximum check. Both "abc" and "" read as the minimum 5
    // but normalise to "0 mm".
    const TCase cases[] = {
        {"12 mm", 12, "12 mm", ""},
        {" 12mm", 12, "12 mm", ""},
        {"12", 12, "12 mm", ""},
        {"3 mm", 5, "3 mm", "Minimum value is 5 mm"},
        {"150 mm", 99, "150 mm", "Maximum value is 99 mm"},
        {"99 mm", 99, "99 mm", ""},
        {"100 mm", 99, "100 mm", "Maximum value is 99 mm"},
        {"abc", 5, "0 mm", "Not a valid margin"},
        {"", 5, "0 mm", "Not a valid margin"},
    };
    for (const TCase& c : cases) {
        // Tags any failure with the case's text, so the failing row can be told apart.
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(MarginOf(c.Text), c.Margin);
        EXPECT_EQ(NormalisedMarginText(c.Text), c.Normalised);
        EXPECT_EQ(MarginError(c.Text), c.Error);
    }
    // MarginText clamps before formatting: 3 becomes "5 mm" and 150 becomes "99 mm".
    EXPECT_EQ(MarginText(3), "5 mm");
    EXPECT_EQ(MarginText(150), "99 mm");
    EXPECT_EQ(MarginText(12), "12 mm");
}

TEST(ReportSetupMargins, SpinKeepsTheUnitAndStopsAtTheLimits) {
    struct TCase {
        const char* Text;
        bool Up;
        const char* Spun;
    };
    // Spinning steps by one and stops at 5 and 99, so "98 mm" up gives "99 mm" and "6 mm" down
    // gives "5 mm". Text already outside the range comes back unchanged. Text without a unit stays
    // without one ("12" up gives "13"). An unreadable number counts as 0, so "x mm" up gives "1
    // mm".
    const TCase cases[] = {{"12 mm", true, "13 mm"}, {"12 mm", false, "11 mm"},
                           {"99 mm", true, "99 mm"}, {"5 mm", false, "5 mm"},
                           {"98 mm", true, "99 mm"}, {"6 mm", false, "5 mm"},
                           {"12", true, "13"},       {"x mm", true, "1 mm"},
                           {"3 mm", false, "3 mm"},  {"150 mm", true, "150 mm"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + (c.Up ? " up" : " down"));
        EXPECT_EQ(SpinMarginText(c.Text, c.Up), c.Spun);
    }
}

TEST(ReportSetupFonts, SizesListsAndChoices) {
    // Sizes are clamped to 2 .. 25, and spinning past either bound leaves the size as it is.
    EXPECT_EQ(ClampFontSize(1), 2);
    EXPECT_EQ(ClampFontSize(30), 25);
    EXPECT_EQ(SpinFontSize(25, true), 25);
    EXPECT_EQ(SpinFontSize(2, false), 2);
    EXPECT_EQ(SpinFontSize(9, true), 10);

    // Both lists come out sorted by name. Only the entries flagged true reach TableFonts.
    const TFontLists lists =
        MakeFontLists({{"Sans", false}, {"Mono", true}, {"Courier New", true}, {"Arial", false}});
    EXPECT_EQ(lists.PageFonts, (std::vector<std::string>{"Arial", "Courier New", "Mono", "Sans"}));
    EXPECT_EQ(lists.TableFonts, (std::vector<std::string>{"Courier New", "Mono"}));

    // A stored font the list lacks gives the first font; the match is exact.
    EXPECT_EQ(FontIndexOf(lists.TableFonts, "Mono"), 1);
    // The match is case sensitive: "mono" misses and falls back to index 0, while an empty list
    // gives -1.
    EXPECT_EQ(FontIndexOf(lists.TableFonts, "mono"), 0);
    EXPECT_EQ(FontIndexOf({}, "Mono"), -1);
    // The size is clamped as well: 40 becomes 25.
    EXPECT_EQ(ChosenFont(lists.TableFonts, 1, 40), (TPrintFont{"Mono", 25}));
    // No fonts offered: the fallback font, not a read past the list.
    EXPECT_EQ(ChosenFont({}, -1, 7), (TPrintFont{kFallbackFontName, 7}));
}

TEST(ReportSetupButtons, LayoutsByWhatTheReportOffers) {
    using B = TSetupButton;
    struct TCase {
        bool Print, Preview;
        std::vector<std::pair<B, int>> Slots;
        bool PrintIsDefault;
    };
    // Cancel and Help always keep slots 2 and 3. Print and Preview take slots 0 and 1 when both
    // are offered, a lone one moves to slot 0, and Ok fills slot 0 only when neither is offered.
    const TCase cases[] = {
        {true, true, {{B::Print, 0}, {B::Preview, 1}, {B::Cancel, 2}, {B::Help, 3}}, true},
        {true, false, {{B::Print, 0}, {B::Cancel, 2}, {B::Help, 3}}, true},
        {false, true, {{B::Preview, 0}, {B::Cancel, 2}, {B::Help, 3}}, false},
        {false, false, {{B::Ok, 0}, {B::Cancel, 2}, {B::Help, 3}}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Print) + std::to_string(c.Preview));
        const TSetupButtonLayout layout = SetupButtonLayout(c.Print, c.Preview);
        std::vector<std::pair<B, int>> slots;
        for (const TSetupButtonSlot& slot : layout.Buttons)
            slots.emplace_back(slot.Button, slot.Slot);
        EXPECT_EQ(slots, c.Slots);
        EXPECT_EQ(layout.PrintIsDefault, c.PrintIsDefault);
    }
}

TEST(ReportSetupFooter, TitleVersionAndTime) {
    // The version is cut back to "V5.00", and the time string passes through as given.
    const TReportFooter footer = SetupFooter("Zantor", "V5.00beta", "14-12-2026 21:30:00");
    EXPECT_EQ(footer.Left, "Zantor V5.00");
    EXPECT_EQ(footer.Right, "14-12-2026 21:30:00");
    // Sixty 'T's plus the version are cut to 51 characters, so no version text remains.
    EXPECT_EQ(SetupFooter(std::string(60, 'T'), "V5.00", "").Left, std::string(51, 'T'));
}

// The user ini and the installation ini in a scratch folder.
class ReportSetupIni : public ::testing::Test {
protected:
    ReportSetupIni() { std::filesystem::create_directories(scratch_ / "config"); }
    // Undoes the SetConfigFolder of the last test, so later tests see the default folder.
    ~ReportSetupIni() override { plat::SetConfigFolder({}); }
    qarn::TIniFiles Inis() {
        return qarn::TIniFiles(scratch_ / "config" / "Zantor.INI", scratch_ / "ZT-IMP.INI");
    }
    TScratchDir scratch_{"zt-repset"};
};

TEST_F(ReportSetupIni, SettingsRoundTripThroughTheIni) {
    qarn::TIniFiles inis = Inis();
    // With neither ini present, the defaults are margins 20, 25, 15, 15 and Courier New at 9 and
    // 7.
    const TReportSetupSettings defaults = LoadSetupSettings(inis);
    EXPECT_EQ(defaults.Margins.Top, 20);
    EXPECT_EQ(defaults.Margins.Bottom, 25);
    EXPECT_EQ(defaults.Margins.Left, 15);
    EXPECT_EQ(defaults.Margins.Right, 15);
    EXPECT_EQ(defaults.PageFont, (TPrintFont{"Courier New", 9}));
    EXPECT_EQ(defaults.TableFont, (TPrintFont{"Courier New", 7}));

    TReportSetupSettings settings;
    // The brace order is Left, Top, Right, Bottom, as the reloaded values below show.
    settings.Margins = {11, 12, 13, 14};
    settings.Header = {"top left", "top right", "bottom left", "bottom right"};
    settings.PageFont = {"Arial", 10};
    settings.TableFont = {"Mono", 8};
    SaveSetupSettings(inis, settings);

    const plat::TIniFile user(scratch_ / "config" / "Zantor.INI");
    // Margins are stored as name^value pairs joined by ';' in the order Top, Bottom, Left, Right.
    EXPECT_EQ(user.ReadString("PrintOut", "Margins", ""), "Top^12;Bottom^14;Left^11;Right^13");
    // The header keys are not in brace order: Header2 holds the bottom-left text and Header3 the
    // top-right text.
    EXPECT_EQ(user.ReadString("PrintOut", "Header2", ""), "bottom left");
    EXPECT_EQ(user.ReadString("PrintOut", "Header3", ""), "top right");

    // A fresh TIniFiles makes the load come from the files on disk.
    qarn::TIniFiles again = Inis();
    const TReportSetupSettings loaded = LoadSetupSettings(again);
    EXPECT_EQ(loaded.Margins.Left, 11);
    EXPECT_EQ(loaded.Margins.Top, 12);
    EXPECT_EQ(loaded.Margins.Right, 13);
    EXPECT_EQ(loaded.Margins.Bottom, 14);
    EXPECT_EQ(loaded.Header.TopLeft, "top left");
    EXPECT_EQ(loaded.Header.TopRight, "top right");
    EXPECT_EQ(loaded.Header.BottomLeft, "bottom left");
    EXPECT_EQ(loaded.Header.BottomRight, "bottom right");
    EXPECT_EQ(loaded.PageFont, settings.PageFont);
    EXPECT_EQ(loaded.TableFont, settings.TableFont);
}

TEST_F(ReportSetupIni, KeysTheUserLacksComeFromTheInstallationIni) {
    plat::TIniFile installation(scratch_ / "ZT-IMP.INI");
    // Top^30 is valid, Left^x is not an integer and "Bogus" has no '^'. The user's Header1 is
    // written to override the installation's.
    installation.WriteString("PrintOut", "Margins", "Top^30;Left^x;Bogus");
    installation.WriteString("PrintOut", "Header1", "Company");
    plat::TIniFile(scratch_ / "config" / "Zantor.INI").WriteString("PrintOut", "Header1", "Mine");
    qarn::TIniFiles inis = Inis();
    const TReportSetupSettings loaded = LoadSetupSettings(inis);
    EXPECT_EQ(loaded.Header.TopLeft, "Mine");
    EXPECT_EQ(loaded.Margins.Top, 30);
    // A value that is no integer and a missing name keep their defaults.
    EXPECT_EQ(loaded.Margins.Left, 15);
    EXPECT_EQ(loaded.Margins.Bottom, 25);
}

// A list of printers that records which one became current.
class TRecordingPrinters : public TPrinterList {
public:
    // Two fixed printers. MakeCurrent ignores indices outside 0 .. 1, so Current always names one
    // of them.
    std::vector<std::string> Names() const override { return {"Office", "Plotter"}; }
    int CurrentIndex() const override { return Current; }
    void MakeCurrent(int index) override {
        if (index >= 0 && index < 2)
            Current = index;
    }
    int Current = 0;
};

TEST_F(ReportSetupIni, RequestsAndClosingSetThePrinterAndSaveTheSettings) {
    // The model saves to the ini that is named after the product in the config folder, so both
    // must be set before userIni is derived.
    plat::SetConfigFolder(scratch_ / "config");
    qarn::SetProductIdentity("V5.00");
    const std::filesystem::path userIni =
        scratch_ / "config" / (qarn::Identity().ProductName + ".INI");
    TRecordingPrinters printers;
    TReportSetupSettings shown;
    shown.Header.TopLeft = "Road";
    // shown is captured by reference, so each save writes the value it holds at that moment.
    TReportSetupModel model(printers, [&] { return shown; });

    // Not offered: the request does nothing.
    model.Print(1);
    EXPECT_EQ(printers.Current, 0);
    EXPECT_FALSE(std::filesystem::exists(userIni));

    int printed = 0;
    model.OnPrint = [&] {
        // Checks that the model makes printer 1 current before it calls the handler.
        EXPECT_EQ(printers.Current, 1) << "the chosen printer is current when printing";
        ++printed;
    };
    model.Print(1);
    EXPECT_EQ(printed, 1);
    // A print that was carried out also saved the shown settings.
    EXPECT_EQ(plat::TIniFile(userIni).ReadString("PrintOut", "Header1", ""), "Road");

    // Cancel leaves the current printer as it is and saves nothing.
    shown.Header.TopLeft = "Rail";
    EXPECT_FALSE(model.Closed(TSetupClose::Cancel, 0));
    EXPECT_EQ(printers.Current, 1);
    EXPECT_EQ(plat::TIniFile(userIni).ReadString("PrintOut", "Header1", ""), "Road");

    // OK is the answer only when OK was offered.
    EXPECT_FALSE(model.Closed(TSetupClose::Ok, 0));
    EXPECT_EQ(printers.Current, 0);
    EXPECT_EQ(plat::TIniFile(userIni).ReadString("PrintOut", "Header1", ""), "Rail");
    model.OnPrint = nullptr;
    // Once OnPrint is cleared, Ok answers true.
    EXPECT_TRUE(model.Closed(TSetupClose::Ok, 1));
    EXPECT_EQ(printers.Current, 1);
}

} // namespace
} // namespace appc
