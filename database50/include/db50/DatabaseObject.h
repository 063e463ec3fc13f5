// What every project object of the library shares (the project object, its
// working copies and the element clipboard): the engine database name it was
// made with and its connection to one project folder. TInterface is the
// abstract class the object is handed out as; its table objects see it as
// their TTableDatabase.
#pragma once

#include "db50/TableDatabase.h"
#include <contracts/db50/db_abs.h>
#include <plat/FolderNames.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace db50 {

// The folder of the last project whose identity table was found valid (at
// most 128 characters), shared by every project object of the module.
std::string& LastProjectFolder();

// The project folder of a project object, as a value.
std::filesystem::path ProjectFolderOf(TDataTypesbaseAbstract& database);

// The path when connected; else the last project's folder when it still exists;
// else empty.
std::filesystem::path ConnectedOrLastFolder(const std::optional<std::filesystem::path>& path);

template <class TInterface> class TDatabaseObject : public TInterface, public TTableDatabase {
public:
    explicit TDatabaseObject(std::string name) : name_(std::move(name)) {}

    void GetDatabaseName(std::string& name) override { name = connection_ ? name_ : std::string(); }
    void GetProjectPath(std::filesystem::path& path) override {
        path = ConnectedOrLastFolder(connection_);
    }
    void Connect(const std::filesystem::path& path) override {
        if (connection_)
            this->Close();
        connection_ = path;
    }
    void Disconnect() override {
        // What the module keeps of the folder's listings goes with the
        // project: the system retires the watches on it while the process
        // goes on, rather than holding up the process's exit for them.
        if (connection_)
            plat::ForgetFolderTree(*connection_);
        connection_.reset();
    }
    void Release() override { delete this; }
    bool IsConnected() override { return connection_.has_value(); }

    // The engine database name the object was made with.
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    std::optional<std::filesystem::path> connection_;
};

} // namespace db50
