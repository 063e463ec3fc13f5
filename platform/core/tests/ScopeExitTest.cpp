#include "plat/ScopeExit.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

using plat::OnScopeExit;

TEST(ScopeExitTest, UndoesOnceOnTheNormalWayOutAndWhenAnExceptionLeaves) {
    int undone = 0;
    {
        const auto guard = OnScopeExit([&] { ++undone; });
        EXPECT_EQ(undone, 0);
    }
    EXPECT_EQ(undone, 1);

    EXPECT_THROW(
        {
            const auto guard = OnScopeExit([&] { ++undone; });
            throw std::runtime_error("step failed");
        },
        std::runtime_error);
    EXPECT_EQ(undone, 2);
}

TEST(ScopeExitTest, ADismissedGuardAndAMovedFromGuardUndoNothing) {
    int undone = 0;
    {
        auto guard = OnScopeExit([&] { ++undone; });
        guard.Dismiss();
    }
    EXPECT_EQ(undone, 0);

    {
        std::optional<plat::TScopeExit<std::function<void()>>> moved;
        {
            auto guard = OnScopeExit(std::function<void()>([&] { ++undone; }));
            moved.emplace(std::move(guard));
        }
        EXPECT_EQ(undone, 0); // the moved-from guard went without undoing
    }
    EXPECT_EQ(undone, 1); // the guard it moved into undid, once
}

TEST(ScopeExitTest, AnUndoThatRaisesRaisesOnTheNormalWayOutAndIsDroppedWhileUnwinding) {
    const auto failingUndo = [] { throw std::logic_error("undo failed"); };
    EXPECT_THROW({ const auto guard = OnScopeExit(failingUndo); }, std::logic_error);

    // The step's own failure reaches the caller; the process goes on.
    bool laterUndoRan = false;
    EXPECT_THROW(
        {
            const auto later = OnScopeExit([&] { laterUndoRan = true; });
            const auto guard = OnScopeExit(failingUndo);
            throw std::runtime_error("step failed");
        },
        std::runtime_error);
    EXPECT_TRUE(laterUndoRan);
}
