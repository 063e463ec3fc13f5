// Identity of the ZTS_DEFS51 deliverable.
namespace defs51 {

// The version text this deliverable reports as its own.
extern const char kModuleVersionText[] = "V5.22";

} // namespace defs51
