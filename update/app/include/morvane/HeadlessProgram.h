// The program without a desktop, for runs that have no window: the converter
// of bench/e2e and the tests of whole runs. It is the program's composition
// (TProgram) over a host without a window that lends its presenter to the
// libraries, with no timers, and the libraries bound to the given 5.1 status
// line and view: every message of a run, the program's and the libraries',
// shows in the given presenter.
#pragma once

#include "morvane/Program.h"
#include <plat/ui/Headless.h>

#include <filesystem>
#include <string>

namespace morvane {

// The 5.0 status line's timers in a run without a window: none run.
class TNoTimers final : public TTimerService {
public:
    std::unique_ptr<TTimer> StartTimer(std::chrono::milliseconds, std::function<void()>) override {
        return std::make_unique<TTimer>();
    }
};

// The update form as the run sees it, for runs without a window: it shows
// nothing.
class TQuietRunView final : public TUpdateRunView {
public:
    void SetCaption(const std::string&) override {}
    void ShowProgressPage(bool) override {}
    void SetCloseEnabled(bool) override {}
    void SetUpdateEnabled(bool) override {}
    void SetProgressMax(int) override {}
    void SetProgressPosition(int) override {}
};

class THeadlessProgram {
public:
    THeadlessProgram(const std::filesystem::path& libraryFolder,
                     plat::ui::TMessagePresenter& presenter, TStatusLineAbstract& statusLine51,
                     TUpdateRunView& view);

    // The update of oldFolder into newFolder as the update form runs it.
    bool Run(const std::filesystem::path& oldFolder, const std::filesystem::path& newFolder);

    plat::ui::THeadlessUiHost& Host() { return host_; }
    TProgramLibraries& Libraries() { return program_.Libraries(); }

private:
    plat::ui::THeadlessUiHost host_;
    plat::ui::TScopedUiHost hostScope_{host_};
    TNoTimers timers_;
    TProgram program_;
    TUpdateRunView& view_;
};

} // namespace morvane
