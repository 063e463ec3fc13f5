// The project dialogs' Qt windows on the (offscreen) desktop: SelectOpen
// opening and creating a project in the real selection dialog, and ArchiveDB
// archiving a project through the real archive dialog.
#include "FacadeFixture.h"
#include "db51/ProjectDialogs.h"
#include "db51/ProjectSelection.h"
#include "db51/ui/ProjectDialogs.h"
#include "plat/DateTime.h"
#include "qarn/ui/C_Edit.h"
#include "qarn/ui/C_Shell.h"
#include "qarn/ui/L_dbsele.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace fs = std::filesystem;

namespace db51::test {
namespace {

class ProjectDialogsFormTest : public FacadeTest {
protected:
    // Installs both Qt dialogs, so SelectOpen and ArchiveDB open the real forms.
    void SetUp() override {
        FacadeTest::SetUp();
        InstallProjectSelectionDialog();
        InstallZipProjectDialog();
    }
    void TearDown() override {
        // Empty hooks keep later tests from reaching these forms.
        SetProjectSelectionDialog({});
        SetZipProjectDialog({});
        FacadeTest::TearDown();
    }

    // Runs step on each modal window as it comes up, until step answers
    // true for it; gives up after five seconds so that no test hangs.
    void Drive(std::function<bool(QWidget*)> step) {
        // The library call blocks in the dialog's exec, so this timer polls from inside that modal
        // loop every 20 ms; it is parented to app_.
        auto* timer = new QTimer(&app_);
        auto* clock = new QElapsedTimer;
        clock->start();
        QObject::connect(timer, &QTimer::timeout, [timer, clock, step] {
            QWidget* modal = QApplication::activeModalWidget();
            // After five seconds the test records a failure and closes the modal window, so the
            // blocked call returns.
            if (clock->elapsed() > 5000) {
                ADD_FAILURE() << "the dialog did not come up or finish";
                timer->stop();
                if (modal)
                    modal->close();
                return;
            }
            // A step that answers false keeps the polling going, so it can wait for a state or act
            // on the next window.
            if (modal && step(modal)) {
                timer->stop();
                delete clock;
                timer->deleteLater();
            }
        });
        timer->start(20);
    }

    int argc_ = 1;
    char name_[24] = "db51_ui_tests";
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
};

TEST_F(ProjectDialogsFormTest, SelectOpenOpensTheProjectChosenInTheRealDialog) {
    CreateProject("Harbour");
    TDataTypesbase db("DB510");
    std::string caption;
    Drive([&](QWidget* modal) {
        auto* form = dynamic_cast<qarn::TL_DatabaseForm*>(modal);
        // The start folder shows in its parent, selected.
        if (!form || form->LvNormal->SelectedItem() != Project())
            return false;
        caption = form->windowTitle().toStdString();
        form->BtnOk->click();
        return true;
    });
    // Blocks in the dialog until the step clicks OK.
    ASSERT_TRUE(db.SelectOpen(Project()));
    EXPECT_EQ(caption, "Open Project");
    EXPECT_TRUE(db.IsConnected());
    EXPECT_EQ(db.GetDescription(), "Harbour");
    db.Close();
}

TEST_F(ProjectDialogsFormTest, ANewProjectMadeInTheRealDialogIsOpened) {
    fs::create_directories(Folder("parent"));
    TDataTypesbase db("DB510");
    bool asked = false;
    Drive([&](QWidget* modal) {
        if (auto* newDb = dynamic_cast<qarn::TFormNewDB*>(modal)) {
            // Types "noise" as the folder and "Harbour" as the description.
            newDb->EdtFolder->Model().UserEdited("noise", 5);
            newDb->EdtDescription->Model().UserEdited("Harbour", 7);
            newDb->BtnOk->click();
            return true;
        }
        auto* form = dynamic_cast<qarn::TL_DatabaseForm*>(modal);
        // asked makes sure New is clicked only once. singleShot defers the click, so the
        // new-project form opens after this callback returns and a later tick finds it.
        if (form && !asked && form->LvNormal->Folder() == Folder("parent") &&
            form->BtnNew->isEnabled()) {
            asked = true;
            QTimer::singleShot(0, form->BtnNew, &QPushButton::click);
        }
        return false;
    });
    // Starts from a folder that does not exist; the step waits until the list shows its parent.
    ASSERT_TRUE(db.SelectOpen(Folder("parent") / "missing"));
    EXPECT_TRUE(db.IsConnected());
    // The new project lies in the typed folder under parent, and its path ends in a separator.
    EXPECT_EQ(db.GetDatabasePath(), Folder("parent") / "noise" / "");
    EXPECT_EQ(db.GetDescription(), "Harbour");
    db.Close();
}

TEST_F(ProjectDialogsFormTest, ARecentProjectIsOpenedFromTheRecentList) {
    CreateProject("Harbour");
    {
        // The recent entry is saved by a model that lives only in this block, before any dialog
        // opens.
        qarn::TL_DatabaseFormModel recent(ProjectDialogRules());
        recent.SaveRecent(Project());
    }
    fs::create_directories(Folder("elsewhere"));
    TDataTypesbase db("DB510");
    bool listed = false;
    Drive([&](QWidget* modal) {
        auto* form = dynamic_cast<qarn::TL_DatabaseForm*>(modal);
        if (!form || !form->BtnRecent->isEnabled())
            return false;
        form->BtnRecent->click();
        // Records whether the recent view shows the one project selected with the new-folder
        // action disabled.
        listed = form->LvRecent->isVisible() && form->LvRecent->topLevelItemCount() == 1 &&
                 !form->ActionNewFolder->isEnabled() && form->Selected() == Project();
        form->BtnOk->click();
        return true;
    });
    ASSERT_TRUE(db.SelectOpen(Folder("elsewhere")));
    EXPECT_TRUE(listed);
    EXPECT_EQ(db.GetDescription(), "Harbour");
    db.Close();
}

// OK on a plain folder enters it; Back returns to where it was chosen.
TEST_F(ProjectDialogsFormTest, BackAfterOkOnAPlainFolderReturnsToItsParent) {
    fs::create_directories(Folder("parent") / "plain" / "inner");
    TDataTypesbase db("DB510");
    fs::path entered, returned;
    Drive([&](QWidget* modal) {
        auto* form = dynamic_cast<qarn::TL_DatabaseForm*>(modal);
        if (!form || form->LvNormal->SelectedItem() != Folder("parent") / "plain")
            return false;
        // OK on a plain folder enters it and leaves the dialog open.
        form->OkClicked();
        entered = form->LvNormal->Folder();
        form->ActionBack->trigger();
        returned = form->LvNormal->Folder();
        form->BtnCancel->click();
        return true;
    });
    // Cancelling makes SelectOpen return false.
    EXPECT_FALSE(db.SelectOpen(Folder("parent") / "plain"));
    EXPECT_EQ(entered, Folder("parent") / "plain");
    EXPECT_EQ(returned, Folder("parent"));
}

// The folder of a project another session has open is neither renamed nor
// deleted in the list; once that session closes it is.
TEST_F(ProjectDialogsFormTest, TheListKeepsAProjectAnotherSessionHasOpen) {
    CreateProject();
    fs::create_directories(Folder("elsewhere"));
    TDataTypesbase other("DB510");
    ASSERT_TRUE(other.Open(Project()));
    TDataTypesbase db("DB510");
    qarn::TShellAction rename = qarn::TShellAction::None;
    qarn::TShellAction remove = qarn::TShellAction::None;
    qarn::TShellAction afterClose = qarn::TShellAction::None;
    Drive([&](QWidget* modal) {
        auto* form = dynamic_cast<qarn::TL_DatabaseForm*>(modal);
        if (!form)
            return false;
        const qarn::TShellSelection selection{{Project()}, true, true, false};
        rename = form->LvNormal->Keys.Check(qarn::TShellAction::Rename, selection);
        remove = form->LvNormal->Keys.Check(qarn::TShellAction::Delete, selection);
        // Closes the other session while the dialog is open; the next Check already sees the
        // change.
        other.Close();
        afterClose = form->LvNormal->Keys.Check(qarn::TShellAction::Rename, selection);
        form->BtnCancel->click();
        return true;
    });
    EXPECT_FALSE(db.SelectOpen(Folder("elsewhere")));
    EXPECT_EQ(rename, qarn::TShellAction::Beep);
    EXPECT_EQ(remove, qarn::TShellAction::Beep);
    EXPECT_EQ(afterClose, qarn::TShellAction::Rename);
}

TEST_F(ProjectDialogsFormTest, ArchiveDbArchivesThroughTheRealDialog) {
    CreateProject();
    TDataTypesbase db("DB510");
    std::string title;
    Drive([&](QWidget* modal) {
        if (auto* progress = dynamic_cast<TfrmZipProg*>(modal)) {
            progress->BtnClose->click();
            return true;
        }
        auto* form = dynamic_cast<TfrmZipProject*>(modal);
        if (!form || !form->isEnabled())
            return false;
        // Fills in the project path and waits for a later tick, until the model enables Zip.
        if (form->EdtDbDir->text().isEmpty() || !form->BtnZip->isEnabled()) {
            form->EdtDbDir->setText(QString::fromStdString(Project().string()));
            return false;
        }
        title = form->windowTitle().toStdString();
        // The deferred click runs Archive, which opens TfrmZipProg modally; returning false keeps
        // polling until the progress branch clicks Close.
        QTimer::singleShot(0, form->BtnZip, &QPushButton::click);
        return false;
    });
    db.ArchiveDB();
    EXPECT_EQ(title, "Zip project");
    // The archive is named from the current local time and sits in the project folder.
    EXPECT_TRUE(fs::exists(Project() / ProjectArchiveName(plat::LocalNow().Fields)));
}

} // namespace
} // namespace db51::test
