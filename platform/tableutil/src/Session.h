#pragma once

#include <tu/TableUtil.h>

#include <map>

namespace tu::detail {

// The progress callback of Session; false when Session is not open.
bool SessionProgress(TUSession session, TUProgress& progress);

} // namespace tu::detail
