// Identity of the ZTS_DEFS50 deliverable.
#include "qarn/L_Identity.h"

namespace defs50 {

// The version text this deliverable reports as its own.
extern const char kModuleVersionText[] = "V5.05";

// Sets this deliverable's identity values when it is loaded.
[[maybe_unused]] const bool kIdentitySet = (qarn::SetProductIdentity(kModuleVersionText), true);

} // namespace defs50
