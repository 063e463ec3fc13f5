#pragma once

#include <map>
#include <tu/TableUtil.h>

namespace tu::detail {

// The progress callback of Session; false when Session is not open.
bool SessionProgress(TUSession session, TUProgress& progress);

} // namespace tu::detail
