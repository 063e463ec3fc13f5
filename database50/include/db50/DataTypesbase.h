// The 5.0 project object that the library hands to the program: opens a
// project after checking its lock, identity, type and data version (bringing
// an older 5.0 project up to date through the version-update library first),
// closes it, and answers the identity queries. Every operation the program
// calls catches its own failures: an error is shown through the message front
// end and answered as a failure, so nothing raised here reaches the program.
#pragma once

#include "db50/WorkDb.h"

#include <filesystem>
#include <string>

namespace db50 {

class TDataTypesbase : public TZtWorkDatabase {
public:
    explicit TDataTypesbase(std::string Name);
    ~TDataTypesbase() override;

    void GetProjectPath(std::filesystem::path& Path) override;
    void Release() override;
    bool Open(const std::filesystem::path& Path) override;
    void Close() override;
    void GetDescription(std::string& Text) override;
    std::int32_t GetDatabaseId() override;
    std::int32_t GetDatabaseVersion() override;
    std::int32_t GetDatabaseType() override;
    bool CreateNewDatabase(const std::filesystem::path& Path,
                           const std::string& Description) override;
    bool OpenModel(std::int32_t MapId, std::int32_t Mode) override;
    bool CloseModel(std::int32_t MapId) override;
    std::int32_t AddModel(TMapInfo* MapInfo) override;
    bool VerifyAndRepair(const std::filesystem::path& Path) override;
    // The verify-and-repair dialog for the open project; while disconnected
    // the project selection for a repair.
    void Repair() override;

    // Where the version-update library is looked for: the program's folder
    // unless set otherwise.
    std::filesystem::path ModuleFolder;

private:
    bool OpenProject(const std::filesystem::path& Path);
    bool CreateProject(const std::filesystem::path& Path, const std::string& Description);
    // Records Folder as the last project folder of the product ini, unless
    // it lies in this process's temporary folder (a working copy).
    void RememberProjectFolder();
};

} // namespace db50
