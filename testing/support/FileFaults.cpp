#include "FileFaults.h"

namespace {

TFileFaultHook& Hook() {
    static TFileFaultHook hook;
    return hook;
}

} // namespace

TFileFaultHook SetFileFaultHook(TFileFaultHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

// The process's hook, which every deliverable's copy of the platform finds by
// this name (the test program exports it).
extern "C" __attribute__((visibility("default"))) int ZtFileFault(int step, const char* file) {
    const TFileFaultHook& hook = Hook();
    return hook ? hook(static_cast<plat::TFileStep>(step), file) : 0;
}
