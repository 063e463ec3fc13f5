// The libraries and the conversion that the update run uses in the program.
#pragma once

#include "morvane/UpdateRun.h"

#include <memory>

namespace morvane {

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
