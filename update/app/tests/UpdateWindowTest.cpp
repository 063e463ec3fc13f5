// The program's window over the real libraries and the real conversion: a
// project made by the 5.0 library is picked, the update started, and the
// result opens through the 5.1 library.
#include "morvane/F_DBMorvane.h"
#include <ScratchDir.h>
#include <plat/ui/Headless.h>
#include <testing/RunFixture.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

namespace {

using namespace runtest;

TEST(UpdateWindow, ConvertsAPickedProjectEndToEnd) {
    int argc = 1;
    char name[] = "morvane_form_program_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    const TScratchDir scratch("morvane_window");
    const fs::path& root = scratch.Path();
    fs::create_directories(root / "config");
    fs::create_directories(root / "methods");
    ::setenv("ZT_CONFIG_DIR", (root / "config").c_str(), 1);
    { TOldProjectMaker old(root / "Zuid", "Geluid Zuid", 4); }

    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost hostScope(host);
    plat::ui::TScriptedMessagePresenter messages;
    plat::ui::TScopedMessagePresenter messagesScope(messages);
    {
        TBoundLibraries bound;
        morvane::TfrmDBUpdate form(bound.Libraries(), root / "methods");
        form.show();

        form.ProjectFolderSelected(root / "Zuid" / "");
        ASSERT_TRUE(form.BtnUpdate->isEnabled());
        form.BtnUpdate->click();
        QApplication::processEvents(); // the run's messages come from the event loop

        ASSERT_EQ(messages.StandardShown().size(), 1u);
        EXPECT_EQ(messages.StandardShown()[0].second, "Update klaar");
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Project updaten naar V5.22"));
        EXPECT_TRUE(form.PnlSelect->isVisible());
        EXPECT_FALSE(form.BtnUpdate->isEnabled());

        const fs::path converted = root / "Zuid_v5.22" / "";
        EXPECT_EQ(form.EdOutput->text().toStdString(), converted.string());
        EXPECT_EQ(ConvertedModels(converted),
                  (std::map<std::string, int>{{"Top", -1}, {"Model", 4}}));
    }
}

} // namespace
