#include "plat/Text.h"

#include "plat/Exceptions.h"
#include "plat/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>

using namespace plat;

TEST(Cp1252, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Cp1252, ConvertsToAndFromUtf8) {
    struct Case {
        std::string Cp1252, Utf8;
    } cases[] = {
        {"Kopi\xEBren", "Kopiëren"},
        {"\x80 \x9F", "€ Ÿ"},
        {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252ToUtf8(c.Cp1252), c.Utf8);
        EXPECT_EQ(Utf8ToCp1252(c.Utf8), c.Cp1252);
    }
}

TEST(Cp1252, UnmappableAndMalformedBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToCp1252("a\u4E2Db"), "a?b");    // no Windows-1252 byte
    EXPECT_EQ(Utf8ToCp1252("\u0080"), "?");        // U+0080 is not the euro byte
    EXPECT_EQ(Utf8ToCp1252("x\xC3"), "x?");        // truncated sequence
    EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "??");     // overlong '/'
    EXPECT_EQ(Utf8ToCp1252("\xFF\xFEok"), "??ok"); // no lead byte
}

TEST(Format, Conversions) {
    struct Case {
        const char* Templ;
        std::vector<TFormatArg> Args;
        std::string Expected;
    } cases[] = {
        {"%d models", {12}, "12 models"},
        {"%5d|%-5d|%.4d", {42, 42, -42}, "   42|42   |-0042"},
        {"%s and %s", {"A", std::string("B")}, "A and B"},
        {"%.3s", {"abcdef"}, "abc"},
        {"%x %.8x %x", {255, 10, -1}, "FF 0000000A FFFFFFFF"},
        {"%x", {-1LL}, "FFFFFFFFFFFFFFFF"},
        {"%u", {-1}, "4294967295"},
        {"%f %.1f %.0f", {3.14159, 2.25, 2.5}, "3.14 2.3 3"},
        {"%.2f", {1.005}, "1.01"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%g %g", {0.5, 1e20}, "0.5 1E020"},
        {"%D %S", {1, "x"}, "1 x"},
        {"100%% %d%%", {5}, "100% 5%"},
        {"%1:s %0:s %s", {"a", "b", "c"}, "b a b"},
        {"%*d|%-*d|%.*f", {4, 7, 3, 8, 1, 2.25}, "   7|8  |2.3"},
        {"Update %d/%d.... data versie %d -> %d",
         {1, 20, 1011, 1012},
         "Update 1/20.... data versie 1011 -> 1012"},
        {"no placeholders", {nullptr}, "no placeholders"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.Templ, c.Args), c.Expected) << c.Templ;
}

TEST(Format, DecimalSeparatorFromSettings) {
    const TFormatSettings dutch{',', '.'};
    EXPECT_EQ(Format("%.2f %n", {1.5, 1234.5}, dutch), "1,50 1.234,50");
}

TEST(Format, ConversionErrors) {
    struct Case {
        const char* Templ;
        std::vector<TFormatArg> Args;
    } cases[] = {
        {"%d", {}},  {"%d", {nullptr}}, {"%s", {nullptr}}, {"%d", {"7"}},
        {"%f", {7}}, {"%s", {7}},       {"%k", {7}},       {"trailing %", {7}},
        {"%5", {7}}, {"%2:d", {1, 2}},  {"%*d", {"x", 1}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(Format(c.Templ, c.Args), EConvertError) << c.Templ;
    try {
        Format("Value %d", {});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "No argument for format '%d'");
    }
}

TEST(StrToInt, Table) {
    struct Case {
        const char* Text;
        bool Valid;
        std::int32_t Value;
    } cases[] = {
        {"0", true, 0},
        {"  42", true, 42},
        {"-17", true, -17},
        {"+8", true, 8},
        {"$1F", true, 31},
        {"0x10", true, 16},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"\t3", false, 0},
        {"12a", false, 0},
    };
    for (const auto& c : cases) {
        std::int32_t value = 99;
        EXPECT_EQ(TryStrToInt(c.Text, value), c.Valid) << c.Text;
        EXPECT_EQ(value, c.Valid ? c.Value : 99) << c.Text;
    }
    try {
        StrToInt("12x");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'12x' is not a valid integer value");
    }
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
}

TEST(StrToFloat, Table) {
    struct Case {
        const char* Text;
        char Separator;
        bool Valid;
        double Value;
    } cases[] = {
        {"1.5", '.', true, 1.5},    {" -2,25 ", ',', true, -2.25}, {"3", '.', true, 3},
        {".5", '.', true, 0.5},     {"1e3", '.', true, 1000},      {"2,5E-2", ',', true, 0.025},
        {"1,5", '.', false, 0},     {"1.5", ',', false, 0},        {"", '.', false, 0},
        {"1e", '.', false, 0},      {"abc", '.', false, 0},        {"1.2.3", '.', false, 0},
        {"1,000.5", '.', false, 0},
    };
    for (const auto& c : cases) {
        double value = 0;
        EXPECT_EQ(TryStrToFloat(c.Text, value, c.Separator), c.Valid) << c.Text;
        if (c.Valid) {
            EXPECT_DOUBLE_EQ(value, c.Value) << c.Text;
        }
    }
    EXPECT_THROW(StrToFloat("x1"), EConvertError);
}

TEST(FloatToStrF, Table) {
    using enum TFloatFormat;
    struct Case {
        double Value;
        TFloatFormat Format;
        int Precision, Digits;
        std::string Expected;
    } cases[] = {
        {1234.5678, ffFixed, 15, 2, "1234.57"},
        {-0.004, ffFixed, 15, 2, "0.00"},
        {0.125, ffFixed, 15, 2, "0.13"},
        {99.995, ffFixed, 15, 2, "100.00"},
        {1234567.5, ffNumber, 15, 1, "1,234,567.5"},
        {-1234.0, ffNumber, 15, 0, "-1,234"},
        {1234.5, ffExponent, 4, 2, "1.235E+03"},
        {0.00012, ffExponent, 3, 0, "1.20E-4"},
        {1234.5, ffGeneral, 15, 0, "1234.5"},
        {0.1, ffGeneral, 15, 0, "0.1"},
        {1e20, ffGeneral, 15, 0, "1E20"},
        {1.5e-7, ffGeneral, 15, 0, "1.5E-7"},
        {0.00001, ffGeneral, 15, 0, "0.00001"},
        {123456, ffGeneral, 3, 0, "1.23E5"},
        {0, ffGeneral, 15, 0, "0"},
        {0.5, ffGeneral, 18, 0, "0.5"},
        {1e30, ffFixed, 15, 2, "1E30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.Value, c.Format, c.Precision, c.Digits), c.Expected) << c.Value;
    EXPECT_EQ(FloatToStrF(2.5, ffFixed, 15, 1, {',', '.'}), "2,5");
    EXPECT_EQ(FloatToStr(1.0 / 3), "0.333333333333333");
}

TEST(Round, HalvesGoToEven) {
    const std::pair<double, std::int64_t> cases[] = {{0.5, 0},    {1.5, 2},    {2.5, 2},
                                                     {-0.5, 0},   {-1.5, -2},  {-2.5, -2},
                                                     {2.4999, 2}, {2.5001, 3}, {-7.6, -8}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Round(value), expected) << value;
    EXPECT_THROW(Round(1e300), EConvertError);
}

TEST(StringHelpers, AsciiCaseTrimAndHex) {
    EXPECT_EQ(UpperCase("mapInfo.dat \xEB"), "MAPINFO.DAT \xEB");
    EXPECT_EQ(LowerCase("DBID.LCK"), "dbid.lck");
    EXPECT_TRUE(SameText("Group.DB", "GROUP.db"));
    EXPECT_FALSE(SameText("Group.DB", "Group.DB "));
    EXPECT_EQ(Trim("\t  a b \r\n"), "a b");
    EXPECT_EQ(IntToHex(0x1A2B, 8), "00001A2B");
    EXPECT_EQ(IntToHex(-1, 4), "FFFFFFFFFFFFFFFF");
}

// A system error reads in Dutch where the program meets it, the system's own
// text elsewhere; an error code of another category keeps its message.
TEST(SystemErrorText, DutchForTheErrorsOfARunTheSystemsTextOtherwise) {
    EXPECT_EQ(plat::SystemErrorText(EROFS), "alleen-lezen bestandssysteem");
    EXPECT_EQ(plat::SystemErrorText(std::make_error_code(std::errc::permission_denied)),
              "geen toegang");
    EXPECT_EQ(plat::SystemErrorText(std::error_code(ENOSPC, std::system_category())), "schijf vol");
    EXPECT_EQ(plat::SystemErrorText(EDOM), std::strerror(EDOM));
    const std::error_code other = std::make_error_code(std::future_errc::no_state);
    EXPECT_EQ(plat::SystemErrorText(other), other.message());
}
