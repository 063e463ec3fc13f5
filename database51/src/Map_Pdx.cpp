#include "db51/Map_Pdx.h"

#include "contracts/db51/tb_abs.h"
#include "db51/HostStatusLine.h"
#include "db51/ModelFolder.h"
#include "db51/ModelTables.h"
#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "plat/Text.h"
#include "plat/ui/MessagePresenter.h"
#include "qarn/L_FileUtils.h"
#include "qarn/L_MsgDlg.h"
#include "qarn/ModelFolder.h"
#include "qarn/ReleasePtr.h"
#include "qarn/SafeClass.h"

#include <system_error>
#include <unistd.h>
#include <unordered_set>

namespace fs = std::filesystem;

namespace db51 {
namespace {

const char kTableFileName[] = "MAPINFO";
const char kModelFolderExtension[] = ".map";

// Writes bytes as file in one step: a sibling file is written, made durable
// and renamed over file, so that a failure leaves file as it was.
void WriteFileWhole(const fs::path& file, const std::string& bytes) {
    const fs::path partial = fs::path(file.string() + ".~new");
    try {
        plat::TFileStream stream(partial, plat::fmCreate);
        stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        stream.Flush();
    } catch (...) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw;
    }
    std::error_code error;
    fs::rename(partial, file, error);
    if (error) {
        fs::remove(partial, error);
        throw plat::EWriteError("Unable to write file " + file.string());
    }
}

void SetStatusText(const std::string& text) {
    if (TStatusLineAbstract* statusLine = HostStatusLine())
        statusLine->SetText(0, text);
}

} // namespace

TMapTable::TMapTable(TTableDatabase& database)
    : database_(database), projectPath_(database.GetProjectPath()),
      table_(IncludeDelimiter(projectPath_) / kTableFileName), tableName_(table_.Name().string()) {}

TMapTable::~TMapTable() {
    Close();
}

void TMapTable::Release() {
    delete this;
}

// --- The table -------------------------------------------------------------------------

bool TMapTable::Open() {
    if (isOpen_)
        return true;
    maps_.Clear();
    std::set<std::int32_t> unreadable;
    try {
        table_.Open();
        LoadRecords(unreadable);
        isOpen_ = true;
    } catch (const std::exception& e) {
        plat::ui::MessagePresenter().ShowStandardMessage(
            plat::ui::TStandardKind::Error,
            plat::Format("Accessing table (%s) generated the following error : %s",
                         {tableName_, std::string(e.what())}));
        maps_.Clear();
        table_.Close();
        return false;
    }
    RemoveOrphanModelFolders(unreadable);
    return true;
}

// A record that does not read stays in the file, unlisted; its id is noted.
void TMapTable::LoadRecords(std::set<std::int32_t>& unreadable) {
    for (int i = 0; i < table_.Count(); ++i) {
        const std::int32_t id = table_.IdAt(i);
        auto blob = table_.ReadBlob(id);
        auto info = qarn::Adopt(new TMapInfo());
        bool converted = false;
        if (!blob || !info->LoadFromStream(*blob->Stream, converted)) {
            unreadable.insert(id);
            continue;
        }
        info->MapId = id;
        TMapInfo& listed = *info;
        maps_.Add(info.release());
        if (converted)
            SaveMapInfo(&listed);
        CheckExportInfo(listed);
    }
}

// Export bookkeeping whose id file has gone is dropped from the record.
void TMapTable::CheckExportInfo(TMapInfo& info) {
    TMapDataList& data = info.DataList();
    const int index = data.IndexOf(kExportEntry);
    if (index < 0)
        return;
    plat::TMemoryStream& stream = data.GetItem(index).Stream();
    stream.SetPosition(0);
    auto exchange = qarn::Adopt(new TExchangeInfo());
    if (exchange->ReadBlock(stream) &&
        exchange->EidFileExists(ModelFolder(projectPath_, info.MapId)))
        return;
    data.Delete(index);
    SaveMapInfo(&info);
}

// Model folders are kept for every id stored in the file, also for a record
// that did not read: opening a project never deletes a model's data.
void TMapTable::RemoveOrphanModelFolders(const std::set<std::int32_t>& unreadable) {
    std::unordered_set<std::string> owned;
    for (int i = 0; i < table_.Count(); ++i)
        owned.insert(plat::LowerCase(ModelFolder(projectPath_, table_.IdAt(i)).string()));
    for (const std::int32_t id : unreadable)
        qarn::ShowPlainWarning(
            plat::Format("Unable to read the information of model %d. Its model folder "
                         "%s is kept.",
                         {id, ModelFolder(projectPath_, id).string()}));
    // Only the entries named as model folders are looked at, not the
    // project's table files beside them.
    for (const plat::TFileEntry& entry :
         plat::ListFolder(projectPath_, qarn::kModelFolderMask, plat::TListDetail::Kinds)) {
        if (!entry.Directory)
            continue;
        const fs::path folder = IncludeDelimiter(projectPath_ / entry.Name);
        const std::string name = plat::LowerCase(entry.Name);
        const bool modelFolder = name.size() > 4 && name.ends_with(kModelFolderExtension);
        if (modelFolder && !owned.count(plat::LowerCase(folder.string())))
            qarn::DeleteFolderTree(folder);
    }
}

void TMapTable::Close() {
    if (!isOpen_)
        return;
    isOpen_ = false;
    table_.Close();
    maps_.Clear();
}

void TMapTable::Pack() {
    table_.Pack();
}

void TMapTable::Clear() {
    if (!table_.Exists())
        return;
    table_.DeleteTable();
    maps_.Clear();
}

// --- Records -----------------------------------------------------------------------------

std::int32_t TMapTable::NewId() {
    lastId_ = std::max(lastId_ + 1, table_.LastId() + 1);
    return lastId_;
}

std::int32_t TMapTable::AddMap(TMapInfo* mapInfo) {
    if (mapInfo->MapId != 0)
        return 0;
    const std::int32_t id = NewId();
    if (mapInfo->MapType == mtModel)
        ForceModelFolder(projectPath_, id);
    mapInfo->MapId = id;
    try {
        SaveMapInfo(mapInfo);
    } catch (...) {
        mapInfo->MapId = 0;
        throw;
    }
    return id;
}

void TMapTable::WriteRecord(TMapInfo& info) {
    try {
        TBlobData blob;
        blob.Id = info.MapId;
        info.SaveToStream(*blob.Stream);
        if (table_.WriteBlob(blob) == 0)
            throw plat::EInOutError("Table " + tableName_ + " is not open");
        table_.Flush();
    } catch (const std::exception& e) {
        throw plat::EInOutError(plat::Format(
            "Unable to save model information. The following exception was gegenerated - %s",
            {std::string(e.what())}));
    }
}

void TMapTable::SaveMapInfo(TMapInfo* mapInfo) {
    WriteRecord(*mapInfo);
    TMapInfo* listed = maps_.Find(mapInfo->MapId);
    if (!listed)
        maps_.Add(mapInfo->Clone());
    else if (listed != mapInfo)
        listed->Assign(mapInfo);
}

TMapInfo* TMapTable::GetMapInfo(std::int32_t mapId) {
    return maps_.Find(mapId);
}

std::int32_t TMapTable::DuplicateMapInfo(std::int32_t mapId) {
    const TMapInfo* source = maps_.Find(mapId);
    if (!source)
        return 0;
    auto copy = qarn::Adopt(source->CloneAsNew());
    return AddMap(copy.get());
}

void TMapTable::DeleteMap(std::int32_t mapId) {
    const int index = maps_.IndexOf(mapId);
    if (index >= 0) {
        maps_.Delete(index);
        table_.DeleteBlob(mapId);
    }
    std::error_code ignored;
    fs::remove(GroundFile(mapId), ignored);
}

bool TMapTable::HasMaps() {
    return maps_.Count() > 0;
}

bool TMapTable::MapExists(std::int32_t mapId) {
    return maps_.Find(mapId) != nullptr;
}

std::int16_t TMapTable::GetMethodId(std::int32_t mapId) {
    const TMapInfo* info = maps_.Find(mapId);
    return info ? info->MethodId : 0;
}

// Parent links that loop end at the first entry met again.
void TMapTable::GetMapFullName(std::int32_t mapId, std::string& name) {
    name.clear();
    const TMapInfo* info = maps_.Find(mapId);
    if (!info)
        return;
    name = info->Description;
    std::unordered_set<std::int32_t> seen;
    while (info->ParentId != 0 && seen.insert(info->MapId).second) {
        // A parent that is not listed adds an empty name.
        name += " - ";
        info = maps_.Find(info->ParentId);
        if (!info)
            break;
        name += info->Description;
    }
}

int TMapTable::GetMapCount() {
    return maps_.Count();
}

TMapInfo* TMapTable::GetMapAt(int index) {
    if (index < 0 || index >= maps_.Count())
        qarn::RaiseListIndexError(index);
    return maps_.GetItem(index);
}

TMapList* TMapTable::GetMapList() {
    return maps_.Clone();
}

// --- Ground-model files --------------------------------------------------------------------

fs::path TMapTable::GroundFile(std::int32_t mapId) {
    return ModelFile(projectPath_, kGroundFileName, mapId);
}

void TMapTable::SaveGroundInfo(std::int32_t mapId, TGroundInfo* groundInfo) {
    groundInfo->MapId = mapId;
    plat::TMemoryStream image;
    if (!groundInfo->SaveToStream(image))
        throw plat::EWriteError("Unable to write the ground model of model " +
                                std::to_string(mapId));
    WriteFileWhole(GroundFile(mapId), image.Bytes());
}

TGroundInfo* TMapTable::LoadGroundInfo(std::int32_t mapId) {
    auto ground = qarn::Adopt(new TGroundInfo(mapId));
    const auto file = plat::ResolveExisting(GroundFile(mapId));
    if (!file)
        return ground.release();
    SetStatusText("Loading ground model...");
    try {
        auto stream = qarn::OpenBufferedStream(*file, plat::fmOpenRead, false);
        if (!ground->LoadFromStream(*stream))
            ground = qarn::Adopt(new TGroundInfo(mapId));
    } catch (const std::exception&) {
        ground = qarn::Adopt(new TGroundInfo(mapId));
    }
    SetStatusText("");
    return ground.release();
}

} // namespace db51
