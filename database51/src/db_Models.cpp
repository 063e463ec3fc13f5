// The model tree of a project: opening and closing models under their locks,
// adding, copying, moving and deleting models with their tables, folders and
// ini sections. Every table named is the active project's.
#include "db51/Ctl_Pdx.h"
#include "db51/Elm_Pdx.h"
#include "db51/Grp_Pdx.h"
#include "db51/Map_Pdx.h"
#include "db51/ModelFolder.h"
#include "db51/Opm_Pdx.h"
#include "db51/db_Pdx.h"
#include "plat/Files.h"
#include "plat/IniFile.h"
#include "plat/ScopeExit.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/L_DirReader.h"
#include "qarn/L_FileUtils.h"
#include "qarn/L_Identity.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace db51 {
namespace {

std::vector<std::int32_t> IdsOf(qarn::TLongIntListCom& list) {
    std::vector<std::int32_t> ids;
    ids.reserve(static_cast<std::size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        ids.push_back(list.Get(i));
    return ids;
}

std::string HexId(std::int32_t mapId) {
    return plat::IntToHex(static_cast<std::uint32_t>(mapId), 8);
}

// Whether a file of a model folder holds results, which a copy leaves out.
bool IsResultFile(const fs::path& file) {
    const std::string name = file.filename().string();
    auto startsWith = [&](const std::string& prefix) {
        return name.size() >= prefix.size() &&
               plat::SameFileName(name.substr(0, prefix.size()), prefix);
    };
    return startsWith("res") || startsWith("trans") ||
           plat::SameFileName(file.extension().string(), ".bgr");
}

} // namespace

// --- Locks --------------------------------------------------------------------

// Holds the open-model register's table open for the duration of a step.
class TZtWorkDatabase::TRegisterScope {
public:
    explicit TRegisterScope(TOpenMapTable& table) : table_(table) { table_.OpenTable(); }
    ~TRegisterScope() {
        try {
            table_.CloseTable();
        } catch (...) {
            // The locks live in memory; closing the table only writes it.
        }
    }
    TRegisterScope(const TRegisterScope&) = delete;
    TRegisterScope& operator=(const TRegisterScope&) = delete;

private:
    TOpenMapTable& table_;
};

bool TZtWorkDatabase::LockModels(const std::vector<std::int32_t>& ids) {
    TZtWorkDatabase& active = Active();
    TRegisterScope scope(*active.openMapTable_);
    std::vector<std::int32_t> locked;
    for (std::int32_t id : ids) {
        if (!active.mapTable_->MapExists(id) || !active.openMapTable_->LockMap(id)) {
            for (std::int32_t done : locked)
                active.openMapTable_->UnlockMap(done);
            return false;
        }
        locked.push_back(id);
    }
    return true;
}

void TZtWorkDatabase::UnlockModels(const std::vector<std::int32_t>& ids) {
    TZtWorkDatabase& active = Active();
    TRegisterScope scope(*active.openMapTable_);
    for (std::int32_t id : ids)
        active.openMapTable_->UnlockMap(id);
}

std::vector<std::int32_t> TZtWorkDatabase::BranchBelow(std::int32_t mapId) {
    qarn::TReleasePtr<TMapList> all = qarn::Adopt(Active().mapTable_->GetMapList());
    qarn::TReleasePtr<TMapList> branch = qarn::Adopt(all->ChildrenOf(mapId, true));
    std::vector<std::int32_t> ids;
    for (int i = 0; i < branch->Count(); ++i)
        ids.push_back(branch->GetItem(i)->MapId);
    return ids;
}

bool TZtWorkDatabase::LockModelTree(std::int32_t mapId) {
    TZtWorkDatabase& active = Active();
    {
        TRegisterScope scope(*active.openMapTable_);
        if (!active.openMapTable_->LockMap(mapId))
            return false;
    }
    if (LockModels(BranchBelow(mapId)))
        return true;
    TRegisterScope scope(*active.openMapTable_);
    active.openMapTable_->UnlockMap(mapId);
    return false;
}

void TZtWorkDatabase::UnlockModelTree(std::int32_t mapId) {
    UnlockModels(BranchBelow(mapId));
    UnlockModels({mapId});
}

// --- Opening and closing ---------------------------------------------------------

bool TZtWorkDatabase::IsModelFree(std::int32_t mapId) {
    try {
        TZtWorkDatabase& active = Active();
        return active.mapTable_->MapExists(mapId) && active.openMapTable_->IsMapFree(mapId);
    } catch (...) {
        return false;
    }
}

bool TZtWorkDatabase::OpenModelTables(std::int32_t mapId) {
    TZtWorkDatabase& active = Active();
    ForceModelFolder(GetProjectPath(), mapId);
    if (active.ctlTable_->OpenMap(mapId) && active.elmTable_->OpenMap(mapId) &&
        active.grpTable_->OpenMap(mapId))
        return true;
    CloseModelTables(mapId);
    return false;
}

void TZtWorkDatabase::CloseModelTables(std::int32_t mapId) {
    TZtWorkDatabase& active = Active();
    active.elmTable_->CloseMap(mapId);
    active.grpTable_->CloseMap(mapId);
    active.ctlTable_->CloseMap(mapId);
}

bool TZtWorkDatabase::OpenModel(std::int32_t mapId) {
    try {
        TZtWorkDatabase& active = Active();
        bool opened = false;
        bool locked = false;
        {
            TRegisterScope scope(*active.openMapTable_);
            locked = active.mapTable_->MapExists(mapId) && active.openMapTable_->LockMap(mapId);
            if (locked) {
                try {
                    opened = OpenModelTables(mapId);
                } catch (...) {
                    // A model folder that cannot be made leaves the model unlocked.
                    CloseModelTables(mapId);
                    active.openMapTable_->UnlockMap(mapId);
                    throw;
                }
                if (!opened)
                    active.openMapTable_->UnlockMap(mapId);
            }
        }
        if (!locked)
            plat::ui::MessagePresenter().ShowStandardMessage(
                plat::ui::TStandardKind::Information,
                "Could not open model. It either no longer exists or is opened by another user.");
        FlushTables();
        return !WritesFailed() && opened;
    } catch (...) {
        return false;
    }
}

bool TZtWorkDatabase::CloseModel(std::int32_t mapId) {
    try {
        TZtWorkDatabase& active = Active();
        bool closed = false;
        {
            TRegisterScope scope(*active.openMapTable_);
            TMapLockRec lock;
            if (active.openMapTable_->GetLockInfo(mapId, lock)) {
                active.ctlTable_->CloseMap(mapId);
                active.elmTable_->CloseMap(mapId);
                active.grpTable_->CloseMap(mapId);
                active.openMapTable_->UnlockMap(mapId);
                closed = true;
            }
        }
        FlushTables();
        return !WritesFailed() && closed;
    } catch (...) {
        WritesFailed();
        return false;
    }
}

bool TZtWorkDatabase::IsModelOpen(std::int32_t mapId) {
    try {
        TZtWorkDatabase& active = Active();
        TRegisterScope scope(*active.openMapTable_);
        TMapLockRec lock;
        return active.openMapTable_->GetLockInfo(mapId, lock);
    } catch (...) {
        return false;
    }
}

// --- Adding and copying --------------------------------------------------------

std::int32_t TZtWorkDatabase::AddModel(TMapInfo& mapInfo) {
    try {
        TZtWorkDatabase& active = Active();
        const std::int32_t id = active.mapTable_->AddMap(&mapInfo);
        if (id > 0) {
            {
                TRegisterScope scope(*active.openMapTable_);
                if (!active.openMapTable_->LockMap(id)) {
                    active.mapTable_->DeleteMap(id);
                    return -1;
                }
            }
            active.ctlTable_->CreateMap(id);
            active.elmTable_->CreateMap(id);
            active.grpTable_->CreateMap(id);
            UnlockModels({id});
        }
        FlushTables();
        return WritesFailed() ? -1 : id;
    } catch (...) {
        WritesFailed();
        return -1;
    }
}

fs::path TZtWorkDatabase::ProjectIniFile() {
    return plat::ResolveForCreate(GetProjectPath() / (qarn::Identity().ProductName + ".ini"));
}

void TZtWorkDatabase::CopyModelFiles(std::int32_t srcId, std::int32_t dstId) {
    plat::TIniFile ini(ProjectIniFile());
    for (const char* section : {"Print", "Contours"}) {
        const std::string from = section + HexId(srcId);
        const std::string to = section + HexId(dstId);
        for (const std::string& key : ini.ReadSection(from))
            ini.WriteString(to, key, ini.ReadString(from, key, ""));
    }
    const std::string labels = ini.ReadString("Display", "Labels" + HexId(srcId), "");
    if (!labels.empty())
        ini.WriteString("Display", "Labels" + HexId(dstId), labels);

    const fs::path target = ModelFolder(GetProjectPath(), dstId);
    fs::create_directories(target);
    qarn::TDirectoryReader source;
    source.ReadFolder(ModelFolder(GetProjectPath(), srcId));
    for (const qarn::TFileItem& file : source.GetFiles())
        if (!IsResultFile(file.FileName))
            qarn::CopyFileOver(file.FileName, target / file.FileName.filename());
}

void TZtWorkDatabase::CopyModelTree(std::int32_t srcId, std::int32_t dstId) {
    TZtWorkDatabase& active = Active();
    active.grpTable_->CopyMap(srcId, dstId);
    active.ctlTable_->CopyMap(srcId, dstId);
    active.elmTable_->CopyMap(srcId, dstId);
    TMapInfo* source = active.mapTable_->GetMapInfo(srcId);
    if (source && source->MapType == mtModel) {
        CopyModelFiles(srcId, dstId);
        qarn::TReleasePtr<TGroundInfo> ground =
            qarn::Adopt(active.mapTable_->LoadGroundInfo(srcId));
        active.mapTable_->SaveGroundInfo(dstId, ground.get());
    }
    qarn::TReleasePtr<TMapList> all = qarn::Adopt(active.mapTable_->GetMapList());
    qarn::TReleasePtr<TMapList> children = qarn::Adopt(all->ChildrenOf(srcId, false));
    for (int i = 0; i < children->Count(); ++i) {
        const std::int32_t childId = children->GetItem(i)->MapId;
        qarn::TReleasePtr<TMapInfo> copy = qarn::Adopt(children->GetItem(i)->CloneAsNew());
        copy->ParentId = dstId;
        const std::int32_t newChildId = active.mapTable_->AddMap(copy.get());
        CopyModelTree(childId, newChildId);
    }
}

std::int32_t TZtWorkDatabase::CopyModel(std::int32_t mapId) {
    try {
        TZtWorkDatabase& active = Active();
        std::int32_t newId = -1;
        if (active.mapTable_->MapExists(mapId) && LockModelTree(mapId)) {
            const auto unlock = plat::OnScopeExit([this, mapId] { UnlockModelTree(mapId); });
            qarn::TReleasePtr<TMapInfo> copy =
                qarn::Adopt(active.mapTable_->GetMapInfo(mapId)->CloneAsNew());
            copy->Description = plat::Format("Copy of %s", {copy->Description});
            newId = active.mapTable_->AddMap(copy.get());
            CopyModelTree(mapId, newId);
        }
        FlushTables();
        return newId;
    } catch (...) {
        return -1;
    }
}

bool TZtWorkDatabase::CopyModels(qarn::TLongIntListCom& ids) {
    try {
        const std::vector<std::int32_t> list = IdsOf(ids);
        if (!LockModels(list))
            return false;
        UnlockModels(list);
        for (std::int32_t id : list)
            CopyModel(id);
        FlushTables();
        return true;
    } catch (...) {
        return false;
    }
}

// --- Moving ---------------------------------------------------------------------

bool TZtWorkDatabase::LiesInBranch(std::int32_t mapId, std::int32_t branchId) {
    if (mapId == branchId)
        return true;
    const std::vector<std::int32_t> below = BranchBelow(branchId);
    return std::find(below.begin(), below.end(), mapId) != below.end();
}

bool TZtWorkDatabase::MoveModel(std::int32_t mapId, std::int32_t parentId) {
    try {
        TZtWorkDatabase& active = Active();
        bool moved = false;
        // A model never moves into its own branch: the tree keeps no cycles.
        if (active.mapTable_->MapExists(mapId) && active.mapTable_->MapExists(parentId) &&
            !LiesInBranch(parentId, mapId) && active.openMapTable_->IsMapFree(parentId)) {
            if (LockModels({parentId})) {
                if (LockModelTree(mapId)) {
                    TMapInfo* info = active.mapTable_->GetMapInfo(mapId);
                    info->ParentId = parentId;
                    active.mapTable_->SaveMapInfo(info);
                    UnlockModelTree(mapId);
                    moved = true;
                }
                UnlockModels({parentId});
            }
        }
        FlushTables();
        return moved;
    } catch (...) {
        return false;
    }
}

bool TZtWorkDatabase::MoveModels(qarn::TLongIntListCom& ids, std::int32_t parentId) {
    try {
        TZtWorkDatabase& active = Active();
        const std::vector<std::int32_t> list = IdsOf(ids);
        bool moved = false;
        const bool intoMovedBranch = std::any_of(list.begin(), list.end(), [&](std::int32_t id) {
            return active.mapTable_->MapExists(id) && LiesInBranch(parentId, id);
        });
        if (!intoMovedBranch && LockModels({parentId})) {
            if (LockModels(list)) {
                for (std::int32_t id : list) {
                    TMapInfo* info = active.mapTable_->GetMapInfo(id);
                    info->ParentId = parentId;
                    active.mapTable_->SaveMapInfo(info);
                }
                UnlockModels(list);
                moved = true;
            }
            UnlockModels({parentId});
        }
        FlushTables();
        return moved;
    } catch (...) {
        return false;
    }
}

// --- Deleting -------------------------------------------------------------------

void TZtWorkDatabase::DeleteModelFiles(std::int32_t mapId) {
    const fs::path folder = ModelFolder(GetProjectPath(), mapId);
    qarn::DeleteFolderTree(folder);
    plat::TIniFile ini(ProjectIniFile());
    ini.EraseSection("Print" + HexId(mapId));
    ini.EraseSection("Contours" + HexId(mapId));
}

void TZtWorkDatabase::DeleteOneModel(std::int32_t mapId) {
    TZtWorkDatabase& active = Active();
    active.ctlTable_->DeleteMap(mapId);
    active.elmTable_->DeleteMap(mapId);
    active.grpTable_->DeleteMap(mapId);
    active.mapTable_->DeleteMap(mapId);
    DeleteModelFiles(mapId);
    qarn::DeleteFolderTree(ModelFolder(GetProjectPath(), mapId));
}

bool TZtWorkDatabase::DeleteModel(std::int32_t mapId) {
    try {
        bool deleted = false;
        if (Active().mapTable_->MapExists(mapId) && LockModelTree(mapId)) {
            std::vector<std::int32_t> branch = BranchBelow(mapId);
            branch.insert(branch.begin(), mapId);
            const auto unlock = plat::OnScopeExit([this, &branch] { UnlockModels(branch); });
            for (std::int32_t id : branch)
                DeleteOneModel(id);
            deleted = true;
        }
        FlushTables();
        return deleted;
    } catch (...) {
        return false;
    }
}

bool TZtWorkDatabase::DeleteModels(qarn::TLongIntListCom& ids) {
    try {
        // Each listed model goes with its branch, as DeleteModel takes it, so
        // that no model is left below a parent that no longer exists; a model
        // listed twice or below another listed one goes once.
        std::vector<std::int32_t> list;
        std::set<std::int32_t> met;
        for (std::int32_t id : IdsOf(ids)) {
            if (met.insert(id).second)
                list.push_back(id);
            for (std::int32_t below : BranchBelow(id))
                if (met.insert(below).second)
                    list.push_back(below);
        }
        const bool locked = LockModels(list);
        if (locked) {
            const auto unlock = plat::OnScopeExit([this, &list] { UnlockModels(list); });
            for (std::int32_t id : list)
                DeleteOneModel(id);
        }
        FlushTables();
        return locked;
    } catch (...) {
        return false;
    }
}

} // namespace db51
