#include "db50/db_abs.h"

namespace db50 {

TDataTypesbaseAbstract::TDataTypesbaseAbstract(std::string name) : name_(std::move(name)) {}

TDataTypesbaseAbstract::~TDataTypesbaseAbstract() {
    connection_.reset();
}

std::string& TDataTypesbaseAbstract::LastProjectFolder() {
    static std::string folder;
    return folder;
}

void TDataTypesbaseAbstract::GetDatabaseName(std::string& name) {
    name = connection_ ? name_ : std::string();
}

void TDataTypesbaseAbstract::GetProjectPath(std::filesystem::path& path) {
    if (connection_) {
        path = *connection_;
        return;
    }
    std::error_code error;
    const std::filesystem::path last = LastProjectFolder();
    path = !last.empty() && std::filesystem::is_directory(last, error) ? last
                                                                       : std::filesystem::path();
}

void TDataTypesbaseAbstract::Connect(const std::filesystem::path& path) {
    if (connection_)
        Close();
    connection_ = path;
}

void TDataTypesbaseAbstract::Disconnect() {
    connection_.reset();
}

bool TDataTypesbaseAbstract::IsConnected() {
    return connection_.has_value();
}

} // namespace db50
