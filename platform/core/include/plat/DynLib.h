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
    // Loads a library of the system by its shared-object name (such as
    // "libzip.so.4"), where the loader finds the libraries the program links.
    bool LoadInstalled(const std::string& sharedName);
    void Free();
    bool Loaded() const { return handle_ != nullptr; }
    const std::string& LastError() const { return lastError_; }

    // The address of the exported symbol name; null when absent.
    void* Symbol(const char* name) const;
    template <typename F> F Function(const char* name) const {
        return reinterpret_cast<F>(Symbol(name));
    }
    // Sets function to the exported function name; answers false when the
    // library has none of that name.
    template <typename F> bool Bind(F& function, const char* name) const {
        function = Function<F>(name);
        return function != nullptr;
    }

private:
    bool Open(const std::string& file);

    void* handle_ = nullptr;
    std::string lastError_;
};

} // namespace plat
