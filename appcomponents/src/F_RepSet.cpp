/*
 * Supports a report setup form. It parses, clamps, steps and checks margin texts such as "12 mm",
 * builds the page and table font lists, and lays out the form's buttons. It also loads and saves
 * the print-out settings, with both directions walking the same key tables so margins, headers and
 * fonts use the same keys. Reads take user or installation values, while writes go to user scope
 * only. TReportSetupModel ties these together: before a print or preview request, or on an Ok
 * close, it makes the chosen printer current and saves the form's current settings.
 */
#include "appc/F_RepSet.h"

#include "plat/Text.h"
#include "qarn/L_Ini.h"
#include "qarn/L_StringParser.h"

#include <algorithm>

namespace appc {

namespace {

constexpr const char* kUnit = " mm";

// Any text that does not parse as an integer, empty text included, gives 0.
std::int32_t IntegerOr0(std::string_view text) {
    std::int32_t value = 0;
    return plat::TryStrToInt(plat::Trim(text), value) ? value : 0;
}

// The number part of a margin text: before "mm", trimmed.
std::string NumberPart(std::string_view text) {
    // Only the first "mm" counts, so "12 mm" gives "12"; text with no "mm" is trimmed whole.
    const std::size_t unit = text.find("mm");
    return plat::Trim(unit == std::string_view::npos ? text : text.substr(0, unit));
}

// Pairs a key in the packed margins string with the TMarginsMM field it fills, so loading and
// saving walk one list in one order.
struct TMarginKey {
    const char* Name;
    std::int32_t TMarginsMM::*Field;
};
// The order in which the settings string holds the margins.
constexpr TMarginKey kMarginKeys[] = {{"Top", &TMarginsMM::Top},
                                      {"Bottom", &TMarginsMM::Bottom},
                                      {"Left", &TMarginsMM::Left},
                                      {"Right", &TMarginsMM::Right}};

struct THeaderKey {
    const char* Name;
    std::string TReportHeader::*Field;
};
// Header1 to Header4 map to top-left, bottom-left, top-right and bottom-right, not to reading
// order.
constexpr THeaderKey kHeaderKeys[] = {{"Header1", &TReportHeader::TopLeft},
                                      {"Header2", &TReportHeader::BottomLeft},
                                      {"Header3", &TReportHeader::TopRight},
                                      {"Header4", &TReportHeader::BottomRight}};

// Lengths SetupFooter cuts to: the version part to 5 characters, then the whole left text to 51.
constexpr std::size_t kMaxFooterLeft = 51;
constexpr std::size_t kMaxFooterVersion = 5;

} // namespace

std::int32_t MarginNumber(std::string_view text) {
    return IntegerOr0(NumberPart(text));
}

// Unparsable text gives 0, which is then clamped like any other number.
std::int32_t MarginOf(std::string_view text) {
    return std::clamp(MarginNumber(text), kMinMarginMM, kMaxMarginMM);
}

std::string MarginText(std::int32_t marginMM) {
    return plat::IntToStr(std::clamp(marginMM, kMinMarginMM, kMaxMarginMM)) + kUnit;
}

// Unlike MarginText this does not clamp, so an out-of-range number is kept and only its unit is
// rewritten to " mm".
std::string NormalisedMarginText(std::string_view text) {
    return plat::IntToStr(MarginNumber(text)) + kUnit;
}

// Steps the number before the first blank by one and keeps everything from that blank on, so "12
// mm" stepped up gives "13 mm". At kMaxMarginMM going up, or kMinMarginMM going down, the number
// stays put, while a value already past a limit can still step back toward the range.
std::string SpinMarginText(std::string_view text, bool up) {
    const std::size_t blank = text.find(' ');
    std::int32_t number = IntegerOr0(text.substr(0, blank));
    if (up && number < kMaxMarginMM)
        ++number;
    else if (!up && number > kMinMarginMM)
        --number;
    const std::string_view unit =
        blank == std::string_view::npos ? std::string_view() : text.substr(blank);
    return plat::IntToStr(number) + std::string(unit);
}

// Returns empty text for a valid margin, otherwise the message to show; the "mm" unit is optional.
std::string MarginError(std::string_view text) {
    std::int32_t number = 0;
    if (!plat::TryStrToInt(NumberPart(text), number))
        return "Not a valid margin";
    if (number < kMinMarginMM)
        return plat::Format("Minimum value is %d mm", {kMinMarginMM});
    if (number > kMaxMarginMM)
        return plat::Format("Maximum value is %d mm", {kMaxMarginMM});
    return {};
}

std::int32_t ClampFontSize(std::int32_t size) {
    return std::clamp(size, kMinFontSize, kMaxFontSize);
}

std::int32_t SpinFontSize(std::int32_t size, bool up) {
    if (up && size < kMaxFontSize)
        return size + 1;
    if (!up && size > kMinFontSize)
        return size - 1;
    return size;
}

// Every family goes into PageFonts and fixed-pitch ones into TableFonts too; both lists end up
// sorted by name.
TFontLists MakeFontLists(const std::vector<TFontFamily>& families) {
    TFontLists lists;
    for (const TFontFamily& family : families) {
        lists.PageFonts.push_back(family.Name);
        if (family.FixedPitch)
            lists.TableFonts.push_back(family.Name);
    }
    std::sort(lists.PageFonts.begin(), lists.PageFonts.end());
    std::sort(lists.TableFonts.begin(), lists.TableFonts.end());
    return lists;
}

// Gives -1 only for an empty list; a name not found gives 0, the first font.
int FontIndexOf(const std::vector<std::string>& fonts, const std::string& name) {
    if (fonts.empty())
        return -1;
    const auto found = std::find(fonts.begin(), fonts.end(), name);
    return found == fonts.end() ? 0 : static_cast<int>(found - fonts.begin());
}

// An index out of range, such as the -1 that FontIndexOf gives for an empty list, falls back to
// kFallbackFontName; the size is always clamped.
TPrintFont ChosenFont(const std::vector<std::string>& fonts, int index, std::int32_t size) {
    const bool valid = index >= 0 && static_cast<std::size_t>(index) < fonts.size();
    return {valid ? fonts[static_cast<std::size_t>(index)] : std::string(kFallbackFontName),
            ClampFontSize(size)};
}

bool TSetupButtonLayout::Shows(TSetupButton button) const {
    return SlotOf(button) >= 0;
}

int TSetupButtonLayout::SlotOf(TSetupButton button) const {
    for (const TSetupButtonSlot& slot : Buttons)
        if (slot.Button == button)
            return slot.Slot;
    return -1;
}

// Slots are fixed positions: Print takes 0, Preview takes 1 beside Print or 0 alone, Ok takes 0
// only when neither is possible, Cancel 2 and Help 3. For example canPrint false with canPreview
// true gives Preview 0, Cancel 2, Help 3 and PrintIsDefault false.
TSetupButtonLayout SetupButtonLayout(bool canPrint, bool canPreview) {
    TSetupButtonLayout layout;
    layout.PrintIsDefault = canPrint;
    if (canPrint)
        layout.Buttons.push_back({TSetupButton::Print, 0});
    if (canPreview)
        layout.Buttons.push_back({TSetupButton::Preview, canPrint ? 1 : 0});
    if (!canPrint && !canPreview)
        layout.Buttons.push_back({TSetupButton::Ok, 0});
    layout.Buttons.push_back({TSetupButton::Cancel, 2});
    layout.Buttons.push_back({TSetupButton::Help, 3});
    return layout;
}

TReportSetupSettings LoadSetupSettings(qarn::TIniFiles& inis) {
    TReportSetupSettings settings;
    auto readString = [&](const char* key, const std::string& defaultValue) {
        return inis.ReadString(kPrintOutSection, key, defaultValue, qarn::imUserOrInstallation);
    };
    auto readInteger = [&](const char* key, std::int32_t defaultValue) {
        return inis.ReadInteger(kPrintOutSection, key, defaultValue, qarn::imUserOrInstallation);
    };
    // All four margins sit in one packed "Margins" string; a key missing from it keeps the
    // TMarginsMM default value.
    qarn::TSettingsParser margins;
    margins.SetText(readString("Margins", ""));
    for (const TMarginKey& key : kMarginKeys)
        settings.Margins.*key.Field = margins.ReadInteger(key.Name, settings.Margins.*key.Field);
    for (const THeaderKey& key : kHeaderKeys)
        settings.Header.*key.Field = readString(key.Name, "");
    settings.PageFont = {readString("PageFontName", "Courier New"), readInteger("PageFontSize", 9)};
    settings.TableFont = {readString("TableFontName", "Courier New"),
                          readInteger("TableFontSize", 7)};
    return settings;
}

// Writes go to user scope only, while LoadSetupSettings reads user or installation values.
void SaveSetupSettings(qarn::TIniFiles& inis, const TReportSetupSettings& settings) {
    auto writeString = [&](const char* key, const std::string& value) {
        inis.WriteString(kPrintOutSection, key, value, qarn::imUser);
    };
    qarn::TSettingsParser margins;
    for (const TMarginKey& key : kMarginKeys)
        margins.WriteInteger(key.Name, settings.Margins.*key.Field);
    writeString("Margins", margins.GetText());
    for (const THeaderKey& key : kHeaderKeys)
        writeString(key.Name, settings.Header.*key.Field);
    writeString("PageFontName", settings.PageFont.Name);
    inis.WriteInteger(kPrintOutSection, "PageFontSize", settings.PageFont.Size, qarn::imUser);
    writeString("TableFontName", settings.TableFont.Name);
    inis.WriteInteger(kPrintOutSection, "TableFontSize", settings.TableFont.Size, qarn::imUser);
}

// The version is cut first, then the whole text: "Abc" with "1.2.345" gives "Abc 1.2.3", and a
// long title is still cut at 51 characters.
TReportFooter SetupFooter(const std::string& productTitle, const std::string& versionText,
                          const std::string& now) {
    std::string left = productTitle + " " + versionText.substr(0, kMaxFooterVersion);
    left.resize(std::min(left.size(), kMaxFooterLeft));
    return {left, now};
}

void TReportSetupModel::Print(int chosenPrinter) {
    Request(OnPrint, chosenPrinter);
}

void TReportSetupModel::Preview(int chosenPrinter) {
    Request(OnPreview, chosenPrinter);
}

// An unset handler does nothing at all; otherwise the printer is made current and the settings
// saved before the request runs.
void TReportSetupModel::Request(const std::function<void()>& request, int chosenPrinter) {
    if (!request)
        return;
    printers_.MakeCurrent(chosenPrinter);
    SaveSettings();
    request();
}

// Only an Ok close saves and sets the printer, here saving first. The result is true only when the
// button layout holds Ok, which SetupButtonLayout adds only when neither print nor preview is
// possible.
bool TReportSetupModel::Closed(TSetupClose how, int chosenPrinter) {
    if (how != TSetupClose::Ok)
        return false;
    SaveSettings();
    printers_.MakeCurrent(chosenPrinter);
    return Buttons().Shows(TSetupButton::Ok);
}

// Reads the form's current values through settingsOfForm_ each time it saves.
void TReportSetupModel::SaveSettings() {
    qarn::TIniFiles inis;
    SaveSetupSettings(inis, settingsOfForm_());
}

} // namespace appc
