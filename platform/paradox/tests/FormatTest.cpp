#include "../src/BcdText.h"
#include <pdx/Format.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace pdx;

TEST(Format, IntegersRoundTripAndSortBytewise) {
    const std::int32_t values[] = {-2147483647, -40, -1, 0, 1, 40, 2147483647};
    std::uint8_t previous[4] = {};
    for (std::int32_t v : values) {
        std::uint8_t raw[4];
        EncodeLong(raw, v);
        std::int32_t back = 7;
        ASSERT_TRUE(DecodeLong(raw, back));
        EXPECT_EQ(back, v);
        if (v != values[0]) {
            EXPECT_LT(std::memcmp(previous, raw, 4), 0) << v;
        }
        std::memcpy(previous, raw, 4);
    }
    for (std::int16_t v :
         {std::int16_t(-32767), std::int16_t(-40), std::int16_t(0), std::int16_t(32767)}) {
        std::uint8_t raw[2];
        EncodeShort(raw, v);
        std::int16_t back = 7;
        ASSERT_TRUE(DecodeShort(raw, back));
        EXPECT_EQ(back, v);
    }
}

TEST(Format, DoublesRoundTripAndSortBytewise) {
    const double values[] = {-1e300, -40.5, -1e-300, 0.0, 1e-300, 13.002, 1e300};
    std::uint8_t previous[8] = {};
    for (double v : values) {
        std::uint8_t raw[8];
        EncodeDouble(raw, v);
        double back = 7;
        ASSERT_TRUE(DecodeDouble(raw, back));
        EXPECT_EQ(back, v);
        if (v != values[0]) {
            EXPECT_LT(std::memcmp(previous, raw, 8), 0) << v;
        }
        std::memcpy(previous, raw, 8);
    }
}

TEST(Format, BlankIsNotZero) {
    std::uint8_t zero8[8] = {}, zero4[4] = {}, zero2[2] = {}, zero1[1] = {};
    double d;
    std::int32_t l;
    std::int16_t s;
    bool b;
    EXPECT_FALSE(DecodeDouble(zero8, d));
    EXPECT_FALSE(DecodeLong(zero4, l));
    EXPECT_FALSE(DecodeShort(zero2, s));
    EXPECT_FALSE(DecodeLogical(zero1, b));
    EncodeDouble(zero8, 0.0);
    ASSERT_TRUE(DecodeDouble(zero8, d));
    EXPECT_EQ(d, 0.0);
    EncodeLogical(zero1, false);
    ASSERT_TRUE(DecodeLogical(zero1, b));
    EXPECT_FALSE(b);
}

// Blank is every byte 0, read a word at a time and then byte by byte: a
// byte set at any place, in a run of any length, is seen.
TEST(Format, BlankMeansEveryByteZero) {
    std::uint8_t bytes[24] = {};
    for (std::size_t size = 0; size <= sizeof bytes; ++size) {
        EXPECT_TRUE(IsBlank(bytes, size)) << size;
        for (std::size_t at = 0; at < size; ++at) {
            bytes[at] = 0x80;
            EXPECT_FALSE(IsBlank(bytes, size)) << size << " " << at;
            bytes[at] = 0;
        }
    }
    // Bytes past the size are not read as the field's.
    bytes[5] = 1;
    EXPECT_TRUE(IsBlank(bytes, 5));
    EXPECT_TRUE(IsBlank(bytes + 6, 18));
}

TEST(Format, BcdRoundTrip) {
    struct Case {
        const char* In;
        std::uint16_t Decimals;
        const char* Out;
    } cases[] = {
        {"40", 6, "40.000000"},
        {"-40", 6, "-40.000000"},
        {"13.1234567", 6, "13.123456"},
        {"0", 2, "0.00"},
        {"-0", 2, "0.00"},
        {"12345678901234567890", 0, "12345678901234567890"},
        {"0.5", 32, "0.50000000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        std::uint8_t raw[17];
        ASSERT_TRUE(EncodeBcd(raw, c.Decimals, c.In)) << c.In;
        std::string text;
        ASSERT_TRUE(DecodeBcd(raw, c.Decimals, text)) << c.In;
        EXPECT_EQ(text, c.Out);
    }
    std::uint8_t raw[17];
    EXPECT_FALSE(EncodeBcd(raw, 2, "1e5"));
    EXPECT_FALSE(EncodeBcd(raw, 30, "123")); // three integer digits do not fit in two
    std::uint8_t blank[17] = {0x06};
    std::string text;
    EXPECT_FALSE(DecodeBcd(blank, 6, text));
}

// A BCD value read as a number is the double strtod reads from its text,
// whether worked out from its digits or read from the text.
TEST(Format, BcdValueIsItsTextAsStrtodReadsIt) {
    struct Case {
        const char* In;
        std::uint16_t Decimals;
    } cases[] = {
        {"40", 6},
        {"-40", 6},
        {"0.1", 1},
        {"-0", 2},
        {"13.1234567", 6},
        {"999999999999999", 0},            // fifteen digits
        {"9999999999999999", 0},           // sixteen: read from the text
        {"123456789.123456", 6},           // fifteen digits
        {"1234567890.123456", 6},          // sixteen
        {"0.0000000000000000000001", 22},  // the last power of ten that is exact
        {"0.00000000000000000000001", 23}, // past it
        {"0.5", 32},
        {"-12345678901234567890123456789012", 0},
    };
    for (const Case& c : cases) {
        std::uint8_t raw[17];
        ASSERT_TRUE(EncodeBcd(raw, c.Decimals, c.In)) << c.In;
        std::string text;
        ASSERT_TRUE(DecodeBcd(raw, c.Decimals, text)) << c.In;
        const double value = BcdValue(raw, c.Decimals);
        EXPECT_EQ(value, std::strtod(text.c_str(), nullptr)) << c.In;
        EXPECT_EQ(std::signbit(value), text.starts_with('-')) << c.In;
    }
    // A zero marked negative (its digits inverted) reads as zero, unsigned,
    // as does a digit half above 9 as 9.
    std::uint8_t negativeZero[17];
    std::memset(negativeZero, 0xFF, sizeof negativeZero);
    negativeZero[0] = 0x02;
    EXPECT_EQ(BcdValue(negativeZero, 2), 0.0);
    EXPECT_FALSE(std::signbit(BcdValue(negativeZero, 2)));
    std::uint8_t overNine[17] = {0x82, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAF};
    std::string text;
    ASSERT_TRUE(DecodeBcd(overNine, 2, text));
    EXPECT_EQ(BcdValue(overNine, 2), std::strtod(text.c_str(), nullptr));
    std::uint8_t blank[17] = {0x06};
    EXPECT_EQ(BcdValue(blank, 6), 0.0);
}

TEST(Format, DatesCountDaysSince18991230) {
    EXPECT_EQ(DateToDateTime(693594), 0.0);
    EXPECT_EQ(DateToDateTime(719163), 25569.0); // 1970-01-01
    EXPECT_EQ(DateTimeToDate(25569.75), 719163);
    EXPECT_EQ(DateTimeToTime(0.5), 43200000);
    EXPECT_DOUBLE_EQ(TimeToDateTime(4212000), 4212000 / 86400000.0);
    // 1970-01-01 11:00 as TypSammlung stores it.
    EXPECT_DOUBLE_EQ(TimestampToDateTime(62135722800000.0), 25569.0 + 11.0 / 24);
    EXPECT_EQ(DateTimeToTimestamp(25569.0 + 11.0 / 24), 62135722800000.0);
    // Before 1899-12-30 the fraction counts away from zero.
    double ts = DateTimeToTimestamp(-1.25);
    EXPECT_DOUBLE_EQ(TimestampToDateTime(ts), -1.25);
}

TEST(Format, AlphaStopsAtNulAndPads) {
    std::uint8_t raw[6];
    EncodeAlpha(raw, sizeof raw, "ab\xe9");
    EXPECT_EQ(std::memcmp(raw, "ab\xe9\0\0\0", 6), 0);
    std::string v;
    ASSERT_TRUE(DecodeAlpha(raw, sizeof raw, v));
    EXPECT_EQ(v, "ab\xe9");
    EncodeAlpha(raw, sizeof raw, "abcdefgh");
    ASSERT_TRUE(DecodeAlpha(raw, sizeof raw, v));
    EXPECT_EQ(v, "abcdef");
    EncodeAlpha(raw, sizeof raw, "");
    EXPECT_FALSE(DecodeAlpha(raw, sizeof raw, v));
}
