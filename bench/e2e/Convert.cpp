// The whole update of one project as the program runs it, without a window:
// temporary copy, both projects opened, the model tree converted, both closed.
//   bench_e2e_convert OLD_FOLDER NEW_FOLDER
#include <contracts/program/StatusLineIntf.h>
#include <morvane/ProgramLibraries.h>
#include <morvane/StatusL50.h>
#include <plat/ui/Headless.h>

#include <cstdio>

namespace {

class TQuietStatusLine : public morvane::TStatusLineAbstract {
public:
    std::int32_t RestartProgress(const std::string&, std::int32_t, bool) override { return 1; }
    std::int32_t BeginProgress(const std::string&, std::int32_t, bool) override { return 1; }
    void StepProgress(std::int32_t, std::int32_t, bool) override {}
    void EndProgress(std::int32_t) override {}
    bool SetText(std::int32_t, const std::string&) override { return true; }
    void GetText(std::string&) override {}
    void ShowText(const std::string&) override {}
    bool ShowHelp(std::int32_t) override { return true; }
};

// The 5.0 status line's timers; a run without a window needs none.
class TNoTimers final : public morvane::TTimerService {
public:
    std::unique_ptr<morvane::TTimer> StartTimer(std::chrono::milliseconds,
                                                std::function<void()>) override {
        return std::make_unique<morvane::TTimer>();
    }
};

struct TView : morvane::TUpdateRunView {
    void SetCaption(const std::string&) override {}
    void ShowProgressPage(bool) override {}
    void SetCloseEnabled(bool) override {}
    void SetUpdateEnabled(bool) override {}
    void SetProgressMax(int) override {}
    void SetProgressPosition(int) override {}
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OLD_FOLDER NEW_FOLDER\n", argv[0]);
        return 2;
    }
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost hostScope{host};
    plat::ui::TScriptedMessagePresenter messages;
    plat::ui::TScopedMessagePresenter messagesScope{messages};
    TQuietStatusLine status;
    TView view;
    // The program's 5.0 status line, as the program makes it at start-up.
    const morvane::TSteadyClock clock;
    TNoTimers timers;
    morvane::v50::TStatusLine statusLine50(clock, timers);
    morvane::StatusLine50 = &statusLine50;
    const std::unique_ptr<morvane::TUpdateLibraries> libraries =
        std::make_unique<morvane::TProgramLibraries>(ZT_BIN_DIR);
    libraries->Bind(&status, &host, view);
    morvane::TUpdateRunner runner(view, libraries->OldProject(), libraries->NewProject(),
                                  libraries->Conversion());
    const bool done =
        runner.Run(std::filesystem::path(argv[1]) / "", std::filesystem::path(argv[2]) / "");
    morvane::StatusLine50 = nullptr;
    for (const auto& [kind, text] : messages.StandardShown())
        std::fprintf(done ? stdout : stderr, "%s\n", text.c_str());
    return done ? 0 : 1;
}
