// The zip kit's archive progress, in percent, on a library's status line:
// the 5.0 library's (morvane::v50::TStatusLineIntf) or the 5.1 library's
// (morvane::TStatusLineAbstract), which take a step in different ways. The
// pending messages are handled after every step; without a status line (a
// library used without the program) nothing is shown.
#pragma once

#include "qarn/L_Busy.h"
#include "qarn/L_Zip.h"

#include <cstdint>
#include <string>

namespace qarn {

template <class TStatusLine> class TZipProgress {
public:
    TZipProgress(TStatusLine* statusLine, const std::string& caption) : statusLine_(statusLine) {
        if (statusLine_)
            handle_ = statusLine_->BeginProgress(caption, 100, true);
    }
    // Shows the archive progress of kit.
    TZipProgress(TStatusLine* statusLine, TQARNZipKit& kit, const std::string& caption)
        : TZipProgress(statusLine, caption) {
        kit.OnArchiveProgress = [this](int percent) { Step(percent); };
    }
    ~TZipProgress() {
        if (statusLine_)
            statusLine_->EndProgress(handle_);
    }
    TZipProgress(const TZipProgress&) = delete;
    TZipProgress& operator=(const TZipProgress&) = delete;

    void Step(int percent) {
        if (!statusLine_)
            return;
        if constexpr (requires(TStatusLine & line) { line.StepProgress(std::int32_t{}, 0, false); })
            statusLine_->StepProgress(handle_, percent, false);
        else
            statusLine_->StepProgress(handle_, percent);
        ProcessPendingMessages();
    }

private:
    TStatusLine* statusLine_;
    std::int32_t handle_ = 0;
};

} // namespace qarn
