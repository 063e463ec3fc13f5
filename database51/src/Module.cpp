// Identity of the ZTS_DB51 deliverable.
namespace db51 {

// The version text this deliverable reports as its own.
extern const char kModuleVersionText[] = "V5.22";

} // namespace db51
