#include "plat/StopRequest.h"

#include <atomic>

namespace plat {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the request");

std::atomic<bool> StopRequest{false};

} // namespace

void RequestStop() noexcept {
    StopRequest.store(true, std::memory_order_relaxed);
}

void ClearStopRequest() noexcept {
    StopRequest.store(false, std::memory_order_relaxed);
}

bool StopRequested() noexcept {
    return StopRequest.load(std::memory_order_relaxed);
}

} // namespace plat
