#include <defs/catalogue/Catalogue.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Catalogue, NamesAreCutTo45Characters) {
    const std::string longName(60, 'x');
    TElementNameBuffer buffer;
    std::memset(buffer, 0xAA, sizeof(buffer));
    defs::WriteElementName(buffer, longName.c_str());
    EXPECT_EQ(buffer[0], 45);
    EXPECT_EQ(ElementNameText(buffer), std::string(45, 'x'));

    std::uint8_t shortName[11];
    defs::WriteShortString(shortName, sizeof(shortName), "Abcdefghijkl");
    EXPECT_EQ(shortName[0], 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(shortName + 1), 10), "Abcdefghij");
}

TEST(Catalogue, LightenColorRaisesEachChannelBy125AtMost255) {
    EXPECT_EQ(defs::LightenColor(0x000000), 0x7D7D7Du);
    EXPECT_EQ(defs::LightenColor(0x808080), 0xFDFDFDu);
    EXPECT_EQ(defs::LightenColor(0x0000FF), 0x7D7DFFu);
    EXPECT_EQ(defs::LightenColor(0x83FF01), 0xFFFF7Eu);
}

} // namespace
