// The 5.0 project object's selection dialogs in the real Qt window on the
// (offscreen) desktop: SelectOpen opening and SelectRepair verifying a
// project made by the library, and the folder list refusing to delete a
// project another session has open.
#include "ProjectFixture.h"
#include <db50/DataTypesbase.h>
#include <db50/ProjectDialogs.h>
#include <db50/ui/ProjectDialogs.h>
#include <plat/Settings.h>
#include <plat/ui/Headless.h>
#include <qarn/L_Identity.h>
#include <qarn/ui/C_Edit.h>
#include <qarn/ui/C_Shell.h>
#include <qarn/ui/L_dbsele.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

namespace fs = std::filesystem;

class ProjectDialogsForm50 : public ::testing::Test {
protected:
    void SetUp() override {
        qarn::SetProductIdentity("V5.05");
        plat::SetConfigFolder(db50::testing::NewFolder("config"));
        db50::InstallProjectSelectionDialog();
        project_ = db50::testing::NewFolder("form") / "harbour";
        fs::create_directories(project_);
        db50::TDataTypesbase creator("ZANLOCAL");
        EXPECT_TRUE(creator.CreateNewDatabase(project_, "Harbour"));
        creator.Close();
    }
    void TearDown() override {
        db50::SetProjectSelectionDialog({});
        plat::SetConfigFolder({});
    }

    // Runs step on the selection dialog once it shows the project selected;
    // gives up after five seconds so that no test hangs.
    void Drive(std::function<void(qarn::TL_DatabaseForm&)> step) {
        auto* timer = new QTimer(&app_);
        auto* clock = new QElapsedTimer;
        clock->start();
        QObject::connect(timer, &QTimer::timeout, [this, timer, clock, step] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* form = dynamic_cast<qarn::TL_DatabaseForm*>(modal);
            if (clock->elapsed() > 5000) {
                ADD_FAILURE() << "the dialog did not come up";
                timer->stop();
                if (modal)
                    modal->close();
                return;
            }
            if (form && form->LvNormal->SelectedItem() == project_) {
                timer->stop();
                delete clock;
                timer->deleteLater();
                step(*form);
            }
        });
        timer->start(20);
    }

    int argc_ = 1;
    char name_[24] = "db50_dialog_tests";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter presenter_{messages_};
    fs::path project_;
};

TEST_F(ProjectDialogsForm50, SelectOpenOpensTheChosenProject) {
    db50::TDataTypesbase db("ZANLOCAL");
    std::string caption, action;
    bool viewButtons = true;
    Drive([&](qarn::TL_DatabaseForm& form) {
        caption = form.windowTitle().toStdString();
        action = form.BtnOk->text().toStdString();
        viewButtons = form.ActionLargeIcons->isVisible() || form.ActionDetails->isVisible();
        form.BtnOk->click();
    });
    ASSERT_TRUE(db.SelectOpen(project_));
    EXPECT_FALSE(viewButtons);
    EXPECT_EQ(caption, "Open Project");
    EXPECT_EQ(action, "&Open");
    EXPECT_TRUE(db.IsConnected());
    std::string description;
    db.GetDescription(description);
    EXPECT_EQ(description, "Harbour");
    db.Close();
}

TEST_F(ProjectDialogsForm50, SelectRepairVerifiesTheChosenProject) {
    db50::TDataTypesbase db("ZANLOCAL");
    std::vector<std::string> lines;
    db.OnLog = [&](const std::string& line) { lines.push_back(line); };
    std::string caption, action;
    bool compressOffered = true;
    Drive([&](qarn::TL_DatabaseForm& form) {
        caption = form.windowTitle().toStdString();
        action = form.BtnOk->text().toStdString();
        compressOffered = form.BtnCompress->isEnabled() || form.BtnNew->isEnabled();
        form.BtnOk->click();
    });
    ASSERT_TRUE(db.SelectRepair(project_));
    EXPECT_EQ(caption, "Verify and Repair Project");
    EXPECT_EQ(action, "&Repair");
    EXPECT_FALSE(compressOffered);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Statistics:"), lines.end());
    EXPECT_FALSE(db.IsConnected()) << "the run opens and closes the project itself";
}

TEST_F(ProjectDialogsForm50, AProjectMadeInTheDialogIsOpenedWithOk) {
    db50::TDataTypesbase db("ZANLOCAL");
    const fs::path made = project_.parent_path() / "O'Hara";
    Drive([&](qarn::TL_DatabaseForm& form) {
        QTimer::singleShot(0, form.BtnNew, &QPushButton::click);
        auto* step = new QTimer(&form);
        QObject::connect(step, &QTimer::timeout, [&form, made, step] {
            if (auto* newDb = dynamic_cast<qarn::TFormNewDB*>(QApplication::activeModalWidget())) {
                newDb->EdtFolder->Model().UserEdited("O'Hara", 6);
                newDb->EdtDescription->Model().UserEdited("Quay", 4);
                newDb->BtnOk->click();
            } else if (&form == QApplication::activeModalWidget() &&
                       form.LvNormal->SelectedItem() == made) {
                step->stop();
                form.BtnOk->click();
            }
        });
        step->start(20);
    });
    ASSERT_TRUE(db.SelectOpen(project_));
    EXPECT_TRUE(db.IsConnected());
    fs::path opened;
    db.GetProjectPath(opened);
    EXPECT_TRUE(fs::equivalent(opened, made));
    std::string description;
    db.GetDescription(description);
    EXPECT_EQ(description, "Quay");
    db.Close();
}

TEST_F(ProjectDialogsForm50, TheListRefusesToDeleteAProjectInUse) {
    db50::TDataTypesbase other("ZANLOCAL");
    ASSERT_TRUE(other.Open(project_));
    db50::TDataTypesbase db("ZANLOCAL");
    qarn::TShellAction whileOpen = qarn::TShellAction::None;
    qarn::TShellAction afterClose = qarn::TShellAction::None;
    Drive([&](qarn::TL_DatabaseForm& form) {
        const qarn::TShellSelection selection{{project_}, true, true, false};
        whileOpen = form.LvNormal->Keys.Check(qarn::TShellAction::Delete, selection);
        other.Close();
        afterClose = form.LvNormal->Keys.Check(qarn::TShellAction::Rename, selection);
        form.BtnCancel->click();
    });
    EXPECT_FALSE(db.SelectOpen(project_));
    EXPECT_EQ(whileOpen, qarn::TShellAction::Beep);
    EXPECT_EQ(afterClose, qarn::TShellAction::Rename);
}

} // namespace
