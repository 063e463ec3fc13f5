// A project object for table tests: answers its folder and project type and
// refuses every other operation, so that a test notices a table reaching for
// more of its owner than it should.
#pragma once

#include "contracts/db51/db_intf.h"
#include "plat/Exceptions.h"

#include <filesystem>
#include <string>

namespace db51::test {

class TFakeProjectDatabase : public TDataTypesbaseInterface {
public:
    explicit TFakeProjectDatabase(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~TFakeProjectDatabase() override = default;

    void SetDatabaseType(std::int32_t type) { type_ = type; }

    std::string GetDatabaseName() override { return "DB510"; }
    std::filesystem::path GetProjectPath() override { return folder_; }
    std::filesystem::path GetDatabasePath() override { return folder_; }
    std::int32_t GetDatabaseType() override { return type_; }

    void Disconnect() override { Refuse(); }
    void Release() override { Refuse(); }
    bool IsConnected() override { return Refuse(), false; }
    bool Open(const std::filesystem::path&) override { return Refuse(), false; }
    bool Close() override { return Refuse(), false; }
    void SaveDebugInfo(const std::filesystem::path&) override { Refuse(); }
    std::int32_t GetNextId() override { return Refuse(), 0; }
    void UpdateLastId(std::int32_t) override { Refuse(); }
    TCtlTableInterface* GetCtlTable() override { return Refuse(), nullptr; }
    TElmTableInterface* GetElmTable() override { return Refuse(), nullptr; }
    TGrpTableInterface* GetGrpTable() override { return Refuse(), nullptr; }
    TMapTableInterface* GetMapTable() override { return Refuse(), nullptr; }
    TMesTableInterface* GetMesTable() override { return Refuse(), nullptr; }
    TOpenMapTableInterface* GetOpenMapTable() override { return Refuse(), nullptr; }
    std::string GetDescription() override { return Refuse(), ""; }
    std::int32_t GetDatabaseId() override { return Refuse(), 0; }
    std::int32_t GetDatabaseVersion() override { return Refuse(), 0; }
    bool CreateNewDatabase(const std::filesystem::path&, const std::string&) override {
        return Refuse(), false;
    }
    bool Compress(const std::filesystem::path&) override { return Refuse(), false; }
    void ImportDatabase() override { Refuse(); }
    void ExportDatabase(std::int32_t) override { Refuse(); }
    void Repair() override { Refuse(); }
    void ArchiveDB() override { Refuse(); }
    void FlushTables() override { Refuse(); }
    bool InstallDemoProject(const std::filesystem::path&, std::filesystem::path&) override {
        return Refuse(), false;
    }
    bool SelectOpen(const std::filesystem::path&) override { return Refuse(), false; }
    bool IsModelFree(std::int32_t) override { return Refuse(), false; }
    bool OpenModel(std::int32_t) override { return Refuse(), false; }
    bool CloseModel(std::int32_t) override { return Refuse(), false; }
    std::int32_t AddModel(TMapInfo&) override { return Refuse(), 0; }
    std::int32_t CopyModel(std::int32_t) override { return Refuse(), 0; }
    bool CopyModels(qarn::TLongIntListCom&) override { return Refuse(), false; }
    bool MoveModel(std::int32_t, std::int32_t) override { return Refuse(), false; }
    bool MoveModels(qarn::TLongIntListCom&, std::int32_t) override { return Refuse(), false; }
    bool DeleteModel(std::int32_t) override { return Refuse(), false; }
    bool DeleteModels(qarn::TLongIntListCom&) override { return Refuse(), false; }
    bool IsModelOpen(std::int32_t) override { return Refuse(), false; }
    std::filesystem::path GetModelFolder(std::int32_t) override { return Refuse(), folder_; }

private:
    [[noreturn]] static void Refuse() {
        throw plat::Exception("the fake project database does not offer this");
    }

    std::filesystem::path folder_;
    std::int32_t type_ = 1;
};

} // namespace db51::test
