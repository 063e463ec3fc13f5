#include "plat/ui/Headless.h"

#include "plat/Exceptions.h"

#include <iostream>

namespace plat::ui {

void THeadlessUiHost::BeginBusyCursor() {
    busyCursor_ = true;
    calls_.push_back("BeginBusyCursor");
}

void THeadlessUiHost::EndBusyCursor() {
    busyCursor_ = false;
    calls_.push_back("EndBusyCursor");
}

void THeadlessUiHost::SetMainWindowEnabled(bool enabled) {
    mainWindowEnabled_ = enabled;
    calls_.push_back(enabled ? "SetMainWindowEnabled(1)" : "SetMainWindowEnabled(0)");
}

bool THeadlessUiHost::ProcessPendingEvents() {
    if (terminating_)
        return false;
    ++eventRounds_;
    return true;
}

void THeadlessUiHost::ShowHelp(const std::string& helpFile, int context) {
    help_.emplace_back(helpFile, context);
    calls_.push_back("ShowHelp(" + std::to_string(context) + ")");
}

int TScriptedMessagePresenter::ShowMessage(const TMessageRequest& request) {
    shown_.push_back(request);
    const int buttons = request.Buttons.empty() ? 1 : static_cast<int>(request.Buttons.size());
    std::string problem;
    if (answers_.empty())
        problem = "no scripted answer";
    else if (answers_.front() < -1 || answers_.front() >= buttons)
        problem = "scripted answer " + std::to_string(answers_.front()) + " names no button";
    if (!problem.empty()) {
        unscripted_.push_back(request);
        const std::string message =
            "Unexpected message (" + problem + "): " + request.Caption + ": " + request.Text;
        std::cerr << message << '\n';
        throw plat::Exception(message);
    }
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void TScriptedMessagePresenter::ShowStandardMessage(TStandardKind kind, const std::string& text) {
    standard_.emplace_back(kind, text);
}

} // namespace plat::ui
