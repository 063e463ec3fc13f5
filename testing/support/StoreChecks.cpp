// Compiled into the test programs that drive the table engine: every call
// of the engine's interface there checks, as it returns, the invariants of
// the stores it touched, in every build (not only in debug builds), so that
// a test that leaves a store in a state its life does not allow fails at
// the call that did it.
#include <pdx/StoreChecks.h>

namespace {

const bool kStoreChecksOn = [] {
    pdx::CheckStoresAfterEachCall(true);
    return true;
}();

} // namespace
