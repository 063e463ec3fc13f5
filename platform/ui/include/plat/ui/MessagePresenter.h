// The message presenter: every message, warning, error and question that the
// system shows a person goes through it, so that tests can script the answers.
// Texts are UTF-8: stored Windows-1252 text is converted before it is put into
// a message.
#pragma once

#include <string>
#include <vector>

namespace plat::ui {

// Kinds as message strings number them.
enum class TMessageKind { Information = 1, Warning = 2, Error = 3, Question = 4 };

struct TMessageRequest {
    TMessageKind Kind = TMessageKind::Information;
    std::string Caption;
    std::string Text;                 // "\n" breaks lines
    std::vector<std::string> Buttons; // captions; "&" marks the accelerator
    int HelpContext = 0;              // not 0: a help button follows the buttons
    int DefaultButton = 0;            // index, or -1 for none
    int CancelButton = -1;            // index answering Escape, or -1 for none
};

// The kinds of the platform's standard message box with one OK button.
enum class TStandardKind { Error, Information, Warning };

class TMessagePresenter {
public:
    virtual ~TMessagePresenter() = default;

    // Shows the message and answers the index of the button pressed; the cancel
    // button, Escape and closing the window answer -1.
    virtual int ShowMessage(const TMessageRequest& request) = 0;

    // The standard message box: the kind's icon, plain text and one OK button.
    virtual void ShowStandardMessage(TStandardKind kind, const std::string& text) = 0;
};

// The presenter of this deliverable, else the one its UI host lends; raises
// plat::Exception when there is neither, so that a message is never lost
// silently.
TMessagePresenter& MessagePresenter();
bool HasMessagePresenter();

// Installs presenter (not owned; null removes it) and answers the one before.
TMessagePresenter* SetMessagePresenter(TMessagePresenter* presenter);

class TScopedMessagePresenter {
public:
    explicit TScopedMessagePresenter(TMessagePresenter& presenter)
        : previous_(SetMessagePresenter(&presenter)) {}
    ~TScopedMessagePresenter() { SetMessagePresenter(previous_); }
    TScopedMessagePresenter(const TScopedMessagePresenter&) = delete;
    TScopedMessagePresenter& operator=(const TScopedMessagePresenter&) = delete;

private:
    TMessagePresenter* previous_;
};

} // namespace plat::ui
