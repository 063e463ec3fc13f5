// Start-up and shut-down of the ZTS_DBUP50 deliverable besides its identity.
#include "appc/Server_Types.h"
#include "plat/Settings.h"

namespace dbup50 {
namespace {

// The carried settings unit runs here as in the program: loading the library
// makes its own server settings from the settings store (the key is made when
// absent) with the user and computer names; unloading frees them.
struct TServerSettingsUnit {
    plat::TSettings Store;
    TServerSettingsUnit() {
        try {
            appc::StartUpServerSettings(Store);
        } catch (...) {
            // Loading never fails: the library updates projects without them.
        }
    }
    ~TServerSettingsUnit() { appc::ShutDownServerSettings(); }
    TServerSettingsUnit(const TServerSettingsUnit&) = delete;
    TServerSettingsUnit& operator=(const TServerSettingsUnit&) = delete;
};

const TServerSettingsUnit kServerSettingsUnit;

} // namespace
} // namespace dbup50
