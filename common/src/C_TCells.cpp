#include "qarn/C_TCells.h"

#include "plat/Text.h"
#include "qarn/L_FloatText.h"

#include <algorithm>
#include <cmath>

namespace qarn {

namespace {

constexpr double kZeroBound = 1e-5;

// The first count characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, int count) {
    std::size_t at = 0;
    for (int n = 0; n < count && at < text.size(); ++n) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return text.substr(0, at);
}

std::string FixedText(double value, int decimals) {
    plat::TFormatSettings settings;
    settings.DecimalSeparator = GetDecimalSeparator();
    return plat::FloatToStrF(value, plat::TFloatFormat::ffFixed, 15, decimals, settings);
}

template <class TContents> TContents& As(TqarnBaseCellContents& contents) {
    return dynamic_cast<TContents&>(contents);
}

} // namespace

// --- Entry cells -------------------------------------------------------------------

bool TqarnTCEntryCell::StopEditing(bool save, TCustomEditModel& editor,
                                   TqarnBaseCellContents& contents) const {
    if (!save)
        return true;
    // Validation commits the text, which redisplays the editor and clears its
    // modified state: the user's change is taken first.
    const bool modified = editor.Modified();
    TqarnController* controller = editor.Controller();
    std::string error;
    const bool valid = controller ? controller->ValidateField(editor) : editor.Validate(error) == 0;
    if (!valid)
        return false;
    editor.SetModified(modified);
    SaveEditedData(editor, contents);
    return true;
}

std::string TqarnTCIntegerEdit::CellText(const TqarnBaseCellContents& contents) const {
    const auto& numbers = dynamic_cast<const TqarnIntegerCellContents&>(contents);
    if (!numbers.MultiAllEqual())
        return {};
    const std::int32_t value = numbers.Value();
    if (value == EmptyValue && !EmptyString.empty())
        return EmptyString;
    return std::to_string(value);
}

void TqarnTCIntegerEdit::StartEditing(TCustomEditModel& editor,
                                      TqarnBaseCellContents& contents) const {
    auto& edit = dynamic_cast<TIntegerEditModel&>(editor);
    edit.CellEditor = true;
    auto& numbers = As<TqarnIntegerCellContents>(contents);
    edit.MultiValues.Clear();
    if (numbers.MultiValues().HasValues())
        edit.MultiValues.Assign(numbers.MultiValues());
    else
        edit.SetValue(numbers.Value());
    edit.SetMinValue(MinValue);
    edit.SetMaxValue(MaxValue);
    edit.SetEmptyValue(EmptyValue);
    edit.SetEmptyString(EmptyString);
    edit.SetModified(contents.Modified);
}

void TqarnTCIntegerEdit::SaveEditedData(TCustomEditModel& editor,
                                        TqarnBaseCellContents& contents) const {
    auto& edit = dynamic_cast<TIntegerEditModel&>(editor);
    auto& numbers = As<TqarnIntegerCellContents>(contents);
    const bool modified = edit.Modified();
    if (edit.MultiValues.HasValues())
        numbers.MultiValues().Assign(edit.MultiValues);
    else
        numbers.SetValue(edit.Value());
    contents.Modified = modified;
}

double TqarnTCDoubleEdit::MinValue() const {
    return std::fabs(minValue_) <= kZeroBound ? 0.0 : minValue_;
}

void TqarnTCDoubleEdit::SetMinValue(double value) {
    minValue_ = value == 0 ? kZeroBound : value;
}

double TqarnTCDoubleEdit::MaxValue() const {
    return std::fabs(maxValue_) <= kZeroBound ? 0.0 : maxValue_;
}

void TqarnTCDoubleEdit::SetMaxValue(double value) {
    maxValue_ = value == 0 ? kZeroBound : value;
}

std::string TqarnTCDoubleEdit::TextOf(double value) const {
    if (value == EmptyValue && !EmptyString.empty())
        return EmptyString;
    return FixedText(value, NumberOfDecimals);
}

std::string TqarnTCDoubleEdit::CellText(const TqarnBaseCellContents& contents) const {
    const auto& numbers = dynamic_cast<const TqarnDoubleCellContents&>(contents);
    return numbers.MultiAllEqual() ? TextOf(numbers.Value()) : std::string();
}

void TqarnTCDoubleEdit::StartEditing(TCustomEditModel& editor,
                                     TqarnBaseCellContents& contents) const {
    auto& edit = dynamic_cast<TDoubleEditModel&>(editor);
    edit.CellEditor = true;
    auto& numbers = As<TqarnDoubleCellContents>(contents);
    edit.SetNumberOfDecimals(NumberOfDecimals);
    edit.MultiValues.Clear();
    if (numbers.MultiValues().HasValues())
        edit.MultiValues.Assign(numbers.MultiValues());
    else
        edit.SetValue(numbers.Value());
    edit.SetMinValue(MinValue());
    edit.SetMaxValue(MaxValue());
    edit.SetEmptyValue(EmptyValue);
    edit.SetEmptyString(EmptyString);
    edit.SetModified(contents.Modified);
}

void TqarnTCDoubleEdit::SaveEditedData(TCustomEditModel& editor,
                                       TqarnBaseCellContents& contents) const {
    auto& edit = dynamic_cast<TDoubleEditModel&>(editor);
    auto& numbers = As<TqarnDoubleCellContents>(contents);
    const bool modified = edit.Modified();
    if (edit.MultiValues.HasValues())
        numbers.MultiValues().Assign(edit.MultiValues);
    else
        numbers.SetValue(edit.Value());
    contents.Modified = modified;
}

std::string TqarnTCStringEdit::CellText(const TqarnBaseCellContents& contents) const {
    const auto& strings = dynamic_cast<const TqarnStringCellContents&>(contents);
    return strings.MultiAllEqual() ? strings.Value() : std::string();
}

void TqarnTCStringEdit::StartEditing(TCustomEditModel& editor,
                                     TqarnBaseCellContents& contents) const {
    auto& edit = dynamic_cast<TStringEditModel&>(editor);
    edit.CellEditor = true;
    auto& strings = As<TqarnStringCellContents>(contents);
    edit.SimpleMask = SimpleMask;
    edit.MultiValues.Clear();
    if (strings.MultiValues().HasValues())
        edit.MultiValues.Assign(strings.MultiValues());
    else
        edit.SetValue(strings.Value());
    edit.SetModified(contents.Modified);
}

void TqarnTCStringEdit::SaveEditedData(TCustomEditModel& editor,
                                       TqarnBaseCellContents& contents) const {
    auto& edit = dynamic_cast<TStringEditModel&>(editor);
    auto& strings = As<TqarnStringCellContents>(contents);
    const bool modified = edit.Modified();
    if (edit.MultiValues.HasValues()) {
        TMEStrings cut;
        for (int i = 0; i < edit.MultiValues.Count(); ++i)
            cut.Add(FirstCharacters(edit.MultiValues.Value(i), MaxLength));
        strings.MultiValues().Assign(cut);
    } else {
        strings.SetValue(FirstCharacters(edit.Value(), MaxLength));
    }
    contents.Modified = modified;
}

// --- Check-box cell ------------------------------------------------------------------

TCheckBoxState TqarnTCCheckBox::StartEditing(TqarnBaseCellContents& contents) {
    editingRow_ = contents.Row();
    const auto* truth = dynamic_cast<const TqarnBooleanCellContents*>(&contents);
    if (!truth)
        return cbUnchecked;
    if (!truth->MultiAllEqual())
        return cbGrayed;
    return truth->Value() ? cbChecked : cbUnchecked;
}

void TqarnTCCheckBox::StopEditing(TCheckBoxState editor, TqarnBaseCellContents& contents) {
    editingRow_ = -1;
    auto* truth = dynamic_cast<TqarnBooleanCellContents*>(&contents);
    if (!truth || editor == cbGrayed)
        return;
    const bool checked = editor == cbChecked;
    if (truth->MultiValues().HasValues())
        truth->MultiValues().SetAll(checked);
    else
        truth->SetValue(checked);
}

TCheckBoxState TqarnTCCheckBox::PaintState(const TqarnBaseCellContents* contents) const {
    const auto* truth = dynamic_cast<const TqarnBooleanCellContents*>(contents);
    if (!truth)
        return cbUnchecked;
    if (!truth->MultiAllEqual())
        return cbGrayed;
    return truth->Value() ? cbChecked : cbUnchecked;
}

// --- Combo-box cell ----------------------------------------------------------------------

std::vector<std::string> TqarnTCComboBox::ItemsFor(int row, int col) {
    std::vector<std::string> items = Items;
    if (OnGetRunTimeItems)
        OnGetRunTimeItems(*this, row, items, col);
    if (Sorted)
        std::stable_sort(items.begin(), items.end(),
                         [](const std::string& a, const std::string& b) {
                             return plat::UpperCase(a) < plat::UpperCase(b);
                         });
    return items;
}

void TqarnTCComboBox::StartEditing(TComboBoxModel& editor, TqarnBaseCellContents& contents) {
    editor.Items = ItemsFor(contents.Row(), contents.Col());
    editor.Style = Style;
    editor.MaxLength = MaxLength;
    changed_ = false;
    editorModified_ = contents.Modified;
    editor.MultiValues.Clear();
    editor.SetValue(As<TqarnIntegerCellContents>(contents).Value());
}

void TqarnTCComboBox::SaveEditedData(const TComboBoxModel& editor,
                                     TqarnBaseCellContents& contents) const {
    auto& numbers = As<TqarnIntegerCellContents>(contents);
    contents.Modified = editorModified_ || changed_;
    // Differing values stay as they are until the user picks an item.
    if (numbers.MultiValues().HasValues()) {
        if (changed_)
            numbers.MultiValues().SetAll(editor.Value());
    } else
        numbers.SetValue(editor.Value());
}

int TqarnTCComboBox::PaintIndex(const TqarnBaseCellContents& contents) {
    const auto& numbers = dynamic_cast<const TqarnIntegerCellContents&>(contents);
    return numbers.MultiAllEqual() ? numbers.Value() : -1;
}

std::string TqarnTCComboBox::CellText(const TqarnBaseCellContents& contents) const {
    const int index = PaintIndex(contents);
    const std::vector<std::string> items =
        const_cast<TqarnTCComboBox&>(*this).ItemsFor(contents.Row(), contents.Col());
    if (index < 0 || index >= static_cast<int>(items.size()))
        return {};
    return items[static_cast<std::size_t>(index)];
}

// --- Bitmap cell ---------------------------------------------------------------------------

const TCellGraphic* TqarnTCBitMap::BitmapOf(const TqarnBaseCellContents* contents) {
    const auto* picture = dynamic_cast<const TqarnBitmapCellContents*>(contents);
    return picture ? picture->Bitmap() : nullptr;
}

} // namespace qarn
