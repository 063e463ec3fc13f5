#include "qarn/L_Identity.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <vector>

using namespace qarn;

TEST(Identity, SystemNamesLongerThanFortyFiveCharactersAreUnknown) {
    EXPECT_EQ(FitSystemName(std::string(45, 'u')), std::string(45, 'u'));
    EXPECT_EQ(FitSystemName(std::string(46, 'u')), "Unknown");
    EXPECT_EQ(FitSystemName(""), "Unknown");
    EXPECT_FALSE(Identity().UserName.empty());
    EXPECT_LE(Identity().ComputerName.size(), kMaxSystemNameLength);
}

TEST(Identity, ProductValuesStayUnsetUntilTheDeliverableSetsThem) {
    // This test program sets no identity: the product values stay unset.
    EXPECT_EQ(Identity().ProductNumber, 65535);
    EXPECT_EQ(Identity().VersionText, "");
}

TEST(Identity, HexDigitTable) {
    EXPECT_EQ(kHexDigitValues['7' - '0'], 7);
    EXPECT_EQ(kHexDigitValues['B' - '0'], 11);
    EXPECT_EQ(kHexDigitValues['f' - '0'], 15);
    EXPECT_EQ(kHexDigitValues['G' - '0'], 0);
    EXPECT_EQ(kHexDigitValues[':' - '0'], 0);
}

// Every deliverable carries its own copy of the identity values, also while
// all of them are loaded in one process.
TEST(Identity, EachDeliverableReportsItsOwnVersion) {
    const struct {
        const char* Library;
        const char* Version;
    } cases[] = {{"ZTS_DB50.so", "V5.05"},
                 {"ZTS_DB51.so", "V5.22"},
                 {"ZTS_DBUP50.so", "V5.05"},
                 {"ZTS_DEFS50.so", "V5.05"},
                 {"ZTS_DEFS51.so", "V5.22"}};
    std::vector<void*> handles;
    for (const auto& c : cases) {
        const auto path = std::filesystem::path(ZT_BIN_DIR) / c.Library;
        handles.push_back(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
        ASSERT_NE(handles.back(), nullptr) << dlerror();
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
        using Text = const char* (*)();
        using Number = int (*)();
        auto versionText = reinterpret_cast<Text>(dlsym(handles[i], "QarnProbeVersionText"));
        auto productNumber = reinterpret_cast<Number>(dlsym(handles[i], "QarnProbeProductNumber"));
        ASSERT_NE(versionText, nullptr) << cases[i].Library;
        ASSERT_NE(productNumber, nullptr) << cases[i].Library;
        EXPECT_STREQ(versionText(), cases[i].Version) << cases[i].Library;
        EXPECT_EQ(productNumber(), 1) << cases[i].Library;
    }
    for (void* handle : handles)
        dlclose(handle);
}
