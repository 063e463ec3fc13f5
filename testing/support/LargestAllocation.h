// The largest single allocation made through operator new since the last
// reset, so that a test can show that a reader sized nothing by a length it
// had not checked. Replaces the global operator new and delete: include it in
// exactly one source file of a test executable.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace ztsupport {

inline std::atomic<std::size_t>& LargestAllocation() {
    static std::atomic<std::size_t> largest{0};
    return largest;
}

inline void ResetLargestAllocation() {
    LargestAllocation() = 0;
}

} // namespace ztsupport

// GCC takes the pairing of this operator new with free for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    std::size_t seen = ztsupport::LargestAllocation().load();
    while (size > seen && !ztsupport::LargestAllocation().compare_exchange_weak(seen, size)) {
    }
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
