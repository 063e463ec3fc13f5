#include "qarn/L_MsgDlg.h"

#include "plat/Exceptions.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/L_Identity.h"

#include <algorithm>

namespace qarn {

namespace {

std::string DollarsToLineBreaks(std::string text) {
    std::replace(text.begin(), text.end(), '$', '\n');
    return text;
}

// Hands a complete request to the presenter: the caption and the buttons as
// the dialog will show them.
int ShowDialog(int kind, const std::string& caption, const std::string& text,
               const std::vector<std::string>& buttons, int helpContext, int defaultButton,
               int cancelButton) {
    plat::ui::TMessageRequest request;
    request.Kind = static_cast<plat::ui::TMessageKind>(kind + 1);
    request.Caption = caption.empty() ? Identity().ProductTitle : caption;
    request.Text = text;
    request.Buttons = buttons.empty() ? std::vector<std::string>{"&OK"} : buttons;
    request.HelpContext = helpContext;
    request.DefaultButton = defaultButton;
    request.CancelButton = cancelButton > 0 ? cancelButton : -1;
    return plat::ui::MessagePresenter().ShowMessage(request);
}

} // namespace

std::optional<TMessageString> ParseMessageString(std::string_view msg, TFormatArgs args) {
    std::vector<std::string_view> fields;
    std::string_view rest = msg;
    while (!rest.empty()) {
        const std::size_t bar = rest.find('|');
        fields.push_back(rest.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        rest.remove_prefix(bar + 1);
    }
    if (fields.size() < 2 || fields[0].size() != 1 || fields[0][0] < '1' || fields[0][0] > '4')
        return std::nullopt;

    TMessageString result;
    result.Kind = fields[0][0] - '1';
    result.Caption = std::string(fields[1]);
    if (fields.size() > 2) {
        const std::string templ = DollarsToLineBreaks(std::string(fields.back()));
        try {
            result.Text = plat::Format(templ, args);
        } catch (const plat::EConvertError&) {
            result.Text = templ;
        }
    }
    for (std::size_t i = 2; i + 1 < fields.size(); ++i)
        if (!fields[i].empty())
            result.Buttons.emplace_back(fields[i]);
    return result;
}

int MessageStrIndex(std::string_view msg, TFormatArgs args, int helpContext) {
    const auto parsed = ParseMessageString(msg, args);
    if (!parsed) {
        // Show what the caller meant to say rather than nothing, and never let
        // it count as the first button of a question that could not be asked.
        ShowDialog(mdkInformation, "", std::string(msg), {}, helpContext, 0, 0);
        return -1;
    }
    return ShowDialog(parsed->Kind, parsed->Caption, parsed->Text, parsed->Buttons, helpContext, 0,
                      1);
}

int MessageStrIndex(std::string_view msg, std::initializer_list<plat::TFormatArg> args,
                    int helpContext) {
    return MessageStrIndex(msg, TFormatArgs(args.begin(), args.size()), helpContext);
}

bool MessageStrFmt(std::string_view msg, TFormatArgs args, int helpContext) {
    return MessageStrIndex(msg, args, helpContext) == 0;
}

bool MessageStrFmt(std::string_view msg, std::initializer_list<plat::TFormatArg> args,
                   int helpContext) {
    return MessageStrIndex(msg, args, helpContext) == 0;
}

bool MessageStr(std::string_view msg, int helpContext) {
    return MessageStrFmt(msg, {nullptr}, helpContext);
}

int ShowMessageDialog(int kind, const std::string& caption, const std::string& text,
                      const std::vector<std::string>& buttons, int helpContext, int defaultButton,
                      int cancelButton) {
    return ShowDialog(kind, caption, DollarsToLineBreaks(text), buttons, helpContext, defaultButton,
                      cancelButton);
}

int ShowInformationDialog(const std::string& caption, const std::string& text,
                          const std::vector<std::string>& buttons, int helpContext,
                          int defaultButton, int cancelButton) {
    return ShowMessageDialog(mdkInformation, caption, text, buttons, helpContext, defaultButton,
                             cancelButton);
}

int ShowWarningDialog(const std::string& caption, const std::string& text,
                      const std::vector<std::string>& buttons, int helpContext, int defaultButton,
                      int cancelButton) {
    return ShowMessageDialog(mdkWarning, caption, text, buttons, helpContext, defaultButton,
                             cancelButton);
}

void ShowPlainWarning(const std::string& text) {
    plat::ui::TMessageRequest request;
    request.Kind = plat::ui::TMessageKind::Warning;
    request.Caption = Identity().ProductTitle;
    request.Text = text;
    request.Buttons = {"OK"};
    plat::ui::MessagePresenter().ShowMessage(request);
}

int ShowErrorDialog(const std::string& caption, const std::string& text,
                    const std::vector<std::string>& buttons, int helpContext, int defaultButton,
                    int cancelButton) {
    return ShowMessageDialog(mdkError, caption, text, buttons, helpContext, defaultButton,
                             cancelButton);
}

int ShowQuestionDialog(const std::string& caption, const std::string& text,
                       const std::vector<std::string>& buttons, int helpContext, int defaultButton,
                       int cancelButton) {
    return ShowMessageDialog(mdkQuestion, caption, text, buttons, helpContext, defaultButton,
                             cancelButton);
}

// --- Dialog layout and answers -------------------------------------------------

namespace {
// Design measures at 96 pixels per inch.
constexpr int kBodyHeight = 57;
constexpr int kButtonWidth = 68;
constexpr int kButtonHeight = 22;
constexpr int kButtonGap = 6;
constexpr int kButtonPitch = 76;
constexpr int kRowMargin = 8;
} // namespace

TMessageDialogModel::TMessageDialogModel(TMeasure measure, int pixelsPerInch)
    : measure_(std::move(measure)), ppi_(pixelsPerInch), clientWidth_(Scale(300)),
      clientHeight_(Scale(108)), panel_{Scale(4), Scale(4), Scale(292), Scale(71)},
      // The icon and the body stand on the panel; their places are relative to it.
      icon_{0, 0, Scale(55), Scale(71)}, body_{Scale(68), Scale(8), Scale(217),
                                               Scale(kBodyHeight)} {}

void TMessageDialogModel::SetText(const std::string& text) {
    text_ = text;
    const int height = measure_ ? measure_(text_, body_.Width) : 0;
    if (height <= Scale(kBodyHeight))
        return;
    const int grow = height - Scale(kBodyHeight);
    body_.Height = height;
    clientHeight_ += grow;
    panel_.Height += grow;
    for (TDialogButton& button : buttons_)
        button.Bounds.Top += grow;
}

void TMessageDialogModel::SetButtons(std::vector<std::string> captions) {
    if (captions.empty())
        captions.push_back("&OK");
    buttons_.clear();
    for (std::string& caption : captions)
        buttons_.push_back({std::move(caption), {}, false, false, false});
    if (helpContext_ != 0)
        buttons_.push_back({"&Help", {}, false, false, true});

    const int count = static_cast<int>(buttons_.size());
    const int top = panel_.Bottom() + Scale(kButtonGap);
    int left;
    if (count == 1) {
        left = panel_.Left + (panel_.Width - Scale(kButtonWidth)) / 2;
    } else {
        left = panel_.Left + panel_.Width + Scale(kRowMargin) - Scale(kButtonPitch) * count - 1;
        if (left < 0) {
            const int grow = Scale(kRowMargin) - left;
            clientWidth_ += grow;
            panel_.Width += grow;
            body_.Width += grow;
            left = Scale(kButtonGap);
        }
        buttons_.front().Default = true;
    }
    for (int i = 0; i < count; ++i)
        buttons_[static_cast<std::size_t>(i)].Bounds = {left + Scale(kButtonPitch) * i, top,
                                                        Scale(kButtonWidth), Scale(kButtonHeight)};
}

void TMessageDialogModel::SetDefaultButton(int index) {
    if (index < 0 || index >= static_cast<int>(buttons_.size()))
        return;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i].Default = static_cast<int>(i) == index;
}

void TMessageDialogModel::SetCancelButton(int index) {
    if (index < 0 || index >= static_cast<int>(buttons_.size()))
        return;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i].Cancel = static_cast<int>(i) == index;
}

void TMessageDialogModel::Prepare() {
    if (caption_.empty())
        caption_ = Identity().ProductTitle;
    if (buttons_.empty())
        SetButtons({});
    result_ = -1;
}

bool TMessageDialogModel::Click(int index) {
    if (index < 0 || index >= static_cast<int>(buttons_.size()))
        return false;
    const TDialogButton& button = buttons_[static_cast<std::size_t>(index)];
    if (button.Help) {
        HostApplicationHost().ShowHelp("", helpContext_);
        return false;
    }
    if (!button.Cancel)
        result_ = index;
    return true;
}

} // namespace qarn
