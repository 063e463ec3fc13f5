// The entry-field controller of a form: the colours of read-only and
// multi-value fields, entry errors shown as a hint below the field, and the
// validation of the whole form before it closes.
#pragma once

#include "qarn/qarnColor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qarn {

struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};
struct TSize {
    int Width = 0, Height = 0;
};

// Entry-error codes with texts of their own.
inline constexpr int oeRangeError = 256;
inline constexpr int oeInvalidNumber = 257;
inline constexpr int oeRequiredField = 258;
inline constexpr int oeInvalidDate = 259;
inline constexpr int oeInvalidTime = 260;
inline constexpr int oeBlanksInField = 261;
inline constexpr int oePartialEntry = 262;
// The code with which a field's own validation reports a text of its own.
inline constexpr int oeCustomError = 32768;

// The text shown for code: the table text for 256..262, else text.
std::string EntryErrorText(int code, const std::string& text);

// Where the error hint of a field goes (screen coordinates): under the field,
// shifted left to end at the screen's right edge, put above the field when it
// would pass the bottom, and on the bottom edge when it still would.
TPoint PlaceErrorHint(TPoint fieldOrigin, int fieldClientHeight, TSize hint, TSize screen);

// An entry field as its controller sees it; the maker's edits implement it.
class TEntryField {
public:
    virtual ~TEntryField() = default;
    virtual TPoint ScreenOrigin() const = 0;
    virtual int ClientHeight() const = 0;
    // 0 when the contents are valid; else an entry-error code, with text set
    // for codes outside the controller's table.
    virtual int Validate(std::string& text) = 0;
    // The controller the field was added to is going away.
    virtual void ControllerDestroyed() {}
};

// The window that shows an error hint; made by the desktop.
class THintWindow {
public:
    virtual ~THintWindow() = default;
    virtual TSize Measure(const std::string& text) = 0;
    virtual TSize ScreenSize() const = 0;
    virtual void ShowAt(TPoint origin, const std::string& text) = 0;
};
using THintWindowFactory = std::function<std::unique_ptr<THintWindow>()>;

// The application's deactivation handler, which forms replace and chain, and
// the call the desktop makes when the application loses the focus.
using TNotifyEvent = std::function<void()>;
TNotifyEvent& ApplicationOnDeactivate();
void ApplicationDeactivated();

// The modal results the controller tells apart.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TqarnController {
public:
    explicit TqarnController(THintWindowFactory hintWindows);
    ~TqarnController();
    TqarnController(const TqarnController&) = delete;
    TqarnController& operator=(const TqarnController&) = delete;

    TColor ReadOnlyColor = GetReadOnlyColor();
    TColor ReadOnlyFontColor = clWindowText;
    TColor MultiEditColor = clAqua;
    TColor MultiEditFontColor = clWindowText;
    // Whether refused keys beep.
    bool BeepOnError = true;
    // The form's own validation; leaves a non-zero code to refuse.
    std::function<void(TqarnController& sender, std::uint16_t& code)> OnUserValidateForm;
    // Called with the field whose error hint goes away.
    std::function<void(TEntryField* field)> OnClearError;

    // The entry fields of the form, in the form's order.
    void AddField(TEntryField& field);
    void RemoveField(TEntryField& field);

    // Validates one field and shows its error; answers whether it is valid.
    bool ValidateField(TEntryField& field);
    void ShowEntryError(TEntryField& field, int code, const std::string& text);
    void HideErrorHint();
    // Installed as the application's deactivation handler while a hint shows.
    void AppDeactivated();

    // 0 when the form may close; $8000 for an invalid entry field, else the
    // code of OnUserValidateForm. A form closing with cancel is not validated.
    std::uint16_t ValidateForm(TModalResult ownerModalResult);

    bool HintShown() const { return hint_ != nullptr; }
    TEntryField* ErrorField() const { return errorField_; }

private:
    THintWindowFactory hintWindows_;
    std::unique_ptr<THintWindow> hint_;
    TEntryField* errorField_ = nullptr;
    TNotifyEvent savedDeactivate_;
    std::vector<TEntryField*> fields_;
};

} // namespace qarn
