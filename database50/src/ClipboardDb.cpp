#include "db50/ClipboardDb.h"

#include <qarn/L_FileUtils.h>
#include <qarn/L_IdList.h>
#include <qarn/L_MsgDlg.h>

namespace db50 {

namespace fs = std::filesystem;

namespace {

void ShowUnavailable(const char* Operation) {
    qarn::MessageStrFmt("3|Clipboard|OK||%s: items cannot be copied or pasted by this library yet.",
                        {plat::TFormatArg(Operation)});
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

void TZtClipboardDatabase::GetStatus(TClipboardStatus& AStatus) {
    AStatus = Status;
}
void TZtClipboardDatabase::SetStatus(const TClipboardStatus& AStatus) {
    Status = AStatus;
}
TDataTypesbaseInterface* TZtClipboardDatabase::GetTargetDatabase() {
    return Target;
}
void TZtClipboardDatabase::SetTargetDatabase(TDataTypesbaseInterface* Database) {
    Target = Database;
}

void TZtClipboardDatabase::CopyItems(std::int32_t, qarn::TLongIntListCom*) {
    ShowUnavailable("CopyItems");
}

void TZtClipboardDatabase::CopyItemsEx(std::int32_t, qarn::TLongIntListCom*) {
    ShowUnavailable("CopyItemsEx");
}

qarn::TLongIntListCom* TZtClipboardDatabase::PasteItems(std::int32_t, std::int32_t, std::int32_t,
                                                        qarn::TLongIntListCom* Deleted,
                                                        std::uint8_t, bool) {
    if (Deleted)
        Deleted->Clear();
    ShowUnavailable("PasteItems");
    return new qarn::TLongIntListCom();
}

} // namespace db50
