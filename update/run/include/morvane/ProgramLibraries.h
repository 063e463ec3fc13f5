// The libraries and the conversion that the update run uses in the program.
#pragma once

#include "morvane/UpdateRun.h"

#include <memory>

namespace db50 {
class TDataTypesbaseInterface;
}

namespace morvane {

// The old project through the 5.0 library's project object (borrowed).
class TOldProject50 final : public TOldProject {
public:
    explicit TOldProject50(db50::TDataTypesbaseInterface& database) : database_(database) {}

    bool Open(const std::filesystem::path& folder) override;
    std::string GetDescription() override;
    int GetDatabaseType() override;
    bool Close() override;

private:
    db50::TDataTypesbaseInterface& database_;
};

// The new project through the program's 5.1 database wrapper.
class TNewProject51 final : public TNewProject {
public:
    bool CreateNewDatabase(const std::filesystem::path& folder,
                           const std::string& description) override;
    bool Open(const std::filesystem::path& folder) override;
    bool Close() override;
    bool Compress(const std::filesystem::path& folder) override;
};

// The program's binding of the client layers and the model conversion.
std::unique_ptr<TUpdateLibraries> MakeProgramLibraries();

} // namespace morvane
