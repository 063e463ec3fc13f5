// A progress on the program's status line that ends however the work ends:
// an error in the middle leaves no progress running. A busy progress shows
// the busy cursor and lets every step handle the pending messages; with
// clearText the status text is emptied when the progress ends.
#pragma once

#include "contracts/program/StatusLineIntf.h"

#include <cstdint>
#include <string>

namespace appc {

class TProgressScope {
public:
    TProgressScope(morvane::TStatusLineAbstract& status, const std::string& caption, int max,
                   bool busy, bool clearText = false)
        : status_(status), handle_(status.BeginProgress(caption, max, busy)), busy_(busy),
          clearText_(clearText) {}
    ~TProgressScope() {
        status_.EndProgress(handle_);
        if (clearText_)
            status_.SetText(0, "");
    }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

    void Step(int position) { status_.StepProgress(handle_, position, busy_); }

private:
    morvane::TStatusLineAbstract& status_;
    std::int32_t handle_;
    bool busy_;
    bool clearText_;
};

} // namespace appc
