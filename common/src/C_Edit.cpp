#include "qarn/C_Edit.h"

#include "plat/Text.h"
#include "qarn/L_FloatText.h"
#include "qarn/L_Level.h"

#include <cmath>

namespace qarn {

namespace {

constexpr double kValueTolerance = 1e-4;
constexpr double kZeroBound = 1e-5;

std::u32string Decode(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
        if (i + static_cast<std::size_t>(extra) >= text.size())
            extra = static_cast<int>(text.size() - i - 1); // a cut sequence ends the text
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string Encode(const std::u32string& text) {
    std::string out;
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Decimal with an optional sign and nothing else.
bool ParseInteger(const std::string& text, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == text.size())
        return false;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > 2147483648LL)
            return false;
    }
    const std::int64_t result = negative ? -magnitude : magnitude;
    if (result > 2147483647LL)
        return false;
    value = static_cast<std::int32_t>(result);
    return true;
}

std::string FixedText(double value, int decimals) {
    plat::TFormatSettings settings;
    settings.DecimalSeparator = GetDecimalSeparator();
    return plat::FloatToStrF(value, plat::TFloatFormat::ffFixed, 15, decimals, settings);
}

bool IsAsciiLetter(char32_t ch) {
    return (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z');
}
bool IsDigit(char32_t ch) {
    return ch >= U'0' && ch <= U'9';
}
char32_t Upper(char32_t ch) {
    return ch >= U'a' && ch <= U'z' ? ch - 32 : ch;
}
char32_t Lower(char32_t ch) {
    return ch >= U'A' && ch <= U'Z' ? ch + 32 : ch;
}

} // namespace

// --- TCustomEditModel ------------------------------------------------------------

TCustomEditModel::~TCustomEditModel() {
    if (controller_)
        controller_->RemoveField(*this);
}

void TCustomEditModel::SetController(TqarnController* controller) {
    if (controller_)
        controller_->RemoveField(*this);
    controller_ = controller;
    if (controller_)
        controller_->AddField(*this);
    ApplyColors();
}

void TCustomEditModel::SetText(const std::string& text) {
    ShowText(text);
}

void TCustomEditModel::ShowText(const std::string& text) {
    text_ = text;
    modified_ = false;
    restoreText_ = text;
    selStart_ = static_cast<int>(Decode(text_).size());
    selLength_ = 0;
    Display();
}

void TCustomEditModel::UserEdited(const std::string& text, int selStart) {
    text_ = text;
    modified_ = true;
    selStart_ = selStart;
    selLength_ = 0;
    Display();
}

void TCustomEditModel::SetSelection(int start, int length) {
    selStart_ = start;
    selLength_ = length;
}

void TCustomEditModel::SelectAll() {
    selStart_ = 0;
    selLength_ = static_cast<int>(Decode(text_).size());
    Display();
}

void TCustomEditModel::SetReadOnly(bool value) {
    readOnly_ = value;
    ApplyColors();
    Display();
}

void TCustomEditModel::SetRightJustify(bool value) {
    rightJustify_ = value;
    Display();
}

void TCustomEditModel::ApplyColors() {
    if (readOnly_ && controller_) {
        color_ = controller_->ReadOnlyColor;
        fontColor_ = controller_->ReadOnlyFontColor;
    } else if (!readOnly_ && GetMultiCount() >= 2 && !focused_ && controller_) {
        color_ = controller_->MultiEditColor;
        fontColor_ = controller_->MultiEditFontColor;
    } else {
        color_ = NormalColor;
        fontColor_ = NormalFontColor;
    }
}

bool TCustomEditModel::ErrorPending() const {
    return controller_ && controller_->ErrorField() == this;
}

std::string TCustomEditModel::WouldGive(const std::string& s) const {
    std::u32string text = Decode(text_);
    const auto start = static_cast<std::size_t>(std::min<int>(selStart_, text.size()));
    const auto length = static_cast<std::size_t>(
        std::max(0, std::min<int>(selLength_, static_cast<int>(text.size() - start))));
    text.replace(start, length, Decode(s));
    return Encode(text);
}

void TCustomEditModel::Beep() const {
    if (controller_ && controller_->BeepOnError && OnBeep)
        OnBeep();
}

TKeyAnswer TCustomEditModel::KeyChar(char32_t ch) {
    if (controller_)
        controller_->HideErrorHint();
    if (ch == kKeyEnter) {
        modified_ = true;
        CommitText();
        if (!controller_ || controller_->ValidateField(*this))
            EnterAccepted();
        else
            EnterRefused();
        return {};
    }
    if (ch == kKeyEscape) {
        Beep();
        return {};
    }
    if (ch < 0x20 || readOnly_)
        return {true, ch};
    const TKeyAnswer answer = FilterChar(ch);
    if (!answer.Accept)
        Beep();
    return answer;
}

bool TCustomEditModel::AcceptPaste(const std::string&) const {
    return !readOnly_;
}

void TCustomEditModel::Enter() {
    focused_ = true;
    ApplyColors();
    UpdateDisplay();
    restoreText_ = text_;
    Display();
}

bool TCustomEditModel::Exit(bool receiverSkipsValidation, bool asCellEditor) {
    const bool keepText = modified_ && receiverSkipsValidation;
    FocusLost(receiverSkipsValidation);
    std::string ignored;
    const bool valid = readOnly_ || (!(InputRequired && text_.empty()) && ValidateText(ignored));
    focused_ = false;
    ApplyColors();
    if (!asCellEditor && !keepText)
        UpdateDisplay();
    Display();
    return valid;
}

bool TCustomEditModel::FocusLost(bool receiverSkipsValidation) {
    if (!modified_ || receiverSkipsValidation || readOnly_)
        return true;
    return !controller_ || controller_->ValidateField(*this);
}

std::vector<TEditMenuItem> TCustomEditModel::ContextMenu(bool clipboardHasText) const {
    const bool selected = selLength_ > 0;
    const auto length = static_cast<int>(Decode(text_).size());
    return {
        {"&Restore", modified_, TEditCommand::Restore},
        {"-", false, TEditCommand::Restore},
        {"Cu&t", selected && !readOnly_, TEditCommand::Cut},
        {"&Copy", selected, TEditCommand::Copy},
        {"&Paste", !readOnly_ && clipboardHasText, TEditCommand::Paste},
        {"&Delete", selected && !readOnly_, TEditCommand::Delete},
        {"-", false, TEditCommand::Restore},
        {"Select &All", selLength_ < length, TEditCommand::SelectAll},
    };
}

void TCustomEditModel::Command(TEditCommand command) {
    if (controller_)
        controller_->HideErrorHint();
    if (command == TEditCommand::Restore) {
        text_ = restoreText_;
        modified_ = false;
        SelectAll();
    } else if (command == TEditCommand::SelectAll) {
        SelectAll();
    }
}

int TCustomEditModel::Validate(std::string& text) {
    if (readOnly_)
        return 0;
    int code = 0;
    if (InputRequired && text_.empty()) {
        code = oeRequiredField;
    } else if (std::string error; !ValidateText(error)) {
        code = oeCustomError;
        text = error;
    }
    CommitText();
    return code;
}

// --- TIntegerEditModel -----------------------------------------------------------

TIntegerEditModel::TIntegerEditModel() {
    MultiValues.OnChange = [this] {
        ApplyColors();
        UpdateDisplay();
    };
    text_ = "0";
}

void TIntegerEditModel::SetEmptyValue(std::int32_t value) {
    emptyValue_ = value;
    UpdateDisplay();
}

void TIntegerEditModel::SetEmptyString(const std::string& value) {
    if (value == emptyString_)
        return;
    emptyString_ = value;
    if (value_ == emptyValue_)
        ShowText(emptyString_);
}

std::int32_t TIntegerEditModel::Value() {
    CommitText();
    return MultiValues.HasValues() ? MultiValues.Value(0) : value_;
}

void TIntegerEditModel::SetValue(std::int32_t value) {
    if (!MultiValues.HasValues() &&
        (value == emptyValue_ || (value >= minValue_ && value <= maxValue_)))
        value_ = value;
    UpdateDisplay();
}

std::string TIntegerEditModel::TextOf(std::int32_t value) const {
    if (value == emptyValue_ && !emptyString_.empty())
        return emptyString_;
    return std::to_string(value);
}

void TIntegerEditModel::UpdateDisplay() {
    if (!controller_)
        return;
    if (ErrorPending()) {
        SelectAll();
        return;
    }
    if (!MultiValues.HasValues())
        ShowText(TextOf(value_));
    else if (!MultiValues.AllEqual() && BlankDiffering())
        ShowText("");
    else
        ShowText(TextOf(MultiValues.Value(0)));
}

void TIntegerEditModel::CommitText() {
    if (readOnly_)
        return;
    std::int32_t value = emptyValue_;
    if (!(text_ == emptyString_ || text_.empty()) && !ParseInteger(text_, value))
        return;
    if (!modified_)
        return;
    if (!MultiValues.HasValues())
        value_ = value;
    else if (!MultiValues.AllEqual() || MultiValues.Value(0) != value)
        MultiValues.SetAll(value);
}

bool TIntegerEditModel::ValidateText(std::string& error) const {
    if (text_ == emptyString_ || (text_.empty() && !emptyString_.empty()))
        return true;
    std::int32_t value = 0;
    if (!ParseInteger(text_, value))
        error = "Not a valid value";
    else if (value < minValue_)
        error = plat::Format("Minimum value is %d", {minValue_});
    else if (value > maxValue_)
        error = plat::Format("Maximum value is %d", {maxValue_});
    return error.empty();
}

bool TIntegerEditModel::TextAllowed(const std::string& text) const {
    std::int32_t value = 0;
    return text == emptyString_ || text == "-" || ParseInteger(text, value);
}

TKeyAnswer TIntegerEditModel::FilterChar(char32_t ch) const {
    return {TextAllowed(WouldGive(Encode(std::u32string(1, ch)))), ch};
}

bool TIntegerEditModel::AcceptPaste(const std::string& pasted) const {
    return !readOnly_ && TextAllowed(WouldGive(pasted));
}

// --- TDoubleEditModel ------------------------------------------------------------

TDoubleEditModel::TDoubleEditModel() {
    MultiValues.Decimals = decimals_;
    MultiValues.OnChange = [this] {
        ApplyColors();
        UpdateDisplay();
    };
}

double TDoubleEditModel::MinValue() const {
    return std::fabs(minValue_) <= kZeroBound ? 0.0 : minValue_;
}

void TDoubleEditModel::SetMinValue(double value) {
    minValue_ = value == 0 ? kZeroBound : value;
}

double TDoubleEditModel::MaxValue() const {
    return std::fabs(maxValue_) <= kZeroBound ? 0.0 : maxValue_;
}

void TDoubleEditModel::SetMaxValue(double value) {
    maxValue_ = value == 0 ? kZeroBound : value;
}

void TDoubleEditModel::SetEmptyValue(double value) {
    emptyValue_ = value;
    UpdateDisplay();
}

void TDoubleEditModel::SetEmptyString(const std::string& value) {
    if (value == emptyString_)
        return;
    emptyString_ = value;
    if (value_ == emptyValue_)
        ShowText(emptyString_);
}

void TDoubleEditModel::SetNumberOfDecimals(int value) {
    if (value == decimals_ || value < 0 || value > 4)
        return;
    decimals_ = value;
    MultiValues.Decimals = value;
    UpdateDisplay();
}

double TDoubleEditModel::Value() {
    CommitText();
    return MultiValues.HasValues() ? RoundToDecimals(decimals_, MultiValues.Value(0)) : value_;
}

void TDoubleEditModel::SetValue(double value) {
    if (!MultiValues.HasValues() && (FloatEqual(value, emptyValue_, kValueTolerance) ||
                                     (!FloatGreater(MinValue(), value, kValueTolerance) &&
                                      !FloatGreater(value, MaxValue(), kValueTolerance))))
        value_ = value;
    UpdateDisplay();
}

bool TDoubleEditModel::Convert(const std::string& text, double& value) const {
    const char separator = GetDecimalSeparator();
    return text != std::string(1, separator) && plat::TryStrToFloat(text, value, separator);
}

void TDoubleEditModel::SetText(const std::string& text) {
    if (text == emptyString_) {
        value_ = emptyValue_;
        ShowText(text);
        return;
    }
    double value = 0;
    if (Convert(text, value)) {
        value_ = value;
        ShowText(FixedText(value, decimals_));
    } else {
        ShowText(text);
    }
}

std::string TDoubleEditModel::TextOf(double value, bool exactEmpty) const {
    const bool empty =
        exactEmpty ? value == emptyValue_ : FloatEqual(value, emptyValue_, kValueTolerance);
    if (empty && !emptyString_.empty())
        return emptyString_;
    return FixedText(value, decimals_);
}

void TDoubleEditModel::UpdateDisplay() {
    if (!controller_ || ErrorPending())
        return;
    if (!MultiValues.HasValues())
        ShowText(TextOf(value_, false));
    else if (!MultiValues.AllEqual() && BlankDiffering())
        ShowText("");
    else
        ShowText(TextOf(RoundToDecimals(decimals_, MultiValues.Value(0)), true));
}

void TDoubleEditModel::CommitText() {
    if (readOnly_)
        return;
    double value = emptyValue_;
    if (!(text_ == emptyString_ || text_.empty()) && !Convert(text_, value))
        return;
    if (!modified_)
        return;
    if (!MultiValues.HasValues())
        value_ = value;
    else if (!MultiValues.AllEqual() || MultiValues.Value(0) != value)
        MultiValues.SetAll(value);
}

bool TDoubleEditModel::ValidateText(std::string& error) const {
    if (text_ == emptyString_ || (text_.empty() && !emptyString_.empty()))
        return true;
    double number = 0;
    if (!Convert(text_, number)) {
        error = "Not a valid value";
        return false;
    }
    number = plat::StrToFloat(FixedText(number, decimals_), GetDecimalSeparator());
    const double minimum = MinValue();
    const bool belowMinimum = std::fabs(minimum) <= kValueTolerance
                                  ? number < 0
                                  : FloatGreater(minimum, number, kValueTolerance);
    if (belowMinimum)
        error = plat::Format("Minimum value is %s", {FixedText(minimum, decimals_)});
    else if (FloatGreater(number, MaxValue(), kValueTolerance))
        error = plat::Format("Maximum value is %s", {FixedText(MaxValue(), decimals_)});
    return error.empty();
}

bool TDoubleEditModel::TextAllowed(const std::string& text) const {
    double value = 0;
    return text == emptyString_ || text == "-" || Convert(text, value);
}

TKeyAnswer TDoubleEditModel::FilterChar(char32_t ch) const {
    return {TextAllowed(WouldGive(Encode(std::u32string(1, ch)))), ch};
}

TKeyAnswer TDoubleEditModel::KeypadDecimal() {
    return KeyChar(static_cast<char32_t>(GetDecimalSeparator()));
}

bool TDoubleEditModel::AcceptPaste(const std::string& pasted) const {
    return !readOnly_ && TextAllowed(WouldGive(pasted));
}

// --- TStringEditModel ------------------------------------------------------------

TStringEditModel::TStringEditModel() {
    MultiValues.OnChange = [this] {
        ApplyColors();
        UpdateDisplay();
    };
}

std::string TStringEditModel::Value() {
    CommitText();
    return MultiValues.HasValues() ? MultiValues.Value(0) : value_;
}

void TStringEditModel::SetValue(const std::string& value) {
    if (!MultiValues.HasValues())
        value_ = value;
    UpdateDisplay();
}

void TStringEditModel::UpdateDisplay() {
    if (!controller_)
        return;
    if (!MultiValues.HasValues())
        ShowText(value_);
    else if (!MultiValues.AllEqual() && BlankDiffering())
        ShowText("");
    else
        ShowText(MultiValues.Value(0));
}

void TStringEditModel::CommitText() {
    if (readOnly_ || !modified_)
        return;
    if (!MultiValues.HasValues())
        value_ = text_;
    else if (!MultiValues.AllEqual() || MultiValues.Value(0) != text_)
        MultiValues.SetAll(text_);
}

TKeyAnswer TStringEditModel::FilterChar(char32_t ch) const {
    const char32_t separator = static_cast<unsigned char>(GetDecimalSeparator());
    switch (SimpleMask) {
    case smAnyChar:
        return {true, ch};
    case smForceUpper:
        return {true, Upper(ch)};
    case smForceLower:
        return {true, Lower(ch)};
    case smAlpha:
        return {IsAsciiLetter(ch), ch};
    case smUpperAlpha:
        return {IsAsciiLetter(ch), Upper(ch)};
    case smLowerAlpha:
        return {IsAsciiLetter(ch), Lower(ch)};
    case smWhole:
        return {IsDigit(ch), ch};
    case smPositive:
        return {IsDigit(ch) || ch == separator, ch};
    case smDecimal:
        return {IsDigit(ch) || ch == separator || ch == U'-', ch};
    }
    return {};
}

} // namespace qarn
