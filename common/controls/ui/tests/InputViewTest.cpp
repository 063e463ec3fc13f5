/*
 * Tests the input dialog of ShowInputDialog on the offscreen desktop. Each test queues its actions
 * with WhenModal before the call, so they run inside the dialog's modal loop. The call returns
 * once the action clicks OK or presses Escape, and what the lambda captured is checked afterwards.
 */
#include "ModalHelper.h"
#include "qarn/L_Busy.h"
#include "qarn/ui/Desktop.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qarn;

// Two BeginBusy levels put up a wait cursor. Inside the dialog no override cursor may be set,
// after it the wait cursor must be back, and only the second EndBusy may remove it.
TEST(InputView, ProceedOnlyWithTextAndNormalCursorInsideBusyLevels) {
    TQtUi desktop;
    BeginBusy();
    BeginBusy();
    bool okAtStart = true, okWithText = false, cursorLifted = false;
    int okLeft = 0;
    bool helpShown = true;
    WhenModal([&](QWidget* dialog) {
        auto* form = static_cast<TInputForm*>(dialog);
        cursorLifted = QGuiApplication::overrideCursor() == nullptr;
        okAtStart = form->OkButton()->isEnabled();
        okLeft = form->OkButton()->x();
        helpShown = form->HelpButton()->isVisible();
        form->EditAnswer()->setText("Model 2");
        // OK is disabled while the answer is empty and becomes enabled as soon as the field has
        // text.
        okWithText = form->OkButton()->isEnabled();
        form->OkButton()->click();
    });
    std::string answer;
    EXPECT_TRUE(
        ShowInputDialog("New model", "Name of the model?", "Name", "", "", true, 0, answer));
    EXPECT_EQ(answer, "Model 2");
    EXPECT_FALSE(okAtStart);
    EXPECT_TRUE(okWithText);
    EXPECT_TRUE(cursorLifted);
    EXPECT_EQ(okLeft, 160);
    EXPECT_FALSE(helpShown);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EndBusy();
    EndBusy();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Escape returns false and leaves the caller's string untouched, even though the field showed that
// string and was then changed.
TEST(InputView, EscapeKeepsTheAnswer) {
    TQtUi desktop;
    QString shownAnswer;
    WhenModal([&](QWidget* dialog) {
        auto* form = static_cast<TInputForm*>(dialog);
        shownAnswer = form->EditAnswer()->text();
        form->EditAnswer()->setText("changed");
        PressKey(dialog, Qt::Key_Escape);
    });
    std::string answer = "kept";
    EXPECT_FALSE(ShowInputDialog("Cap", "", "Name", "", "", false, 5, answer));
    EXPECT_EQ(answer, "kept");
    EXPECT_EQ(shownAnswer, "kept");
}

// A caller that stores fewer characters gets a field that takes no more.
TEST(InputView, TheFieldTakesWhatTheCallerStores) {
    TQtUi desktop;
    WhenModal([&](QWidget* dialog) {
        auto* form = static_cast<TInputForm*>(dialog);
        // Sixty characters are put in, but the 45 passed as the last argument limit the field, so
        // only 45 come back.
        form->EditAnswer()->setText(QString(60, 'x'));
        form->OkButton()->click();
    });
    std::string answer;
    EXPECT_TRUE(ShowInputDialog("Edit project description", "", "Enter new description", "", "",
                                false, 0, answer, 45));
    EXPECT_EQ(answer, std::string(45, 'x'));
}
