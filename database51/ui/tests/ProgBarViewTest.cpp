/*
 * Checks that a TProgressDisplay with a hand-driven clock creates the progress window hidden on
 * Begin, shows it at the top-right of the primary screen once a Step comes after three seconds,
 * and hides it and clears its prompt on End.
 */
#include "db51/ui/L_ProgBar.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <gtest/gtest.h>

using namespace db51;
using namespace std::chrono_literals;

TEST(ProgressWindow, ShowsAtTheTopRightWhenWorkLastsAndHidesAtTheEnd) {
    int argc = 1;
    char name[] = "db51_ui_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    InstallProgressWindow();
    std::chrono::steady_clock::time_point now{};
    // The clock lambda returns now, so the test moves time forward by hand.
    TProgressDisplay display(nullptr, [&] { return now; });
    SetProgressWindowFactory(nullptr);

    display.Begin(100, "Indexing table (ELEMENTS)...");
    auto* form = QApplication::topLevelWidgets().isEmpty()
                     ? nullptr
                     : qobject_cast<QWidget*>(QApplication::topLevelWidgets().first());
    auto* frm = dynamic_cast<TfrmProgress*>(form);
    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(frm->LblPrompt->text(), "Indexing table (ELEMENTS)...");
    EXPECT_FALSE(frm->isVisible());

    // Moves the clock forward so that the next Step shows the window.
    now += 3s;
    display.Step(12);
    EXPECT_TRUE(frm->isVisible());
    EXPECT_EQ(frm->PBar->maximum(), 100);
    EXPECT_EQ(frm->PBar->value(), 12);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(frm->geometry().top(), screen.top());
    EXPECT_EQ(frm->geometry().right(), screen.right());

    display.End();
    EXPECT_FALSE(frm->isVisible());
    // End clears the prompt as well as hiding the window.
    EXPECT_EQ(frm->LblPrompt->text(), "");
}
