// A stand-in for the outside update module, built in two versions: one that
// updates to the version the library opens (and notes what it was handed in
// the project folder), and one of an older version.
#include "contracts/db51/DbUpdateIntf.h"

#include <fstream>
#include <string>

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

MODULE_EXPORT std::int32_t GetDBVersion() {
    return ZT_MODULE_VERSION;
}

MODULE_EXPORT std::int32_t InitModule() {
    return 0;
}

MODULE_EXPORT bool UpdateDatabase(const char* path, const char* productTitle,
                                  const char* versionText, db51::TStatusLineAbstract* statusLine,
                                  plat::ui::TUiHost* application) {
    std::ofstream note(std::string(path) + "/updated.txt");
    note << productTitle << '|' << versionText << '|' << (statusLine != nullptr) << '|'
         << (application != nullptr);
    return true;
}
