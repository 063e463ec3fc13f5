// Identity of the ZTS_DBUP50 deliverable.
namespace dbup50 {

// The version text this deliverable reports as its own.
extern const char kModuleVersionText[] = "V5.05";

} // namespace dbup50
