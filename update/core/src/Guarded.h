// Entries that other deliverables call: a failure inside the program ends
// here, answered as a refusal, and never crosses into the caller.
#pragma once

namespace morvane {

template <typename F, typename R> R Guarded(F&& work, R refused) noexcept {
    try {
        return work();
    } catch (...) {
        return refused;
    }
}

} // namespace morvane
