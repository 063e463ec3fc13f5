#include "db50/Res_Pdx.h"

#include "db50/LibStatus.h"
#include "db50/db_abs.h"
#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "plat/Text.h"
#include "qarn/L_Busy.h"
#include "qarn/L_FileUtils.h"
#include "qarn/L_MsgDlg.h"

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

void TResTable::TSelectIndexDisplay::SetStatusText(const std::string& Text) {
    if (morvane::v50::TStatusLineIntf* line = LibraryStatusLine())
        line->SetText(0, Text);
}

void TResTable::TSelectIndexDisplay::ShowMessage(const std::string& MessageString) {
    qarn::MessageStr(MessageString);
}

// ---- models ---------------------------------------------------------------------------------

TResTable::TResTable(TDataTypesbaseAbstract* ADatabase, TKidCount AKidCount)
    : TResTableInterface(ADatabase), KidCount(std::move(AKidCount)) {}

TResTable::~TResTable() = default;

fs::path TResTable::ModelFolder(std::int32_t MapId) {
    return plat::ResolveForCreate(Database()->ProjectPath() /
                                  (plat::IntToHex(static_cast<std::uint32_t>(MapId), 8) + ".MAP")) /
           "";
}

restables::TMapResTable* TResTable::Model(std::int32_t MapId) {
    const auto found = Models.find(MapId);
    return found == Models.end() ? nullptr : found->second.get();
}

gridres::TBinResults* TResTable::Grid(std::int32_t MapId) {
    const auto found = GridResults.find(MapId);
    return found == GridResults.end() ? nullptr : found->second.get();
}

void TResTable::FlushTable() {
    for (auto& [mapId, model] : Models)
        model->Save();
}

void TResTable::RefreshTable() {
    for (auto& [mapId, model] : Models)
        model->Refresh();
}

bool TResTable::OpenMap(std::int32_t MapId, int Mode) {
    if (IsMapOpen(MapId))
        return false;
    auto model = std::make_unique<restables::TMapResTable>(Database()->ProjectPath(), MapId,
                                                           kVariant, Display);
    if (!model->Open(Mode == 0))
        return false;
    Models.emplace(MapId, std::move(model));
    GridResults.emplace(MapId, std::make_unique<gridres::TBinResults>(
                                   ModelFolder(MapId), gridres::TResultFormat::Format50));
    return true;
}

void TResTable::CloseMap(std::int32_t MapId) {
    if (restables::TMapResTable* model = Model(MapId)) {
        model->Close();
        Models.erase(MapId);
    }
    GridResults.erase(MapId);
}

void TResTable::CreateMap(std::int32_t MapId) {
    if (IsMapOpen(MapId))
        return;
    restables::TMapResTable(Database()->ProjectPath(), MapId, kVariant, Display)
        .CreateResultTables();
}

void TResTable::CopyMap(std::int32_t SrcMapId, std::int32_t DstMapId) {
    restables::TMapResTable* source = Model(SrcMapId);
    const bool exclusive = source && source->Table(restables::TResultTableKind::Trans).Exclusive();
    if (source)
        source->Close();
    const fs::path from = ModelFolder(SrcMapId);
    const fs::path to = ModelFolder(DstMapId);
    for (const char* mask : kResultFileMasks)
        for (const plat::TFileEntry& entry : plat::ListFolder(from, mask))
            if (!entry.Directory && !qarn::CopyFileOver(from / entry.Name, to / entry.Name))
                throw plat::EFCreateError("TResTable.CopyMap - cannot copy " + entry.Name + " to " +
                                          to.string());
    if (source && !source->Open(exclusive))
        throw plat::Exception("TResTable.CopyMap - cannot open the result tables again");
}

void TResTable::DeleteMap(std::int32_t MapId) {
    CloseMap(MapId); // files of an open table would be written again on closing
    const fs::path folder = ModelFolder(MapId);
    for (const char* mask : kResultFileMasks)
        qarn::DeleteFilesByMask(folder / mask);
}

void TResTable::ExportMap(std::int32_t MapId, std::int32_t NewMapId, std::int32_t,
                          TDataTypesbaseAbstract* TargetDatabase) {
    restables::TMapResTable* model = Model(MapId);
    if (!model || !OnTranslateId || !OnTargetResults)
        return;
    TResTable* target = OnTargetResults(TargetDatabase);
    if (!target)
        return;
    pdx::TTable& table = model->Table(restables::TResultTableKind::Trans);
    if (!table.IndexName().empty())
        table.SetIndexName("");
    for (table.First(); !table.Eof(); table.Next()) {
        TTransmissionRec record;
        ReadTransmission(MapId, table.FieldByName("RECID").AsInteger(),
                         table.FieldByName("SRCID").AsInteger(), record);
        record.MapId = NewMapId;
        record.ReceiverId = OnTranslateId(record.ReceiverId);
        record.SourceId = OnTranslateId(record.SourceId);
        target->WriteTransmission(record);
        qarn::ProcessPendingMessages();
    }
}

// ---- transmissions and results --------------------------------------------------------------

bool TResTable::ReadTransmission(std::int32_t MapId, std::int32_t ReceiverId, std::int32_t SourceId,
                                 TTransmissionRec& Record) {
    restables::TMapResTable* model = Model(MapId);
    if (!model || !model->ReadTransmission(ReceiverId, SourceId, Record.Bands, Record.Correction))
        return false;
    Record.MapId = model->MapId();
    Record.ReceiverId = ReceiverId;
    Record.SourceId = SourceId;
    return true;
}

void TResTable::WriteTransmission(const TTransmissionRec& Record) {
    if (restables::TMapResTable* model = Model(Record.MapId))
        model->WriteTransmission(Record.ReceiverId, Record.SourceId, Record.Bands,
                                 Record.Correction);
}

void TResTable::DeleteReceiverTransmissions(std::int32_t MapId, std::int32_t ReceiverId) {
    if (restables::TMapResTable* model = Model(MapId))
        model->DeleteReceiverTransmissions(ReceiverId);
}

void TResTable::DeleteSourceTransmissions(std::int32_t MapId, std::int32_t SourceId) {
    if (restables::TMapResTable* model = Model(MapId))
        model->DeleteSourceTransmissions(SourceId);
}

void TResTable::ClearTransmissions(std::int32_t MapId) {
    if (restables::TMapResTable* model = Model(MapId))
        model->ClearTransmissions();
}

std::int32_t TResTable::GetTransmissionCount(std::int32_t MapId) {
    restables::TMapResTable* model = Model(MapId);
    return model ? model->TransmissionCount() : 0;
}

void TResTable::ClearResultsWithoutTransmissions(std::int32_t MapId) {
    restables::TMapResTable* model = Model(MapId);
    if (model && model->TransmissionCount() == 0)
        model->ClearResults();
}

void TResTable::ClearGroupResults(std::int32_t MapId) {
    if (restables::TMapResTable* model = Model(MapId)) {
        model->ClearGroupResults();
        Grid(MapId)->DeleteAll();
    }
}

void TResTable::ClearResults(std::int32_t MapId) {
    if (restables::TMapResTable* model = Model(MapId)) {
        model->ClearResults();
        Grid(MapId)->DeleteAll();
    }
}

void TResTable::DeleteReceiverResults(std::int32_t MapId, std::int32_t ReceiverId) {
    if (restables::TMapResTable* model = Model(MapId)) {
        model->DeleteReceiverResults(ReceiverId);
        Grid(MapId)->DeleteReceiver(ReceiverId);
    }
}

void TResTable::DeleteSourceResults(std::int32_t MapId, std::int32_t SourceId) {
    if (restables::TMapResTable* model = Model(MapId))
        model->DeleteSourceResults(SourceId);
}

void TResTable::DeleteGroupResults(std::int32_t MapId, std::int32_t GroupId) {
    if (restables::TMapResTable* model = Model(MapId)) {
        model->DeleteGroupResults(GroupId);
        Grid(MapId)->DeleteGroup(GroupId);
    }
}

void TResTable::WriteSourceResult(const TSourceResultRec& Record) {
    if (restables::TMapResTable* model = Model(Record.MapId))
        model->WriteSourceResult(Record.ReceiverId, Record.SourceId, Record.Levels,
                                 Record.Correction);
}

bool TResTable::ReadSourceResult(TSourceResultRec& Record) {
    restables::TMapResTable* model = Model(Record.MapId);
    return model && model->ReadSourceResult(Record.ReceiverId, Record.SourceId, Record.Levels,
                                            Record.Correction);
}

void TResTable::WriteGroupResult(const TGroupResultRec& Record) {
    if (restables::TMapResTable* model = Model(Record.MapId))
        model->WriteGroupResult(Record.ReceiverId, Record.GroupId, Record.Levels);
}

bool TResTable::ReadGroupResult(TGroupResultRec& Record) {
    restables::TMapResTable* model = Model(Record.MapId);
    return model && model->ReadGroupResult(Record.ReceiverId, Record.GroupId, Record.Levels);
}

// ---- grid results ----------------------------------------------------------------------------

plat::TStream* TResTable::GetGridResults(std::int32_t MapId, std::int32_t ReceiverId,
                                         std::int32_t GroupId) {
    gridres::TBinResults* grid = Grid(MapId);
    return grid ? grid->LoadGroupFile(ReceiverId, GroupId).release() : nullptr;
}

bool TResTable::ReadGridResult(TGridResultRec& Record) {
    gridres::TBinResults* grid = Grid(Record.MapId);
    if (!grid ||
        !grid->ReadPoint(Record.ReceiverId, Record.GroupId, Record.PointIndex, Record.Levels))
        return false;
    const auto combined =
        static_cast<std::size_t>(gridres::LevelIndex(gridres::TResultFormat::Format50, 0));
    return Record.Levels[combined] != kNoResult;
}

bool TResTable::WriteGridResult(const TGridResultRec& Record) {
    gridres::TBinResults* grid = Grid(Record.MapId);
    if (!grid)
        return false;
    if (!grid->HasReceiver(Record.ReceiverId))
        grid->AddReceiver(Record.ReceiverId, KidCount(Record.MapId, Record.ReceiverId));
    return grid->WritePoint(Record.ReceiverId, Record.GroupId, Record.PointIndex, Record.Levels);
}

// ---- verify and repair -------------------------------------------------------------------------

bool TResTable::VerifyResultTables(repair::TParadoxRepair& Repair) {
    return restables::VerifyProjectResultTables(Database()->ProjectPath(), Repair);
}

bool TResTable::RegenerateResultTables(repair::TParadoxRepair& Repair) {
    return restables::RegenerateProjectResultTables(Database()->ProjectPath(), Repair);
}

} // namespace db50
