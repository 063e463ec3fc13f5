// An engine table kept open for the length of one operation: closed quietly
// when the operation fails, so that an error never leaves the table open,
// and written and closed by Close when it succeeds, so that write errors reach
// the caller.
#pragma once

#include <pdx/Table.h>

namespace db51 {

class TOpenTableScope {
public:
    explicit TOpenTableScope(pdx::TTable& table) : table_(table) { table_.Open(); }
    ~TOpenTableScope() {
        if (!open_)
            return;
        try {
            if (table_.State() == pdx::TTableState::Edit ||
                table_.State() == pdx::TTableState::Insert)
                table_.Cancel();
            table_.Close();
        } catch (...) {
            // The operation's own error is the one to report.
        }
    }
    TOpenTableScope(const TOpenTableScope&) = delete;
    TOpenTableScope& operator=(const TOpenTableScope&) = delete;

    void Close() {
        open_ = false;
        table_.FlushBuffers();
        table_.Close();
    }

private:
    pdx::TTable& table_;
    bool open_ = true;
};

} // namespace db51
