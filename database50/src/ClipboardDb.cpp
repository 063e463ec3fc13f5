/*
 * Provides the clipboard database, which connects to the program's temporary folder. It creates a
 * TClipboardTable there only when the folder is writable and holds no valid project identity. Each
 * public method forwards to that table when it exists and otherwise does nothing or reports an
 * invalid status. Failures of copy, cut and paste are shown in a message box instead of reaching
 * the caller. Table registration and Open are no-ops.
 */
#include "db50/ClipboardDb.h"

#include "db50/ClipboardTable.h"
#include "db50/Id_Pdx.h"
#include <qarn/L_FileUtils.h>
#include <qarn/L_IdList.h>
#include <qarn/L_MsgDlg.h>

namespace db50 {

namespace fs = std::filesystem;

namespace {

// Shows a failure that ends an operation the program called.
void ShowFailure(const std::exception& error) {
    // Puts the exception text into an error message box.
    qarn::MessageStrFmt("3|Error|OK||%s", {plat::TFormatArg(std::string(error.what()))});
}

} // namespace

// Uses the module folder as the program folder, where TClipboardTable looks for its translation
// library.
TZtClipboardDatabase::TZtClipboardDatabase() : TZtClipboardDatabase(qarn::GetModuleFolder()) {}

TZtClipboardDatabase::TZtClipboardDatabase(const fs::path& programFolder)
    : TDatabaseObject("ZANCLIP") {
    // Any std::exception from connecting or from the identity check leaves the object without a
    // table.
    try {
        const fs::path folder = qarn::GetModuleTempFolder();
        if (folder.empty() || !qarn::IsFolderWritable(folder))
            return;
        Connect(folder);
        // A folder that holds a real project is never taken for the clipboard.
        TIdTable identity(this);
        if (!identity.IsValid())
            clipboardTable_ = std::make_unique<TClipboardTable>(this, programFolder);
        identity.Close();
    } catch (const std::exception&) {
        // Without a usable temporary folder the clipboard holds nothing.
        clipboardTable_.reset();
    }
}

TZtClipboardDatabase::~TZtClipboardDatabase() {
    Close();
}

// Deletes the object itself, so it must live on the heap and must not be used after this call.
void TZtClipboardDatabase::Release() {
    delete this;
}
void TZtClipboardDatabase::RegisterTable(pdx::TTable*) {}
bool TZtClipboardDatabase::Open(const fs::path&) {
    return false;
}
void TZtClipboardDatabase::Close() {
    if (clipboardTable_)
        clipboardTable_->CloseTable();
}

// Without a table only Valid is set to 0; the other fields of status keep what the caller passed.
void TZtClipboardDatabase::GetStatus(TClipboardStatus& status) {
    if (clipboardTable_)
        status = clipboardTable_->Status;
    else
        status.Valid = 0;
}
void TZtClipboardDatabase::SetStatus(const TClipboardStatus& status) {
    if (clipboardTable_)
        clipboardTable_->Status = status;
}
TDataTypesbaseInterface* TZtClipboardDatabase::GetTargetDatabase() {
    return clipboardTable_ ? clipboardTable_->TargetDatabase : nullptr;
}
void TZtClipboardDatabase::SetTargetDatabase(TDataTypesbaseInterface* database) {
    if (clipboardTable_)
        clipboardTable_->TargetDatabase = database;
}

void TZtClipboardDatabase::CopyItems(std::int32_t mapId, qarn::TLongIntListCom* ids) {
    try {
        if (clipboardTable_)
            clipboardTable_->CopyItems(mapId, ids);
    } catch (const std::exception& error) {
        ShowFailure(error);
    }
}

// Performs a cut: the items are copied and the source elements are then deleted.
void TZtClipboardDatabase::CopyItemsEx(std::int32_t mapId, qarn::TLongIntListCom* ids) {
    try {
        if (clipboardTable_)
            clipboardTable_->CutItems(mapId, ids);
    } catch (const std::exception& error) {
        ShowFailure(error);
    }
}

// Always returns a new list that the caller receives, even without a table or after an error. When
// deleted is null, a local list takes the removed ids and they are dropped.
qarn::TLongIntListCom* TZtClipboardDatabase::PasteItems(std::int32_t mapId, std::int32_t groupId,
                                                        std::int32_t offset,
                                                        qarn::TLongIntListCom* deleted,
                                                        std::uint8_t groupMode, bool newIds) {
    // The answer holds every element stored, also when the paste fails on
    // the way.
    auto* pasted = new qarn::TLongIntListCom();
    qarn::TLongIntListCom ownDeleted;
    try {
        qarn::TLongIntListCom& removed = deleted ? *deleted : ownDeleted;
        removed.Clear();
        if (clipboardTable_)
            clipboardTable_->PasteItems(mapId, groupId, offset, removed, groupMode, newIds,
                                        *pasted);
    } catch (const std::exception& error) {
        ShowFailure(error);
    }
    return pasted;
}

} // namespace db50
