// Loading libraries at run time by file name. The system names libraries as
// on Windows ("ZTS_DBUP50.DLL"); here the same base name with ".so" is loaded.
#pragma once

#include <filesystem>
#include <string>

namespace plat {

// "NAME.DLL" (the extension in any case) becomes "NAME.so" in the same
// folder; a mask such as "ZTM*.DLL" becomes "ZTM*.so". Other names stay.
std::filesystem::path LibraryFileName(const std::filesystem::path& windowsName);

class TDynLib {
public:
    TDynLib() = default;
    ~TDynLib() { Free(); }
    TDynLib(TDynLib&& other) noexcept;
    TDynLib& operator=(TDynLib&& other) noexcept;
    TDynLib(const TDynLib&) = delete;
    TDynLib& operator=(const TDynLib&) = delete;

    // Loads fileName after LibraryFileName; frees what was loaded before.
    // Answers false, with the reason in LastError, when it cannot be loaded.
    bool Load(const std::filesystem::path& fileName);
    void Free();
    bool Loaded() const { return handle_ != nullptr; }
    const std::string& LastError() const { return lastError_; }

    // The address of the exported symbol name; null when absent.
    void* Symbol(const char* name) const;
    template <typename F> F Function(const char* name) const {
        return reinterpret_cast<F>(Symbol(name));
    }

private:
    void* handle_ = nullptr;
    std::string lastError_;
};

} // namespace plat
