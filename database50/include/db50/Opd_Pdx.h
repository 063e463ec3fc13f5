// The open-project register OPENDB of a 5.0 project: one entry per user and
// computer that has the project open, with the folder that session works in.
// The table is held exclusively only around each short use.
#pragma once

#include "contracts/db50/tb_abs.h"
#include "db50/PdxTools.h"
#include "db50/TableBase.h"
#include <pdx/Table.h>

#include <filesystem>
#include <string>

namespace repair {
class TParadoxRepair;
}

namespace db50 {

// One register entry (names cut to 10 characters).
struct TOpenDBRecord {
    std::string UserName;
    std::string Machine;
    double DateTime = 0;
    std::string Path; // stored bytes
};

class TOpenDBTable : public TZtTableAbstract, public TZtTableBase {
public:
    static constexpr char kTableName[] = "OPENDB";

    explicit TOpenDBTable(TTableDatabase* database);
    ~TOpenDBTable() override;

    void CreateTable() override;
    // Creates a missing table, then opens it exclusively, trying again while
    // another session holds it (ETableInUse when it stays held).
    void OpenTable() override;
    bool OpenExclusive() override;
    void CloseTable() override;
    void FlushTable() override;
    void RefreshTable() override;
    void DeleteTable() override;
    bool OpenMap(std::int32_t mapId, int mode) override;
    void CloseMap(std::int32_t mapId) override;
    void CreateMap(std::int32_t mapId) override;
    void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) override;
    void DeleteMap(std::int32_t mapId) override;
    void ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t reserved,
                   TDataTypesbaseAbstract* targetDatabase) override;

    // The operations below expect the table to be open.
    void ReadRecord(TOpenDBRecord& record);
    // Updates the entry of the record's user and computer, or adds it.
    void StoreRecord(const TOpenDBRecord& record);
    void RegisterSession(const std::filesystem::path& path);
    bool IsOpenByMe();
    bool IsOpenByOthers();
    // Whether a project of databaseType may be opened: a normal project
    // always, a compressed project or working copy only while nobody is
    // registered.
    bool CanOpen(std::int32_t databaseType);
    bool RegisterIfFree(const std::filesystem::path& path, std::int32_t databaseType);
    void RemoveEntries(const std::string& user, const std::string& machine);
    bool UnregisterSession();
    void GetMyPath(std::filesystem::path& path);
    // The file the register is stored in (once it has been opened).
    std::filesystem::path FileName() const { return table_.FileName(); }
    void EmptyTable();

    // The repair engine's verification of the table; a table left without
    // its index gets it again.
    bool Repair(repair::TParadoxRepair& repairer);

    const std::string& OwnUser() const { return ownUser_; }
    const std::string& OwnMachine() const { return ownMachine_; }

    TLockRetry LockRetry;

private:
    void Prepare();
    bool FindOwnEntry();

    pdx::TTable table_;
    std::string ownUser_;
    std::string ownMachine_;
};

} // namespace db50
