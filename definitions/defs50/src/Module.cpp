// Identity of the ZTS_DEFS50 deliverable.
namespace defs50 {

// The version text this deliverable reports as its own.
extern const char kModuleVersionText[] = "V5.05";

} // namespace defs50
