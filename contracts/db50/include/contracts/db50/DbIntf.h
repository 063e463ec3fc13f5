// The 5.0 project object as other deliverables see it. The 5.0 library makes
// the object (GetZantorDatabase) and the caller frees it through Release.
// Every operation is virtual and lets no exception out: failures are answered
// as the operation's result (False, -1, null) and, for the model operations,
// through GetLastError.
#pragma once

#include "contracts/db50/TableIntf.h"
#include "contracts/db50/db_abs.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace db50 {

// Project types in the identity table.
enum : std::int32_t { ptNormal = 1, ptCompressed = 2, ptTemporary = 3 };

// Model open modes: shared (reading), exclusive (writing), short (a structural
// model operation; takes no lock).
enum : std::int32_t { omShared = 1, omExclusive = 2, omShort = 3 };

// Error codes of the last model operation.
enum : std::uint8_t {
    leNone = 0,
    leModelMissingOrBusy = 2,
    leNotLockedByUser = 3,
    leHeaderFile = 4,
    leReleaseMode = 5,
};

// A 5.0 project: its tables, identity and models.
// On the root TDataTypesbaseAbstract (<db50/db_abs.h>): the engine database
// name, the connection to one folder, opening and closing.
class TDataTypesbaseInterface : public TDataTypesbaseAbstract {
public:
    // The project's table objects, owned by the project; null before Open.
    virtual TCtlTableInterface* GetCtlTable() = 0;
    virtual TElmTableInterface* GetElmTable() = 0;
    virtual TGrpTableInterface* GetGrpTable() = 0;
    virtual TMapTableInterface* GetMapTable() = 0;
    virtual TMesTableInterface* GetMesTable() = 0;
    virtual TMapMethodTableInterface* GetMapMethodTable() = 0;
    virtual TOpenMapTableInterface* GetOpenMapTable() = 0;

    // The project's description; "[no project]" when there is none.
    virtual void GetDescription(std::string& text) = 0;
    virtual std::int32_t GetDatabaseId() = 0;
    virtual std::int32_t GetDatabaseVersion() = 0;
    // ptNormal, ptCompressed or ptTemporary.
    virtual std::int32_t GetDatabaseType() = 0;
    virtual void ResetLastError() = 0;
    virtual bool CreateNewDatabase(const std::filesystem::path& path,
                                   const std::string& description) = 0;
    virtual bool Compress(const std::filesystem::path& path) = 0;
    virtual void ImportDatabase() = 0;
    virtual void ExportDatabase(std::int32_t value) = 0;
    virtual void Repair() = 0;
    virtual void FlushTables() = 0;
    virtual bool InstallDemoProject(const std::filesystem::path& zipFile,
                                    std::filesystem::path& folder) = 0;
    virtual bool SelectOpen(const std::filesystem::path& folder) = 0;
    virtual bool SelectRepair(const std::filesystem::path& folder) = 0;

    // Model operations; each sets GetLastError.
    virtual bool IsModelFree(std::int32_t mapId, std::int32_t mode) = 0;
    virtual bool OpenModel(std::int32_t mapId, std::int32_t mode) = 0;
    virtual bool CloseModel(std::int32_t mapId) = 0;
    virtual bool ReleaseModel(std::int32_t mapId, std::int32_t mode) = 0;
    // The new model's id; 0 or below on failure.
    virtual std::int32_t AddModel(TMapInfo* mapInfo) = 0;
    virtual std::int32_t CopyModel(std::int32_t mapId, bool copyResults) = 0;
    virtual bool CopyModels(qarn::TLongIntListCom* ids, bool copyResults) = 0;
    virtual bool MoveModel(std::int32_t mapId, std::int32_t parentId) = 0;
    virtual bool MoveModels(qarn::TLongIntListCom* ids, std::int32_t parentId) = 0;
    virtual bool DeleteModel(std::int32_t mapId) = 0;
    virtual bool DeleteModels(qarn::TLongIntListCom* ids) = 0;
    virtual bool IsModelOpen(std::int32_t mapId) = 0;
    virtual std::uint8_t GetLastError() = 0;
};

} // namespace db50
