#include "db50/ImportExport.h"

#include "ExportTarget.h"
#include "db50/Ctl_Pdx.h"
#include "db50/DataTypesbase.h"
#include "db50/DatabaseObject.h"
#include "db50/Elm_Pdx.h"
#include "db50/Grp_Pdx.h"
#include "db50/IdAdmin.h"
#include "db50/LibStatus.h"
#include "db50/MapMapTable.h"
#include "db50/Map_Pdx.h"
#include "db50/ProjectDialogs.h"
#include "qarn/ReleasePtr.h"
#include <contracts/db50/GenInfo.h>
#include <plat/DateTime.h>
#include <plat/Files.h>
#include <plat/ScopeExit.h>
#include <plat/Text.h>
#include <qarn/L_Busy.h>
#include <qarn/L_Identity.h>
#include <qarn/L_MsgDlg.h>
#include <qarn/ModelFolder.h>

#include <charconv>
#include <cmath>
#include <exception>

namespace db50 {

namespace fs = std::filesystem;

namespace {

constexpr char kOtherDatabaseName[] = "ZANTEMP";
constexpr char kIdentityFile[] = "DBID.DB";
constexpr int kImportHelpContext = 1480;
constexpr int kExportHelpContext = 1240;
constexpr char kImportRefused[] =
    "2|Invalid Project|OK||Import project must be different from current project";
constexpr char kExportRefused[] =
    "2|Invalid Project|OK||Export project must be different from current project.";
constexpr char kRollBackFailed[] =
    "The copy failed, and what it had added to the target project could not all be "
    "removed again: ";
constexpr double kMillisecondsPerDay = 86400000.0;

TImportExportWindowFactory& WindowFactory() {
    static TImportExportWindowFactory factory;
    return factory;
}

// Now, to the millisecond the tables keep, so that the copied entries'
// import date compares equal to it.
double ExportStart() {
    return std::round(plat::LocalDateTimeNow() * kMillisecondsPerDay) / kMillisecondsPerDay;
}

TMapTable& MapTableOf(TDataTypesbaseInterface& project) {
    return ExportTargetTable<TMapTable>(&project, &TDataTypesbaseInterface::GetMapTable);
}

// The source record of an entry; null when the entry does not exist.
qarn::TReleasePtr<TMapInfo> ReadInfo(TMapTable& maps, std::int32_t mapId) {
    bool found = false;
    qarn::TReleasePtr<TMapInfo> info(maps.GetMapInfo(mapId, found));
    if (!found)
        info.reset();
    return info;
}

// The running indicator on the library's status line, with its texts;
// ended however the copy ends.
class TExportProgress {
public:
    TExportProgress() : statusLine_(LibraryStatusLine()) {
        if (statusLine_ != nullptr)
            handle_ = statusLine_->BeginProgress("", -100, true);
    }
    ~TExportProgress() {
        if (statusLine_ != nullptr)
            statusLine_->EndProgress(handle_);
    }
    TExportProgress(const TExportProgress&) = delete;
    TExportProgress& operator=(const TExportProgress&) = delete;

    void SetText(const std::string& text) {
        if (statusLine_ != nullptr)
            statusLine_->SetText(handle_, text);
    }

private:
    morvane::v50::TStatusLineIntf* statusLine_;
    std::int32_t handle_ = 0;
};

// The indicator of the copy that runs now; null between copies.
TExportProgress*& RunningProgress() {
    static TExportProgress* progress = nullptr;
    return progress;
}

void ShowProgressText(const std::string& text) {
    if (RunningProgress() != nullptr)
        RunningProgress()->SetText(text);
}

// A source entry opened for the copy and closed afterwards. A model must be
// open in the source's tables (by this use or already by this session):
// otherwise its groups would be left out without notice.
class TSourceModelUse {
public:
    TSourceModelUse(TDataTypesbaseInterface& source, std::int32_t mapId, bool isModel)
        : source_(source), mapId_(mapId), opened_(source.OpenModel(mapId, omExclusive)) {
        if (opened_ || !isModel)
            return;
        auto* groups = dynamic_cast<TGrpTable*>(source.GetGrpTable());
        if (groups == nullptr || !groups->IsMapOpen(mapId))
            throw plat::Exception("The model " + std::to_string(mapId) +
                                  " cannot be copied: it is in use.");
    }
    ~TSourceModelUse() {
        if (!opened_)
            return;
        try {
            source_.CloseModel(mapId_);
        } catch (const std::exception&) {
            // The lock goes with this session's next open or close.
        }
    }
    TSourceModelUse(const TSourceModelUse&) = delete;
    TSourceModelUse& operator=(const TSourceModelUse&) = delete;

private:
    TDataTypesbaseInterface& source_;
    std::int32_t mapId_;
    bool opened_;
};

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const std::optional<fs::path> first = plat::ResolveExisting(a);
    const std::optional<fs::path> second = plat::ResolveExisting(b);
    return first && second && fs::equivalent(*first, *second, error);
}

} // namespace

// --- The copy ---------------------------------------------------------------------------

TModelExporter::TModelExporter(TDataTypesbaseInterface& source, TDataTypesbaseInterface& target)
    : source_(source), target_(target), sourceMaps_(MapTableOf(source)),
      targetMaps_(MapTableOf(target)) {}

void TModelExporter::Export(const std::vector<std::int32_t>& mapIds, int mode) {
    source_.ResetLastError();
    start_ = ExportStart();
    journal_ = {};
    foldersBefore_.clear();
    for (const plat::TFileEntry& entry : plat::ListFolder(ProjectFolderOf(target_), "*"))
        foldersBefore_.insert(entry.Name);
    TExportProgress progress;
    RunningProgress() = &progress;
    const auto detach = plat::OnScopeExit([] { RunningProgress() = nullptr; });
    try {
        for (const std::int32_t mapId : mapIds) {
            const qarn::TReleasePtr<TMapInfo> info = ReadInfo(sourceMaps_, mapId);
            const TSourceModelUse use(source_, mapId, info && info->MAPTYPE == mtModel);
            CopyBranch(mapId, mode);
        }
        target_.FlushTables();
    } catch (const std::exception& error) {
        if (!RollBack())
            throw plat::Exception(kRollBackFailed + std::string(error.what()));
        throw;
    }
}

void TModelExporter::CopyBranch(std::int32_t sourceId, int mode) {
    ShowProgressText("Copying model...");
    int entryMode = mode;
    const std::int32_t newId = TargetEntry(sourceId, entryMode);
    if (newId != 0)
        CopyModelData(sourceId, newId, entryMode);
    const qarn::TReleasePtr<TMapList> children(sourceMaps_.GetChildren(sourceId));
    for (int i = 0; i < children->Count(); ++i) {
        const std::int32_t child = children->GetItem(i)->MapId;
        const qarn::TReleasePtr<TMapInfo> info = ReadInfo(sourceMaps_, child);
        const TSourceModelUse use(source_, child, info && info->MAPTYPE == mtModel);
        CopyBranch(child, entryMode);
    }
}

void TModelExporter::CopyModelData(std::int32_t sourceId, std::int32_t newId, int mode) {
    if (!target_.OpenModel(newId, omExclusive))
        throw plat::Exception("The copy of model " + std::to_string(sourceId) +
                              " cannot be opened in the target project.");
    auto& groups = ExportTargetTable<TGrpTable>(&source_, &TDataTypesbaseInterface::GetGrpTable);
    auto& elements = ExportTargetTable<TElmTable>(&source_, &TDataTypesbaseInterface::GetElmTable);
    auto& controls = ExportTargetTable<TCtlTable>(&source_, &TDataTypesbaseInterface::GetCtlTable);
    TItemTranslate elementIds;
    TItemTranslate groupIds;
    // The translations leave the tables, and then the copy is closed in the
    // target, however the copy ends; a copy that ends well closes it itself.
    auto closeCopy = plat::OnScopeExit([this, newId] {
        try {
            target_.CloseModel(newId);
        } catch (const std::exception&) {
            // The copy is taken out of the target next.
        }
    });
    const auto detach = plat::OnScopeExit([&groups, &elements, &controls] {
        groups.IdTranslation = nullptr;
        elements.ElementTranslator = nullptr;
        elements.OnTranslateGroup = nullptr;
        elements.ExportJournal = nullptr;
        controls.ItemIdMapper = nullptr;
        controls.GroupIdMapper = nullptr;
        controls.ExportJournal = nullptr;
    });

    sourceMaps_.ExportMap(sourceId, newId, mode, &target_);
    ShowProgressText("Copying groups...");
    groups.IdTranslation = [&groupIds](std::int32_t oldId, std::int32_t id) {
        groupIds.Add(oldId, id);
    };
    groups.ExportMap(sourceId, newId, mode, &target_);
    ShowProgressText("Copying elements...");
    elements.ElementTranslator = &elementIds;
    elements.OnTranslateGroup = [&groupIds](std::int32_t id) { return groupIds.Translate(id); };
    elements.ExportJournal = &journal_;
    elements.ExportMap(sourceId, newId, mode, &target_);
    ShowProgressText("Copying control values...");
    controls.ItemIdMapper = [&elementIds](std::int32_t id) { return elementIds.Translate(id); };
    controls.GroupIdMapper = [&groupIds](std::int32_t id) { return groupIds.Translate(id); };
    controls.ExportJournal = &journal_;
    controls.ExportMap(sourceId, newId, mode, &target_);
    if (TMapMethodTableInterface* methods = source_.GetMapMethodTable())
        methods->ExportMap(sourceId, newId, mode, &target_);
    qarn::ProcessPendingMessages();
    ShowProgressText("");
    closeCopy.Dismiss();
    if (!target_.CloseModel(newId))
        throw plat::Exception("The copy of model " + std::to_string(sourceId) +
                              " cannot be closed in the target project.");
}

std::int32_t TModelExporter::TargetEntry(std::int32_t sourceId, int& mode) {
    const qarn::TReleasePtr<TMapInfo> info = ReadInfo(sourceMaps_, sourceId);
    if (!info)
        return 0;
    if (info->DBASEID == 0 || info->DBASEID == source_.GetDatabaseId() || info->IMPORIG != 0)
        mode = 0;
    else
        mode = target_.GetDatabaseId() == info->DBASEID ? 1 : 2;
    const std::int32_t parentId = info->MAPTYPE == mtTopMap ? 0 : TargetParent(*info, mode);
    // Back in the project it came from, a folder or top entry that is still
    // there is used as it is.
    if (mode == 1 && info->MAPTYPE != mtModel && targetMaps_.MapExists(info->ORGMAPID) &&
        targetMaps_.GetMapType(info->ORGMAPID) != mtModel)
        return 0;
    return AddToTarget(*info, sourceId, parentId, mode);
}

std::int32_t TModelExporter::FindInTarget(std::int32_t sourceId, const TMapInfo& info, int mode) {
    switch (mode) {
    case 0:
        return targetMaps_.FindImportedMap(source_.GetDatabaseId(), sourceId, start_);
    case 1:
        return targetMaps_.MapExists(info.ORGMAPID) ? info.ORGMAPID : 0;
    default:
        return targetMaps_.FindImportedMap(info.DBASEID, info.ORGMAPID, start_);
    }
}

std::int32_t TModelExporter::TargetParent(const TMapInfo& info, int mode) {
    const qarn::TReleasePtr<TMapInfo> parent = ReadInfo(sourceMaps_, info.PARENTID);
    if (!parent)
        throw plat::Exception("The entry " + std::to_string(info.MAPID) +
                              " cannot be copied: its parent entry is missing.");
    if (const std::int32_t found = FindInTarget(info.PARENTID, *parent, mode); found != 0)
        return found;
    if (info.MAPTYPE == mtModel)
        return CreateModelFolder(info, mode);
    return TargetTop(info.MAPID, mode);
}

std::int32_t TModelExporter::TargetTop(std::int32_t sourceId, int mode) {
    const std::int32_t topId = sourceMaps_.GetRootId(sourceId);
    const qarn::TReleasePtr<TMapInfo> top = ReadInfo(sourceMaps_, topId);
    if (!top)
        throw plat::Exception("The entry " + std::to_string(sourceId) +
                              " cannot be copied: its top entry is missing.");
    if (const std::int32_t found = FindInTarget(topId, *top, mode); found != 0)
        return found;
    return AddToTarget(*top, topId, 0, mode);
}

std::int32_t TModelExporter::CreateModelFolder(const TMapInfo& model, int mode) {
    const qarn::TReleasePtr<TMapInfo> folder = ReadInfo(sourceMaps_, model.PARENTID);
    if (!folder)
        throw plat::Exception("The model " + std::to_string(model.MAPID) +
                              " cannot be copied: its folder is missing.");
    const std::int32_t topId = TargetTop(model.PARENTID, mode);
    return AddToTarget(*folder, model.PARENTID, topId, mode);
}

std::int32_t TModelExporter::AddToTarget(TMapInfo& info, std::int32_t sourceId,
                                         std::int32_t parentId, int mode) {
    if (mode == 0) {
        std::string sourceName;
        source_.GetDescription(sourceName);
        info.DBASEID = source_.GetDatabaseId();
        info.DBNAME = CutText(sourceName, 45);
        info.ORGMAPID = sourceId;
        info.ORGDESC = CutText(info.DESC, 45);
        info.IMPDATE = start_;
        info.IMPBY = CutText(qarn::Identity().UserName, 10);
        info.IMPORIG = 0;
    } else if (mode == 1 && targetMaps_.MapExists(info.ORGMAPID)) {
        const qarn::TReleasePtr<TMapInfo> earlier = ReadInfo(targetMaps_, info.ORGMAPID);
        if (earlier && earlier->IMPORIG != 0) {
            info.ORGMAPID = earlier->ORGMAPID;
            info.ORGDESC = earlier->ORGDESC;
            info.IMPDATE = earlier->IMPDATE;
            info.IMPBY = earlier->IMPBY;
            info.DBASEID = earlier->DBASEID;
            info.DBNAME = earlier->DBNAME;
            info.IMPORIG = earlier->IMPORIG;
            info.IMPBLOBI = earlier->IMPBLOBI;
        }
    }
    info.PARENTID = parentId;
    const std::int32_t id = targetMaps_.AddMap(&info);
    if (id <= 0)
        throw plat::Exception("The entry " + std::to_string(sourceId) +
                              " cannot be added to the target project.");
    journal_.MapIds.push_back(id);
    return id;
}

bool TModelExporter::RollBack() {
    bool complete = true;
    const auto attempt = [&complete](auto step) {
        try {
            step();
        } catch (const std::exception&) {
            complete = false;
        }
    };
    auto& elements = ExportTargetTable<TElmTable>(&target_, &TDataTypesbaseInterface::GetElmTable);
    auto& controls = ExportTargetTable<TCtlTable>(&target_, &TDataTypesbaseInterface::GetCtlTable);
    const fs::path projectFolder = ProjectFolderOf(target_);
    for (auto mapId = journal_.MapIds.rbegin(); mapId != journal_.MapIds.rend(); ++mapId) {
        for (TZtTableAbstract* table : {static_cast<TZtTableAbstract*>(target_.GetCtlTable()),
                                        static_cast<TZtTableAbstract*>(target_.GetElmTable()),
                                        static_cast<TZtTableAbstract*>(target_.GetGrpTable()),
                                        static_cast<TZtTableAbstract*>(target_.GetMapMethodTable()),
                                        static_cast<TZtTableAbstract*>(target_.GetMapTable())})
            attempt([&] { table->DeleteMap(*mapId); });
    }
    // Model folders that were not there before and whose model is gone now
    // were made by this copy (also by an entry whose adding failed halfway).
    for (const plat::TFileEntry& entry : plat::ListFolder(projectFolder, qarn::kModelFolderMask)) {
        std::int32_t mapId = 0;
        const char* first = entry.Name.data();
        if (!entry.Directory || foldersBefore_.contains(entry.Name) ||
            std::from_chars(first, first + entry.Name.size(), mapId, 16).ec != std::errc() ||
            !plat::SameFileName(qarn::ModelFolderName(mapId), entry.Name))
            continue;
        attempt([&] {
            if (!targetMaps_.MapExists(mapId))
                fs::remove_all(projectFolder / entry.Name);
        });
    }
    auto& topology = static_cast<TTopTable&>(*elements.GetTopTable());
    auto& geometry = static_cast<TGeoTable&>(*elements.GetGeoTable());
    auto& attributes = static_cast<TAttTable&>(*elements.GetAttTable());
    for (const std::int32_t id : journal_.ElementIds)
        attempt([&] { topology.DeleteElementInfo(id); });
    for (const std::int32_t id : journal_.GeometryIds)
        attempt([&] { geometry.DeleteGeometry(id); });
    for (const std::int32_t id : journal_.AttributeIds)
        attempt([&] { attributes.DeleteAttributes(id); });
    for (const std::int32_t id : journal_.CategoryIds)
        attempt([&] { controls.DeleteCategory(id); });
    attempt([&] { target_.FlushTables(); });
    journal_ = {};
    return complete;
}

// --- The folder tester ------------------------------------------------------------------

bool TTestOpenDatabase::Test(const fs::path& folder, const char* refusal) {
    if (SameFile(folder / kIdentityFile, ProjectFolderOf(current_) / kIdentityFile)) {
        qarn::MessageStr(refusal);
        return false;
    }
    return other_.Open(folder);
}

bool TTestOpenDatabase::TestImport(const fs::path& folder) {
    return Test(folder, kImportRefused);
}

bool TTestOpenDatabase::TestExport(const fs::path& folder) {
    return Test(folder, kExportRefused);
}

// --- Import and export --------------------------------------------------------------------

void SetImportExportWindowFactory(TImportExportWindowFactory factory) {
    WindowFactory() = std::move(factory);
}

void ImportModels(TDataTypesbaseInterface& current) {
    TDataTypesbase other(kOtherDatabaseName);
    TTestOpenDatabase tester(current, other);
    TProjectSelection selection;
    selection.Caption = "Select Project to Import";
    selection.ActionCaption = "&Open";
    selection.HelpContext = kImportHelpContext;
    selection.StartFolder = ProjectFolderOf(current);
    selection.OnOpen = [&tester](const fs::path& folder) { return tester.TestImport(folder); };
    if (!SelectProject(selection))
        return;
    // A copy of the current project in another folder is the same project.
    if (current.GetDatabaseId() == other.GetDatabaseId()) {
        qarn::MessageStr(kImportRefused);
        return;
    }
    std::vector<std::int32_t> tops;
    {
        const qarn::TReleasePtr<TMapList> list(MapTableOf(other).GetTopMaps());
        for (int i = 0; i < list->Count(); ++i)
            tops.push_back(list->GetItem(i)->MapId);
    }
    qarn::RunWithProgressForm(WindowFactory(), false,
                              [&] { TModelExporter(other, current).Export(tops, 0); });
}

void ExportModels(TDataTypesbaseInterface& current, std::int32_t mapId) {
    TDataTypesbase other(kOtherDatabaseName);
    TTestOpenDatabase tester(current, other);
    TProjectSelection selection;
    selection.Caption = "Select Destination Project";
    selection.ActionCaption = "&Open";
    selection.HelpContext = kExportHelpContext;
    selection.StartFolder = ProjectFolderOf(current);
    selection.OnOpen = [&tester](const fs::path& folder) { return tester.TestExport(folder); };
    // The dialog's texts are UTF-8; the identity table keeps stored bytes.
    selection.OnNewDatabase = [&other](const fs::path& folder, const std::string& description) {
        return other.CreateNewDatabase(folder, plat::Utf8ToCp1252(description));
    };
    if (!SelectProject(selection))
        return;
    if (current.GetDatabaseId() == other.GetDatabaseId()) {
        qarn::MessageStr(kExportRefused);
        return;
    }
    qarn::RunWithProgressForm(WindowFactory(), true,
                              [&] { TModelExporter(current, other).Export({mapId}, 0); });
}

} // namespace db50
