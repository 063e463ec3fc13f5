#include "plat/StopRequest.h"

#include <atomic>

namespace plat {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the request");

std::atomic<bool> stopRequest{false};

} // namespace

void RequestStop() noexcept {
    stopRequest.store(true, std::memory_order_relaxed);
}

void ClearStopRequest() noexcept {
    stopRequest.store(false, std::memory_order_relaxed);
}

bool StopRequested() noexcept {
    return stopRequest.load(std::memory_order_relaxed);
}

} // namespace plat
