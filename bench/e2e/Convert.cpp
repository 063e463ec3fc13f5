// The whole update of one project as the program runs it, through the
// program's own composition, without a window: temporary copy, both projects
// opened (an older 5.0 project brought up to date on the way), the model tree
// converted, both closed. Prints the messages of the run.
//   bench_e2e_convert OLD_FOLDER NEW_FOLDER
#include <contracts/program/StatusLineIntf.h>
#include <morvane/HeadlessProgram.h>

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
    plat::ui::TScriptedMessagePresenter messages;
    TQuietStatusLine status;
    TView view;
    bool done = false;
    {
        morvane::THeadlessProgram program(ZT_BIN_DIR, messages, status, view);
        done =
            program.Run(std::filesystem::path(argv[1]) / "", std::filesystem::path(argv[2]) / "");
    }
    for (const auto& [kind, text] : messages.StandardShown())
        std::fprintf(done ? stdout : stderr, "%s\n", text.c_str());
    for (const plat::ui::TMessageRequest& request : messages.Unscripted())
        std::fprintf(stderr, "%s\n", request.Text.c_str());
    return done ? 0 : 1;
}
