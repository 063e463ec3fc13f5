// The project object as every client sees it first: its engine database name,
// its folders, connecting and opening, and the project-wide item-id counter.
// The update program holds the project object through these operations and
// those of TDataTypesbaseInterface, and frees it only through Release.
//
// The object lives in the 5.1 database library and is called from another
// deliverable: every operation catches its own failures, so that no exception
// leaves the library through it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace db51 {

class TDataTypesbaseAbstract {
public:
    TDataTypesbaseAbstract() = default;
    TDataTypesbaseAbstract(const TDataTypesbaseAbstract&) = delete;
    TDataTypesbaseAbstract& operator=(const TDataTypesbaseAbstract&) = delete;

    // The connection's database name; empty while disconnected.
    virtual std::string GetDatabaseName() = 0;
    // The folder the project's files are worked on in (the working copy of a
    // compressed project), with a trailing delimiter; empty while disconnected.
    virtual std::filesystem::path GetProjectPath() = 0;
    // The object's own project folder, with a trailing delimiter; empty while
    // disconnected.
    virtual std::filesystem::path GetDatabasePath() = 0;
    virtual void Disconnect() = 0;
    // Frees the object, in the library that made it.
    virtual void Release() = 0;
    virtual bool IsConnected() = 0;
    virtual bool Open(const std::filesystem::path& path) = 0;
    // Answers False when an error interrupted closing; the object is
    // disconnected either way.
    virtual bool Close() = 0;
    virtual void SaveDebugInfo(const std::filesystem::path& fileName) = 0;
    // The next free item id of the project.
    virtual std::int32_t GetNextId() = 0;
    // Makes every later GetNextId answer above id.
    virtual void UpdateLastId(std::int32_t id) = 0;

protected:
    // Only Release deletes.
    virtual ~TDataTypesbaseAbstract() = default;
};

} // namespace db51
