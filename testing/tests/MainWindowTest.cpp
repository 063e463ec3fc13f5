// The program's main window over the real libraries with the demonstration
// project the build made: grabbed to PNG before and after its conversion.
#include "morvane/F_DBMorvane.h"
#include "morvane/ProgramLibraries.h"
#include <ScratchDir.h>
#include <plat/Files.h>
#include <plat/ui/Headless.h>
#include <qarn/L_FileUtils.h>
#include <qarn/ui/F_MsgDlg.h>
#include <testing/RunFixture.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below folder with its bytes, by relative path.
std::map<std::string, std::string> FolderBytes(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadAll(entry.path());
    return files;
}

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
    QApplication::processEvents(); // the run's messages come from the event loop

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

// The paths that the repair report names as verified tables.
std::vector<fs::path> VerifiedTables(const std::string& report) {
    std::vector<fs::path> tables;
    const std::string marker = "Verifying table '";
    for (std::size_t at = report.find(marker); at != std::string::npos;
         at = report.find(marker, at + 1)) {
        const std::size_t from = at + marker.size();
        tables.emplace_back(report.substr(from, report.find('\'', from) - from));
    }
    return tables;
}

// Answers the dialogs that the libraries show during a run: presses Start
// and then Close in the verify-and-repair dialog, keeping its report, and
// closes any other box, keeping its text, so that no run waits for a person.
class TModalAnswers {
public:
    // Two timers: a timer does not fire again while its own slot runs, and
    // the repair runs inside the slot that presses Start.
    TModalAnswers() {
        QObject::connect(&repairTimer_, &QTimer::timeout, [this] { AnswerRepair(); });
        QObject::connect(&boxTimer_, &QTimer::timeout, [this] { AnswerBox(); });
        repairTimer_.start(20);
        boxTimer_.start(20);
    }

    std::string RepairReport;
    std::vector<fs::path> Unfound;
    std::vector<std::string> OtherBoxes;

private:
    static bool IsRepairForm(const QWidget* modal) {
        return modal->objectName() == QStringLiteral("RepairForm");
    }
    void AnswerRepair() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && IsRepairForm(modal)) {
            auto* start = modal->findChild<QPushButton*>(QStringLiteral("btnStart"));
            auto* close = modal->findChild<QPushButton*>(QStringLiteral("btnClose"));
            auto* memo = modal->findChild<QPlainTextEdit*>(QStringLiteral("memStatus"));
            if (start && start->isVisible() && start->isEnabled())
                start->click(); // the repair runs inside the click
            if (memo)
                RepairReport = memo->toPlainText().toStdString();
            // Each verified table as the report names it, while it is there.
            for (const fs::path& table : VerifiedTables(RepairReport))
                if (!fs::exists(table))
                    Unfound.push_back(table);
            if (close)
                close->click();
        }
    }
    void AnswerBox() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && !IsRepairForm(modal)) {
            std::string text;
            for (const QLabel* label : modal->findChildren<QLabel*>())
                text += label->text().toStdString() + " ";
            OtherBoxes.push_back(text);
            modal->close();
        }
    }

    QTimer repairTimer_;
    QTimer boxTimer_;
};

// A project whose element table was cut short opens only after its repair:
// the run repairs its temporary copy, converts it, keeps the report (with the
// records the repair lost, naming the old project) in the new project, says
// so in its one last box with the count and never touches the old folder.
TEST_F(MainWindowTest, ADamagedDemonstrationProjectIsConvertedAfterItsRepair) {
    const fs::path project = root_ / "Demo" / "";
    const std::optional<fs::path> elements = plat::ResolveExisting(project / "ELEMENT.DB");
    ASSERT_TRUE(elements);
    const std::uintmax_t size = fs::file_size(*elements);
    ASSERT_GT(size, 4096u);
    fs::resize_file(*elements, std::min<std::uintmax_t>(20000, size - 2048));
    const std::map<std::string, std::string> before = FolderBytes(project);

    runtest::TBoundLibraries bound;
    morvane::TfrmDBUpdate form(bound.Libraries(), root_ / "methods");
    form.show();
    ASSERT_TRUE(form.ProjectFolderSelected(project));
    TModalAnswers answers;
    form.BtnUpdate->click();
    QApplication::processEvents(); // the run's messages come from the event loop

    EXPECT_EQ(answers.OtherBoxes, std::vector<std::string>{});
    // One warning in place of "Update klaar", with the records the repair lost.
    const fs::path keptLog = root_ / "Demo_v5.22" / "PDREPAIR.LOG";
    EXPECT_EQ(messages_.StandardShown(),
              (std::vector<std::pair<plat::ui::TStandardKind, std::string>>{
                  {plat::ui::TStandardKind::Warning,
                   "Update klaar, maar het oude project was beschadigd en is tijdens de update "
                   "gerepareerd: 70 records niet gered, 0 records gered met een lege waarde. "
                   "Controleer het nieuwe project.\nHet verslag van de controle en reparatie van "
                   "het project is bewaard in " +
                       keptLog.string()}}));
    EXPECT_NE(answers.RepairReport.find("Verify and repair finished!"), std::string::npos)
        << answers.RepairReport;
    EXPECT_EQ(answers.RepairReport.find("Error"), std::string::npos) << answers.RepairReport;
    EXPECT_GE(VerifiedTables(answers.RepairReport).size(), 9u) << answers.RepairReport;
    EXPECT_EQ(answers.Unfound, std::vector<fs::path>{}) << "the report names the real files";

    const fs::path converted = root_ / "Demo_v5.22";
    EXPECT_TRUE(fs::exists(converted / "DBID.DB"));
    const std::optional<fs::path> log = plat::ResolveExisting(converted / "PDREPAIR.LOG");
    ASSERT_TRUE(log) << "the repair's report is kept in the new project";
    EXPECT_NE(ReadAll(*log).find("PROJECT VERIFY AND REPAIR"), std::string::npos);
    EXPECT_NE(ReadAll(*log).find("Niet gered  Onvolledig  Tabel"), std::string::npos)
        << ReadAll(*log);
    EXPECT_EQ(ReadAll(*log).find(qarn::GetModuleTempFolder().string()), std::string::npos)
        << "the report names the old project, not the temporary copy";
    EXPECT_EQ(FolderBytes(project), before) << "the old project is never written";
    EXPECT_TRUE(fs::is_empty(qarn::GetModuleTempFolder()))
        << "the run's temporary copy goes with the run";
    form.close();
}

// The box that ends a run, as the screen shows it: taken from what the box
// has drawn (not drawn anew for the picture) while it waits for OK, it holds
// its text on its own background, and it is wide enough for its title.
TEST_F(MainWindowTest, TheFinishedBoxIsDrawnWithItsTextAtOnce) {
    qarn::TQtMessagePresenter boxes;
    plat::ui::TScopedMessagePresenter boxesScope(boxes);
    runtest::TBoundLibraries bound;
    morvane::TfrmDBUpdate form(bound.Libraries(), root_ / "methods");
    form.show();
    ASSERT_TRUE(form.ProjectFolderSelected(root_ / "Demo" / ""));

    QString text, title;
    QImage shown;
    int boxWidth = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        watch.stop();
        QApplication::processEvents();
        text = box->text();
        title = box->windowTitle();
        boxWidth = box->width();
        shown = QGuiApplication::primaryScreen()->grabWindow(box->winId()).toImage();
        shown.save(QString::fromStdString((root_ / "finished.png").string()), "PNG");
        box->accept();
    });
    watch.start(10);
    form.BtnUpdate->click();
    for (int i = 0; i < 200 && watch.isActive(); ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }

    EXPECT_EQ(text, QStringLiteral("Update klaar"));
    EXPECT_EQ(title, QStringLiteral("Informatie"));
    ASSERT_FALSE(shown.isNull()) << "the box was not on the screen";
    EXPECT_EQ(shown.width(), boxWidth);
    // Text is dark on the box's light background: both are there.
    int dark = 0, light = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const int value = qGray(shown.pixel(x, y));
            dark += value < 80 ? 1 : 0;
            light += value > 180 ? 1 : 0;
        }
    EXPECT_GT(dark, 30) << "no text drawn";
    EXPECT_GT(light, shown.width() * shown.height() / 2) << "the box is not drawn";
    EXPECT_GE(boxWidth, QFontMetrics(QApplication::font()).horizontalAdvance(title) + 120);
    form.close();
}

} // namespace
