// Tables written by pxlib, read back by our reader: every type pxlib writes,
// blanks, cp1252 names and thousands of records over many blocks.
#include "TestFiles.h"
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>

#include <gtest/gtest.h>

#ifdef ZT_HAVE_PXLIB
extern "C" {
#include <paradox.h>
}

using namespace pdx;

namespace {

struct Column {
    const char* Name;
    char Type;
    int Size;
};

// Name bytes in cp1252: "Größe" and "Café".
const Column kColumns[] = {
    {"Text", pxfAlpha, 20},
    {"Gr\xf6\xdf"
     "e",
     pxfShort, 2},
    {"Long", pxfLong, 4},
    {"Caf\xe9", pxfNumber, 8},
    {"Money", pxfCurrency, 8},
    {"Day", pxfDate, 4},
    {"Clock", pxfTime, 4},
    {"Stamp", pxfTimestamp, 8},
    {"Flag", pxfLogical, 1},
    {"Raw", pxfBytes, 6},
};
constexpr int kRecords = 5000;

bool BlankAt(int record, int column) {
    return (record + column) % 7 == 0;
}

std::string TextFor(int i) {
    return "Zeile \xe4 " + std::to_string(i);
}

void WriteWithPxlib(const std::filesystem::path& file) {
    pxdoc_t* doc = PX_new();
    constexpr int kN = sizeof kColumns / sizeof kColumns[0];
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, kN * sizeof(pxfield_t), "fields"));
    int recordSize = 0;
    for (int c = 0; c < kN; ++c) {
        fields[c].px_fname = PX_strdup(doc, kColumns[c].Name);
        fields[c].px_ftype = kColumns[c].Type;
        fields[c].px_flen = kColumns[c].Size;
        fields[c].px_fdc = 0;
        recordSize += kColumns[c].Size;
    }
    ASSERT_EQ(PX_create_file(doc, fields, kN, file.c_str(), pxfFileTypNonIndexDB), 0);
    PX_set_value(doc, "codepage", 1252);
    std::vector<char> record(static_cast<std::size_t>(recordSize));
    for (int i = 0; i < kRecords; ++i) {
        std::fill(record.begin(), record.end(), 0);
        char* p = record.data();
        for (int c = 0; c < kN; ++c) {
            if (!BlankAt(i, c)) {
                switch (c) {
                case 0:
                    PX_put_data_alpha(doc, p, 20, const_cast<char*>(TextFor(i).c_str()));
                    break;
                case 1:
                    PX_put_data_short(doc, p, 2, static_cast<short>(i - 2500));
                    break;
                case 2:
                    PX_put_data_long(doc, p, 4, i * 1000 - 2000000);
                    break;
                case 3:
                    PX_put_data_double(doc, p, 8, i / 3.0 - 100);
                    break;
                case 4:
                    PX_put_data_double(doc, p, 8, i * 0.25);
                    break;
                case 5:
                    PX_put_data_long(doc, p, 4, 730000 + i);
                    break;
                case 6:
                    PX_put_data_long(doc, p, 4, i * 1000);
                    break;
                case 7:
                    PX_put_data_double(doc, p, 8, (730000.0 + i) * 86400000.0 + i);
                    break;
                case 8:
                    PX_put_data_byte(doc, p, 1, static_cast<char>(i % 2));
                    break;
                case 9: {
                    char raw[6] = {1, 2, 3, 4, 5, static_cast<char>(i)};
                    PX_put_data_bytes(doc, p, 6, raw);
                    break;
                }
                }
            }
            p += kColumns[c].Size;
        }
        ASSERT_GE(PX_put_record(doc, record.data()), 0);
    }
    PX_close(doc);
    PX_delete(doc);
}

} // namespace

TEST(PxlibRoundTrip, EveryTypeOverManyBlocks) {
    TScratchDir dir;
    const auto file = dir / "pxwrite.db";
    WriteWithPxlib(file);
    if (HasFatalFailure())
        return;
    TTableReader reader(file);
    const TTableHeader& h = reader.Header();
    ASSERT_EQ(reader.RecordCount(), kRecords);
    EXPECT_GT(reader.Data().Blocks().size(), 50u);
    EXPECT_EQ(h.Fields[1].Name, "Gr\xf6\xdf"
                                "e");
    EXPECT_EQ(h.FieldIndex("Caf\xe9"), 3);
    int i = 0;
    for (reader.First(); !reader.Eof(); reader.Next(), ++i) {
        SCOPED_TRACE(i);
        for (int c = 0; c < 10; ++c)
            ASSERT_EQ(reader.IsNull(c), BlankAt(i, c)) << "column " << c;
        if (!BlankAt(i, 0)) {
            EXPECT_EQ(reader.GetString(0), TextFor(i));
        }
        if (!BlankAt(i, 1)) {
            EXPECT_EQ(reader.GetInteger(1), i - 2500);
        }
        if (!BlankAt(i, 2)) {
            EXPECT_EQ(reader.GetInteger(2), i * 1000 - 2000000);
        }
        if (!BlankAt(i, 3)) {
            EXPECT_EQ(reader.GetFloat(3), i / 3.0 - 100);
        }
        if (!BlankAt(i, 4)) {
            EXPECT_EQ(reader.GetFloat(4), i * 0.25);
        }
        if (!BlankAt(i, 5)) {
            EXPECT_EQ(reader.GetDateTime(5), 730000 + i - 693594);
        }
        if (!BlankAt(i, 6)) {
            EXPECT_DOUBLE_EQ(reader.GetDateTime(6), i * 1000 / 86400000.0);
        }
        if (!BlankAt(i, 7)) {
            EXPECT_DOUBLE_EQ(reader.GetDateTime(7), 730000 + i - 693594 + i / 86400000.0);
        }
        if (!BlankAt(i, 8)) {
            EXPECT_EQ(reader.GetBoolean(8), i % 2 == 1);
        }
        if (!BlankAt(i, 9)) {
            EXPECT_EQ(reader.GetBytes(9), std::string("\1\2\3\4\5", 5) + static_cast<char>(i));
        }
    }
    EXPECT_EQ(i, kRecords);
}

TEST(PxlibRoundTrip, EncryptedTableIsRefused) {
    TScratchDir dir;
    const auto file = dir / "secret.db";
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t), "fields"));
    fields[0] = {PX_strdup(doc, "Name"), pxfAlpha, 10, 0};
    ASSERT_EQ(PX_create_file(doc, fields, 1, file.c_str(), pxfFileTypNonIndexDB), 0);
    PX_set_parameter(doc, "password", "geheim");
    char record[10] = "abc";
    PX_put_record(doc, record);
    PX_close(doc);
    PX_delete(doc);
    try {
        TTableReader reader(file);
        FAIL() << "an encrypted table was opened";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Category(), ecSecurity);
    }
}
#endif
