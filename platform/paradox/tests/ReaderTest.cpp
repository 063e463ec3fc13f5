#include "PxlibCheck.h"
#include "TestFiles.h"
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>

#include <gtest/gtest.h>

using namespace pdx;
using pdxtest::ParadoxSamples;

TEST(Reader, SampleTablesMatchPxlib) {
    PDX_REQUIRE_SAMPLES();
    for (const char* name : {"TypSammlung.DB", "biolife.db"})
        pdxtest::CompareWithPxlib(ParadoxSamples() / name);
}

TEST(Reader, TypSammlungHeader) {
    PDX_REQUIRE_SAMPLES();
    TTableReader reader(ParadoxSamples() / "TypSammlung.DB");
    const TTableHeader& h = reader.Header();
    EXPECT_EQ(h.Level(), 7);
    EXPECT_TRUE(h.IsKeyed());
    EXPECT_EQ(h.KeyFieldCount, 2);
    EXPECT_EQ(h.CodePage, 1252);
    EXPECT_EQ(h.BlockSize, 2048u);
    EXPECT_EQ(h.SortOrderName, "ANSIINTL");
    EXPECT_EQ(h.AutoInc, 5);
    ASSERT_EQ(h.Fields.size(), 14u);
    std::string types;
    for (const TFieldDesc& f : h.Fields)
        types += FieldTypeLetter(f.Type);
    EXPECT_EQ(types, "AN$SI#DT@ML+BY");
    EXPECT_EQ(h.Fields[2].Name, "W\xe4hrung"); // cp1252 bytes kept as they are
    EXPECT_EQ(h.Fields[5].Decimals, 6);
    EXPECT_EQ(h.FieldIndex("memo"), 9);
}

TEST(Reader, TypSammlungValuesInKeyOrder) {
    PDX_REQUIRE_SAMPLES();
    TTableReader reader(ParadoxSamples() / "TypSammlung.DB");
    std::vector<std::string> keys;
    for (reader.First(); !reader.Eof(); reader.Next())
        keys.push_back(reader.GetString(0));
    EXPECT_EQ(keys,
              (std::vector<std::string>{"AAA Irgendein Text", "Erste Zeile", "F\xfcnfter Datensatz",
                                        "Null-Werte", "Zweite Zeile"}));

    reader.MoveTo(0); // AAA: 40 everywhere, 1970-01-01
    EXPECT_EQ(reader.GetFloat(1), 40.0);
    EXPECT_EQ(reader.GetInteger(3), 40);
    EXPECT_EQ(reader.GetString(5), "40.000000");
    EXPECT_EQ(reader.GetDateTime(6), 25569.0);
    EXPECT_TRUE(reader.IsNull(10)); // logical left blank
    EXPECT_TRUE(reader.IsNull(9));  // no memo

    reader.MoveTo(1); // blanks are not zeros
    EXPECT_TRUE(reader.IsNull(2));
    EXPECT_TRUE(reader.IsNull(3));
    EXPECT_TRUE(reader.IsNull(5));
    EXPECT_TRUE(reader.IsNull(6));
    EXPECT_FALSE(reader.IsNull(10));
    EXPECT_FALSE(reader.GetBoolean(10));

    reader.MoveTo(2); // the memo lives in a shared blob block
    EXPECT_EQ(reader.GetBlob(9), "Dies ist eine Memo im 'F\xfcnften Datensat'");
    EXPECT_EQ(reader.GetString(5), "13.123457");
    EXPECT_DOUBLE_EQ(reader.GetDateTime(7), 4212000 / 86400000.0); // 01:10:12

    reader.MoveTo(3); // zeros are not blanks
    EXPECT_FALSE(reader.IsNull(1));
    EXPECT_EQ(reader.GetFloat(1), 0.0);
    EXPECT_FALSE(reader.IsNull(3));

    reader.MoveTo(4);
    EXPECT_EQ(reader.GetInteger(3), -40);
    EXPECT_EQ(reader.GetString(5), "-40.000000");
    EXPECT_TRUE(reader.GetBoolean(10));
    EXPECT_EQ(reader.GetInteger(11), 2);
}

TEST(Reader, BiolifeBlobs) {
    PDX_REQUIRE_SAMPLES();
    const auto db = ParadoxSamples() / "biolife.db";
    TTableReader reader(db);
    EXPECT_EQ(reader.Header().Level(), 4);
    EXPECT_EQ(reader.Header().CodePage, 437);
    EXPECT_EQ(reader.RecordCount(), 28);
    int pictures = 0;
    for (reader.First(); !reader.Eof(); reader.Next()) {
        std::string picture = reader.GetBlob(7);
        ASSERT_GE(picture.size(), 2u);
        EXPECT_EQ(picture.substr(0, 2), "BM");
        ++pictures;
    }
    EXPECT_EQ(pictures, 28);
    reader.MoveTo(0);
    EXPECT_EQ(reader.GetBlob(6).substr(0, 20), "Also known as the bi");
    EXPECT_GT(pdxtest::CheckBlobs(db), 28);
}

TEST(Reader, MissingFileAndFolderAreOsErrors) {
    TScratchDir dir;
    try {
        TTableReader reader(dir / "NOPE.DB");
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), errNoSuchFile);
    }
    try {
        TTableReader reader(dir / "nofolder" / "NOPE.DB");
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), errNoSuchPath);
    }
}
