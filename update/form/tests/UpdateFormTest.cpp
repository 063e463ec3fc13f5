#include "ModalHelper.h"
#include "ProjectFixture.h"
#include "morvane/F_DBMorvane.h"
#include "morvane/HelpNotice.h"
#include "morvane/MethList.h"
#include "morvane/QtTexts.h"
#include "morvane/QuitSignals.h"
#include "morvane/StatusL.h"
#include "morvane/StatusL50.h"
#include "morvane/ui/F_SelectDB.h"
#include "morvane/ui/StatusLineCore.h"
#include <ScratchDir.h>
#include <Screenshot.h>
#include <plat/Files.h>
#include <plat/ui/Headless.h>
#include <plat/ui/QtUiHost.h>
#include <qarn/L_Identity.h>
#include <qarn/L_Ini.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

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
    messages_.Answer(1); // "Update afbreken?" -- no
    form_->BtnUpdate->click();
    QApplication::processEvents(); // the run's messages come from the event loop

    EXPECT_TRUE(during.ProgressShown);
    EXPECT_FALSE(during.CloseEnabled);
    EXPECT_TRUE(during.StillVisibleAfterClose);
    EXPECT_EQ(during.Caption, QStringLiteral("4/4 - Updaten project naar V5.22..."));
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].Text, "Update afbreken?");
    EXPECT_EQ(messages_.Shown()[0].Buttons, (std::vector<std::string>{"&Ja", "&Nee"}));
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

    // After a run the remembered folder is the new project, which cannot be
    // chosen: the dialog opens on the old project again, selected in its parent.
    form_->BtnUpdate->click();
    QApplication::processEvents();
    qarn::TIniFiles().WriteString("Directories", "DatabaseDir",
                                  (root_ / "Noise_v5.22" / "").string(), qarn::imUser);
    WhenModal([&](QWidget* modal) {
        startFolder = static_cast<TL_DatabaseForm*>(modal)->Model().Folder;
        static_cast<QDialog*>(modal)->reject();
    });
    form_->BtnInput->click();
    EXPECT_EQ(startFolder, root_ / "Noise" / "");
}

// Help that a dialog's Help button asks of the host, and help a library asks
// for through the 5.1 status line, reach the program's host, which says that
// there is no help here.
TEST_F(UpdateFormTest, HelpSaysItIsNotAvailableHere) {
    plat::ui::TQtUiHost host;
    InstallHelpNotice(host);
    const plat::ui::TScopedUiHost programHost(host);
    plat::ui::UiHost().ShowHelp({}, 77);
    ASSERT_NE(StatusLine51, nullptr);
    StatusLine51->ShowHelp(12);
    const std::pair<plat::ui::TStandardKind, std::string> notice{
        plat::ui::TStandardKind::Information, kHelpUnavailable};
    EXPECT_EQ(messages_.StandardShown(), (std::vector{notice, notice}));
}

// Enter presses "Start Update" wherever the focus is but on another button,
// Escape presses "Sluiten"; neither does anything while a run works. A chosen
// project puts the focus on "Start Update"; after the run the form says why
// it is greyed.
TEST_F(UpdateFormTest, EnterStartsTheUpdateAndEscapeCloses) {
    form_->show();
    form_->BtnInput->setFocus();
    form_->ProjectFolderSelected(root_ / "Noise" / "");
    EXPECT_EQ(form_->focusWidget(), form_->BtnUpdate);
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
    EXPECT_EQ(form_->LblReason->text(),
              QStringLiteral(
                  "Kies een project of een andere nieuwe project folder om opnieuw te starten"));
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

// The session ends during a run (SIGTERM at logout), also while a question
// is open, or the user answers yes to the close box's question: the run
// stops and rolls back, the window says that it stops until the run has
// ended, and then closes without the run's boxes, which ends the program.
TEST_F(UpdateFormTest, AQuitOrTheCloseBoxDuringARunStopsItAndClosesTheWindow) {
    // A modal question inside the run, which the quit request must close;
    // one still open after a few seconds is closed here, and is a fault.
    bool questionOutlivedTheQuit = false;
    const auto quitWithAQuestionOpen = [&] {
        QDialog question(form_.get());
        QTimer::singleShot(0, form_.get(), [this] { form_->RequestQuit(); });
        QTimer::singleShot(5000, &question, [&] {
            questionOutlivedTheQuit = true;
            question.reject();
        });
        question.exec();
    };
    const struct {
        const char* Way;
        std::function<void()> Quit;
        std::size_t Questions;
    } cases[] = {
        {"signal", [this] { form_->RequestQuit(); }, 0},
        {"signal with a question open", quitWithAQuestionOpen, 0},
        {"close box",
         [this] {
             messages_.Answer(0);
             form_->close();
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Way);
        form_.reset();
        form_ = std::make_unique<TfrmDBUpdate>(libraries_, root_ / "methods");
        form_->show();
        form_->ProjectFolderSelected(root_ / "Noise" / "");
        bool visibleAfterRequest = false;
        QString caption;
        const std::size_t asked = messages_.Shown().size();
        libraries_.OnConvert = [&] {
            c.Quit();
            visibleAfterRequest = form_->isVisible();
            caption = form_->windowTitle();
        };
        form_->BtnUpdate->click();
        QApplication::processEvents();
        EXPECT_TRUE(visibleAfterRequest);
        EXPECT_EQ(caption, QStringLiteral("Update wordt afgebroken..."));
        EXPECT_FALSE(form_->isVisible());
        EXPECT_EQ(messages_.Shown().size() - asked, c.Questions);
        EXPECT_TRUE(messages_.StandardShown().empty());
        EXPECT_FALSE(fs::exists(root_ / "Noise_v5.22")) << "the run rolled back";
        EXPECT_EQ(plat::ListFolder(root_).size(), 3u) << "config, methods and Noise only";
    }
    EXPECT_FALSE(questionOutlivedTheQuit);
}

// A run that lasts shows "Stoppen" beside its progress bar; the button asks
// as the close box does and stops the run, and the window stays open with
// the run's message.
TEST_F(UpdateFormTest, TheStopButtonOfALongRunStopsItAndTheWindowStays) {
    form_->show();
    form_->ProjectFolderSelected(root_ / "Noise" / "");
    auto* delay = form_->findChild<QTimer*>(QStringLiteral("stopButtonDelay"));
    ASSERT_NE(delay, nullptr);
    bool hiddenAtFirst = false, shownLater = false, enabledAfterStop = true;
    QString caption;
    libraries_.OnConvert = [&] {
        hiddenAtFirst = delay->isActive() && !form_->BtnStop->isVisible();
        delay->start(0); // the few seconds have passed
        QApplication::processEvents();
        shownLater = form_->BtnStop->isVisible();
        SaveScreenshot(*form_, "update_window_stop_button");
        messages_.Answer(0);
        form_->BtnStop->click();
        caption = form_->windowTitle();
        enabledAfterStop = form_->BtnStop->isEnabled();
    };
    EXPECT_GE(delay->interval(), 1000);
    form_->BtnUpdate->click();
    QApplication::processEvents();
    EXPECT_TRUE(hiddenAtFirst);
    EXPECT_TRUE(shownLater);
    EXPECT_FALSE(enabledAfterStop);
    EXPECT_EQ(caption, QStringLiteral("Update wordt afgebroken..."));
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].Text, "Update afbreken?");
    EXPECT_EQ(messages_.StandardShown(),
              (std::vector<std::pair<plat::ui::TStandardKind, std::string>>{
                  {plat::ui::TStandardKind::Information,
                   "Update afgebroken. Er is geen nieuw project gemaakt; het oude project is "
                   "niet gewijzigd."}}));
    EXPECT_TRUE(form_->isVisible());
    EXPECT_TRUE(form_->PnlSelect->isVisible());
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Project updaten naar V5.22"));
    EXPECT_FALSE(fs::exists(root_ / "Noise_v5.22"));

    // While the libraries lock the window, the progress page stays usable.
    form_->LockForWork(true);
    EXPECT_FALSE(form_->PnlSelect->isEnabled());
    EXPECT_TRUE(form_->PnlProgress->isEnabled());
    form_->LockForWork(false);
    EXPECT_TRUE(form_->PnlSelect->isEnabled());
}

// The version update tells its steps on the 5.0 status line: the text shows
// there and the main progress bar moves with the steps; other texts leave
// the bar alone.
TEST_F(UpdateFormTest, TheProgressBarMovesWithTheVersionUpdatesSteps) {
    form_.reset();
    const TSteadyClock clock;
    TQtTimerService timers;
    v50::TStatusLine line50(clock, timers);
    StatusLine50 = &line50;
    form_ = std::make_unique<TfrmDBUpdate>(libraries_, root_ / "methods");
    const std::int32_t handle = line50.BeginProgress("Update project", -100, false);
    const std::pair<std::string, std::pair<int, int>> cases[] = {
        {"Update 1/5.... data versie 26 -> 27", {0, 5}},
        {"Update 4/5.... data versie 29 -> 30", {3, 5}},
        {"Project openen", {3, 5}},
    };
    for (const auto& [text, bar] : cases) {
        line50.SetText(handle, text);
        EXPECT_EQ(form_->SBarIn->Panel(1).Text().toStdString(), text);
        EXPECT_EQ(std::make_pair(form_->PbarMaps->value(), form_->PbarMaps->maximum()), bar)
            << text;
    }
    line50.EndProgress(handle);
    form_.reset();
    StatusLine50 = nullptr;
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

// Qt's own buttons speak Dutch with the program: the translation the
// program's start installs is found and changes what Qt shows.
TEST(DutchQtTexts, QtsOwnButtonsSpeakDutchWhileInstalled) {
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    {
        const morvane::TDutchQtTexts texts;
        ASSERT_TRUE(texts.Installed());
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annuleren");
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
}
