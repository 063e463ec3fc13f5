#include "qarn/L_Identity.h"

#include <gtest/gtest.h>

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
