// A stand-in for the version-update library: answers its product number and
// its update answer as it was built, and writes what it was called with into
// the project folder ("update-call.txt") for the test to read.
#include <contracts/db50/Exports.h>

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

MODULE_EXPORT bool UpdateDatabase(const char* path, const char* productTitle,
                                  const char* versionText,
                                  morvane::v50::TStatusLineIntf* statusLine,
                                  plat::ui::TUiHost* application) {
    std::ofstream(std::string(path) + "/update-call.txt")
        << path << '|' << productTitle << '|' << versionText << '|' << (statusLine != nullptr)
        << '|' << (application != nullptr);
    if (MODULE_ANSWER == 2)
        throw std::runtime_error("tables could not be checked");
    return MODULE_ANSWER == 1;
}
