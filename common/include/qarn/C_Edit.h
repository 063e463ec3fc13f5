// The maker's one-line entry fields without a toolkit: the edited text with
// its selection and modified state, a typed value with bounds, an empty value
// shown as a chosen text, read-only and multi-value colours, filtering of
// typed characters, range messages, the context menu and multi-value editing.
// The window of an edit mirrors Text(), the selection and the colours after
// every OnDisplay, and hands the user's keys and edits to the model.
#pragma once

#include "qarn/C_QARN.h"
#include "qarn/L_MEList.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qarn {

enum TSimpleMask {
    smAnyChar,
    smForceUpper,
    smForceLower,
    smAlpha,
    smUpperAlpha,
    smLowerAlpha,
    smPositive,
    smWhole,
    smDecimal
};

inline constexpr char32_t kKeyEnter = U'\r';
inline constexpr char32_t kKeyEscape = 0x1B;

// What becomes of a typed character: refused, or accepted as Char.
struct TKeyAnswer {
    bool Accept = false;
    char32_t Char = 0;
};

enum class TEditCommand { Restore, Cut, Delete, Copy, Paste, SelectAll };

// One line of the edit's context menu; a separator has the caption "-".
struct TEditMenuItem {
    std::string Caption;
    bool Enabled = false;
    TEditCommand Command = TEditCommand::Restore;
};

class TCustomEditModel : public TEntryField {
public:
    TCustomEditModel() = default;
    ~TCustomEditModel() override;
    TCustomEditModel(const TCustomEditModel&) = delete;
    TCustomEditModel& operator=(const TCustomEditModel&) = delete;

    // The form's controller; the edit reports to it and takes its colours.
    void SetController(TqarnController* controller);
    TqarnController* Controller() const { return controller_; }

    // --- The field's text, as the window shows it -------------------------
    const std::string& Text() const { return text_; }
    // The program sets text: not modified, caret at the end.
    virtual void SetText(const std::string& text);
    // The user's edit (typing, deleting, pasting) left text.
    void UserEdited(const std::string& text, int selStart);
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    // Selection in characters.
    int SelStart() const { return selStart_; }
    int SelLength() const { return selLength_; }
    void SetSelection(int start, int length);
    void SelectAll();
    bool Focused() const { return focused_; }

    // --- Appearance ---------------------------------------------------------
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    // A read-only edit is skipped by tabbing.
    bool TabStop() const { return !readOnly_; }
    bool RightJustify() const { return rightJustify_; }
    void SetRightJustify(bool value);
    // Right-justification is off while the edit is being edited.
    bool ShowsRightJustified() const { return rightJustify_ && !focused_; }
    TColor NormalColor = clWindow;
    TColor NormalFontColor = clWindowText;
    TColor Color() const { return color_; }
    TColor FontColor() const { return fontColor_; }

    // --- Values ---------------------------------------------------------------
    virtual int GetMultiCount() const = 0;
    bool IsMultiEdit() const { return GetMultiCount() > 0; }
    // Rebuilds the text from the value.
    virtual void UpdateDisplay() = 0;
    // Turns the edited text into the value; nothing while read-only.
    virtual void CommitText() = 0;

    // --- The user -------------------------------------------------------------
    // A character the field is about to accept (Enter and Escape included).
    virtual TKeyAnswer KeyChar(char32_t ch);
    // Whether pasted may replace the selection.
    virtual bool AcceptPaste(const std::string& pasted) const;
    void Enter();
    // Leaving the field: unvalidated changes are validated first (FocusLost);
    // answers whether the exit event may fire (the field is valid).
    bool Exit(bool receiverSkipsValidation = false, bool asCellEditor = false);
    // The focus goes elsewhere with unvalidated changes: validated (and the error
    // shown, the text committed) unless the receiving window lets the field
    // pass without validation, which keeps the edited text as it is.
    // Answers whether the field may be left.
    bool FocusLost(bool receiverSkipsValidation);
    // The context menu as a right click shows it.
    std::vector<TEditMenuItem> ContextMenu(bool clipboardHasText) const;
    // The model's part of a menu command (Restore); the window runs the others.
    void Command(TEditCommand command);

    // --- Entry field -----------------------------------------------------------
    TPoint ScreenOrigin() const override { return ScreenOriginOf ? ScreenOriginOf() : TPoint{}; }
    int ClientHeight() const override { return ClientHeightOf ? ClientHeightOf() : 0; }
    // Validation cycle: never for a read-only edit; 0 or an entry-error code
    // with text for a text of the edit's own. Commits the text afterwards.
    int Validate(std::string& text) override;
    void ControllerDestroyed() override { controller_ = nullptr; }
    // The platform field's own check: an empty text refused with code 258.
    bool InputRequired = false;
    // The editor of a table cell: differing multi-values stay blank while it
    // is being edited, until the user types a value for all of them.
    bool CellEditor = false;

    std::function<TPoint()> ScreenOriginOf;
    std::function<int()> ClientHeightOf;
    // After any change of text, selection or colours.
    std::function<void()> OnDisplay;
    // A refused key when the controller asks for beeps.
    std::function<void()> OnBeep;

protected:
    // The edit's own validation of Text: true, or false with the error text.
    virtual bool ValidateText(std::string& error) const = 0;
    // Whether a typed character is accepted by the edit's type, and as what.
    virtual TKeyAnswer FilterChar(char32_t ch) const = 0;
    // After Enter with a valid field.
    virtual void EnterAccepted() { UpdateDisplay(); }
    // After Enter with an invalid field.
    virtual void EnterRefused() { SelectAll(); }
    // The text that typing s over the selection would give.
    std::string WouldGive(const std::string& s) const;
    void Beep() const;
    void ShowText(const std::string& text);
    void ApplyColors();
    void Display() const {
        if (OnDisplay)
            OnDisplay();
    }
    bool ErrorPending() const;
    // Whether differing multi-values show as an empty text.
    bool BlankDiffering() const { return !focused_ || CellEditor; }

    TqarnController* controller_ = nullptr;
    std::string text_;
    std::string restoreText_;
    bool modified_ = false;
    int selStart_ = 0;
    int selLength_ = 0;
    bool focused_ = false;
    bool readOnly_ = false;
    bool rightJustify_ = false;
    TColor color_ = clWindow;
    TColor fontColor_ = clWindowText;
};

class TIntegerEditModel : public TCustomEditModel {
public:
    TIntegerEditModel();

    std::int32_t MinValue() const { return minValue_; }
    void SetMinValue(std::int32_t value) { minValue_ = value; }
    std::int32_t MaxValue() const { return maxValue_; }
    void SetMaxValue(std::int32_t value) { maxValue_ = value; }
    std::int32_t EmptyValue() const { return emptyValue_; }
    void SetEmptyValue(std::int32_t value);
    const std::string& EmptyString() const { return emptyString_; }
    void SetEmptyString(const std::string& value);

    std::int32_t Value();
    void SetValue(std::int32_t value);
    TMEIntegers MultiValues;

    int GetMultiCount() const override { return MultiValues.Count(); }
    void UpdateDisplay() override;
    void CommitText() override;
    bool AcceptPaste(const std::string& pasted) const override;

protected:
    bool ValidateText(std::string& error) const override;
    TKeyAnswer FilterChar(char32_t ch) const override;

private:
    bool TextAllowed(const std::string& text) const;
    std::string TextOf(std::int32_t value) const;

    std::int32_t minValue_ = -2147483647;
    std::int32_t maxValue_ = 2147483647;
    std::int32_t emptyValue_ = 0;
    std::string emptyString_;
    std::int32_t value_ = 0;
};

class TDoubleEditModel : public TCustomEditModel {
public:
    TDoubleEditModel();

    // A bound of exactly 0 is kept as 1e-5; one within 1e-5 of 0 reads back as 0.
    double MinValue() const;
    void SetMinValue(double value);
    double MaxValue() const;
    void SetMaxValue(double value);
    double EmptyValue() const { return emptyValue_; }
    void SetEmptyValue(double value);
    const std::string& EmptyString() const { return emptyString_; }
    void SetEmptyString(const std::string& value);
    int NumberOfDecimals() const { return decimals_; }
    // 0..4; other counts are ignored.
    void SetNumberOfDecimals(int value);

    double Value();
    void SetValue(double value);
    // The program sets text: a number is shown again in fixed-point form,
    // EmptyString sets EmptyValue.
    void SetText(const std::string& text) override;
    // The decimal key of the numeric keypad types the decimal separator.
    TKeyAnswer KeypadDecimal();
    TMEDoubles MultiValues;

    int GetMultiCount() const override { return MultiValues.Count(); }
    void UpdateDisplay() override;
    void CommitText() override;
    bool AcceptPaste(const std::string& pasted) const override;

protected:
    bool ValidateText(std::string& error) const override;
    TKeyAnswer FilterChar(char32_t ch) const override;

private:
    bool TextAllowed(const std::string& text) const;
    std::string TextOf(double value, bool exactEmpty) const;
    bool Convert(const std::string& text, double& value) const;

    double minValue_ = -1.7e308;
    double maxValue_ = 1.7e308;
    double emptyValue_ = 0;
    std::string emptyString_;
    int decimals_ = 2;
    double value_ = 0;
};

class TStringEditModel : public TCustomEditModel {
public:
    TStringEditModel();

    TSimpleMask SimpleMask = smAnyChar;

    std::string Value();
    void SetValue(const std::string& value);
    TMEStrings MultiValues;

    int GetMultiCount() const override { return MultiValues.Count(); }
    void UpdateDisplay() override;
    void CommitText() override;

protected:
    bool ValidateText(std::string&) const override { return true; }
    TKeyAnswer FilterChar(char32_t ch) const override;

private:
    std::string value_;
};

} // namespace qarn
