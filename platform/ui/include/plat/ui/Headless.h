// Headless UI for tests and for runs without a desktop: a host that records
// what was asked of it, and a presenter that answers from a script. No call
// ever waits for a person; a message without a scripted answer raises.
#pragma once

#include "plat/ui/MessagePresenter.h"
#include "plat/ui/UiHost.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace plat::ui {

class THeadlessUiHost : public TUiHost {
public:
    explicit THeadlessUiHost(bool hasMainWindow = true) : hasMainWindow_(hasMainWindow) {}
    // A host whose messages, and those of the libraries it is lent to, show
    // in presenter (not owned).
    explicit THeadlessUiHost(TMessagePresenter& presenter) : presenter_(&presenter) {}

    void BeginBusyCursor() override;
    void EndBusyCursor() override;
    bool HasMainWindow() const override { return hasMainWindow_; }
    void SetMainWindowEnabled(bool enabled) override;
    bool ProcessPendingEvents() override;
    void ShowHelp(const std::string& helpFile, int context) override;
    TMessagePresenter* Presenter() override { return presenter_; }

    // Makes ProcessPendingEvents answer false, as when the application quits.
    void SetTerminating(bool terminating) { terminating_ = terminating; }

    bool BusyCursorShown() const { return busyCursor_; }
    bool MainWindowEnabled() const { return mainWindowEnabled_; }
    int EventRounds() const { return eventRounds_; }
    // Every call in order, e.g. "BeginBusyCursor", "SetMainWindowEnabled(0)".
    const std::vector<std::string>& Calls() const { return calls_; }
    const std::vector<std::pair<std::string, int>>& HelpRequests() const { return help_; }

private:
    bool hasMainWindow_ = true;
    TMessagePresenter* presenter_ = nullptr;
    bool busyCursor_ = false;
    bool mainWindowEnabled_ = true;
    bool terminating_ = false;
    int eventRounds_ = 0;
    std::vector<std::string> calls_;
    std::vector<std::pair<std::string, int>> help_;
};

class TScriptedMessagePresenter : public TMessagePresenter {
public:
    // Queues the answer for the next ShowMessage: a button index or -1.
    void Answer(int buttonIndex) { answers_.push_back(buttonIndex); }
    bool AllAnswersUsed() const { return answers_.empty(); }

    // Answers the next scripted index. Raises plat::Exception (and records the
    // request under Unscripted) when there is none or when the answer names a
    // button the message does not have.
    int ShowMessage(const TMessageRequest& request) override;
    void ShowStandardMessage(TStandardKind kind, const std::string& text) override;

    const std::vector<TMessageRequest>& Shown() const { return shown_; }
    const std::vector<std::pair<TStandardKind, std::string>>& StandardShown() const {
        return standard_;
    }
    const std::vector<TMessageRequest>& Unscripted() const { return unscripted_; }

private:
    std::deque<int> answers_;
    std::vector<TMessageRequest> shown_;
    std::vector<TMessageRequest> unscripted_;
    std::vector<std::pair<TStandardKind, std::string>> standard_;
};

} // namespace plat::ui
