// The report setup form without widgets: the margin texts (clamping,
// normalising, spinning and validating), the font sizes and font choices, the
// layout of the bottom buttons, the settings kept in section "PrintOut" of the
// product ini files, the page footer, and what the buttons and closing do to
// the current printer, the settings and the form's answer.
#pragma once

#include "appc/ReportGen.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qarn {
class TIniFiles;
}

namespace appc {

inline constexpr std::int32_t kMinMarginMM = 5;
inline constexpr std::int32_t kMaxMarginMM = 99;
inline constexpr std::int32_t kMinFontSize = 2;
inline constexpr std::int32_t kMaxFontSize = 25;
// The font asked for when the list of fonts offered is empty.
inline constexpr const char* kFallbackFontName = "Courier New";
inline constexpr const char* kPrintOutSection = "PrintOut";

// --- Margin edits --------------------------------------------------------------

// The number of a margin text: the text before "mm" (or all of it), trimmed,
// 0 when it is no integer.
std::int32_t MarginNumber(std::string_view text);
// The margin a text stands for, limited to 5 .. 99.
std::int32_t MarginOf(std::string_view text);
// A margin limited to 5 .. 99, followed by " mm".
std::string MarginText(std::int32_t marginMM);
// The text of an edit that is left: its number (unlimited) followed by " mm".
std::string NormalisedMarginText(std::string_view text);
// The spin button: the number before the first blank (0 when none) one up
// (while below 99) or down (while above 5); the unit from the first blank on
// is kept, a text without a blank becomes the bare number.
std::string SpinMarginText(std::string_view text, bool up);
// The entry-field controller's check: empty when valid, else the message.
std::string MarginError(std::string_view text);

// --- Fonts -----------------------------------------------------------------------

std::int32_t ClampFontSize(std::int32_t size);
std::int32_t SpinFontSize(std::int32_t size, bool up);

// A font family the desktop offers.
struct TFontFamily {
    std::string Name;
    bool FixedPitch = false;
};
// The page fonts (every family) and the table fonts (fixed pitch only: a
// table needs equal character widths), each sorted.
struct TFontLists {
    std::vector<std::string> PageFonts;
    std::vector<std::string> TableFonts;
};
TFontLists MakeFontLists(const std::vector<TFontFamily>& families);
// The item whose text equals name exactly, else the first; -1 for no items.
int FontIndexOf(const std::vector<std::string>& fonts, const std::string& name);
// The font chosen at index with size limited to 2 .. 25; a list without
// fonts gives the fallback font.
TPrintFont ChosenFont(const std::vector<std::string>& fonts, int index, std::int32_t size);

// --- Buttons ----------------------------------------------------------------------

enum class TSetupButton : std::uint8_t { Print, Preview, Cancel, Help, Ok };
// The visible buttons along the bottom, left to right by slot; a slot of a
// hidden button stays empty, so the buttons of a form keep their places.
struct TSetupButtonSlot {
    TSetupButton Button = TSetupButton::Cancel;
    int Slot = 0;
};
struct TSetupButtonLayout {
    std::vector<TSetupButtonSlot> Buttons;
    // Enter presses Print, which is offered or hidden.
    bool PrintIsDefault = false;
    bool Shows(TSetupButton button) const;
    int SlotOf(TSetupButton button) const; // -1 when hidden
};
// Print and Preview each when offered, Preview in Print's place when only it
// is offered, OK only when neither is.
TSetupButtonLayout SetupButtonLayout(bool canPrint, bool canPreview);

// --- Settings ---------------------------------------------------------------------

struct TReportSetupSettings {
    TMarginsMM Margins{15, 20, 15, 25};
    TReportHeader Header;
    TPrintFont PageFont{"Courier New", 9};
    TPrintFont TableFont{"Courier New", 7};
};
// Section "PrintOut": each key from the user ini when it has it, else from
// the installation ini, else its default.
TReportSetupSettings LoadSetupSettings(qarn::TIniFiles& inis);
// Writes every key into the user ini; the margins as a settings string in
// the order Top, Bottom, Left, Right.
void SaveSetupSettings(qarn::TIniFiles& inis, const TReportSetupSettings& settings);

// The page footer: on the left the product title, a blank and at most five
// characters of the version (at most 51 characters in all); on the right now.
TReportFooter SetupFooter(const std::string& productTitle, const std::string& versionText,
                          const std::string& now);

// --- Printers ---------------------------------------------------------------------

// The printers the form offers, and the program's current printer among them.
class TPrinterList {
public:
    virtual ~TPrinterList() = default;
    virtual std::vector<std::string> Names() const = 0;
    // The current printer's index in Names; -1 when none of them.
    virtual int CurrentIndex() const = 0;
    // Makes printer index the current printer; an index out of range does nothing.
    virtual void MakeCurrent(int index) = 0;
};

// --- Requests and closing -----------------------------------------------------

// How the form was closed.
enum class TSetupClose : std::uint8_t { Ok, Cancel };

// The rules of the form's buttons over the chosen printer and settings, which
// the view gathers from its controls when asked.
class TReportSetupModel {
public:
    using TSettingsOfForm = std::function<TReportSetupSettings()>;

    TReportSetupModel(TPrinterList& printers, TSettingsOfForm settingsOfForm)
        : printers_(printers), settingsOfForm_(std::move(settingsOfForm)) {}

    // Empty: not offered.
    std::function<void()> OnPrint;
    std::function<void()> OnPreview;
    TSetupButtonLayout Buttons() const { return SetupButtonLayout(!!OnPrint, !!OnPreview); }

    // Print and Preview: the chosen printer becomes current, the settings are
    // saved, then the request runs; nothing when it is not offered.
    void Print(int chosenPrinter);
    void Preview(int chosenPrinter);
    // The form closed: with OK the settings are saved and the chosen printer
    // becomes current; Cancel leaves the current printer as it is. Answers
    // the form's answer: true only when OK was offered and chosen.
    bool Closed(TSetupClose how, int chosenPrinter);

private:
    void Request(const std::function<void()>& request, int chosenPrinter);
    void SaveSettings();

    TPrinterList& printers_;
    TSettingsOfForm settingsOfForm_;
};

} // namespace appc
