#include "db50/Res_Pdx.h"

#include "contracts/db50/db_abs.h"
#include "db50/LibStatus.h"
#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "plat/Text.h"
#include "qarn/L_Busy.h"
#include "qarn/L_FileUtils.h"
#include "qarn/L_MsgDlg.h"
#include <qarn/ModelFolder.h>

#include <array>

namespace fs = std::filesystem;

namespace db50 {

namespace {

constexpr restables::TResultVariant kVariant{gridres::TResultFormat::Format50, false};
constexpr std::array<const char*, 4> kResultFileMasks = {"TRANS.*", "RESSD.*", "RESGD.*", "*.BGR"};
constexpr std::int16_t kNoResult = -25000;

} // namespace

// ---- what selecting an index shows ----------------------------------------------------------

void TResTable::TSelectIndexDisplay::BeginBusy() {
    qarn::BeginBusy();
}

void TResTable::TSelectIndexDisplay::EndBusy() {
    qarn::EndBusy();
}

std::string TResTable::TSelectIndexDisplay::GetStatusText() {
    std::string text;
    if (morvane::v50::TStatusLineIntf* line = LibraryStatusLine())
        line->GetText(text);
    return text;
}

void TResTable::TSelectIndexDisplay::SetStatusText(const std::string& text) {
    if (morvane::v50::TStatusLineIntf* line = LibraryStatusLine())
        line->SetText(0, text);
}

void TResTable::TSelectIndexDisplay::ShowMessage(const std::string& messageString) {
    qarn::MessageStr(messageString);
}

// ---- models ---------------------------------------------------------------------------------

TResTable::TResTable(TTableDatabase* database, TKidCount kidCount)
    : TZtTableBase(database), kidCount_(std::move(kidCount)) {}

TResTable::~TResTable() = default;

fs::path TResTable::ModelFolder(std::int32_t mapId) {
    return qarn::ModelFolder(Database()->ProjectPath(), mapId) / "";
}

restables::TMapResTable* TResTable::Model(std::int32_t mapId) {
    const auto found = models_.find(mapId);
    return found == models_.end() ? nullptr : found->second.get();
}

gridres::TBinResults* TResTable::Grid(std::int32_t mapId) {
    const auto found = gridResults_.find(mapId);
    return found == gridResults_.end() ? nullptr : found->second.get();
}

void TResTable::FlushTable() {
    for (auto& [mapId, model] : models_)
        model->Save();
}

void TResTable::RefreshTable() {
    for (auto& [mapId, model] : models_)
        model->Refresh();
}

bool TResTable::OpenMap(std::int32_t mapId, int mode) {
    if (!modelResults_)
        return true;
    if (IsMapOpen(mapId))
        return false;
    auto model = std::make_unique<restables::TMapResTable>(Database()->ProjectPath(), mapId,
                                                           kVariant, display_);
    if (!model->Open(mode == 0))
        return false;
    models_.emplace(mapId, std::move(model));
    gridResults_.emplace(mapId, std::make_unique<gridres::TBinResults>(
                                    ModelFolder(mapId), gridres::TResultFormat::Format50));
    return true;
}

void TResTable::CloseMap(std::int32_t mapId) {
    if (restables::TMapResTable* model = Model(mapId)) {
        model->Close();
        models_.erase(mapId);
    }
    gridResults_.erase(mapId);
}

void TResTable::CreateMap(std::int32_t mapId) {
    if (IsMapOpen(mapId))
        return;
    restables::TMapResTable(Database()->ProjectPath(), mapId, kVariant, display_)
        .CreateResultTables();
}

void TResTable::CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) {
    restables::TMapResTable* source = Model(srcMapId);
    const bool exclusive = source && source->Table(restables::TResultTableKind::Trans).Exclusive();
    if (source)
        source->Close();
    const fs::path from = ModelFolder(srcMapId);
    const fs::path to = ModelFolder(dstMapId);
    for (const char* mask : kResultFileMasks)
        for (const plat::TFileEntry& entry : plat::ListFolder(from, mask))
            if (!entry.Directory && !qarn::CopyFileOver(from / entry.Name, to / entry.Name))
                throw plat::EFCreateError("TResTable.CopyMap - cannot copy " + entry.Name + " to " +
                                          to.string());
    if (source && !source->Open(exclusive))
        throw plat::Exception("TResTable.CopyMap - cannot open the result tables again");
}

void TResTable::DeleteMap(std::int32_t mapId) {
    CloseMap(mapId); // files of an open table would be written again on closing
    const fs::path folder = ModelFolder(mapId);
    for (const char* mask : kResultFileMasks)
        qarn::DeleteFilesByMask(folder / mask);
}

void TResTable::ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t,
                          TDataTypesbaseAbstract* targetDatabase) {
    restables::TMapResTable* model = Model(mapId);
    if (!model || !OnTranslateId || !OnTargetResults)
        return;
    TResTable* target = OnTargetResults(targetDatabase);
    if (!target)
        return;
    pdx::TTable& table = model->Table(restables::TResultTableKind::Trans);
    if (!table.IndexName().empty())
        table.SetIndexName("");
    for (table.First(); !table.Eof(); table.Next()) {
        TTransmissionRec record;
        ReadTransmission(mapId, table.FieldByName("RECID").AsInteger(),
                         table.FieldByName("SRCID").AsInteger(), record);
        record.MapId = newMapId;
        record.ReceiverId = OnTranslateId(record.ReceiverId);
        record.SourceId = OnTranslateId(record.SourceId);
        target->WriteTransmission(record);
        qarn::ProcessPendingMessages();
    }
}

// ---- transmissions and results --------------------------------------------------------------

bool TResTable::ReadTransmission(std::int32_t mapId, std::int32_t receiverId, std::int32_t sourceId,
                                 TTransmissionRec& record) {
    restables::TMapResTable* model = Model(mapId);
    if (!model || !model->ReadTransmission(receiverId, sourceId, record.Bands, record.Correction))
        return false;
    record.MapId = model->MapId();
    record.ReceiverId = receiverId;
    record.SourceId = sourceId;
    return true;
}

void TResTable::WriteTransmission(const TTransmissionRec& record) {
    if (restables::TMapResTable* model = Model(record.MapId))
        model->WriteTransmission(record.ReceiverId, record.SourceId, record.Bands,
                                 record.Correction);
}

void TResTable::DeleteReceiverTransmissions(std::int32_t mapId, std::int32_t receiverId) {
    if (restables::TMapResTable* model = Model(mapId))
        model->DeleteReceiverTransmissions(receiverId);
}

void TResTable::DeleteSourceTransmissions(std::int32_t mapId, std::int32_t sourceId) {
    if (restables::TMapResTable* model = Model(mapId))
        model->DeleteSourceTransmissions(sourceId);
}

void TResTable::ClearTransmissions(std::int32_t mapId) {
    if (restables::TMapResTable* model = Model(mapId))
        model->ClearTransmissions();
}

std::int32_t TResTable::GetTransmissionCount(std::int32_t mapId) {
    restables::TMapResTable* model = Model(mapId);
    return model ? model->TransmissionCount() : 0;
}

void TResTable::ClearResultsWithoutTransmissions(std::int32_t mapId) {
    restables::TMapResTable* model = Model(mapId);
    if (model && model->TransmissionCount() == 0)
        model->ClearResults();
}

void TResTable::ClearGroupResults(std::int32_t mapId) {
    if (restables::TMapResTable* model = Model(mapId)) {
        model->ClearGroupResults();
        Grid(mapId)->DeleteAll();
    }
}

void TResTable::ClearResults(std::int32_t mapId) {
    if (restables::TMapResTable* model = Model(mapId)) {
        model->ClearResults();
        Grid(mapId)->DeleteAll();
    }
}

void TResTable::DeleteReceiverResults(std::int32_t mapId, std::int32_t receiverId) {
    if (restables::TMapResTable* model = Model(mapId)) {
        model->DeleteReceiverResults(receiverId);
        Grid(mapId)->DeleteReceiver(receiverId);
    }
}

void TResTable::DeleteSourceResults(std::int32_t mapId, std::int32_t sourceId) {
    if (restables::TMapResTable* model = Model(mapId))
        model->DeleteSourceResults(sourceId);
}

void TResTable::DeleteGroupResults(std::int32_t mapId, std::int32_t groupId) {
    if (restables::TMapResTable* model = Model(mapId)) {
        model->DeleteGroupResults(groupId);
        Grid(mapId)->DeleteGroup(groupId);
    }
}

void TResTable::WriteSourceResult(const TSourceResultRec& record) {
    if (restables::TMapResTable* model = Model(record.MapId))
        model->WriteSourceResult(record.ReceiverId, record.SourceId, record.Levels,
                                 record.Correction);
}

bool TResTable::ReadSourceResult(TSourceResultRec& record) {
    restables::TMapResTable* model = Model(record.MapId);
    return model && model->ReadSourceResult(record.ReceiverId, record.SourceId, record.Levels,
                                            record.Correction);
}

void TResTable::WriteGroupResult(const TGroupResultRec& record) {
    if (restables::TMapResTable* model = Model(record.MapId))
        model->WriteGroupResult(record.ReceiverId, record.GroupId, record.Levels);
}

bool TResTable::ReadGroupResult(TGroupResultRec& record) {
    restables::TMapResTable* model = Model(record.MapId);
    return model && model->ReadGroupResult(record.ReceiverId, record.GroupId, record.Levels);
}

// ---- grid results ----------------------------------------------------------------------------

plat::TStream* TResTable::GetGridResults(std::int32_t mapId, std::int32_t receiverId,
                                         std::int32_t groupId) {
    gridres::TBinResults* grid = Grid(mapId);
    return grid ? grid->LoadGroupFile(receiverId, groupId).release() : nullptr;
}

bool TResTable::ReadGridResult(TGridResultRec& record) {
    gridres::TBinResults* grid = Grid(record.MapId);
    if (!grid ||
        !grid->ReadPoint(record.ReceiverId, record.GroupId, record.PointIndex, record.Levels))
        return false;
    const auto combined =
        static_cast<std::size_t>(gridres::LevelIndex(gridres::TResultFormat::Format50, 0));
    return record.Levels[combined] != kNoResult;
}

bool TResTable::WriteGridResult(const TGridResultRec& record) {
    gridres::TBinResults* grid = Grid(record.MapId);
    if (!grid)
        return false;
    if (!grid->HasReceiver(record.ReceiverId))
        grid->AddReceiver(record.ReceiverId, kidCount_(record.MapId, record.ReceiverId));
    return grid->WritePoint(record.ReceiverId, record.GroupId, record.PointIndex, record.Levels);
}

// ---- verify and repair -------------------------------------------------------------------------

bool TResTable::VerifyResultTables(repair::TParadoxRepair& repair) {
    return restables::VerifyProjectResultTables(Database()->ProjectPath(), repair);
}

bool TResTable::RegenerateResultTables(repair::TParadoxRepair& repair) {
    return restables::RegenerateProjectResultTables(Database()->ProjectPath(), repair);
}

} // namespace db50
