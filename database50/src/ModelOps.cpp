/*
 * Copies, moves and deletes models together with their sub-models, across the map, control,
 * element, group, method and mes tables, the model's print files and its sections in the product
 * ini file. Each copy, move or delete first opens the open-map register, checks and short-locks
 * the models involved, and closes the register before the slower table work. It then releases the
 * locks and flushes the tables. TRegisterUse keeps the register open until Close or scope end, and
 * TShortLocks remembers each lock it took so that it can release them together. lastError_ is
 * reset to 0 on entry and set to kModelMissingOrBusy when a model is absent or held elsewhere.
 */
#include "db50/ModelOps.h"

#include "contracts/db50/GenInfo.h"
#include "db50/MapMapTable.h"
#include "db50/Map_Pdx.h"
#include "db50/OpenMap_Pdx.h"
#include "qarn/ReleasePtr.h"
#include <plat/Files.h>
#include <plat/IniFile.h>
#include <plat/Stream.h>
#include <qarn/L_FileUtils.h>
#include <qarn/L_IdList.h>
#include <qarn/L_Identity.h>
#include <qarn/ModelFolder.h>

#include <algorithm>
#include <set>

namespace db50 {

namespace {

// CopyDescription replaces the %s with the model's own description.
constexpr char kCopyOf[] = "Copy of %s";
constexpr char kPrintSection[] = "Print";
constexpr char kContoursSection[] = "Contours";
constexpr char kDisplaySection[] = "Display";
constexpr char kLabelsKey[] = "Labels";

// A null list gives an empty vector, so callers can loop over the result without a separate check.
std::vector<std::int32_t> ListedIds(qarn::TLongIntListCom* list) {
    std::vector<std::int32_t> ids;
    if (list != nullptr)
        for (int i = 0; i < list->Count(); ++i)
            ids.push_back(list->Get(i));
    return ids;
}

} // namespace

// "Base" becomes "Copy of Base". The result is then passed to CutText with a limit of 45.
std::string CopyDescription(const std::string& description) {
    std::string text = kCopyOf;
    text.replace(text.find("%s"), 2, description);
    return CutText(text, 45);
}

// The register's table held open for a group of checks and locks.
class TModelOperations::TRegisterUse {
public:
    // The table is opened here and open_ starts true, so the register is closed exactly once,
    // either by Close or by the destructor.
    explicit TRegisterUse(TOpenMapTable& openMap) : register_(openMap) { register_.OpenTable(); }
    ~TRegisterUse() { Close(); }
    TRegisterUse(const TRegisterUse&) = delete;
    TRegisterUse& operator=(const TRegisterUse&) = delete;

    // open_ is cleared before CloseTable, so a later Close or the destructor does not close the
    // table a second time.
    void Close() {
        if (open_) {
            open_ = false;
            register_.CloseTable();
        }
    }

private:
    TOpenMapTable& register_;
    bool open_ = true;
};

// The short locks one operation has taken, so that it can remove them all.
class TModelOperations::TShortLocks {
public:
    explicit TShortLocks(TOpenMapTable& openMap) : register_(openMap) {}

    // Only successful locks are recorded, so ReleaseAll never releases a lock that this operation
    // did not obtain.
    bool Take(std::int32_t mapId) {
        if (!register_.LockShort(mapId))
            return false;
        taken_.push_back(mapId);
        return true;
    }
    // Locks are released in the reverse order of taking, and the list is cleared so that a second
    // ReleaseAll does nothing.
    void ReleaseAll() {
        for (auto id = taken_.rbegin(); id != taken_.rend(); ++id)
            register_.ReleaseShort(*id);
        taken_.clear();
    }

private:
    TOpenMapTable& register_;
    std::vector<std::int32_t> taken_;
};

TModelOperations::TModelOperations(std::filesystem::path projectPath, TModelTables tables)
    : projectPath_(std::move(projectPath)), tables_(std::move(tables)) {}

// FlushTables is an optional callback, and an empty std::function is skipped.
void TModelOperations::Flush() {
    if (tables_.FlushTables)
        tables_.FlushTables();
}

std::vector<std::int32_t> TModelOperations::SubTree(std::int32_t mapId) {
    // TReleasePtr owns the returned list, and ListedIds copies the ids out before it is released.
    qarn::TReleasePtr<qarn::TLongIntListCom> ids(tables_.MapTable->GetMapTreeIds(mapId));
    return ListedIds(ids.get());
}

std::filesystem::path TModelOperations::IniFileName() {
    // The ini file sits in the project folder and is named after the product, e.g. ProductName "X"
    // gives X.ini.
    return plat::ResolveForCreate(projectPath_ / (qarn::Identity().ProductName + ".ini"));
}

// Reads the source's info, lets change edit it, and adds it as a new map using the source's
// last-kid value. It returns the new map's id.
std::int32_t TModelOperations::AddCopy(std::int32_t mapId,
                                       const std::function<void(TMapInfo&)>& change) {
    bool found = false;
    qarn::TReleasePtr<TMapInfo> info(tables_.MapTable->GetMapInfo(mapId, found));
    change(*info);
    return tables_.MapTable->AddMapWithLastKid(info.get(), tables_.MapTable->GetLastKid(mapId));
}

// ---- copy ------------------------------------------------------------------

std::int32_t TModelOperations::CopyModel(std::int32_t mapId, bool copyResults) {
    lastError_ = 0;
    TOpenMapTable& openMaps = *tables_.OpenMapTable;
    // The register stays open through the existence check and all locking, so the checks and locks
    // form one step against other users of the register.
    TRegisterUse registerUse(openMaps);
    TShortLocks locks(openMaps);
    if (!tables_.MapTable->MapExists(mapId) || !locks.Take(mapId)) {
        lastError_ = kModelMissingOrBusy;
        registerUse.Close();
        Flush();
        return -1;
    }
    const std::vector<std::int32_t> tree = SubTree(mapId);
    for (const std::int32_t id : tree) {
        // If one sub-model is busy, every lock taken so far, the source's included, is released
        // before failing.
        if (!locks.Take(id)) {
            lastError_ = kModelMissingOrBusy;
            locks.ReleaseAll();
            return -1;
        }
    }

    const std::int32_t newId =
        AddCopy(mapId, [](TMapInfo& info) { info.DESC = CopyDescription(info.DESC); });
    // If the new model cannot be locked, its open entry is closed and the lock is tried once more.
    // If that also fails, the new map is removed again.
    if (!openMaps.LockShort(newId)) {
        openMaps.CloseMap(newId);
        if (!openMaps.LockShort(newId)) {
            tables_.MapTable->DeleteMap(newId);
            // The source and its sub-models are not left locked.
            locks.ReleaseAll();
            return -1;
        }
    }
    // From here on the register is closed, and it is reopened only to release the locks.
    registerUse.Close();

    // Seeding both ids makes CopyTree skip the source and its own copy if either turns up among
    // the children it walks.
    std::set<std::int32_t> copied{mapId, newId};
    CopyTree(mapId, newId, copyResults, copied);

    // Releasing short locks happens with the register open, as it did when they were taken.
    TRegisterUse releaseUse(openMaps);
    locks.ReleaseAll();
    openMaps.ReleaseShort(newId);
    releaseUse.Close();
    Flush();
    return newId;
}

// All listed models are checked and locked before anything is copied. One missing or busy model
// releases every lock, and nothing is copied.
bool TModelOperations::CopyModels(qarn::TLongIntListCom* idList, bool copyResults) {
    lastError_ = 0;
    TOpenMapTable& openMaps = *tables_.OpenMapTable;
    const std::vector<std::int32_t> ids = ListedIds(idList);
    TShortLocks locks(openMaps);
    {
        TRegisterUse registerUse(openMaps);
        for (const std::int32_t id : ids) {
            if (!tables_.MapTable->MapExists(id) || !locks.Take(id)) {
                lastError_ = kModelMissingOrBusy;
                locks.ReleaseAll();
                break;
            }
        }
    }
    // lastError_ is the only signal that the lock loop stopped early.
    if (lastError_ != 0) {
        Flush();
        return false;
    }

    for (const std::int32_t id : ids) {
        const std::int32_t newId = AddCopy(id, [](TMapInfo& info) {
            info.DESC = CopyDescription(info.DESC);
            info.LOCKED = 0;
        });
        // The ground info is copied to the new model with its MapId rewritten to the copy's id.
        qarn::TReleasePtr<TGroundInfo> ground(tables_.MapTable->LoadGroundInfo(id));
        ground->MapId = newId;
        tables_.MapTable->SaveGroundInfo(newId, ground.get());
        // The register is opened only around CloseMap, and the lock is then retried outside it.
        if (!openMaps.LockShort(newId)) {
            TRegisterUse registerUse(openMaps);
            openMaps.CloseMap(newId);
            registerUse.Close();
            openMaps.LockShort(newId);
        }
        std::set<std::int32_t> copied{id, newId};
        CopyTree(id, newId, copyResults, copied);
        openMaps.ReleaseShort(newId);
    }
    locks.ReleaseAll();
    Flush();
    return true;
}

// Recurses depth first. E.g. source 5 with child 7 and target 20: 7 is added as a new child under
// 20 (say 21), CopyTree(7, 21) runs, and only then are 5's group, control, element, method rows
// and files copied to 20.
void TModelOperations::CopyTree(std::int32_t source, std::int32_t target, bool copyResults,
                                std::set<std::int32_t>& copied) {
    TOpenMapTable& openMaps = *tables_.OpenMapTable;
    qarn::TReleasePtr<TMapList> children(tables_.MapTable->GetChildren(source));
    for (int i = 0; i < children->Count(); ++i) {
        const std::int32_t child = children->GetItem(i)->MapId;
        // insert returns false for an id already met, so no model is copied twice within one copy.
        if (!copied.insert(child).second)
            continue;
        bool found = false;
        qarn::TReleasePtr<TMapInfo> info(tables_.MapTable->GetMapInfo(child, found));
        // A child whose info cannot be read is skipped rather than copied.
        if (!found)
            continue;
        info->PARENTID = target;
        info->LOCKED = 0;
        const std::int32_t newChild =
            tables_.MapTable->AddMapWithLastKid(info.get(), tables_.MapTable->GetLastKid(child));
        // The fresh copy is recorded so that it is not copied in turn if it appears as a child
        // later in the walk.
        copied.insert(newChild);
        openMaps.LockShort(newChild);
        CopyTree(child, newChild, copyResults, copied);
        openMaps.ReleaseShort(newChild);
    }

    tables_.GrpTable->CopyMap(source, target);
    tables_.CtlTable->CopyMap(source, target);
    tables_.CopyElements(source, target, copyResults);
    tables_.MapMethodTable->CopyMap(source, target);
    CopyModelFiles(source, target);
}

// Print files matching the source's mask are copied under a new name. The first sourceHex.size()
// characters are replaced with the target's hex, so a name sourceHex + "_a" becomes targetHex +
// "_a".
void TModelOperations::CopyModelFiles(std::int32_t source, std::int32_t target) {
    const std::string sourceHex = qarn::ModelIdHex(source);
    const std::string targetHex = qarn::ModelIdHex(target);
    for (const plat::TFileEntry& entry :
         plat::ListFolder(projectPath_, qarn::PrintFileMask(source))) {
        if (entry.Directory)
            continue;
        plat::TMemoryStream bytes;
        bytes.LoadFromFile(projectPath_ / entry.Name);
        bytes.SaveToFile(projectPath_ / (targetHex + entry.Name.substr(sourceHex.size())));
    }

    // Without an ini file there are no sections or labels to copy.
    const std::filesystem::path iniName = IniFileName();
    if (!std::filesystem::exists(iniName))
        return;
    plat::TIniFile ini(iniName);
    // Every key in the source's Print and Contours sections is written to the same-named sections
    // for the target.
    for (const char* section : {kPrintSection, kContoursSection}) {
        const std::string from = section + sourceHex;
        const std::string to = section + targetHex;
        for (const std::string& key : ini.ReadSection(from))
            ini.WriteString(to, key, ini.ReadString(from, key, ""));
    }
    // The Labels entry in Display is copied only when it is non-empty.
    const std::string labels = ini.ReadString(kDisplaySection, kLabelsKey + sourceHex, "");
    if (!labels.empty())
        ini.WriteString(kDisplaySection, kLabelsKey + targetHex, labels);
}

// ---- move ------------------------------------------------------------------

bool TModelOperations::MovesBelowItself(const std::vector<std::int32_t>& ids,
                                        std::int32_t parentId) {
    // A move is rejected when the new parent is a listed model or lies in one's sub-tree. E.g.
    // moving 3 under 9 fails if SubTree(3) contains 9.
    for (const std::int32_t id : ids) {
        if (id == parentId)
            return true;
        const std::vector<std::int32_t> tree = SubTree(id);
        if (std::find(tree.begin(), tree.end(), parentId) != tree.end())
            return true;
    }
    return false;
}

// Only the moved model gets a new PARENTID, but it and every sub-model get DBASEID reset to 0.
bool TModelOperations::MoveModel(std::int32_t mapId, std::int32_t parentId) {
    lastError_ = 0;
    TOpenMapTable& openMaps = *tables_.OpenMapTable;
    TRegisterUse registerUse(openMaps);
    // IsMapFree is checked under the register before any lock is taken, so a busy model or parent
    // fails without locking anything.
    if (!tables_.MapTable->MapExists(mapId) || !tables_.MapTable->MapExists(parentId) ||
        !openMaps.IsMapFree(mapId, ltShort) || !openMaps.IsMapFree(parentId, ltShort)) {
        lastError_ = kModelMissingOrBusy;
        registerUse.Close();
        Flush();
        return false;
    }
    // Below itself the model and its sub-models would leave the tree.
    if (MovesBelowItself({mapId}, parentId)) {
        registerUse.Close();
        Flush();
        return false;
    }
    TShortLocks locks(openMaps);
    locks.Take(mapId);
    locks.Take(parentId);
    const std::vector<std::int32_t> tree = SubTree(mapId);
    for (const std::int32_t id : tree) {
        if (!locks.Take(id)) {
            locks.ReleaseAll();
            return false;
        }
    }
    registerUse.Close();

    // Each update reads the current info, applies change and writes it back, so fields not touched
    // by change keep their stored values.
    const auto save = [&](std::int32_t id, const std::function<void(TMapInfo&)>& change) {
        bool found = false;
        qarn::TReleasePtr<TMapInfo> info(tables_.MapTable->GetMapInfo(id, found));
        change(*info);
        tables_.MapTable->SaveMapInfo(id, info.get());
    };
    save(mapId, [&](TMapInfo& info) {
        info.PARENTID = parentId;
        info.DBASEID = 0;
    });
    for (const std::int32_t id : tree)
        save(id, [](TMapInfo& info) { info.DBASEID = 0; });

    locks.ReleaseAll();
    Flush();
    return true;
}

// The parent is locked first, then each listed model. Unlike MoveModel, only the listed models'
// own PARENTID and DBASEID are rewritten, not those of their sub-models.
bool TModelOperations::MoveModels(qarn::TLongIntListCom* idList, std::int32_t parentId) {
    lastError_ = 0;
    TOpenMapTable& openMaps = *tables_.OpenMapTable;
    const std::vector<std::int32_t> ids = ListedIds(idList);
    TShortLocks locks(openMaps);
    {
        TRegisterUse registerUse(openMaps);
        if (!locks.Take(parentId)) {
            registerUse.Close();
            Flush();
            return false;
        }
        for (const std::int32_t id : ids) {
            if (!tables_.MapTable->MapExists(id) || !locks.Take(id)) {
                lastError_ = kModelMissingOrBusy;
                locks.ReleaseAll();
                registerUse.Close();
                Flush();
                return false;
            }
        }
        // The self-nesting test runs after locking, so a rejected move must release its locks.
        if (MovesBelowItself(ids, parentId)) {
            locks.ReleaseAll();
            registerUse.Close();
            Flush();
            return false;
        }
    }

    for (const std::int32_t id : ids) {
        bool found = false;
        qarn::TReleasePtr<TMapInfo> info(tables_.MapTable->GetMapInfo(id, found));
        info->PARENTID = parentId;
        info->DBASEID = 0;
        tables_.MapTable->SaveMapInfo(id, info.get());
    }
    locks.ReleaseAll();
    Flush();
    return true;
}

// ---- delete ----------------------------------------------------------------

bool TModelOperations::DeleteModel(std::int32_t mapId) {
    // Mirrors MoveModel's locking. The model and its whole sub-tree must be short-locked before
    // any data is removed.
    lastError_ = 0;
    TOpenMapTable& openMaps = *tables_.OpenMapTable;
    TRegisterUse registerUse(openMaps);
    TShortLocks locks(openMaps);
    if (!tables_.MapTable->MapExists(mapId) || !locks.Take(mapId)) {
        registerUse.Close();
        lastError_ = kModelMissingOrBusy;
        Flush();
        return false;
    }
    const std::vector<std::int32_t> tree = SubTree(mapId);
    for (const std::int32_t id : tree) {
        if (!locks.Take(id)) {
            locks.ReleaseAll();
            registerUse.Close();
            lastError_ = kModelMissingOrBusy;
            return false;
        }
    }
    registerUse.Close();

    // The root's data is removed first, then each sub-model's in SubTree order.
    DeleteModelData(mapId);
    for (const std::int32_t id : tree)
        DeleteModelData(id);
    locks.ReleaseAll();
    Flush();
    return true;
}

bool TModelOperations::DeleteModels(qarn::TLongIntListCom* idList) {
    lastError_ = 0;
    TOpenMapTable& openMaps = *tables_.OpenMapTable;
    const std::vector<std::int32_t> ids = ListedIds(idList);
    // A listed model goes with its sub-models, as a single delete takes its
    // sub-tree, so that no model is left below a parent that no longer
    // exists; a model listed twice or below another listed one goes once.
    std::vector<std::int32_t> doomed;
    // met drops repeats. E.g. ids {4, 6} with SubTree(4) = {6, 7} gives doomed = 4, 6, 7, so 6 is
    // deleted once.
    std::set<std::int32_t> met;
    for (const std::int32_t id : ids) {
        if (met.insert(id).second)
            doomed.push_back(id);
        for (const std::int32_t sub : SubTree(id))
            if (met.insert(sub).second)
                doomed.push_back(sub);
    }
    {
        TRegisterUse registerUse(openMaps);
        for (const std::int32_t id : doomed) {
            // No locks are taken here. Instead, any doomed model with a nonzero open type fails
            // the whole call before anything is deleted.
            if (openMaps.GetOpenType(id) != 0) {
                lastError_ = kModelMissingOrBusy;
                break;
            }
        }
    }
    if (lastError_ != 0) {
        Flush();
        return false;
    }

    for (const std::int32_t id : doomed)
        DeleteModelData(id);
    {
        // ReleaseShort is called for the listed ids only, not for their sub-models.
        TRegisterUse registerUse(openMaps);
        for (const std::int32_t id : ids)
            openMaps.ReleaseShort(id);
    }
    Flush();
    return true;
}

void TModelOperations::DeleteModelData(std::int32_t mapId) {
    // The cast gives the initializer list a single element type, so all six tables are walked
    // through TZtTableAbstract.
    for (TZtTableAbstract* table :
         {static_cast<TZtTableAbstract*>(tables_.MapTable), tables_.CtlTable, tables_.ElmTable,
          tables_.GrpTable, tables_.MapMethodTable, tables_.MesTable})
        table->DeleteMap(mapId);
    DeleteModelFiles(mapId);
    // The model's folder is deleted only when ResolveExisting finds it.
    if (const auto folder = plat::ResolveExisting(projectPath_ / qarn::ModelFolderName(mapId)))
        qarn::DeleteFolderTree(*folder);
}

void TModelOperations::DeleteModelFiles(std::int32_t mapId) {
    for (const plat::TFileEntry& entry :
         plat::ListFolder(projectPath_, qarn::PrintFileMask(mapId))) {
        // The error_code overload of remove reports failures without throwing, so one undeletable
        // file does not stop the rest.
        std::error_code ignored;
        if (!entry.Directory)
            std::filesystem::remove(projectPath_ / entry.Name, ignored);
    }
    const std::filesystem::path iniName = IniFileName();
    if (!std::filesystem::exists(iniName))
        return;
    plat::TIniFile ini(iniName);
    // Only the Print and Contours sections are erased, while the Display labels entry for the
    // model is left in place.
    ini.EraseSection(kPrintSection + qarn::ModelIdHex(mapId));
    ini.EraseSection(kContoursSection + qarn::ModelIdHex(mapId));
}

} // namespace db50
