#include "db51/SelectIndexUi.h"

#include "db51/HostStatusLine.h"
#include "qarn/L_Busy.h"
#include "qarn/L_MsgDlg.h"

namespace db51 {

void TLibrarySelectIndexUi::BeginBusy() {
    qarn::BeginBusy();
}

void TLibrarySelectIndexUi::EndBusy() {
    qarn::EndBusy();
}

std::string TLibrarySelectIndexUi::GetStatusText() {
    std::string text;
    if (TStatusLineAbstract* statusLine = HostStatusLine())
        statusLine->GetText(text);
    return text;
}

void TLibrarySelectIndexUi::SetStatusText(const std::string& text) {
    if (TStatusLineAbstract* statusLine = HostStatusLine())
        statusLine->SetText(0, text);
}

void TLibrarySelectIndexUi::ShowMessage(const std::string& messageString) {
    qarn::MessageStr(messageString);
}

} // namespace db51
