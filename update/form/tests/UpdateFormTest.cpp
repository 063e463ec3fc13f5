#include "ModalHelper.h"
#include "ProjectFixture.h"
#include "morvane/F_DBMorvane.h"
#include "morvane/MethList.h"
#include "morvane/QuitSignals.h"
#include "morvane/StatusL.h"
#include "morvane/ui/F_SelectDB.h"
#include <ScratchDir.h>
#include <plat/Files.h>
#include <plat/ui/Headless.h>
#include <qarn/L_Identity.h>
#include <qarn/L_Ini.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace morvane;

namespace {

// What the window shows and refuses while the conversion works.
struct TDuringRun {
    bool ProgressShown = false;
    bool CloseEnabled = true;
    bool StillVisibleAfterClose = false;
    QString Caption;
};

class TFakeLibraries : public TUpdateLibraries, TOldProject, TNewProject, TModelTreeConversion {
public:
    std::function<void()> OnConvert;
    TStatusLineAbstract* BoundStatusLine = nullptr;
    bool UpdatableVersions = false;
    std::vector<std::int32_t> AskedVersions;

    void Bind(TStatusLineAbstract* statusLine51, plat::ui::TUiHost*, TUpdateRunView&) override {
        BoundStatusLine = statusLine51;
    }
    TOldProject& OldProject() override { return *this; }
    TNewProject& NewProject() override { return *this; }
    TModelTreeConversion& Conversion() override { return *this; }

    bool Open(const fs::path&) override { return true; }
    bool CanUpdateVersion(std::int32_t version) override {
        AskedVersions.push_back(version);
        return UpdatableVersions;
    }
    std::string GetDescription() override { return "Oud"; }
    int GetDatabaseType() override { return 1; }
    bool Close() override { return true; }
    std::string VersionUpdateNotes() override { return {}; }
    bool CreateNewDatabase(const fs::path& folder, const std::string&) override {
        std::ofstream(folder / "DBID.DB") << "x";
        return true;
    }
    bool Compress(const fs::path&) override { return true; }
    void RememberProject(const fs::path&) override {}
    void ConvertModelTree() override {
        if (OnConvert)
            OnConvert();
    }
    std::vector<std::string> LeftOut() const override { return {}; }
    std::vector<std::string> Differences() override { return {}; }
};

class UpdateFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "config");
        ::setenv("ZT_CONFIG_DIR", (root_ / "config").c_str(), 1);
        fs::create_directories(root_ / "methods");
        fs::create_directories(root_ / "Noise");
        std::ofstream(root_ / "Noise" / "DBID.DB") << "x";
        form_ = std::make_unique<TfrmDBUpdate>(libraries_, root_ / "methods");
    }
    void TearDown() override { form_.reset(); }

    TScratchDir scratch_{"morvane_form"};
    const fs::path root_ = scratch_.Path();
    plat::ui::THeadlessUiHost host_;
    plat::ui::TScopedUiHost hostScope_{host_};
    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter messagesScope_{messages_};
    TFakeLibraries libraries_;
    std::unique_ptr<TfrmDBUpdate> form_;
};

TEST_F(UpdateFormTest, StartsOnTheSelectionPageWithNothingToStart) {
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Project updaten naar V5.22"));
    EXPECT_EQ(form_->EdInput->text(), QStringLiteral("Selecteer oud Zantor project ---->"));
    EXPECT_EQ(form_->LblNewProj->text(),
              QStringLiteral("Nieuw project folder (nieuw of lege folder vereist)"));
    EXPECT_EQ(form_->BtnUpdate->text(), QStringLiteral("Start Update"));
    EXPECT_EQ(form_->BtnClose->text(), QStringLiteral("Sluiten"));
    EXPECT_FALSE(form_->BtnUpdate->isEnabled());
    EXPECT_FALSE(form_->BtnOutput->isEnabled());
    EXPECT_TRUE(form_->EdOutput->isReadOnly());
    EXPECT_TRUE(form_->PnlProgress->isHidden());
    EXPECT_EQ(qarn::Identity().ProductName, "ZANTOR");
    ASSERT_NE(StatusLine51, nullptr);
    EXPECT_EQ(libraries_.BoundStatusLine, StatusLine51);
    EXPECT_NE(MethodList, nullptr);
}

TEST_F(UpdateFormTest, ChosenProjectProposesItsFolderAndStartIsOfferedOnlyForAnEmptyOne) {
    fs::create_directories(root_ / "Noise_v5.22");
    std::ofstream(root_ / "Noise_v5.22" / "taken.txt") << "x";
    EXPECT_TRUE(form_->ProjectFolderSelected(root_ / "Noise" / ""));
    EXPECT_EQ(form_->EdOutput->text().toStdString(), (root_ / "Noise_v5.22" / "").string());
    EXPECT_FALSE(form_->EdOutput->isReadOnly());
    EXPECT_TRUE(form_->BtnOutput->isEnabled());
    EXPECT_FALSE(form_->BtnUpdate->isEnabled());

    form_->EdOutput->setText(QString::fromStdString((root_ / "other" / "").string()));
    EXPECT_TRUE(form_->BtnUpdate->isEnabled());
}

TEST_F(UpdateFormTest, TheWindowStaysOpenWhileARunWorks) {
    form_->show();
    form_->ProjectFolderSelected(root_ / "Noise" / "");
    TDuringRun during;
    libraries_.OnConvert = [&] {
        during.ProgressShown = form_->PnlProgress->isVisible();
        during.CloseEnabled = form_->BtnClose->isEnabled();
        during.Caption = form_->windowTitle();
        form_->close();
        during.StillVisibleAfterClose = form_->isVisible();
    };
    form_->BtnUpdate->click();
    QApplication::processEvents(); // the run's messages come from the event loop

    EXPECT_TRUE(during.ProgressShown);
    EXPECT_FALSE(during.CloseEnabled);
    EXPECT_TRUE(during.StillVisibleAfterClose);
    EXPECT_EQ(during.Caption, QStringLiteral("4/4 - Updaten project naar V5.22..."));
    ASSERT_EQ(messages_.StandardShown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown()[0].second, "Update klaar");
    EXPECT_TRUE(fs::exists(root_ / "Noise_v5.22" / "DBID.DB"));
    EXPECT_TRUE(form_->PnlSelect->isVisible());
    EXPECT_TRUE(form_->BtnClose->isEnabled());
    EXPECT_FALSE(form_->BtnUpdate->isEnabled());

    form_->close();
    EXPECT_FALSE(form_->isVisible());
}

// "Selecteer" opens the project-folder dialog on the remembered project
// folder; the folder it delivers becomes the old project.
TEST_F(UpdateFormTest, TheProjectDialogStartsInTheRememberedFolderAndDeliversTheProject) {
    qarn::TIniFiles().WriteString("Directories", "DatabaseDir", root_.string(), qarn::imUser);
    fs::path startFolder;
    bool taken = false;
    WhenModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<TL_DatabaseForm*>(modal);
        ASSERT_NE(dialog, nullptr);
        startFolder = dialog->Model().Folder;
        taken = dialog->Model().OnFolderSelected(root_ / "Noise" / "");
        dialog->reject();
    });
    form_->BtnInput->click();

    EXPECT_EQ(startFolder, root_);
    EXPECT_TRUE(taken);
    EXPECT_EQ(form_->EdInput->text().toStdString(), (root_ / "Noise" / "").string());
    EXPECT_EQ(form_->EdOutput->text().toStdString(), (root_ / "Noise_v5.22" / "").string());
    EXPECT_TRUE(form_->BtnUpdate->isEnabled());
}

// Enter presses "Start Update" wherever the focus is but on another button,
// Escape presses "Sluiten"; neither does anything while a run works.
TEST_F(UpdateFormTest, EnterStartsTheUpdateAndEscapeCloses) {
    form_->show();
    form_->ProjectFolderSelected(root_ / "Noise" / "");
    bool escapeClosedDuringRun = true;
    int runs = 0;
    libraries_.OnConvert = [&] {
        ++runs;
        PressKey(form_->PnlProgress, Qt::Key_Escape);
        PressKey(form_->PnlProgress, Qt::Key_Return);
        escapeClosedDuringRun = !form_->isVisible();
    };
    PressKey(form_->EdOutput, Qt::Key_Return);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(escapeClosedDuringRun);
    EXPECT_TRUE(fs::exists(root_ / "Noise_v5.22" / "DBID.DB"));

    // Start is greyed now: Enter does nothing, Escape closes.
    PressKey(form_->EdOutput, Qt::Key_Enter);
    EXPECT_EQ(runs, 1);
    PressKey(form_->EdOutput, Qt::Key_Escape);
    EXPECT_FALSE(form_->isVisible());
}

// The form says why Start is greyed for the folder typed; the window cannot
// be maximised and carries the program's icon.
TEST_F(UpdateFormTest, TheReasonForAGreyedStartIsShown) {
    form_->ProjectFolderSelected(root_ / "Noise" / "");
    EXPECT_EQ(form_->LblReason->text(), QString());
    const std::pair<std::string, QString> cases[] = {
        {"Noise_v5.22/", QStringLiteral("Geef het volledige pad van de nieuwe project folder op")},
        {(root_ / "Noise" / "v5.22" / "").string(),
         QStringLiteral("De nieuwe project folder mag niet in de oude project folder liggen")},
        {(root_ / "elsewhere" / "").string(), QString()},
    };
    for (const auto& [typed, reason] : cases) {
        form_->EdOutput->setText(QString::fromStdString(typed));
        EXPECT_EQ(form_->LblReason->text(), reason) << typed;
        EXPECT_EQ(form_->BtnUpdate->isEnabled(), reason.isEmpty()) << typed;
    }
    EXPECT_FALSE(form_->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form_->windowFlags() & Qt::CustomizeWindowHint);
    EXPECT_FALSE(form_->windowIcon().isNull());
}

// A project of a data version that cannot be converted is refused when it is
// chosen, with one message, before anything is copied; the version update
// is asked about the older versions it may take.
TEST_F(UpdateFormTest, AProjectOfAVersionThatCannotBeConvertedIsRefusedWhenChosen) {
    selectdb_test::WriteIdentityTable(root_ / "Old", 1020);
    selectdb_test::WriteIdentityTable(root_ / "Older", 1008);
    EXPECT_FALSE(form_->ProjectFolderSelected(root_ / "Old" / ""));
    EXPECT_FALSE(form_->ProjectFolderSelected(root_ / "Older" / ""));
    EXPECT_EQ(libraries_.AskedVersions, std::vector<std::int32_t>{1020});
    ASSERT_EQ(messages_.StandardShown().size(), 2u);
    EXPECT_EQ(messages_.StandardShown()[0].second,
              "Project versie ZT3.2 (data versie 1020) kan niet worden omgezet naar V5.22. De "
              "bijwerkmodule ondersteunt deze versie niet.");
    EXPECT_EQ(messages_.StandardShown()[1].second,
              "Project versie U1008 (data versie 1008) kan niet worden omgezet naar V5.22.");
    EXPECT_EQ(form_->EdInput->text(), QStringLiteral("Selecteer oud Zantor project ---->"));
    EXPECT_FALSE(form_->BtnUpdate->isEnabled());

    libraries_.UpdatableVersions = true;
    EXPECT_TRUE(form_->ProjectFolderSelected(root_ / "Old" / ""));
    EXPECT_TRUE(form_->BtnUpdate->isEnabled());
}

// The session ends during a run (SIGTERM at logout): the run finishes, its
// boxes are left out, and the window closes, which ends the program.
TEST_F(UpdateFormTest, AQuitDuringARunClosesTheWindowOnceTheRunHasEnded) {
    form_->show();
    form_->ProjectFolderSelected(root_ / "Noise" / "");
    bool visibleAfterRequest = false;
    libraries_.OnConvert = [&] {
        form_->RequestQuit();
        visibleAfterRequest = form_->isVisible();
    };
    form_->BtnUpdate->click();
    QApplication::processEvents();
    EXPECT_TRUE(visibleAfterRequest);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_TRUE(messages_.StandardShown().empty());
    EXPECT_TRUE(fs::exists(root_ / "Noise_v5.22" / "DBID.DB")) << "the run finished";
}

// SIGTERM and SIGINT arrive as quit requests from the event loop; the
// handlers before are back afterwards.
TEST(QuitSignals, TermAndIntReachTheWindowFromTheEventLoop) {
    struct sigaction before = {};
    ::sigaction(SIGTERM, nullptr, &before);
    std::vector<int> requests;
    {
        const TQuitSignals quitSignals([&] { requests.push_back(1); });
        ::raise(SIGTERM);
        ::raise(SIGINT);
        EXPECT_TRUE(requests.empty()) << "nothing runs inside the handler";
        EXPECT_TRUE(WaitFor([&] { return !requests.empty(); }));
    }
    struct sigaction after = {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The toolkit ends the process with exit() when its display goes away: the
// program then ends at once, removing its temporary folder, and runs no
// destructor of its objects (they may need the toolkit).
TEST(QuitSignals, AnExitFromInsideTheEventLoopEndsAtOnce) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        struct TNoted {
            int Fd;
            ~TNoted() { (void)!::write(Fd, "destructed\n", 11); }
        };
        static TNoted noted{report[1]};
        const std::string folder = plat::ProcessTempFolder().string() + "\n";
        (void)!::write(report[1], folder.data(), folder.size());
        EndAtOnceIfTheDesktopGoes();
        std::exit(1);
    }
    ::close(report[1]);
    std::string said;
    char c;
    while (::read(report[0], &c, 1) == 1)
        said += c;
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EXIT_FAILURE);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.find("destructed"), std::string::npos);
    EXPECT_FALSE(fs::exists(said.substr(0, said.find('\n'))));
}

} // namespace
