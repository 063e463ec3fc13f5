/*
 * Tests the Qt message dialog and the standard message boxes through the global message functions.
 * The fixture sets the product identity and installs its TQtMessagePresenter for each test through
 * TScopedMessagePresenter, so MessageStrIndex, MessageStr and ShowErrorDialog all show their
 * dialogs through it. Each test queues its clicks with WhenModal before the call that opens the
 * dialog, then checks what the lambda captured once that call has returned.
 */
#include "ModalHelper.h"
#include "plat/ui/Headless.h"
#include "plat/ui/QtUiHost.h"
#include "qarn/L_Identity.h"
#include "qarn/ui/F_MsgDlg.h"
#include <Screenshot.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qarn;

namespace {

class MessageViewTest : public ::testing::Test {
protected:
    void SetUp() override { SetProductIdentity("V5.22"); }
    TQtMessagePresenter presenter_;
    // Declared after presenter_, so it is constructed after the presenter it installs and
    // destroyed before it.
    plat::ui::TScopedMessagePresenter installed_{presenter_};
};

QStringList Captions(QWidget* dialog) {
    QStringList captions;
    for (QPushButton* button : static_cast<TfrmMessageDialog*>(dialog)->Buttons())
        captions << button->text();
    return captions;
}

} // namespace

TEST_F(MessageViewTest, ShowsTheButtonsAndAnswersTheIndexClicked) {
    // Each case pairs the button index clicked, or Escape, with the answer MessageStrIndex must
    // return; clicking B and pressing Escape both answer -1.
    struct Case {
        int Click; // -2: Escape
        int Answer;
    } cases[] = {{0, 0}, {1, -1}, {2, 2}, {-2, -1}};
    for (const auto& c : cases) {
        QStringList shown;
        QString title;
        WhenModal([&](QWidget* dialog) {
            shown = Captions(dialog);
            title = dialog->windowTitle();
            auto* form = static_cast<TfrmMessageDialog*>(dialog);
            if (c.Click >= 0)
                form->Buttons()[static_cast<std::size_t>(c.Click)]->click();
            else
                PressKey(dialog, Qt::Key_Escape);
        });
        // The message string gives buttons A, B and C and an empty second field, and with it the
        // window still carries the product title.
        EXPECT_EQ(MessageStrIndex("1||A|B|C|Text", {}), c.Answer) << c.Click;
        EXPECT_EQ(shown, (QStringList{"A", "B", "C"}));
        EXPECT_EQ(title, "Zantor");
    }
}

// A headless host records help requests. Clicking the last button, "&Help", must record one
// request with the 77 passed to MessageStr and leave the dialog open. Only the first button,
// "Yes", closes it and makes MessageStr return true.
TEST_F(MessageViewTest, HelpButtonAsksForHelpAndStaysOpen) {
    plat::ui::THeadlessUiHost host;
    plat::ui::TScopedUiHost hostInstalled(host);
    QStringList shown;
    bool openAfterHelp = false;
    WhenModal([&](QWidget* dialog) {
        shown = Captions(dialog);
        auto* form = static_cast<TfrmMessageDialog*>(dialog);
        form->Buttons().back()->click();
        openAfterHelp = dialog->isVisible();
        form->Buttons().front()->click();
    });
    EXPECT_TRUE(MessageStr("4|Cap|Yes|No|Go on?", 77));
    EXPECT_EQ(shown, (QStringList{"Yes", "No", "&Help"}));
    EXPECT_TRUE(openAfterHelp);
    ASSERT_EQ(host.HelpRequests().size(), 1u);
    EXPECT_EQ(host.HelpRequests()[0].second, 77);
}

// A wait cursor pushed before the call must show as an arrow while the dialog is up and come back
// afterwards; restoreOverrideCursor then pops the one this test pushed. The ten-part text must
// make the dialog taller than 108 pixels.
TEST_F(MessageViewTest, ArrowCursorWhileShownAndLongTextGrowsTheDialog) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    Qt::CursorShape whileShown = Qt::WaitCursor;
    int height = 0, buttonTop = 0;
    WhenModal([&](QWidget* dialog) {
        whileShown = QGuiApplication::overrideCursor()->shape();
        auto* form = static_cast<TfrmMessageDialog*>(dialog);
        height = dialog->height();
        buttonTop = form->Buttons()[0]->y();
        form->Buttons()[0]->click();
    });
    ShowErrorDialog("Cap", "1$2$3$4$5$6$7$8$9$10", {});
    EXPECT_EQ(whileShown, Qt::ArrowCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_GT(height, 108);
    EXPECT_EQ(buttonTop, height - 27); // 6 below the panel, 22 high, 4 + 1 to the bottom
}

// The standard box has one OK button and a Dutch title, and it belongs to
// the program's window also while no window of the program is active.
TEST_F(MessageViewTest, StandardMessageHasOneOkButtonADutchTitleAndTheProgramsWindow) {
    // The host takes program as the program's window; program is never shown, and each box must
    // still be parented to it.
    QWidget program;
    plat::ui::TQtUiHost host(&program);
    const struct {
        plat::ui::TStandardKind Kind;
        const char* Title;
    } cases[] = {{plat::ui::TStandardKind::Information, "Informatie"},
                 {plat::ui::TStandardKind::Warning, "Waarschuwing"},
                 {plat::ui::TStandardKind::Error, "Fout"}};
    for (const auto& c : cases) {
        QString text;
        QWidget* owner = nullptr;
        WhenModal([&](QWidget* dialog) {
            const auto buttons = dialog->findChildren<QPushButton*>();
            ASSERT_EQ(buttons.size(), 1);
            text = dialog->windowTitle();
            owner = dialog->parentWidget();
            if (c.Kind == plat::ui::TStandardKind::Error)
                SaveScreenshot(*dialog, "standard_message_dutch_title");
            buttons[0]->click();
        });
        presenter_.ShowStandardMessage(c.Kind, "Update klaar");
        EXPECT_EQ(text, c.Title);
        EXPECT_EQ(owner, &program);
    }
    // A dialog from ShowErrorDialog must take the same parent as the standard boxes.
    QString shownBy;
    WhenModal([&](QWidget* dialog) {
        shownBy = dialog->parentWidget() == &program ? "program" : "other";
        static_cast<TfrmMessageDialog*>(dialog)->Buttons()[0]->click();
    });
    ShowErrorDialog("Cap", "Tekst", {});
    EXPECT_EQ(shownBy, "program");
}

// A short text does not make a box too narrow for its title.
TEST_F(MessageViewTest, StandardMessageIsWideEnoughForItsTitle) {
    int width = 0, titleWidth = 0;
    WhenModal([&](QWidget* dialog) {
        width = dialog->width();
        titleWidth = QFontMetrics(QApplication::font()).horizontalAdvance(dialog->windowTitle());
        dialog->findChildren<QPushButton*>()[0]->click();
    });
    presenter_.ShowStandardMessage(plat::ui::TStandardKind::Information, "Klaar");
    // The box must be at least 120 pixels wider than its title in the application font, so a title
    // 60 pixels wide needs a box of at least 180.
    EXPECT_GE(width, titleWidth + 120);
}
