#include "morvane/StatusL.h"

#include "Guarded.h"
#include "plat/ui/UiHost.h"
#include "qarn/L_Busy.h"

namespace morvane {

TStatusLine* StatusLine51 = nullptr;

TStatusLine::TStatusLine(const TClock& clock, TTimerService& timers)
    : core_(clock, timers, TStatusLineCore::TStartTime::OnBegin) {}

std::int32_t TStatusLine::RestartProgress(const std::string& caption, std::int32_t max, bool busy) {
    return Guarded([&] { return core_.RestartProgress(caption, max, busy); }, 0);
}

std::int32_t TStatusLine::BeginProgress(const std::string& caption, std::int32_t max, bool busy) {
    return Guarded([&] { return core_.BeginProgress(caption, max, busy); }, 0);
}

void TStatusLine::StepProgress(std::int32_t handle, std::int32_t position, bool processMessages) {
    Guarded(
        [&] {
            if (core_.StepProgress(handle, position) && processMessages)
                qarn::ProcessPendingMessages();
            return true;
        },
        false);
}

void TStatusLine::EndProgress(std::int32_t handle) {
    Guarded([&] { return core_.EndProgress(handle); }, false);
}

bool TStatusLine::SetText(std::int32_t handle, const std::string& text) {
    return Guarded([&] { return core_.SetText(handle, text); }, false);
}

void TStatusLine::GetText(std::string& text) {
    Guarded(
        [&] {
            text = core_.GetText();
            return true;
        },
        false);
}

void TStatusLine::ShowText(const std::string& text) {
    Guarded(
        [&] {
            core_.ShowText(text);
            return true;
        },
        false);
}

bool TStatusLine::ShowHelp(std::int32_t context) {
    return Guarded(
        [&] {
            plat::ui::UiHost().ShowHelp({}, context);
            return true;
        },
        false);
}

} // namespace morvane
