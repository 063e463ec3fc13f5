// Table objects for the work-database tests: every call is written to one
// shared journal ("Map.OpenMap 7"), the open-model and open-project registers
// keep their rows in memory with the lock rules of the real register, and the
// model table knows the models it is told about.
#pragma once

#include <contracts/db50/ElmTopRec.h>
#include <contracts/db50/GenInfo.h>
#include <contracts/db50/Mes_Intf.h>
#include <db50/Ctl_Pdx.h>
#include <db50/Elm_Pdx.h>
#include <db50/Grp_Pdx.h>
#include <db50/Map_Pdx.h>
#include <db50/ProjectTables.h>
#include <db50/WorkDb.h>
#include <pdx/Errors.h>
#include <qarn/L_Identity.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace db50::testing {

using TJournal = std::vector<std::string>;

// The base operations of a table, journalled under Name.
template <typename Intf> class TFakeTable : public Intf {
public:
    // Keeps the journal by reference, so it must outlive the table. The fakes of one project share
    // one journal, so calls on different tables appear in the order they were made.
    TFakeTable(std::string name, TJournal& journal) : Name(std::move(name)), Journal(journal) {}
    ~TFakeTable() override = default;

    void CreateTable() override { Note("CreateTable"); }
    // The attempt is journalled even when it fails. While FailOpens is positive, each call uses
    // one up and throws, so with FailOpens 2 the third call succeeds.
    void OpenTable() override {
        Note("OpenTable");
        if (FailOpens > 0) {
            --FailOpens;
            throw pdx::EDBEngineError(OpenError, "damaged table " + Name);
        }
    }
    // Always grants exclusive use and writes nothing to the journal.
    bool OpenExclusive() override { return true; }
    void CloseTable() override { Note("CloseTable"); }
    void FlushTable() override {}
    void RefreshTable() override {}
    void DeleteTable() override { Note("DeleteTable"); }
    // Journals id and mode, e.g. Map.OpenMap 7 1 for a table named Map, and answers with
    // OpenMapAnswer.
    bool OpenMap(std::int32_t mapId, int mode) override {
        Note("OpenMap " + std::to_string(mapId) + " " + std::to_string(mode));
        return OpenMapAnswer;
    }
    void CloseMap(std::int32_t mapId) override { Note("CloseMap " + std::to_string(mapId)); }
    void CreateMap(std::int32_t mapId) override { Note("CreateMap " + std::to_string(mapId)); }
    void CopyMap(std::int32_t src, std::int32_t dst) override {
        Note("CopyMap " + std::to_string(src) + " " + std::to_string(dst));
    }
    void DeleteMap(std::int32_t mapId) override { Note("DeleteMap " + std::to_string(mapId)); }
    void ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) override {}

    // Entries read Name, a dot and the call, e.g. Ctl.CreateTable.
    void Note(const std::string& what) { Journal.push_back(Name + "." + what); }

    std::string Name;
    TJournal& Journal;
    bool OpenMapAnswer = true;
    int FailOpens = 0; // OpenTable raises OpenError this often
    std::uint16_t OpenError = 0x2F02;
};

// Beyond the journalled base operations, every call does nothing and answers 0, false or null.
class TFakeCtlTable : public TFakeTable<TCtlTableInterface> {
public:
    using TFakeTable::TFakeTable;
    std::int32_t AddCategory(const std::string&) override { return 0; }
    void DeleteCategory(std::int32_t) override {}
    void GetCategoryName(std::int32_t, std::string&) override {}
    void SetCategoryName(std::int32_t, const std::string&) override {}
    std::int32_t TranslateCategoryId(std::int32_t, std::int32_t) override { return 0; }
    void AddMapCategory(std::int32_t, std::int32_t) override {}
    void DeleteMapCategory(std::int32_t, std::int32_t) override {}
    void AddControlValue(const TControlInfo*) override {}
    void DeleteControlValue(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    bool ControlValueExists(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        return false;
    }
    void DeleteItemControlValues(std::int32_t, std::int32_t) override {}
    void DeleteGroupControlValues(std::int32_t, std::int32_t) override {}
    TControlInfo* GetControlValue(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        return nullptr;
    }
    void SaveControlValue(const TControlInfo*) override {}
    bool HasCategories(std::int32_t) override { return false; }
    qarn::TZtStringList* GetMapCategories(std::int32_t) override { return nullptr; }
    qarn::TZtStringList* GetGroupCategories(std::int32_t, std::int32_t) override { return nullptr; }
    qarn::TLongIntListCom* GetCategoryItemIds(std::int32_t, std::int32_t, std::int32_t) override {
        return nullptr;
    }
    std::int32_t CountCategoryControlValues(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t FirstControlValue(std::int32_t) override { return 0; }
    bool NextControlValue(TControlInfo&) override { return false; }
    void EndControlValues() override {}
};

// Element calls are not journalled and answer 0, false or null; GetTopTable and the other
// sub-tables are null.
class TFakeElmTable : public TFakeTable<TElmTableInterface> {
public:
    using TFakeTable::TFakeTable;
    TTopTableInterface* GetTopTable() override { return nullptr; }
    TGeoTableInterface* GetGeoTable() override { return nullptr; }
    TAttTableInterface* GetAttTable() override { return nullptr; }
    TResTableInterface* GetResTable() override { return nullptr; }
    void CopyMapEx(std::int32_t, std::int32_t, bool) override {}
    void DeleteElement(const TElmTopRec&) override {}
    qarn::TLongIntListCom* GetElementMaps(std::int32_t) override { return nullptr; }
    TAttributesInfo* LoadAttributes(const TElmTopRec&) override { return nullptr; }
    void SaveAttributes(const TElmTopRec&, const TAttributesInfo*, std::uint8_t) override {}
    void ReadLinks(const TElmTopRec&, TLinkIds&) override {}
    void SaveLinks(const TElmTopRec&, const TLinkIds&) override {}
    void SaveGeometry(TElmTopRec&, const TGeoInfo*) override {}
    void SaveElementRow(const TElmTopRec&) override {}
    void MoveGroupElements(std::int32_t, std::int32_t, std::int32_t) override {}
    void GroupsChanged(std::int32_t, std::int32_t, std::int32_t) override {}
    void MoveElementToGroup(std::int32_t, std::int32_t, std::int32_t) override {}
    void DeleteGroupsResults(std::int32_t, qarn::TLongIntListCom*) override {}
    void ClearGroupResults(std::int32_t) override {}
    void ClearTransmissions(std::int32_t) override {}
    void ClearResults(std::int32_t) override {}
    std::int32_t GetTransmissionCount(std::int32_t) override { return 0; }
    bool ReadTransmission(std::int32_t, std::int32_t, std::int32_t, TTransmissionRec&) override {
        return false;
    }
    void WriteTransmission(const TTransmissionRec&) override {}
    void ClearResultsWithoutTransmissions(std::int32_t) override {}
    std::int32_t SaveElement(TElementData*) override { return 0; }
    TElementData* LoadElement(std::int32_t, std::int32_t) override { return nullptr; }
    std::int32_t BeginModelRead(std::int32_t) override { return 0; }
    bool NextModelRow(TElmTopRec&) override { return false; }
    TElementData* LoadModelRow() override { return nullptr; }
    void EndModelRead() override {}
};

// Group calls likewise do nothing and answer 0, false or null.
class TFakeGrpTable : public TFakeTable<TGrpTableInterface> {
public:
    using TFakeTable::TFakeTable;
    void AddGroup(std::int32_t, TGroupInfo*) override {}
    void DeleteGroup(std::int32_t, std::int32_t) override {}
    void GetGroupName(std::int32_t, std::int32_t, std::string&) override {}
    TGroupInfo* GetGroup(std::int32_t, std::int32_t) override { return nullptr; }
    void SaveGroup(std::int32_t, TGroupInfo*) override {}
    std::int32_t GetParentGroupId(std::int32_t, std::int32_t) override { return 0; }
    qarn::TLongIntListCom* GetSubGroupIds(std::int32_t, std::int32_t) override { return nullptr; }
    qarn::TLongIntListCom* GetAllSubGroupIds(std::int32_t, std::int32_t) override {
        return nullptr;
    }
    TGrouprecList* GetGroupRecList(std::int32_t, int) override { return nullptr; }
    bool GroupExists(std::int32_t, std::int32_t) override { return false; }
    bool IsSubGroupOf(std::int32_t, std::int32_t, std::int32_t) override { return false; }
};

// A model of the fake model table: its parent, type and name, and whether its
// header file is there.
struct TFakeModel {
    std::int32_t ParentId = 0;
    // GetModels lists type 2, GetFolders type 1 and GetTopMaps type 0, so a default model shows
    // among its parent's models.
    std::uint8_t Type = 2;
    std::string Name;
    bool HeaderFile = true;
};

// Model table over Models: names, parents, types and child lists all come from that map, and
// OpenMap fails for ids in UnreadableHeaders.
class TFakeMapTable : public TFakeTable<TMapTableInterface> {
public:
    using TFakeTable::TFakeTable;
    std::map<std::int32_t, TFakeModel> Models;
    // Set by TFakeProjectTables; OpenMap needs it for an unreadable header.
    TZtWorkDatabase* Database = nullptr;
    // OpenMap of these models fails for an unreadable header file.
    std::set<std::int32_t> UnreadableHeaders;

    // Journals through the base but ignores OpenMapAnswer. For an unreadable header, it records
    // leHeaderFile as the database's last error before failing.
    bool OpenMap(std::int32_t mapId, int mode) override {
        TFakeTable::OpenMap(mapId, mode);
        if (UnreadableHeaders.count(mapId)) {
            Database->SetLastError(leHeaderFile);
            return false;
        }
        return true;
    }
    std::int32_t GetMethodId(std::int32_t) override { return 0; }
    std::int32_t AddMap(TMapInfo* info) override {
        // One past the highest id, or 1 for none: with models 1 and 4, the new one is 5.
        const std::int32_t id = Models.empty() ? 1 : Models.rbegin()->first + 1;
        // Stored with the parent, type and description from info, and with a header file present.
        Models[id] = {info->PARENTID, info->MAPTYPE, info->DESC, true};
        Note("AddMap " + std::to_string(id));
        return id;
    }
    // Journals and forgets the model; an unknown id is only journalled.
    void DeleteMap(std::int32_t mapId) override {
        TFakeTable::DeleteMap(mapId);
        Models.erase(mapId);
    }
    void SaveMapInfo(std::int32_t, TMapInfo*) override {}
    // Always returns a new info with MAPID set. found says whether the model is known, and only
    // then is its name filled in.
    TMapInfo* GetMapInfo(std::int32_t mapId, bool& found) override {
        auto* info = new TMapInfo();
        info->MAPID = mapId;
        const auto model = Models.find(mapId);
        found = model != Models.end();
        if (found)
            info->DESC = model->second.Name;
        return info;
    }
    bool HasMaps() override { return !Models.empty(); }
    // GetMapType, GetMapName and GetParentId use operator[], so an unknown id is added as a
    // default model: type 2, parent 0, no name.
    std::uint8_t GetMapType(std::int32_t mapId) override { return Models[mapId].Type; }
    // False both for an unknown model and for one marked without a header file.
    bool MapInfoFileExists(std::int32_t mapId) override {
        const auto model = Models.find(mapId);
        return model != Models.end() && model->second.HeaderFile;
    }
    bool IsMapLocked(std::int32_t, std::string&) override { return false; }
    void GetMapName(std::int32_t mapId, std::string& name) override { name = Models[mapId].Name; }
    std::int32_t GetParentId(std::int32_t mapId) override { return Models[mapId].ParentId; }
    std::int32_t GetRootId(std::int32_t) override { return 0; }
    void MarkMapChanged(std::int32_t) override {}
    void SaveGroundInfo(std::int32_t, TGroundInfo*) override {}
    TGroundInfo* LoadGroundInfo(std::int32_t) override { return nullptr; }
    qarn::TLongIntListCom* ReserveKidIds(std::int32_t, std::int32_t) override { return nullptr; }
    void SavePeriodInfo(std::int32_t, const TPeriodInfo&) override {}
    bool GetPeriodInfo(std::int32_t, TPeriodInfo&) override { return false; }
    qarn::TLongIntListCom* GetMapTreeIds(std::int32_t) override { return nullptr; }
    TMapList* GetFolders(std::int32_t parentId) override { return Children(parentId, 1); }
    TMapList* GetModels(std::int32_t parentId) override { return Children(parentId, 2); }
    TMapList* GetTopMaps() override { return Children(0, 0); }
    void GetMapFullName(std::int32_t, std::string&) override {}
    // Unreadable headers report Unopened and all others Whole; firstDefault is always left empty.
    THeaderFill GetHeaderFill(std::int32_t mapId, std::string& firstDefault) override {
        firstDefault.clear();
        return UnreadableHeaders.count(mapId) ? THeaderFill::Unopened : THeaderFill::Whole;
    }

private:
    // Lists the models with this parent and type in ascending id order, as std::map keeps them.
    TMapList* Children(std::int32_t parentId, std::uint8_t type) {
        auto* list = new TMapList();
        for (const auto& [id, model] : Models)
            if (model.ParentId == parentId && model.Type == type)
                list->Add(new TMapListItem{id, model.Name});
        return list;
    }
};

class TFakeMesTable : public TFakeTable<TMesTableInterface> {
public:
    using TFakeTable::TFakeTable;
    std::int32_t AddMeasurement(const TMeasurementRec&) override { return 0; }
    void DeleteMeasurement(std::int32_t) override {}
    bool GetMeasurement(std::int32_t, TMeasurementRec&) override { return false; }
    void SaveMeasurement(std::int32_t, const TMeasurementRec&) override {}
    std::int32_t FirstMeasurement() override { return 0; }
    bool NextMeasurement(std::int32_t&) override { return false; }
    void EndMeasurements() override {}
};

class TFakeMapMethodTable : public TFakeTable<TMapMethodTableInterface> {
public:
    using TFakeTable::TFakeTable;
    void ReadMethodInfo(TMapMethodInfo*) override {}
    void WriteMethodInfo(TMapMethodInfo*) override {}
};

// The open-model register: rows in memory, shared by every session of a test.
struct TLockRows {
    std::vector<TLockRecord> Rows;

    // Counts the rows of any user for the model and lock type.
    int Count(std::int32_t mapId, std::uint8_t type) const {
        return static_cast<int>(std::count_if(Rows.begin(), Rows.end(), [&](const TLockRecord& r) {
            return r.MapId == mapId && r.LockType == type;
        }));
    }
};

// The register's table, journalled as OpenMap, reading and changing the rows of the shared
// TLockRows.
class TFakeOpenMapTable : public TFakeTable<TOpenMapTableInterface> {
public:
    TFakeOpenMapTable(TJournal& journal, TLockRows& locks)
        : TFakeTable("OpenMap", journal), Locks(locks) {}

    // Drops one lock of the current user and computer: the exclusive one if held, else a shared
    // one.
    void CloseMap(std::int32_t mapId) override {
        TFakeTable::CloseMap(mapId);
        if (!RemoveOwn(mapId, 2))
            RemoveOwn(mapId, 1);
    }
    std::int32_t GetOpenType(std::int32_t mapId) override {
        // Looks at every user's rows: 2 if anyone holds an exclusive lock, else 1 for a shared
        // one, else 0. Short locks, type 3, are not counted.
        return Locks.Count(mapId, 2) ? 2 : Locks.Count(mapId, 1) ? 1 : 0;
    }
    void RemoveLock(const TLockRecord&) override {}
    std::int32_t FirstLock() override { return 0; }
    std::int32_t FirstMapLock(std::int32_t) override { return 0; }
    bool NextLock(TLockRecord&) override { return false; }
    void EndLocks() override {}

    // Removes the first row matching the model, the type and the current user name and computer
    // name; returns false when there is none.
    bool RemoveOwn(std::int32_t mapId, std::uint8_t type) {
        const qarn::TIdentity& me = qarn::Identity();
        const auto row = std::find_if(Locks.Rows.begin(), Locks.Rows.end(), [&](const auto& r) {
            return r.MapId == mapId && r.LockType == type && r.UserName == me.UserName &&
                   r.Machine == me.ComputerName;
        });
        if (row == Locks.Rows.end())
            return false;
        Locks.Rows.erase(row);
        return true;
    }

    // Owned by the test and shared by every register made over it.
    TLockRows& Locks;
};

class TFakeOpenModels : public TOpenModelRegister {
public:
    TFakeOpenModels(TJournal& journal, TLockRows& locks) : openMap_(journal, locks) {}

    TOpenMapTableInterface& Table() override { return openMap_; }
    void EnsureTable() override { openMap_.Note("EnsureTable"); }
    void CreateTable() override { openMap_.CreateTable(); }
    // Modes 1 and 3 are free while nobody, the caller included, holds an exclusive lock. Mode 2 is
    // free only while the model has no row of any type or user, and any other mode is never free.
    bool IsMapFree(std::int32_t mapId, std::int32_t mode) override {
        if (mode == 1 || mode == 3)
            return Rows().Count(mapId, 2) == 0;
        if (mode == 2)
            return std::none_of(Rows().Rows.begin(), Rows().Rows.end(),
                                [&](const auto& r) { return r.MapId == mapId; });
        return false;
    }
    // Each lock kind checks its own mode and adds a row of that type only when free. For example,
    // after LockShared(7), LockExclusive(7) fails while LockShared(7) succeeds again.
    bool LockShared(std::int32_t mapId) override { return Add(mapId, 1, IsMapFree(mapId, 1)); }
    bool LockExclusive(std::int32_t mapId) override { return Add(mapId, 2, IsMapFree(mapId, 2)); }
    bool LockShort(std::int32_t mapId) override { return Add(mapId, 3, IsMapFree(mapId, 3)); }
    void ReleaseShort(std::int32_t mapId) override { openMap_.RemoveOwn(mapId, 3); }
    // Matches the user name alone, on any computer, and counts shared or exclusive locks but not
    // short ones.
    bool HasOwnLock(std::int32_t mapId) override {
        const std::string& user = qarn::Identity().UserName;
        return std::any_of(Rows().Rows.begin(), Rows().Rows.end(), [&](const auto& r) {
            return r.MapId == mapId && r.UserName == user && (r.LockType == 1 || r.LockType == 2);
        });
    }
    // Drops every shared and exclusive row of that user and computer; short locks stay.
    void RemoveSessionLocks(const std::string& user, const std::string& machine) override {
        std::erase_if(Rows().Rows, [&](const auto& r) {
            return r.UserName == user && r.Machine == machine &&
                   (r.LockType == 1 || r.LockType == 2);
        });
    }

    TLockRows& Rows() { return openMap_.Locks; }

private:
    // The row carries the current user and computer name, the type, and 0 for its last field.
    bool Add(std::int32_t mapId, std::uint8_t type, bool free) {
        if (free) {
            const qarn::TIdentity& me = qarn::Identity();
            Rows().Rows.push_back({mapId, me.UserName, me.ComputerName, type, 0});
        }
        return free;
    }

    TFakeOpenMapTable openMap_;
};

class TFakeOpenDb : public TOpenDbRegister {
public:
    // Journals each call; RegisterSession answers Admit whether it admits or not.
    explicit TFakeOpenDb(TJournal& journal) : Journal(journal) {}
    void CreateTable() override { Journal.push_back("OpenDb.CreateTable"); }
    void OpenTable() override { Journal.push_back("OpenDb.OpenTable"); }
    void CloseTable() override { Journal.push_back("OpenDb.CloseTable"); }
    bool RegisterSession(const std::filesystem::path&) override {
        Journal.push_back("OpenDb.RegisterSession");
        return Admit;
    }
    void UnregisterSession() override { Journal.push_back("OpenDb.UnregisterSession"); }

    TJournal& Journal;
    bool Admit = true;
};

// Everything a test sets up before the project is opened, shared by every
// set of tables the factory makes.
struct TFakeProject {
    // Shared by every set of tables made, so entries survive reopening the project.
    TJournal Journal;
    TLockRows Locks;
    // Copied into each new map table and written back when those tables are destroyed.
    std::map<std::int32_t, TFakeModel> Models;
    // Copied into each map table; for these, OpenMap fails and the header fill is Unopened.
    std::set<std::int32_t> UnreadableHeaders;
    // Models for which KidIdsAgree answers false.
    std::set<std::int32_t> KidIdsDisagree;
    int DamagedOpens = 0; // the control-value table's OpenTable raises 12034 this often
    bool AdmitSession = true;
    bool TablesSound = true;      // the verdict of verifying the tables
    std::function<void()> OnPack; // what packing does to the files
};

class TFakeProjectTables : public TProjectTables {
public:
    // Points the base's table pointers at its own fakes and copies the project's setup into them.
    TFakeProjectTables(TZtWorkDatabase& db, TFakeProject& project)
        : Project(project), Ctl("Ctl", Project.Journal), Elm("Elm", Project.Journal),
          Grp("Grp", Project.Journal), Map("Map", Project.Journal), Mes("Mes", Project.Journal),
          MapMethod("MapMethod", Project.Journal), Register(Project.Journal, Project.Locks),
          OpenDbRegister(Project.Journal) {
        CtlTable = &Ctl;
        ElmTable = &Elm;
        GrpTable = &Grp;
        MapTable = &Map;
        MesTable = &Mes;
        MapMethodTable = &MapMethod;
        Map.Database = &db;
        Map.Models = Project.Models;
        Map.UnreadableHeaders = Project.UnreadableHeaders;
        // The damage is repaired once the tables are made again.
        Ctl.FailOpens = std::exchange(Project.DamagedOpens, 0);
        // Admission is read once, when the tables are made.
        OpenDbRegister.Admit = Project.AdmitSession;
    }
    // Models added while open stay known to the project.
    ~TFakeProjectTables() override { Project.Models = Map.Models; }

    TOpenDbRegister& OpenDb() override { return OpenDbRegister; }
    TOpenModelRegister& OpenModels() override { return Register; }
    // Wiring, stamping and renumbering only write to the journal, e.g. Stamp 3.
    void WireTables() override { Project.Journal.push_back("WireTables"); }
    void StampLastOpened(std::int32_t mapId) override {
        Project.Journal.push_back("Stamp " + std::to_string(mapId));
    }
    bool KidIdsAgree(std::int32_t mapId) override { return !Project.KidIdsDisagree.count(mapId); }
    void RenumberKidIds(std::int32_t mapId) override {
        Project.Journal.push_back("RenumberKidIds " + std::to_string(mapId));
    }
    // Journals the check and answers TablesSound; no table is looked at.
    bool VerifyTables(repair::TParadoxRepair&) override {
        Project.Journal.push_back("VerifyTables");
        return Project.TablesSound;
    }
    // Journals the packing, then runs OnPack when it is set, so a test can change files as packing
    // would.
    void PackTables() override {
        Project.Journal.push_back("PackTables");
        if (Project.OnPack)
            Project.OnPack();
    }
    void RegenerateTables(repair::TParadoxRepair&) override {
        Project.Journal.push_back("RegenerateTables");
    }
    // Never hands out model tables.
    bool GetModelTables(TModelTables&) override { return false; }

    TFakeProject& Project;
    TFakeCtlTable Ctl;
    TFakeElmTable Elm;
    TFakeGrpTable Grp;
    TFakeMapTable Map;
    TFakeMesTable Mes;
    TFakeMapMethodTable MapMethod;
    TFakeOpenModels Register;
    TFakeOpenDb OpenDbRegister;
};

// Installs tables over Project as the library's table factory for as long as
// it lives.
class TScopedFakeTables {
public:
    // The factory captures project by reference, so project must outlive this object. Each set of
    // tables the database asks for is new but works on the same project. The factory in place
    // before is kept and put back on destruction.
    explicit TScopedFakeTables(TFakeProject& project)
        : previous_(TZtWorkDatabase::SetTablesFactory([&project](TZtWorkDatabase& db) {
              return std::make_unique<TFakeProjectTables>(db, project);
          })) {}
    ~TScopedFakeTables() { TZtWorkDatabase::SetTablesFactory(std::move(previous_)); }

private:
    TProjectTablesFactory previous_;
};

} // namespace db50::testing
