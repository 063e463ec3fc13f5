#include "plat/ui/Headless.h"

#include "plat/Exceptions.h"

#include <gtest/gtest.h>

using namespace plat::ui;

TEST(UiHost, WindowlessUntilInstalledAndRestoredByGuard) {
    EXPECT_FALSE(UiHost().HasMainWindow());
    EXPECT_TRUE(UiHost().ProcessPendingEvents());
    THeadlessUiHost host;
    {
        TScopedUiHost guard(host);
        EXPECT_EQ(&UiHost(), &host);
        UiHost().BeginBusyCursor();
        UiHost().SetMainWindowEnabled(false);
        UiHost().ShowHelp("zantor.hlp", 42);
        UiHost().EndBusyCursor();
    }
    EXPECT_NE(&UiHost(), &host);
    EXPECT_EQ(host.Calls(), (std::vector<std::string>{"BeginBusyCursor", "SetMainWindowEnabled(0)",
                                                      "ShowHelp(42)", "EndBusyCursor"}));
    EXPECT_FALSE(host.MainWindowEnabled());
    EXPECT_EQ(host.HelpRequests().at(0).first, "zantor.hlp");
}

TEST(UiHost, TerminatingHostProcessesNoEvents) {
    THeadlessUiHost host;
    EXPECT_TRUE(host.ProcessPendingEvents());
    host.SetTerminating(true);
    EXPECT_FALSE(host.ProcessPendingEvents());
    EXPECT_EQ(host.EventRounds(), 1);
}

TEST(MessagePresenter, NoneInstalledRaises) {
    EXPECT_FALSE(HasMessagePresenter());
    EXPECT_THROW(MessagePresenter(), plat::Exception);
}

// A deliverable without a presenter of its own shows its messages through the
// presenter its host lends; one of its own comes first.
TEST(MessagePresenter, TheHostLendsItsPresenterWhereNoneIsInstalled) {
    TScriptedMessagePresenter lent;
    THeadlessUiHost host(lent);
    const TScopedUiHost hostGuard(host);
    ASSERT_TRUE(HasMessagePresenter());
    MessagePresenter().ShowStandardMessage(TStandardKind::Information, "lent");
    TScriptedMessagePresenter own;
    {
        const TScopedMessagePresenter guard(own);
        MessagePresenter().ShowStandardMessage(TStandardKind::Information, "own");
    }
    EXPECT_EQ(lent.StandardShown().size(), 1u);
    EXPECT_EQ(own.StandardShown().size(), 1u);
}

TEST(ScriptedPresenter, AnswersInOrderAndRecords) {
    TScriptedMessagePresenter presenter;
    TScopedMessagePresenter guard(presenter);
    presenter.Answer(1);
    presenter.Answer(-1);
    TMessageRequest request{TMessageKind::Question, "Cap", "Delete?", {"Yes", "No", "All"}};
    EXPECT_EQ(MessagePresenter().ShowMessage(request), 1);
    EXPECT_EQ(MessagePresenter().ShowMessage(request), -1);
    MessagePresenter().ShowStandardMessage(TStandardKind::Error, "Update klaar");
    EXPECT_TRUE(presenter.AllAnswersUsed());
    ASSERT_EQ(presenter.Shown().size(), 2u);
    EXPECT_EQ(presenter.Shown()[0].Buttons.size(), 3u);
    EXPECT_EQ(presenter.StandardShown().at(0).second, "Update klaar");
    EXPECT_TRUE(presenter.Unscripted().empty());
}

// A message nobody expected must fail the test, never wait or pass silently.
TEST(ScriptedPresenter, UnscriptedOrImpossibleAnswerRaises) {
    TScriptedMessagePresenter presenter;
    TMessageRequest request{TMessageKind::Error, "Error", "Disk full", {}};
    EXPECT_THROW(presenter.ShowMessage(request), plat::Exception);
    presenter.Answer(1); // a message without captions has one OK button
    EXPECT_THROW(presenter.ShowMessage(request), plat::Exception);
    EXPECT_EQ(presenter.Unscripted().size(), 2u);
}
