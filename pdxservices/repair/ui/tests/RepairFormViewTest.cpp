// The repair dialog on the Qt desktop, driven offscreen through a scripted run.
#include "ModalHelper.h"
#include "repair/ui/F_RepPdx.h"
#include <Screenshot.h>
#include <plat/ui/UiHost.h>
#include <qarn/ui/C_Memo.h>
#include <qarn/ui/C_QARN.h>
#include <qarn/ui/Desktop.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

using namespace repair;

namespace {

// Scripted database that logs two lines plus Extra. Between the first two lines it reads the memo
// text and the Close state through pointers the test sets before Execute.
class TScriptedDatabase : public TRepairDatabase {
public:
    void SetOnLog(TLogEvent onLog) override { onLog_ = std::move(onLog); }
    bool VerifyAndRepair(const std::string& projectPath) override {
        Path = projectPath;
        onLog_("Verifying table '/p/dbid.db'");
        // The memo already shows the first line while the run goes on.
        MemoDuringRun = Memo->toPlainText().toStdString();
        // Read mid-run to show that the view keeps Close disabled while VerifyAndRepair works.
        CloseEnabledDuringRun = Close->isEnabled();
        onLog_("Writing status report file /p/pdrepair.log");
        for (const std::string& line : Extra)
            onLog_(line);
        return true;
    }
    std::vector<std::string> Extra;
    std::string Path;
    std::string MemoDuringRun;
    bool CloseEnabledDuringRun = true;
    QPlainTextEdit* Memo = nullptr;
    QPushButton* Close = nullptr;

private:
    TLogEvent onLog_;
};

} // namespace

TEST(RepairFormView, ScriptedRunInModeOne) {
    qarn::TQtUi desktop;
    TScriptedDatabase db;
    TRepairForm form(db);
    form.SetRepairMode(1);
    form.Model().ProjectPath = "/projects/p1";
    db.Memo = form.Memo();
    db.Close = form.CloseButton();
    // The form has its fixed size, and the constructor attached a controller to it.
    EXPECT_EQ(form.size(), QSize(561, 300));
    EXPECT_NE(qarn::FindController(&form), nullptr);

    bool startVisible = false, startDefault = false, memoReadOnly = false;
    QString caption, intro, after;
    bool closeFocused = false, startEnabledAfter = true, closeDefaultAfter = false;
    // The callback drives the shown dialog: it reads the state before and after Start and ends
    // with Close, so Execute below returns Rejected.
    WhenModal([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        startVisible = form.StartButton()->isVisible();
        startDefault = form.StartButton()->isDefault();
        memoReadOnly = form.Memo()->isReadOnly();
        intro = form.Memo()->toPlainText();
        form.StartButton()->click();
        after = form.Memo()->toPlainText();
        startEnabledAfter = form.StartButton()->isEnabled();
        closeDefaultAfter = form.CloseButton()->isDefault();
        // focusWidget is accepted too, since hasFocus is false when the offscreen window is not
        // the active one.
        closeFocused = form.CloseButton()->hasFocus() || form.focusWidget() == form.CloseButton();
        form.CloseButton()->click();
    });
    EXPECT_EQ(form.Execute(), QDialog::Rejected);
    EXPECT_EQ(caption, "Verify and repair project");
    EXPECT_TRUE(startVisible);
    EXPECT_TRUE(startDefault);
    EXPECT_TRUE(memoReadOnly);
    EXPECT_TRUE(intro.startsWith("The complete project will be verified and rebuild."));
    EXPECT_EQ(db.Path, "/projects/p1");
    // Only the first line, with its leading space, was in the memo when the database looked.
    EXPECT_EQ(db.MemoDuringRun, " Verifying table '/p/dbid.db'");
    EXPECT_FALSE(db.CloseEnabledDuringRun);
    // After the run the memo holds only the run's lines, because the introduction was cleared.
    EXPECT_EQ(after, " Verifying table '/p/dbid.db'\n Writing status report file /p/pdrepair.log");
    EXPECT_FALSE(startEnabledAfter);
    EXPECT_TRUE(closeDefaultAfter);
    EXPECT_TRUE(closeFocused);
    EXPECT_TRUE(form.Model().Succeeded);
}

// The run's statistics lines put their values after one tab or, after a
// short label, two: the values line up.
TEST(RepairFormView, StatisticsValuesLineUp) {
    qarn::TQtUi desktop;
    TScriptedDatabase db;
    // Two labels take one tab and the short label takes two; "Statistics:" has no tab and is
    // skipped below.
    db.Extra = {"Statistics:", "  size before verify and repair:\t1234 kb",
                "  size after verify and repair:\t1200 kb", "  reduction:\t\t3 %"};
    TRepairForm form(db);
    form.SetRepairMode(1);
    form.Model().ProjectPath = "/projects/p1";
    db.Memo = form.Memo();
    db.Close = form.CloseButton();
    std::vector<int> valueLefts;
    WhenModal([&](QWidget*) {
        form.StartButton()->click();
        QTextDocument* text = form.Memo()->document();
        for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
            // The last tab of each block marks where the value starts; its cursor rectangle gives
            // the value's left edge in pixels.
            const int tab = static_cast<int>(block.text().lastIndexOf(QLatin1Char('\t')));
            if (tab < 0)
                continue;
            QTextCursor value(block);
            value.setPosition(block.position() + tab + 1);
            valueLefts.push_back(form.Memo()->cursorRect(value).left());
        }
        SaveScreenshot(form, "repair_statistics_lined_up");
        form.CloseButton()->click();
    });
    form.Execute();
    // Three lines hold tabs, and the view must place all three values at the same x position.
    ASSERT_EQ(valueLefts.size(), 3u);
    EXPECT_EQ(valueLefts[1], valueLefts[0]);
    EXPECT_EQ(valueLefts[2], valueLefts[0]);
}

namespace {
// A host with no main window that only records the help context it is asked for.
class TRecordingHost : public plat::ui::TUiHost {
public:
    void BeginBusyCursor() override {}
    void EndBusyCursor() override {}
    bool HasMainWindow() const override { return false; }
    void SetMainWindowEnabled(bool) override {}
    bool ProcessPendingEvents() override { return true; }
    void ShowHelp(const std::string&, int context) override { Context = context; }
    int Context = 0;
};
} // namespace

TEST(RepairFormView, HelpGoesToTheHost) {
    qarn::TQtUi desktop;
    TRecordingHost host;
    // Installs the host for the test's scope, so the Help button reaches it.
    plat::ui::TScopedUiHost scoped(host);
    TScriptedDatabase db;
    TRepairForm form(db);
    form.SetRepairMode(2);
    WhenModal([&](QWidget*) {
        EXPECT_TRUE(form.HelpButton()->isEnabled());
        form.HelpButton()->click();
        form.CloseButton()->click();
    });
    form.Execute();
    // The model's help context 1581 is passed on unchanged.
    EXPECT_EQ(host.Context, 1581);
}

TEST(RepairFormView, DialogOfADamagedOpenAnswersTheRunsResult) {
    qarn::TQtUi desktop;
    TQtRepairDialogPresenter presenter;
    // Installs the Qt presenter so ShowRepairDialog shows a dialog; the previous presenter is put
    // back at the end.
    TRepairDialogPresenter* previous = SetRepairDialogPresenter(&presenter);
    TScriptedDatabase db;
    WhenModal([&](QWidget* dialog) {
        // The modal widget here is the form the presenter created, so the cast gives access to its
        // memo and buttons.
        auto* form = static_cast<TRepairForm*>(dialog);
        db.Memo = form->Memo();
        db.Close = form->CloseButton();
        form->StartButton()->click();
        form->CloseButton()->click();
    });
    // The answer is the scripted run's true, passed on through Succeeded although Close rejected
    // the dialog.
    EXPECT_TRUE(ShowRepairDialog(db, 1, "/projects/p2"));
    EXPECT_EQ(db.Path, "/projects/p2");
    SetRepairDialogPresenter(previous);
}
