// What selecting an index of a project table shows while it regenerates an
// out-of-date index: the busy cursor, the host's status line and the message
// front end of this library.
#pragma once

#include <pdx/TableDefs.h>

namespace db51 {

class TLibrarySelectIndexUi : public pdx::TSelectIndexUi {
public:
    void BeginBusy() override;
    void EndBusy() override;
    // Through the host's status line; nothing while the host lent none.
    std::string GetStatusText() override;
    void SetStatusText(const std::string& text) override;
    void ShowMessage(const std::string& messageString) override;
};

} // namespace db51
