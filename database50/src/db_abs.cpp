#include "db50/db_abs.h"

namespace db50 {

TDataTypesbaseAbstract::TDataTypesbaseAbstract(std::string Name) : Name_(std::move(Name)) {}

TDataTypesbaseAbstract::~TDataTypesbaseAbstract() {
    Connection_.reset();
}

std::string& TDataTypesbaseAbstract::LastProjectFolder() {
    static std::string folder;
    return folder;
}

void TDataTypesbaseAbstract::GetDatabaseName(std::string& AName) {
    AName = Connection_ ? Name_ : std::string();
}

void TDataTypesbaseAbstract::GetProjectPath(std::filesystem::path& Path) {
    if (Connection_) {
        Path = *Connection_;
        return;
    }
    std::error_code error;
    const std::filesystem::path last = LastProjectFolder();
    Path = !last.empty() && std::filesystem::is_directory(last, error) ? last
                                                                       : std::filesystem::path();
}

void TDataTypesbaseAbstract::Connect(const std::filesystem::path& Path) {
    if (Connection_)
        Close();
    Connection_ = Path;
}

void TDataTypesbaseAbstract::Disconnect() {
    Connection_.reset();
}

bool TDataTypesbaseAbstract::IsConnected() {
    return Connection_.has_value();
}

} // namespace db50
