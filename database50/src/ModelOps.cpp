#include "db50/ModelOps.h"

#include "db50/GenInfo.h"
#include "db50/MapMapTable.h"
#include "db50/Map_Pdx.h"
#include "db50/OpenMap_Pdx.h"
#include "db50/Released.h"

#include <algorithm>
#include <plat/Files.h>
#include <plat/IniFile.h>
#include <plat/Stream.h>
#include <qarn/L_FileUtils.h>
#include <qarn/L_IdList.h>
#include <qarn/L_Identity.h>

namespace db50 {

namespace {

constexpr char kCopyOf[] = "Copy of %s";
constexpr char kPrintSection[] = "Print";
constexpr char kContoursSection[] = "Contours";
constexpr char kDisplaySection[] = "Display";
constexpr char kLabelsKey[] = "Labels";

// The model id as eight upper-case hexadecimal digits.
std::string HexId(std::int32_t MapId) {
    return ModelFolderName(MapId).substr(0, 8);
}

std::string PrintFileMask(std::int32_t MapId) {
    return HexId(MapId) + ".p??";
}

std::vector<std::int32_t> ListedIds(qarn::TLongIntListCom* Ids) {
    std::vector<std::int32_t> ids;
    if (Ids != nullptr)
        for (int i = 0; i < Ids->Count(); ++i)
            ids.push_back(Ids->Get(i));
    return ids;
}

} // namespace

std::string CopyDescription(const std::string& Description) {
    std::string text = kCopyOf;
    text.replace(text.find("%s"), 2, Description);
    return CutText(text, 45);
}

// The register's table held open for a group of checks and locks.
class TModelOperations::TRegisterUse {
public:
    explicit TRegisterUse(TOpenMapTable& ARegister) : Register(ARegister) { Register.OpenTable(); }
    ~TRegisterUse() { Close(); }
    TRegisterUse(const TRegisterUse&) = delete;
    TRegisterUse& operator=(const TRegisterUse&) = delete;

    void Close() {
        if (Open) {
            Open = false;
            Register.CloseTable();
        }
    }

private:
    TOpenMapTable& Register;
    bool Open = true;
};

// The short locks one operation has taken, so that it can remove them all.
class TModelOperations::TShortLocks {
public:
    explicit TShortLocks(TOpenMapTable& ARegister) : Register(ARegister) {}

    bool Take(std::int32_t MapId) {
        if (!Register.LockShort(MapId))
            return false;
        Taken.push_back(MapId);
        return true;
    }
    void ReleaseAll() {
        for (auto id = Taken.rbegin(); id != Taken.rend(); ++id)
            Register.ReleaseShort(*id);
        Taken.clear();
    }

private:
    TOpenMapTable& Register;
    std::vector<std::int32_t> Taken;
};

TModelOperations::TModelOperations(std::filesystem::path AProjectPath, TModelTables ATables)
    : ProjectPath(std::move(AProjectPath)), Tables(std::move(ATables)) {}

void TModelOperations::Flush() {
    if (Tables.FlushTables)
        Tables.FlushTables();
}

std::vector<std::int32_t> TModelOperations::SubTree(std::int32_t MapId) {
    TReleased<qarn::TLongIntListCom> ids(Tables.MapTable->GetMapTreeIds(MapId));
    return ListedIds(ids.get());
}

std::filesystem::path TModelOperations::IniFileName() {
    return plat::ResolveForCreate(ProjectPath / (qarn::Identity().ProductName + ".ini"));
}

std::int32_t TModelOperations::AddCopy(std::int32_t MapId,
                                       const std::function<void(TMapInfo&)>& Change) {
    bool found = false;
    TReleased<TMapInfo> info(Tables.MapTable->GetMapInfo(MapId, found));
    Change(*info);
    return Tables.MapTable->AddMapWithLastKid(info.get(), Tables.MapTable->GetLastKid(MapId));
}

// ---- copy ------------------------------------------------------------------

std::int32_t TModelOperations::CopyModel(std::int32_t MapId, bool CopyResults) {
    LastError_ = 0;
    TOpenMapTable& openMaps = *Tables.OpenMapTable;
    TRegisterUse registerUse(openMaps);
    TShortLocks locks(openMaps);
    if (!Tables.MapTable->MapExists(MapId) || !locks.Take(MapId)) {
        LastError_ = kModelMissingOrBusy;
        registerUse.Close();
        Flush();
        return -1;
    }
    const std::vector<std::int32_t> tree = SubTree(MapId);
    for (const std::int32_t id : tree) {
        if (!locks.Take(id)) {
            LastError_ = kModelMissingOrBusy;
            locks.ReleaseAll();
            return -1;
        }
    }

    const std::int32_t newId =
        AddCopy(MapId, [](TMapInfo& Info) { Info.DESC = CopyDescription(Info.DESC); });
    if (!openMaps.LockShort(newId)) {
        openMaps.CloseMap(newId);
        if (!openMaps.LockShort(newId)) {
            Tables.MapTable->DeleteMap(newId);
            // The source and its sub-models are not left locked.
            locks.ReleaseAll();
            return -1;
        }
    }
    registerUse.Close();

    std::set<std::int32_t> copied{MapId, newId};
    CopyTree(MapId, newId, CopyResults, copied);

    TRegisterUse releaseUse(openMaps);
    locks.ReleaseAll();
    openMaps.ReleaseShort(newId);
    releaseUse.Close();
    Flush();
    return newId;
}

bool TModelOperations::CopyModels(qarn::TLongIntListCom* Ids, bool CopyResults) {
    LastError_ = 0;
    TOpenMapTable& openMaps = *Tables.OpenMapTable;
    const std::vector<std::int32_t> ids = ListedIds(Ids);
    TShortLocks locks(openMaps);
    {
        TRegisterUse registerUse(openMaps);
        for (const std::int32_t id : ids) {
            if (!Tables.MapTable->MapExists(id) || !locks.Take(id)) {
                LastError_ = kModelMissingOrBusy;
                locks.ReleaseAll();
                break;
            }
        }
    }
    if (LastError_ != 0) {
        Flush();
        return false;
    }

    for (const std::int32_t id : ids) {
        const std::int32_t newId = AddCopy(id, [](TMapInfo& Info) {
            Info.DESC = CopyDescription(Info.DESC);
            Info.LOCKED = 0;
        });
        TReleased<TGroundInfo> ground(Tables.MapTable->LoadGroundInfo(id));
        ground->MapId = newId;
        Tables.MapTable->SaveGroundInfo(newId, ground.get());
        if (!openMaps.LockShort(newId)) {
            TRegisterUse registerUse(openMaps);
            openMaps.CloseMap(newId);
            registerUse.Close();
            openMaps.LockShort(newId);
        }
        std::set<std::int32_t> copied{id, newId};
        CopyTree(id, newId, CopyResults, copied);
        openMaps.ReleaseShort(newId);
    }
    locks.ReleaseAll();
    Flush();
    return true;
}

void TModelOperations::CopyTree(std::int32_t Source, std::int32_t Target, bool CopyResults,
                                std::set<std::int32_t>& Copied) {
    TOpenMapTable& openMaps = *Tables.OpenMapTable;
    TReleased<TMapList> children(Tables.MapTable->GetChildren(Source));
    for (int i = 0; i < children->Count(); ++i) {
        const std::int32_t child = children->GetItem(i)->MapId;
        if (!Copied.insert(child).second)
            continue;
        bool found = false;
        TReleased<TMapInfo> info(Tables.MapTable->GetMapInfo(child, found));
        if (!found)
            continue;
        info->PARENTID = Target;
        info->LOCKED = 0;
        const std::int32_t newChild =
            Tables.MapTable->AddMapWithLastKid(info.get(), Tables.MapTable->GetLastKid(child));
        Copied.insert(newChild);
        openMaps.LockShort(newChild);
        CopyTree(child, newChild, CopyResults, Copied);
        openMaps.ReleaseShort(newChild);
    }

    Tables.GrpTable->CopyMap(Source, Target);
    Tables.CtlTable->CopyMap(Source, Target);
    Tables.CopyElements(Source, Target, CopyResults);
    Tables.MapMethodTable->CopyMap(Source, Target);
    CopyModelFiles(Source, Target);
}

void TModelOperations::CopyModelFiles(std::int32_t Source, std::int32_t Target) {
    const std::string sourceHex = HexId(Source);
    const std::string targetHex = HexId(Target);
    for (const plat::TFileEntry& entry : plat::ListFolder(ProjectPath, PrintFileMask(Source))) {
        if (entry.Directory)
            continue;
        plat::TMemoryStream bytes;
        bytes.LoadFromFile(ProjectPath / entry.Name);
        bytes.SaveToFile(ProjectPath / (targetHex + entry.Name.substr(sourceHex.size())));
    }

    const std::filesystem::path iniName = IniFileName();
    if (!std::filesystem::exists(iniName))
        return;
    plat::TIniFile ini(iniName);
    for (const char* section : {kPrintSection, kContoursSection}) {
        const std::string from = section + sourceHex;
        const std::string to = section + targetHex;
        for (const std::string& key : ini.ReadSection(from))
            ini.WriteString(to, key, ini.ReadString(from, key, ""));
    }
    const std::string labels = ini.ReadString(kDisplaySection, kLabelsKey + sourceHex, "");
    if (!labels.empty())
        ini.WriteString(kDisplaySection, kLabelsKey + targetHex, labels);
}

// ---- move ------------------------------------------------------------------

bool TModelOperations::MovesBelowItself(const std::vector<std::int32_t>& Ids,
                                        std::int32_t ParentId) {
    for (const std::int32_t id : Ids) {
        if (id == ParentId)
            return true;
        const std::vector<std::int32_t> tree = SubTree(id);
        if (std::find(tree.begin(), tree.end(), ParentId) != tree.end())
            return true;
    }
    return false;
}

bool TModelOperations::MoveModel(std::int32_t MapId, std::int32_t ParentId) {
    LastError_ = 0;
    TOpenMapTable& openMaps = *Tables.OpenMapTable;
    TRegisterUse registerUse(openMaps);
    if (!Tables.MapTable->MapExists(MapId) || !Tables.MapTable->MapExists(ParentId) ||
        !openMaps.IsMapFree(MapId, ltShort) || !openMaps.IsMapFree(ParentId, ltShort)) {
        LastError_ = kModelMissingOrBusy;
        registerUse.Close();
        Flush();
        return false;
    }
    // Below itself the model and its sub-models would leave the tree.
    if (MovesBelowItself({MapId}, ParentId)) {
        registerUse.Close();
        Flush();
        return false;
    }
    TShortLocks locks(openMaps);
    locks.Take(MapId);
    locks.Take(ParentId);
    const std::vector<std::int32_t> tree = SubTree(MapId);
    for (const std::int32_t id : tree) {
        if (!locks.Take(id)) {
            locks.ReleaseAll();
            return false;
        }
    }
    registerUse.Close();

    const auto save = [&](std::int32_t Id, const std::function<void(TMapInfo&)>& Change) {
        bool found = false;
        TReleased<TMapInfo> info(Tables.MapTable->GetMapInfo(Id, found));
        Change(*info);
        Tables.MapTable->SaveMapInfo(Id, info.get());
    };
    save(MapId, [&](TMapInfo& Info) {
        Info.PARENTID = ParentId;
        Info.DBASEID = 0;
    });
    for (const std::int32_t id : tree)
        save(id, [](TMapInfo& Info) { Info.DBASEID = 0; });

    locks.ReleaseAll();
    Flush();
    return true;
}

bool TModelOperations::MoveModels(qarn::TLongIntListCom* Ids, std::int32_t ParentId) {
    LastError_ = 0;
    TOpenMapTable& openMaps = *Tables.OpenMapTable;
    const std::vector<std::int32_t> ids = ListedIds(Ids);
    TShortLocks locks(openMaps);
    {
        TRegisterUse registerUse(openMaps);
        if (!locks.Take(ParentId)) {
            registerUse.Close();
            Flush();
            return false;
        }
        for (const std::int32_t id : ids) {
            if (!Tables.MapTable->MapExists(id) || !locks.Take(id)) {
                LastError_ = kModelMissingOrBusy;
                locks.ReleaseAll();
                registerUse.Close();
                Flush();
                return false;
            }
        }
        if (MovesBelowItself(ids, ParentId)) {
            locks.ReleaseAll();
            registerUse.Close();
            Flush();
            return false;
        }
    }

    for (const std::int32_t id : ids) {
        bool found = false;
        TReleased<TMapInfo> info(Tables.MapTable->GetMapInfo(id, found));
        info->PARENTID = ParentId;
        info->DBASEID = 0;
        Tables.MapTable->SaveMapInfo(id, info.get());
    }
    locks.ReleaseAll();
    Flush();
    return true;
}

// ---- delete ----------------------------------------------------------------

bool TModelOperations::DeleteModel(std::int32_t MapId) {
    LastError_ = 0;
    TOpenMapTable& openMaps = *Tables.OpenMapTable;
    TRegisterUse registerUse(openMaps);
    TShortLocks locks(openMaps);
    if (!Tables.MapTable->MapExists(MapId) || !locks.Take(MapId)) {
        registerUse.Close();
        LastError_ = kModelMissingOrBusy;
        Flush();
        return false;
    }
    const std::vector<std::int32_t> tree = SubTree(MapId);
    for (const std::int32_t id : tree) {
        if (!locks.Take(id)) {
            locks.ReleaseAll();
            registerUse.Close();
            LastError_ = kModelMissingOrBusy;
            return false;
        }
    }
    registerUse.Close();

    DeleteModelData(MapId);
    for (const std::int32_t id : tree)
        DeleteModelData(id);
    locks.ReleaseAll();
    Flush();
    return true;
}

bool TModelOperations::DeleteModels(qarn::TLongIntListCom* Ids) {
    LastError_ = 0;
    TOpenMapTable& openMaps = *Tables.OpenMapTable;
    const std::vector<std::int32_t> ids = ListedIds(Ids);
    {
        TRegisterUse registerUse(openMaps);
        for (const std::int32_t id : ids) {
            if (openMaps.GetOpenType(id) != 0) {
                LastError_ = kModelMissingOrBusy;
                break;
            }
        }
    }
    if (LastError_ != 0) {
        Flush();
        return false;
    }

    for (const std::int32_t id : ids)
        DeleteModelData(id);
    {
        TRegisterUse registerUse(openMaps);
        for (const std::int32_t id : ids)
            openMaps.ReleaseShort(id);
    }
    Flush();
    return true;
}

void TModelOperations::DeleteModelData(std::int32_t MapId) {
    for (TZtTableAbstract* table :
         {static_cast<TZtTableAbstract*>(Tables.MapTable), Tables.CtlTable, Tables.ElmTable,
          Tables.GrpTable, Tables.MapMethodTable, Tables.MesTable})
        table->DeleteMap(MapId);
    DeleteModelFiles(MapId);
    if (const auto folder = plat::ResolveExisting(ProjectPath / ModelFolderName(MapId)))
        qarn::DeleteFolderTree(*folder);
}

void TModelOperations::DeleteModelFiles(std::int32_t MapId) {
    for (const plat::TFileEntry& entry : plat::ListFolder(ProjectPath, PrintFileMask(MapId))) {
        std::error_code ignored;
        if (!entry.Directory)
            std::filesystem::remove(ProjectPath / entry.Name, ignored);
    }
    const std::filesystem::path iniName = IniFileName();
    if (!std::filesystem::exists(iniName))
        return;
    plat::TIniFile ini(iniName);
    ini.EraseSection(kPrintSection + HexId(MapId));
    ini.EraseSection(kContoursSection + HexId(MapId));
}

} // namespace db50
