// Identity of the ZTS_DBUP50 deliverable.
#include "qarn/L_Identity.h"

namespace dbup50 {

// The version text this deliverable reports as its own.
extern const char kModuleVersionText[] = "V5.05";

// Sets this deliverable's identity values when it is loaded.
[[maybe_unused]] const bool kIdentitySet = (qarn::SetProductIdentity(kModuleVersionText), true);

} // namespace dbup50
