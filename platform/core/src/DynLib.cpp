/*
 * Loads a shared library by a name that may carry a Windows ".dll" extension, looks up its symbols
 * and keeps the reason of the last failed load. Load turns such a name into a ".so" file path,
 * while LoadInstalled leaves a bare name to the system's search. Both go through Open, which first
 * frees any library held. The handle moves with the object, and Free closes it.
 */
#include "plat/DynLib.h"

#include "plat/Text.h"

#include <dlfcn.h>
#include <utility>

namespace plat {

std::filesystem::path LibraryFileName(const std::filesystem::path& windowsName) {
    std::filesystem::path name = windowsName;
    if (SameText(name.extension().string(), ".dll"))
        name.replace_extension(".so");
    return name;
}

TDynLib::TDynLib(TDynLib&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), lastError_(std::move(other.lastError_)) {}

TDynLib& TDynLib::operator=(TDynLib&& other) noexcept {
    if (this != &other) {
        // The self check keeps Free from closing the handle that would be kept.
        Free();
        handle_ = std::exchange(other.handle_, nullptr);
        lastError_ = std::move(other.lastError_);
    }
    return *this;
}

bool TDynLib::Load(const std::filesystem::path& fileName) {
    const std::filesystem::path name = LibraryFileName(fileName);
    // A name without a folder would be searched for on the system's library
    // path; the system always means a file, so make it one.
    return Open(name.has_parent_path() ? name.string() : ("." / name).string());
}

bool TDynLib::LoadInstalled(const std::string& sharedName) {
    return Open(sharedName);
}

bool TDynLib::Open(const std::string& file) {
    Free();
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        // dlerror may answer null, and the message then names the file instead.
        lastError_ = reason ? reason : "cannot load " + file;
        return false;
    }
    lastError_.clear();
    return true;
}

void TDynLib::Free() {
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
}

void* TDynLib::Symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

} // namespace plat
