// The root of the 5.0 project object: the engine database name it was made
// with and its connection to a project folder. The work database and the
// project object build on it; the table objects reach the project folder and
// register their engine tables through it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pdx {
class TTable;
}

namespace db50 {

class TDataTypesbaseAbstract {
public:
    // Stores Name; not connected.
    explicit TDataTypesbaseAbstract(std::string name);
    virtual ~TDataTypesbaseAbstract();
    TDataTypesbaseAbstract(const TDataTypesbaseAbstract&) = delete;
    TDataTypesbaseAbstract& operator=(const TDataTypesbaseAbstract&) = delete;

    // The connection's database name; empty while disconnected.
    virtual void GetDatabaseName(std::string& name);
    // The connected project folder; while disconnected the folder of the last
    // project found valid, when it still exists; else empty.
    virtual void GetProjectPath(std::filesystem::path& path);
    // Connects to the project folder Path (closing an open project first).
    virtual void Connect(const std::filesystem::path& path);
    virtual void Disconnect();
    virtual void Release() { delete this; }
    // Lets the database see every engine table of its table objects.
    virtual void RegisterTable(pdx::TTable* table) = 0;
    virtual bool IsConnected();
    virtual bool Open(const std::filesystem::path& path) = 0;
    virtual void Close() = 0;

    // The project folder as a value.
    std::filesystem::path ProjectPath() {
        std::filesystem::path path;
        GetProjectPath(path);
        return path;
    }
    const std::string& Name() const { return name_; }

    // While set, the object answers its own folder even with a working copy
    // open.
    bool UseOwnPath = false;

    // The folder of the last project whose identity table was found valid
    // (at most 128 characters), shared by every project object of the module.
    static std::string& LastProjectFolder();

private:
    std::string name_;
    std::optional<std::filesystem::path> connection_;
};

} // namespace db50
