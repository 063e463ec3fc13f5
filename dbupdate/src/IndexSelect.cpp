/*
 * Selects an index on a table through pdx::SelectIndex, handing it a UI adapter that routes the
 * busy cursor, status text and messages to the running update. Status text comes from and goes to
 * RunningUpdate()'s status line and progress handle. It is read as empty, and writes are dropped,
 * when no update runs or the update has no status line.
 */
#include "dbup/IndexSelect.h"

#include "dbup/Db_upd.h"
#include <contracts/program/StatusLineIntf.h>
#include <pdx/TableDefs.h>
#include <qarn/L_Busy.h>
#include <qarn/L_MsgDlg.h>

namespace dbup50 {

namespace {

// The running update's busy cursor, status line and messages.
class TUpdateIndexUi : public pdx::TSelectIndexUi {
public:
    void BeginBusy() override { qarn::BeginBusy(); }
    void EndBusy() override { qarn::EndBusy(); }
    std::string GetStatusText() override {
        std::string text;
        if (const TZantorDatabase* database = RunningUpdate(); database && database->StatusLine)
            database->StatusLine->GetText(text);
        return text;
    }
    void SetStatusText(const std::string& text) override {
        if (const TZantorDatabase* database = RunningUpdate(); database && database->StatusLine)
            database->StatusLine->SetText(database->ProgressHandle, text);
    }
    void ShowMessage(const std::string& messageString) override { qarn::MessageStr(messageString); }
};

} // namespace

void SelectIndex(pdx::TTable& table, const std::string& indexName) {
    // The adapter holds no state of its own, so a fresh one per call is enough.
    TUpdateIndexUi ui;
    pdx::SelectIndex(table, indexName, ui);
}

} // namespace dbup50
