// Identity of the ZTS_DB51 deliverable.
#include "qarn/L_Identity.h"

namespace db51 {

// The version text this deliverable reports as its own.
extern const char kModuleVersionText[] = "V5.22";

// Sets this deliverable's identity values when it is loaded.
[[maybe_unused]] const bool kIdentitySet = (qarn::SetProductIdentity(kModuleVersionText), true);

} // namespace db51
