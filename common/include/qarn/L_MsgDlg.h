// The message front end: message strings ("kind|caption|buttons...|text")
// parsed, formatted and shown through the deliverable's message presenter,
// and the layout and answer rules of the message dialog that shows them.
#pragma once

#include "plat/Text.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qarn {

// Dialog kinds as numbers: the message string's digit minus one.
enum TMessageDialogKind { mdkInformation = 0, mdkWarning = 1, mdkError = 2, mdkQuestion = 3 };

using TFormatArgs = std::span<const plat::TFormatArg>;

// --- Message strings ---------------------------------------------------------

struct TMessageString {
    int Kind = mdkInformation;
    std::string Caption;              // empty: the product title
    std::vector<std::string> Buttons; // empty: one "&OK"
    std::string Text;                 // formatted, "$" turned into line breaks
};

// Parses msg and formats its text with args; nothing when msg is not a
// message string. "$" becomes a line break before formatting, so arguments
// keep theirs; a conversion error leaves the text unformatted.
std::optional<TMessageString> ParseMessageString(std::string_view msg, TFormatArgs args);

// Shows msg with default button 0 and cancel button 1 and answers the button
// index (-1 for cancel, Escape and the close box). A string that is not a
// message string is shown as it stands with one OK button and answers -1.
int MessageStrIndex(std::string_view msg, TFormatArgs args, int helpContext = 0);
int MessageStrIndex(std::string_view msg, std::initializer_list<plat::TFormatArg> args,
                    int helpContext = 0);
// True when the first button was pressed.
bool MessageStrFmt(std::string_view msg, TFormatArgs args, int helpContext = 0);
bool MessageStrFmt(std::string_view msg, std::initializer_list<plat::TFormatArg> args,
                   int helpContext = 0);
// MessageStrFmt with an argument list of one null pointer.
bool MessageStr(std::string_view msg, int helpContext = 0);

// --- Showing the dialog directly ----------------------------------------------

// Shows the message dialog: "$" in text breaks lines; an empty caption is the
// product title, no buttons one "&OK"; a help context other than 0 adds a
// help button; cancelButton applies only above 0. Answers the index of the
// pressed button or -1.
int ShowMessageDialog(int kind, const std::string& caption, const std::string& text,
                      const std::vector<std::string>& buttons, int helpContext = 0,
                      int defaultButton = 0, int cancelButton = 0);
int ShowInformationDialog(const std::string& caption, const std::string& text,
                          const std::vector<std::string>& buttons, int helpContext = 0,
                          int defaultButton = 0, int cancelButton = 0);
int ShowWarningDialog(const std::string& caption, const std::string& text,
                      const std::vector<std::string>& buttons, int helpContext = 0,
                      int defaultButton = 0, int cancelButton = 0);
int ShowErrorDialog(const std::string& caption, const std::string& text,
                    const std::vector<std::string>& buttons, int helpContext = 0,
                    int defaultButton = 0, int cancelButton = 0);
int ShowQuestionDialog(const std::string& caption, const std::string& text,
                       const std::vector<std::string>& buttons, int helpContext = 0,
                       int defaultButton = 0, int cancelButton = 0);

// Shows text as it stands ("$" stays) as a warning under the product title
// with one "OK" button.
void ShowPlainWarning(const std::string& text);

// --- Dialog layout and answers -------------------------------------------------

struct TRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool operator==(const TRect&) const = default;
};

struct TDialogButton {
    std::string Caption;
    TRect Bounds;
    bool Default = false;
    bool Cancel = false; // answers Escape and closes without an index
    bool Help = false;   // asks for help and does not close
};

// The message dialog without its widgets: where everything stands and what a
// click answers. Measures are pixels at PixelsPerInch (design: 96).
class TMessageDialogModel {
public:
    // Measures the height of Text word-wrapped to Width pixels in the body font.
    using TMeasure = std::function<int(const std::string& text, int width)>;

    explicit TMessageDialogModel(TMeasure measure, int pixelsPerInch = 96);

    void SetCaption(const std::string& caption) { caption_ = caption; }
    void SetKind(int kind) { kind_ = kind; }
    // Lines break at "\n"; a text taller than the body grows the dialog.
    void SetText(const std::string& text);
    void SetHelpContext(int helpContext) { helpContext_ = helpContext; }
    void SetButtons(std::vector<std::string> captions);
    void SetDefaultButton(int index);
    void SetCancelButton(int index);

    // Before showing: an empty caption becomes the product title, no buttons
    // one "&OK", and the answer starts at -1.
    void Prepare();
    // A click on button index: answers whether the dialog closes. The help
    // button asks the host application for help instead.
    bool Click(int index);

    const std::string& Caption() const { return caption_; }
    int Kind() const { return kind_; }
    const std::string& Text() const { return text_; }
    int HelpContext() const { return helpContext_; }
    int Result() const { return result_; }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    const TRect& MessagePanel() const { return panel_; }
    const TRect& BodyLabel() const { return body_; }
    const TRect& IconArea() const { return icon_; }
    const std::vector<TDialogButton>& Buttons() const { return buttons_; }

private:
    int Scale(int pixels) const { return (pixels * ppi_ + 48) / 96; }

    TMeasure measure_;
    int ppi_;
    std::string caption_;
    int kind_ = mdkInformation;
    std::string text_;
    int helpContext_ = 0;
    int result_ = -1;
    int clientWidth_;
    int clientHeight_;
    TRect panel_;
    TRect icon_;
    TRect body_;
    std::vector<TDialogButton> buttons_;
};

} // namespace qarn
