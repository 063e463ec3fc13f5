#include "qarn/L_FileUtils.h"

#include "plat/Settings.h"

namespace qarn {

std::filesystem::path GetWindowsFolder() {
    return plat::WindowsFolder();
}

std::filesystem::path GetApplicationFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : program.parent_path();
}

} // namespace qarn
