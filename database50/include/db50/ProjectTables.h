// The table objects of an open 5.0 project as the work database drives them:
// the seven tables the program reaches through the project object, the
// open-project register (OPENDB) and the open-model register (OPENMAP) with
// the lock operations the model operations use, and the few table services
// the work database calls beyond the shared table interfaces.
//
// A TProjectTables is made by the work database's table factory when a
// project is opened or created, and freed (which frees the table objects, the
// open-model register first) when the project is disconnected.
#pragma once

#include <contracts/db50/TableIntf.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace repair {
class TParadoxRepair;
}

namespace db50 {

class TZtWorkDatabase;
struct TModelTables;

// The open-project register: which user on which computer has the project.
class TOpenDbRegister {
public:
    virtual ~TOpenDbRegister() = default;
    virtual void CreateTable() = 0;
    virtual void OpenTable() = 0;
    virtual void CloseTable() = 0;
    // Registers this user and computer with the working folder; a normal
    // project admits every user, a compressed or temporary one only while the
    // register is empty. False when refused.
    virtual bool RegisterSession(const std::filesystem::path& workFolder) = 0;
    // Removes the entries of this user and computer.
    virtual void UnregisterSession() = 0;
};

// The open-model register with the operations of the model locks.
class TOpenModelRegister {
public:
    virtual ~TOpenModelRegister() = default;
    virtual TOpenMapTableInterface& Table() = 0;
    // Creates the register's table when it is missing; an existing one is
    // kept, since other sessions may hold locks in it.
    virtual void EnsureTable() = 0;
    virtual void CreateTable() = 0;
    // Free for mode 1 and 3 when nobody holds the model exclusively, for mode 2
    // when it has no row at all; for any other mode never.
    virtual bool IsMapFree(std::int32_t mapId, std::int32_t mode) = 0;
    virtual bool LockShared(std::int32_t mapId) = 0;
    virtual bool LockExclusive(std::int32_t mapId) = 0;
    virtual bool LockShort(std::int32_t mapId) = 0;
    virtual void ReleaseShort(std::int32_t mapId) = 0;
    // A shared or exclusive row of the model whose user is this user.
    virtual bool HasOwnLock(std::int32_t mapId) = 0;
    // Every shared and exclusive row of user on machine; short rows stay.
    virtual void RemoveSessionLocks(const std::string& user, const std::string& machine) = 0;
};

class TProjectTables {
public:
    virtual ~TProjectTables() = default;

    // Made, each on the work database, in the order the work database opens
    // a project: control values, items, groups, models, measurements; then
    // the open-model register (emptied at every open), then the method records.
    TCtlTableInterface* CtlTable = nullptr;
    TElmTableInterface* ElmTable = nullptr;
    TGrpTableInterface* GrpTable = nullptr;
    TMapTableInterface* MapTable = nullptr;
    TMesTableInterface* MesTable = nullptr;
    TMapMethodTableInterface* MapMethodTable = nullptr;

    virtual TOpenDbRegister& OpenDb() = 0;
    virtual TOpenModelRegister& OpenModels() = 0;

    // The item table gets the model table, its item-delete callback (the
    // control values of the item) and its kid-id allocation; the group table
    // its group-delete callback.
    virtual void WireTables() = 0;
    // Stamps the model as last opened now by this user.
    virtual void StampLastOpened(std::int32_t mapId) = 0;
    // Whether the kid ids of the model's items agree with its last kid id.
    virtual bool KidIdsAgree(std::int32_t mapId) = 0;
    // Renumbers the kid ids of the model's items, stores the new last kid id
    // and clears the results that the renumbering makes invalid.
    virtual void RenumberKidIds(std::int32_t mapId) = 0;

    // Verify and repair: every table is verified through repairer (the
    // identity table, the open-project register, the control-value, item,
    // group, model, measurement and method tables, the open-model register),
    // each whatever the others answered; True when all are sound.
    virtual bool VerifyTables(repair::TParadoxRepair& repairer) = 0;
    // Packs, then regenerates, the model, item, group, control-value,
    // measurement and method tables (opened exclusively by the caller).
    virtual void PackTables() = 0;
    virtual void RegenerateTables(repair::TParadoxRepair& repairer) = 0;

    // Fills tables with what copying, moving and deleting models work on;
    // False when these tables cannot serve them.
    virtual bool GetModelTables(TModelTables& tables) = 0;
};

// Makes the table objects of the project that Database has connected to.
using TProjectTablesFactory = std::function<std::unique_ptr<TProjectTables>(TZtWorkDatabase&)>;

} // namespace db50
