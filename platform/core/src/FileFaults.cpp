#include "plat/FileFaults.h"

#include <cerrno>
#include <utility>

namespace plat {

namespace {

TFileFaultHook& Hook() {
    static TFileFaultHook hook;
    return hook;
}

} // namespace

TFileFaultHook SetFileFaultHook(TFileFaultHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

int InjectedFileFault(TFileStep step, const std::filesystem::path& file) {
    const TFileFaultHook& hook = Hook();
    if (!hook)
        return 0;
    const int error = hook(step, file);
    if (error != 0)
        errno = error;
    return error;
}

} // namespace plat
