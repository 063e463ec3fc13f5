// What a table object of the library asks of the project object that made
// it: the project folder, and taking note of its engine tables (the work
// database checks them before it packs or regenerates the project's tables).
#pragma once

#include <filesystem>
#include <utility>

namespace pdx {
class TTable;
}

namespace db50 {

class TTableDatabase {
public:
    // Takes note of an engine table of a table object; borrowed.
    virtual void RegisterTable(pdx::TTable* table) = 0;
    // The project folder the tables work in.
    virtual void GetProjectPath(std::filesystem::path& path) = 0;

    // The project folder as a value.
    std::filesystem::path ProjectPath() {
        std::filesystem::path path;
        GetProjectPath(path);
        return path;
    }

protected:
    ~TTableDatabase() = default;
};

// A project folder as table objects see it when no project object is open:
// for work on a project's tables outside a session (builders, tools).
class TFolderTableDatabase final : public TTableDatabase {
public:
    explicit TFolderTableDatabase(std::filesystem::path folder) : folder_(std::move(folder)) {}

    void RegisterTable(pdx::TTable*) override {}
    void GetProjectPath(std::filesystem::path& path) override { path = folder_; }

private:
    std::filesystem::path folder_;
};

} // namespace db50
