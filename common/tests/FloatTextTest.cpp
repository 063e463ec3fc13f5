/*
 * Tests number formatting and parsing with a settable global decimal separator, restoring '.'
 * after each change.
 */
#include "qarn/L_FloatText.h"

#include <gtest/gtest.h>

using namespace qarn;

// Halves round away from zero: 2.5 becomes 3 and -0.25 becomes -0.3. 17 decimals still give the
// fixed form, while 18 and -1 give the shortest form.
TEST(FloatText, FixedAndGeneralForms) {
    const struct {
        int Decimals;
        double X;
        const char* Text;
    } cases[] = {
        {0, 2.5, "3"},    {2, 1.5, "1.50"},     {17, 0.5, "0.50000000000000000"},
        {18, 2.5, "2.5"}, {-1, 0.125, "0.125"}, {1, -0.25, "-0.3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrDec(c.Decimals, c.X), c.Text) << c.Decimals << " " << c.X;
    SetDecimalSeparator(',');
    EXPECT_EQ(FloatToStrDec(1, 2.25), "2,3");
    EXPECT_EQ(FloatToStrDec(-1, 2.25), "2,25");
    SetDecimalSeparator('.');
}

// StrToFloatSep uses the separator it is given, leaves the global separator alone and returns the
// default on failure. StrToFloatDefault trims spaces, accepts an exponent and uses the global
// separator.
TEST(FloatText, TextToFloatWithSeparator) {
    EXPECT_EQ(StrToFloatSep("1,5", ',', 0), 1.5);
    EXPECT_EQ(GetDecimalSeparator(), '.');
    EXPECT_EQ(StrToFloatSep("1.5", ',', 9), 9);
    EXPECT_EQ(StrToFloatSep("abc", '.', 7), 7);
    EXPECT_EQ(StrToFloatDefault(" -2.5e1 ", 0), -25);
    SetDecimalSeparator(',');
    EXPECT_EQ(StrToFloatDefault("3,25", 0), 3.25);
    SetDecimalSeparator('.');
}
