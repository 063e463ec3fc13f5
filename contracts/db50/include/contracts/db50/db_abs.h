// The root of the 5.0 project objects (the project object and the element
// clipboard object): the engine database name, the connection to one project
// folder, opening and closing. The 5.0 library implements it; other
// deliverables call these operations in this order and free an object only
// through Release.
#pragma once

#include <filesystem>
#include <string>

namespace db50 {

class TDataTypesbaseAbstract {
public:
    TDataTypesbaseAbstract() = default;
    virtual ~TDataTypesbaseAbstract() = default;
    TDataTypesbaseAbstract(const TDataTypesbaseAbstract&) = delete;
    TDataTypesbaseAbstract& operator=(const TDataTypesbaseAbstract&) = delete;

    // The connection's database name; empty while disconnected.
    virtual void GetDatabaseName(std::string& name) = 0;
    // The connected project folder; while disconnected the folder of the last
    // project found valid, when it still exists; else empty.
    virtual void GetProjectPath(std::filesystem::path& path) = 0;
    // Connects to the project folder path (closing an open project first).
    virtual void Connect(const std::filesystem::path& path) = 0;
    virtual void Disconnect() = 0;
    // Frees the object, in the library that made it.
    virtual void Release() = 0;
    virtual bool IsConnected() = 0;
    virtual bool Open(const std::filesystem::path& path) = 0;
    virtual void Close() = 0;
};

} // namespace db50
