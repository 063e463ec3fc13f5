// Identity of the ZTS_DB50 deliverable.
namespace db50 {

// The version text this deliverable reports as its own.
extern const char kModuleVersionText[] = "V5.05";

} // namespace db50
