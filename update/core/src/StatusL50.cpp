/*
 * Adapts the status-line core to the v50 layout: each method hands the matching core call to
 * Guarded along with a fallback value, either 0 or false. The core is built with BeforeRefusal, so
 * even a refused BeginProgress restarts the gauge delay. StepProgress reports true whatever the
 * core answered.
 */
#include "morvane/StatusL50.h"

#include "Guarded.h"

namespace morvane {

// Starts null; nothing in this file assigns it.
v50::TStatusLine* StatusLine50 = nullptr;

namespace v50 {
// BeforeRefusal makes every BeginProgress reset the start time, including one refused because a
// progress is already running.
TStatusLine::TStatusLine(const TClock& clock, TTimerService& timers)
    : core_(clock, timers, TStatusLineCore::TStartTime::BeforeRefusal) {}

std::int32_t TStatusLine::BeginProgress(const std::string& caption, std::int32_t max, bool busy) {
    return Guarded([&] { return core_.BeginProgress(caption, max, busy); }, 0);
}

bool TStatusLine::StepProgress(std::int32_t handle, std::int32_t position) {
    // The core's answer is discarded, so callers get true even for a stale handle or a step that
    // moved nothing.
    Guarded([&] { return core_.StepProgress(handle, position); }, false);
    return true;
}

bool TStatusLine::EndProgress(std::int32_t handle) {
    return Guarded([&] { return core_.EndProgress(handle); }, false);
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

std::int32_t TStatusLine::RestartProgress(const std::string& caption, std::int32_t max, bool busy) {
    return Guarded([&] { return core_.RestartProgress(caption, max, busy); }, 0);
}

} // namespace v50
} // namespace morvane
