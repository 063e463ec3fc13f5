// The one-line input dialog: a question, a prompt and an answer of at most
// 255 characters, with proceed, cancel and (with a help context) help.
#pragma once

#include "qarn/L_MsgDlg.h"

#include <string>

namespace qarn {

inline constexpr int kMaxInputAnswerLength = 255; // characters

// The input form without its widgets: where everything stands, the captions
// and when "Proceed" may be pressed. Measures are pixels at 96 per inch.
class TInputFormModel {
public:
    TInputFormModel(const std::string& caption, const std::string& question,
                    const std::string& prompt, const std::string& okCaption,
                    const std::string& cancelCaption, bool answerRequired, int helpContext,
                    const std::string& answer);

    // The field's text, cut to MaxLength characters.
    void SetAnswer(const std::string& text);
    // How many characters the field takes: 255 unless a caller stores fewer
    // (the answer is cut to them).
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int count);
    const std::string& Answer() const { return answer_; }
    // Proceed is enabled unless an answer is required and the field is empty.
    bool OkEnabled() const { return !(answerRequired_ && answer_.empty()); }
    // Asks the host application for the form's help topic.
    void HelpClick() const;

    const std::string& Caption() const { return caption_; }
    const std::string& Question() const { return question_; }
    const std::string& Prompt() const { return prompt_; }
    const std::string& OkCaption() const { return okCaption_; }
    const std::string& CancelCaption() const { return cancelCaption_; }
    int HelpContext() const { return helpContext_; }
    bool AnswerRequired() const { return answerRequired_; }
    // Points the question's font grows by: 1 when an answer is required.
    int QuestionFontGrowth() const { return answerRequired_ ? 1 : 0; }
    bool PanelVisible() const { return !question_.empty(); }
    bool HelpVisible() const { return helpContext_ != 0; }

    int ClientWidth() const { return 309; }
    int ClientHeight() const { return 169 - Lift(); }
    TRect Panel() const { return {4, 4, 300, 85}; }
    TRect Icon() const { return {2, 2, 51, 81}; }            // on the panel
    TRect QuestionLabel() const { return {60, 8, 233, 71}; } // on the panel
    TRect PromptLabel() const { return {3, 94 - Lift(), 301, 14}; }
    TRect AnswerField() const { return {3, 112 - Lift(), 301, 19}; }
    TRect OkButton() const;
    TRect CancelButton() const;
    TRect HelpButton() const { return ButtonAt(2); }

private:
    // Without a question the panel goes and everything under it moves up.
    int Lift() const { return PanelVisible() ? 0 : 90; }
    TRect ButtonAt(int place) const { return {84 + 76 * place, 139 - Lift(), 68, 22}; }

    std::string caption_, question_, prompt_, okCaption_, cancelCaption_, answer_;
    bool answerRequired_;
    int helpContext_;
    int maxLength_ = kMaxInputAnswerLength;
};

// Shows an input form modally; the desktop supplies it.
class TInputDialogPresenter {
public:
    virtual ~TInputDialogPresenter() = default;
    // Answers true when the form closed with Proceed; form's answer then holds
    // the text.
    virtual bool Execute(TInputFormModel& form) = 0;
};

// Installs the deliverable's presenter (not owned) and answers the one before.
TInputDialogPresenter* SetInputDialogPresenter(TInputDialogPresenter* presenter);

// Asks for one line of text with the busy cursor lifted; answers true and sets
// answer when the user proceeded, else leaves answer as it was. An empty
// okCaption or cancelCaption keeps "Proceed" or "Cancel"; the field takes at
// most maxLength characters. Raises plat::Exception when no presenter is
// installed.
bool ShowInputDialog(const std::string& caption, const std::string& question,
                     const std::string& prompt, const std::string& okCaption,
                     const std::string& cancelCaption, bool answerRequired, int helpContext,
                     std::string& answer, int maxLength = kMaxInputAnswerLength);

} // namespace qarn
