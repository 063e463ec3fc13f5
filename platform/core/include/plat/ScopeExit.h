// Undoing a step on every way out of a scope: OnScopeExit(undo) runs Undo when
// the scope ends, normally or by an exception, unless the guard was dismissed.
//
// An undo that raises while its scope ends normally raises on, so that the
// caller hears of it. While an exception leaves the scope, an undo's own
// error is dropped: the exception on its way is the failure the caller hears
// of, and a second one would end the process. An undo whose errors nobody
// should hear of, not even on the normal way out, catches them itself.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

namespace plat {

template <class F> class [[nodiscard]] TScopeExit {
public:
    explicit TScopeExit(F undo) noexcept(std::is_nothrow_move_constructible_v<F>)
        : undo_(std::move(undo)) {}
    // The moved-from guard no longer undoes anything.
    TScopeExit(TScopeExit&& other) noexcept(std::is_nothrow_move_constructible_v<F>)
        : undo_(std::move(other.undo_)), active_(std::exchange(other.active_, false)),
          exceptionsAtStart_(other.exceptionsAtStart_) {}
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;
    TScopeExit& operator=(TScopeExit&&) = delete;

    ~TScopeExit() noexcept(false) {
        if (!active_)
            return;
        if (std::uncaught_exceptions() <= exceptionsAtStart_) {
            undo_();
            return;
        }
        try {
            undo_();
        } catch (...) {
            // The exception leaving the scope is the one the caller hears of.
        }
    }

    // The step stays done: the undo will not run.
    void Dismiss() noexcept { active_ = false; }

private:
    F undo_;
    bool active_ = true;
    // Exceptions already on their way when the guard was made: more of them
    // at its end means that its scope is left by an exception.
    int exceptionsAtStart_ = std::uncaught_exceptions();
};

// The guard that runs undo when the scope that holds it ends.
template <class F> [[nodiscard]] TScopeExit<std::decay_t<F>> OnScopeExit(F&& undo) {
    return TScopeExit<std::decay_t<F>>(std::forward<F>(undo));
}

} // namespace plat
