#include <morvane/ProgramIdentity.h>
#include <qarn/L_Identity.h>

namespace morvane {

void SetProgramIdentity() {
    qarn::SetProductIdentity(kProgramVersionText);
}

} // namespace morvane
