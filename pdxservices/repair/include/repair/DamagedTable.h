// What the database libraries do when a project's tables do not open because
// one of them is damaged: offer verify and repair, and on success try the
// open once more.
#pragma once

#include <pdx/Errors.h>

#include <functional>

namespace repair {

// Engine errors that call for verify and repair: the last entry's category
// is integrity (0x26) or data corrupt (0x23), or its code is "index out of
// date" (12034).
bool IsDamagedTableError(const pdx::EDBEngineError& error);

// Runs open. When it fails with a damaged-table error, runs repair (the repair
// dialog) and, when that succeeded, open once more, whose errors then pass to
// the caller; when the repair did not succeed the first error passes on.
void OpenWithRepair(const std::function<void()>& open, const std::function<bool()>& repair);

} // namespace repair
