#include "qarn/qarnColor.h"

#include <gtest/gtest.h>

using namespace qarn;

namespace {

// Sets the two system colours for one test and puts the classic ones back.
class SystemColors {
public:
    SystemColors(TColor btnFace, TColor window) {
        SetSystemColor(clBtnFace, btnFace);
        SetSystemColor(clWindow, window);
    }
    ~SystemColors() {
        SetSystemColor(clBtnFace, 0xF0F0F0);
        SetSystemColor(clWindow, 0xFFFFFF);
    }
};

} // namespace

TEST(ReadOnlyColor, MeanOfButtonFaceAndWindow) {
    {
        SystemColors white(0xFFFFFF, 0xFFFFFF);
        EXPECT_EQ(ReadOnlyColorRGB(), 0xFEFEFE);
    }
    SystemColors classic(0xF0F0F0, 0xFFFFFF);
    EXPECT_EQ(ReadOnlyColorRGB(), 0xF7F7F7);
    EXPECT_EQ(GetReadOnlyColor(), 0x70F7F7F7);
    EXPECT_EQ(ColorToRGB(GetReadOnlyColor()), 0xF7F7F7);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
}

TEST(ReadOnlyColor, IdentifierConversions) {
    TColor color = 0;
    ASSERT_TRUE(IdentToColor("clQARNReadOnly", color));
    EXPECT_EQ(color, GetReadOnlyColor());
    EXPECT_FALSE(IdentToColor("clqarnreadonly", color));
    ASSERT_TRUE(IdentToColor("clRed", color));
    EXPECT_EQ(color, clRed);
    ASSERT_TRUE(IdentToColor("CLWINDOW", color)); // the platform's names ignore case
    EXPECT_EQ(color, clWindow);

    struct Case {
        TColor Color;
        const char* Ident;
    } cases[] = {
        {0x70123456, "clQARNReadOnly"},
        {GetReadOnlyColor(), "clQARNReadOnly"},
        {clRed, "clRed"},
        {clWindow, "clWindow"},
        // These carry some of the marker's bits but are not the read-only colour.
        {clNone, "clNone"},
        {clDefault, "clDefault"},
    };
    for (const auto& c : cases) {
        std::string ident;
        ASSERT_TRUE(ColorToIdent(c.Color, ident)) << std::hex << c.Color;
        EXPECT_EQ(ident, c.Ident);
    }
    std::string ident;
    EXPECT_FALSE(ColorToIdent(0x30000000, ident));
    EXPECT_FALSE(ColorToIdent(0x123456, ident));
}
