#pragma once

#include <tu/TableUtil.h>

#include <map>

namespace tu::detail {

// The progress callback of session; false when session is not open.
bool SessionProgress(TUSession session, TUProgress& progress);

} // namespace tu::detail
