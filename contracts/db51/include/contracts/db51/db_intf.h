// The project object's operations beyond TDataTypesbaseAbstract: its tables,
// identity, creation, maintenance, dialogs and model tree. Every operation is
// abstract; the 5.1 database library implements them, and none lets an
// exception out.
#pragma once

#include "contracts/db51/db_abs.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace qarn {
class TLongIntListCom;
}

namespace db51 {

class TCtlTableInterface;
class TElmTableInterface;
class TGrpTableInterface;
class TMapInfo;
class TMapTableInterface;
class TMesTableInterface;
class TOpenMapTableInterface;

class TDataTypesbaseInterface : public TDataTypesbaseAbstract {
public:
    // The table objects of the active project, owned by the project object;
    // null when there is none.
    virtual TCtlTableInterface* GetCtlTable() = 0;
    virtual TElmTableInterface* GetElmTable() = 0;
    virtual TGrpTableInterface* GetGrpTable() = 0;
    virtual TMapTableInterface* GetMapTable() = 0;
    virtual TMesTableInterface* GetMesTable() = 0;
    virtual TOpenMapTableInterface* GetOpenMapTable() = 0;

    // The project's description (stored bytes).
    virtual std::string GetDescription() = 0;
    // -1 while disconnected.
    virtual std::int32_t GetDatabaseId() = 0;
    virtual std::int32_t GetDatabaseVersion() = 0;
    // 1 normal, 2 compressed, 3 the working copy of a compressed project.
    virtual std::int32_t GetDatabaseType() = 0;
    // Makes an empty project in an existing folder; the object stays closed.
    virtual bool CreateNewDatabase(const std::filesystem::path& path,
                                   const std::string& description) = 0;
    // Stores the closed project at path in its compressed form.
    virtual bool Compress(const std::filesystem::path& path) = 0;
    virtual void ImportDatabase() = 0;
    virtual void ExportDatabase(std::int32_t mapId) = 0;
    virtual void Repair() = 0;
    virtual void ArchiveDB() = 0;
    virtual void FlushTables() = 0;
    virtual bool InstallDemoProject(const std::filesystem::path& zipFile,
                                    std::filesystem::path& folder) = 0;
    virtual bool SelectOpen(const std::filesystem::path& folder) = 0;

    // The model tree.
    virtual bool IsModelFree(std::int32_t mapId) = 0;
    // Locks the model and opens its per-model tables.
    virtual bool OpenModel(std::int32_t mapId) = 0;
    virtual bool CloseModel(std::int32_t mapId) = 0;
    // Stores the record (writing its new id into it), makes the model's folder
    // and empty tables; answers the id, -1 when the model could not be locked.
    virtual std::int32_t AddModel(TMapInfo& mapInfo) = 0;
    virtual std::int32_t CopyModel(std::int32_t mapId) = 0;
    virtual bool CopyModels(qarn::TLongIntListCom& ids) = 0;
    virtual bool MoveModel(std::int32_t mapId, std::int32_t parentId) = 0;
    virtual bool MoveModels(qarn::TLongIntListCom& ids, std::int32_t parentId) = 0;
    virtual bool DeleteModel(std::int32_t mapId) = 0;
    virtual bool DeleteModels(qarn::TLongIntListCom& ids) = 0;
    virtual bool IsModelOpen(std::int32_t mapId) = 0;
    // The project folder + the id as eight hexadecimal digits + ".MAP".
    virtual std::filesystem::path GetModelFolder(std::int32_t mapId) = 0;
};

} // namespace db51
