// The program's main window over the real libraries with the demonstration
// project the build made: grabbed to PNG before and after its conversion.
#include "morvane/F_DBMorvane.h"
#include "morvane/ProgramLibraries.h"
#include <ScratchDir.h>
#include <plat/ui/Headless.h>
#include <testing/RunFixture.h>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "zt_main_window_tests";
        static char* argv[] = {name, nullptr};
        App = new QApplication(argc, argv);
    }
    // The application ends with the suite, so that the database libraries
    // drop their Qt desktop with it and not at exit.
    static void TearDownTestSuite() {
        delete App;
        App = nullptr;
    }
    void SetUp() override {
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "methods");
        ::setenv("ZT_CONFIG_DIR", (root_ / "config").c_str(), 1);
        const fs::path demo = fs::path(ZT_BIN_DIR) / "Demo";
        ASSERT_TRUE(fs::exists(demo / "DBID.DB")) << "the build makes the demonstration project";
        fs::copy(demo, root_ / "Demo", fs::copy_options::recursive);
    }
    // Grabs the window into the test's folder; answers the picture.
    QImage Grab(morvane::TfrmDBUpdate& form, const char* name) {
        QApplication::processEvents();
        const QPixmap picture = form.grab();
        EXPECT_TRUE(picture.save(QString::fromStdString((root_ / name).string()), "PNG"));
        return picture.toImage();
    }

    static inline QApplication* App = nullptr;
    TScratchDir scratch_{"zt_main_window"};
    const fs::path root_ = scratch_.Path();
    plat::ui::THeadlessUiHost host_;
    plat::ui::TScopedUiHost hostScope_{host_};
    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter messagesScope_{messages_};
};

TEST_F(MainWindowTest, TheDemonstrationProjectBeforeAndAfterItsConversion) {
    runtest::TBoundLibraries bound;
    morvane::TfrmDBUpdate form(bound.Libraries(), root_ / "methods");
    form.show();
    const fs::path project = root_ / "Demo" / "";
    ASSERT_TRUE(form.ProjectFolderSelected(project));

    const QImage before = Grab(form, "before.png");
    EXPECT_FALSE(before.isNull());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Project updaten naar V5.22"));
    EXPECT_EQ(form.EdInput->text().toStdString(), project.string());
    EXPECT_EQ(form.EdOutput->text().toStdString(), (root_ / "Demo_v5.22" / "").string());
    EXPECT_TRUE(form.BtnUpdate->isEnabled());

    form.BtnUpdate->click();

    const QImage after = Grab(form, "after.png");
    EXPECT_FALSE(after.isNull());
    EXPECT_TRUE(form.PnlSelect->isVisible());
    EXPECT_TRUE(form.BtnClose->isEnabled());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Project updaten naar V5.22"));
    std::string shown;
    for (const auto& [kind, text] : messages_.StandardShown())
        shown += text + "\n";
    EXPECT_EQ(shown, "Update klaar\n");
    EXPECT_TRUE(fs::exists(root_ / "Demo_v5.22" / "DBID.DB"));
    EXPECT_FALSE(form.BtnUpdate->isEnabled()) << "the new folder is taken now";
    form.close();
}

} // namespace
