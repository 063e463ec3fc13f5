#include "qarn/C_QARN.h"

#include <algorithm>

namespace qarn {

std::string EntryErrorText(int code, const std::string& text) {
    switch (code) {
    case oeRangeError:
        return "The entered value is not within the accepted range";
    case oeInvalidNumber:
        return "An invalid number was entered in a numeric field";
    case oeRequiredField:
        return "A required field was left blank";
    case oeInvalidDate:
        return "An invalid date was entered in a date field";
    case oeInvalidTime:
        return "An invalid time was entered in a time field";
    case oeBlanksInField:
        return "A blank was left in a field or subfield that does not allow blanks";
    case oePartialEntry:
        return "A partial entry was given in a field or subfield that must either be entirely "
               "empty or entirely full";
    default:
        return text;
    }
}

TPoint PlaceErrorHint(TPoint fieldOrigin, int fieldClientHeight, TSize hint, TSize screen) {
    TPoint at{fieldOrigin.X, fieldOrigin.Y + fieldClientHeight};
    if (at.X + hint.Width > screen.Width)
        at.X = screen.Width - hint.Width;
    if (at.Y + hint.Height > screen.Height) {
        at.Y -= fieldClientHeight + hint.Height;
        if (at.Y + hint.Height > screen.Height)
            at.Y = screen.Height - hint.Height;
    }
    return at;
}

TNotifyEvent& ApplicationOnDeactivate() {
    static TNotifyEvent handler;
    return handler;
}

void ApplicationDeactivated() {
    // A copy: the handler may replace itself while it runs.
    const TNotifyEvent handler = ApplicationOnDeactivate();
    if (handler)
        handler();
}

TqarnController::TqarnController(THintWindowFactory hintWindows)
    : hintWindows_(std::move(hintWindows)) {}

TqarnController::~TqarnController() {
    HideErrorHint();
    for (TEntryField* field : fields_)
        field->ControllerDestroyed();
}

void TqarnController::AddField(TEntryField& field) {
    fields_.push_back(&field);
}

void TqarnController::RemoveField(TEntryField& field) {
    if (errorField_ == &field)
        HideErrorHint();
    fields_.erase(std::remove(fields_.begin(), fields_.end(), &field), fields_.end());
}

bool TqarnController::ValidateField(TEntryField& field) {
    std::string text;
    const int code = field.Validate(text);
    if (code != 0)
        ShowEntryError(field, code, text);
    return code == 0;
}

void TqarnController::ShowEntryError(TEntryField& field, int code, const std::string& text) {
    HideErrorHint();
    const std::string message = EntryErrorText(code, text);
    std::unique_ptr<THintWindow> hint = hintWindows_();
    const TPoint at = PlaceErrorHint(field.ScreenOrigin(), field.ClientHeight(),
                                     hint->Measure(message), hint->ScreenSize());
    savedDeactivate_ = ApplicationOnDeactivate();
    ApplicationOnDeactivate() = [this] { AppDeactivated(); };
    errorField_ = &field;
    hint_ = std::move(hint);
    hint_->ShowAt(at, message);
}

void TqarnController::HideErrorHint() {
    if (OnClearError && errorField_)
        OnClearError(errorField_);
    errorField_ = nullptr;
    if (hint_) {
        ApplicationOnDeactivate() = std::move(savedDeactivate_);
        savedDeactivate_ = nullptr;
        hint_.reset();
    }
}

void TqarnController::AppDeactivated() {
    if (savedDeactivate_)
        savedDeactivate_();
    HideErrorHint();
}

std::uint16_t TqarnController::ValidateForm(TModalResult ownerModalResult) {
    if (ownerModalResult == mrCancel)
        return 0;
    std::uint16_t code = 0;
    for (TEntryField* field : fields_)
        if (!ValidateField(*field)) {
            code = 0x8000;
            break;
        }
    if (code == 0 && OnUserValidateForm)
        OnUserValidateForm(*this, code);
    return code;
}

} // namespace qarn
