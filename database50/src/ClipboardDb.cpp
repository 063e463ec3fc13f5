#include "db50/ClipboardDb.h"

#include <qarn/L_FileUtils.h>
#include <qarn/L_IdList.h>
#include <qarn/L_MsgDlg.h>

namespace db50 {

namespace fs = std::filesystem;

namespace {

void ShowUnavailable(const char* operation) {
    qarn::MessageStrFmt("3|Clipboard|OK||%s: items cannot be copied or pasted by this library yet.",
                        {plat::TFormatArg(operation)});
}

} // namespace

TZtClipboardDatabase::TZtClipboardDatabase() : TZtClipboardInterface("ZANCLIP") {
    try {
        const fs::path folder = qarn::GetModuleTempFolder();
        if (!folder.empty() && qarn::IsFolderWritable(folder))
            Connect(folder);
    } catch (const std::exception&) {
        // Without a usable temporary folder the clipboard holds nothing.
    }
}

TZtClipboardDatabase::~TZtClipboardDatabase() = default;

void TZtClipboardDatabase::Release() {
    delete this;
}
void TZtClipboardDatabase::RegisterTable(pdx::TTable*) {}
bool TZtClipboardDatabase::Open(const fs::path&) {
    return false;
}
void TZtClipboardDatabase::Close() {}

void TZtClipboardDatabase::GetStatus(TClipboardStatus& status) {
    status = status_;
}
void TZtClipboardDatabase::SetStatus(const TClipboardStatus& status) {
    status_ = status;
}
TDataTypesbaseInterface* TZtClipboardDatabase::GetTargetDatabase() {
    return target_;
}
void TZtClipboardDatabase::SetTargetDatabase(TDataTypesbaseInterface* database) {
    target_ = database;
}

void TZtClipboardDatabase::CopyItems(std::int32_t, qarn::TLongIntListCom*) {
    ShowUnavailable("CopyItems");
}

void TZtClipboardDatabase::CopyItemsEx(std::int32_t, qarn::TLongIntListCom*) {
    ShowUnavailable("CopyItemsEx");
}

qarn::TLongIntListCom* TZtClipboardDatabase::PasteItems(std::int32_t, std::int32_t, std::int32_t,
                                                        qarn::TLongIntListCom* deleted,
                                                        std::uint8_t, bool) {
    if (deleted)
        deleted->Clear();
    ShowUnavailable("PasteItems");
    return new qarn::TLongIntListCom();
}

} // namespace db50
