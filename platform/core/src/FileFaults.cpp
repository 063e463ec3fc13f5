#include "plat/FileFaults.h"

#include <cerrno>

// Defined only by a test program, which exports it; unresolved (null) everywhere else.
extern "C" __attribute__((weak, visibility("default"))) int ZtFileFault(int step, const char* file);

namespace plat {

int InjectedFileFault(TFileStep step, const std::filesystem::path& file) {
    if (ZtFileFault == nullptr)
        return 0;
    const int error = ZtFileFault(static_cast<int>(step), file.c_str());
    if (error != 0)
        errno = error;
    return error;
}

} // namespace plat
