#include "qarn/L_Input.h"

#include "plat/Exceptions.h"
#include "qarn/L_Busy.h"
#include "qarn/L_Identity.h"

#include <algorithm>

namespace qarn {

namespace {

TInputDialogPresenter* CurrentPresenter = nullptr;

// The first count UTF-8 characters of text.
std::string FirstCharacters(const std::string& text, int count) {
    std::size_t i = 0;
    for (int n = 0; i < text.size() && n < count; ++n)
        do
            ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80);
    return text.substr(0, i);
}

} // namespace

TInputFormModel::TInputFormModel(const std::string& caption, const std::string& question,
                                 const std::string& prompt, const std::string& okCaption,
                                 const std::string& cancelCaption, bool answerRequired,
                                 int helpContext, const std::string& answer)
    : caption_(caption), question_(question), prompt_(prompt),
      okCaption_(okCaption.empty() ? "Proceed" : okCaption),
      cancelCaption_(cancelCaption.empty() ? "Cancel" : cancelCaption),
      answer_(FirstCharacters(answer, kMaxInputAnswerLength)), answerRequired_(answerRequired),
      helpContext_(helpContext) {}

void TInputFormModel::SetAnswer(const std::string& text) {
    answer_ = FirstCharacters(text, maxLength_);
}

void TInputFormModel::SetMaxLength(int count) {
    maxLength_ = std::clamp(count, 0, kMaxInputAnswerLength);
    SetAnswer(answer_);
}

void TInputFormModel::HelpClick() const {
    HostApplicationHost().ShowHelp("", helpContext_);
}

// Without help, Proceed and Cancel take the places of the last two buttons.
TRect TInputFormModel::OkButton() const {
    return ButtonAt(HelpVisible() ? 0 : 1);
}
TRect TInputFormModel::CancelButton() const {
    return ButtonAt(HelpVisible() ? 1 : 2);
}

TInputDialogPresenter* SetInputDialogPresenter(TInputDialogPresenter* presenter) {
    TInputDialogPresenter* previous = CurrentPresenter;
    CurrentPresenter = presenter;
    return previous;
}

bool ShowInputDialog(const std::string& caption, const std::string& question,
                     const std::string& prompt, const std::string& okCaption,
                     const std::string& cancelCaption, bool answerRequired, int helpContext,
                     std::string& answer, int maxLength) {
    if (!CurrentPresenter)
        throw plat::Exception("No input dialog presenter is installed to ask: " + question);
    TBusyLifted normalCursor;
    TInputFormModel form(caption, question, prompt, okCaption, cancelCaption, answerRequired,
                         helpContext, answer);
    form.SetMaxLength(maxLength);
    if (!CurrentPresenter->Execute(form))
        return false;
    answer = form.Answer();
    return true;
}

} // namespace qarn
