/*
 * Adapts the 5.0 result tables to the table base. TSelectIndexDisplay passes busy state, status
 * text and messages on to the application's busy cursor, the library's status line and its message
 * box. TResTable reaches each model's result tables through Model(mapId). It opens them only when
 * model results are enabled. It exports a model's transmissions into another database's result
 * table, using two callbacks: one finds the target table and one translates ids.
 */
#include "db50/Res_Pdx.h"

#include "contracts/db50/db_abs.h"
#include "db50/LibStatus.h"
#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "plat/Text.h"
#include "qarn/L_Busy.h"
#include "qarn/L_MsgDlg.h"
#include <qarn/ModelFolder.h>

namespace fs = std::filesystem;

namespace db50 {

// ---- what selecting an index shows ----------------------------------------------------------

void TResTable::TSelectIndexDisplay::BeginBusy() {
    qarn::BeginBusy();
}

void TResTable::TSelectIndexDisplay::EndBusy() {
    qarn::EndBusy();
}

std::string TResTable::TSelectIndexDisplay::GetStatusText() {
    std::string text;
    // Without a library status line, the text reads as empty and setting it does nothing.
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

fs::path TResTable::ProjectFolder() const {
    return Database()->ProjectPath();
}

fs::path TResTable::ModelFolder(std::int32_t mapId) const {
    return qarn::ModelFolder(ProjectFolder(), mapId) / "";
}

bool TResTable::OpenMap(std::int32_t mapId, int mode) {
    // With model results off, opening succeeds without opening anything. Otherwise a mode of 0
    // opens the model with the flag set to true.
    return !modelResults_ || OpenModel(mapId, mode == 0);
}

// The export needs the source model and both callbacks, and silently does nothing when any of them
// is missing. The third id is not used.
void TResTable::ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t,
                          TDataTypesbaseAbstract* targetDatabase) {
    restables::TMapResTable* model = Model(mapId);
    if (!model || !OnTranslateId || !OnTargetResults)
        return;
    TResTable* target = OnTargetResults(targetDatabase);
    if (!target)
        return;
    pdx::TTable& table = model->Table(restables::TResultTableKind::Trans);
    // Clears any selected index, so the walk below runs in the table's default order.
    if (!table.IndexName().empty())
        table.SetIndexName("");
    for (table.First(); !table.Eof(); table.Next()) {
        TTransmissionRec record;
        ReadTransmission(mapId, table.FieldByName("RECID").AsInteger(),
                         table.FieldByName("SRCID").AsInteger(), record);
        record.MapId = newMapId;
        // Both ids are translated into the target database's numbering. The record's own map id
        // becomes newMapId.
        record.ReceiverId = OnTranslateId(record.ReceiverId);
        record.SourceId = OnTranslateId(record.SourceId);
        target->WriteTransmission(record);
        // Pending messages are handled after each record, so a long export keeps the user
        // interface responsive.
        qarn::ProcessPendingMessages();
    }
}

// ---- counts and clearing of the 5.0 library ---------------------------------------------------

std::int32_t TResTable::GetTransmissionCount(std::int32_t mapId) {
    restables::TMapResTable* model = Model(mapId);
    return model ? model->TransmissionCount() : 0;
}

// Results are cleared only for a model that exists and holds no transmissions.
void TResTable::ClearResultsWithoutTransmissions(std::int32_t mapId) {
    restables::TMapResTable* model = Model(mapId);
    if (model && model->TransmissionCount() == 0)
        model->ClearResults();
}

} // namespace db50
