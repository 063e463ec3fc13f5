// A stand-in for the version-update library: answers its product number and
// its update answer as it was built, and writes what it was called with into
// the project folder ("update-call.txt") for the test to read.
#include <db50/Exports.h>
#include <fstream>
#include <stdexcept>

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

MODULE_EXPORT std::int32_t GetProductNumber() {
    return MODULE_PRODUCT;
}

#if MODULE_INIT
MODULE_EXPORT std::int32_t InitModule() {
    return 0;
}
#endif

MODULE_EXPORT bool UpdateDatabase(const char* Path, const char* ProductTitle,
                                  const char* VersionText,
                                  morvane::v50::TStatusLineIntf* StatusLine,
                                  plat::ui::TUiHost* Application) {
    std::ofstream(std::string(Path) + "/update-call.txt")
        << Path << '|' << ProductTitle << '|' << VersionText << '|' << (StatusLine != nullptr)
        << '|' << (Application != nullptr);
    if (MODULE_ANSWER == 2)
        throw std::runtime_error("tables could not be checked");
    return MODULE_ANSWER == 1;
}
