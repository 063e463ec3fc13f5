// Cross-check against pxlib, an independent reader of the format. pxlib is
// never given a .MB file (it aborts on them), so blob contents are checked by
// the callers against the blob leaders instead.
#pragma once

#include <pdx/DataFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef ZT_HAVE_PXLIB
extern "C" {
#include <paradox.h>
}
#endif

namespace pdxtest {

#ifdef ZT_HAVE_PXLIB
// Reads every record with pxlib and with our reader, and compares the raw
// records (as sets: the two may walk the blocks differently) and then every
// non-blob field's value as pxlib decodes it against ours.
inline void CompareWithPxlib(const std::filesystem::path& dbFile) {
    SCOPED_TRACE(dbFile.string());
    pdx::TTableReader reader(dbFile);
    const pdx::TTableHeader& h = reader.Header();
    std::vector<std::string> ours;
    for (reader.First(); !reader.Eof(); reader.Next())
        ours.emplace_back(reinterpret_cast<const char*>(reader.RecordData()), h.RecordSize);

    pxdoc_t* doc = PX_new();
    ASSERT_EQ(PX_open_file(doc, dbFile.c_str()), 0);
    ASSERT_EQ(PX_get_num_fields(doc), static_cast<int>(h.Fields.size()));
    ASSERT_EQ(PX_get_recordsize(doc), h.RecordSize);
    ASSERT_EQ(PX_get_num_records(doc), static_cast<int>(reader.RecordCount()));
    pxfield_t* pf = PX_get_fields(doc);
    for (std::size_t i = 0; i < h.Fields.size(); ++i) {
        EXPECT_EQ(std::string(pf[i].px_fname), h.Fields[i].Name);
        EXPECT_EQ(pf[i].px_ftype, static_cast<char>(h.Fields[i].Type));
        EXPECT_EQ(pf[i].px_flen, h.Fields[i].Size);
    }
    std::vector<std::string> theirs;
    std::vector<char> buffer(h.RecordSize);
    for (int r = 0; r < PX_get_num_records(doc); ++r) {
        ASSERT_NE(PX_get_record(doc, r, buffer.data()), nullptr) << "record " << r;
        theirs.emplace_back(buffer.data(), buffer.size());
    }
    auto sortedOurs = ours;
    std::sort(sortedOurs.begin(), sortedOurs.end());
    std::sort(theirs.begin(), theirs.end());
    ASSERT_TRUE(sortedOurs == theirs) << "records differ from pxlib's";

    // Field values, pxlib's decoding against ours, over our records.
    for (const std::string& rec : ours) {
        auto* raw = reinterpret_cast<const std::uint8_t*>(rec.data());
        for (const pdx::TFieldDesc& f : h.Fields) {
            SCOPED_TRACE(f.Name);
            char* p = const_cast<char*>(rec.data()) + f.Offset;
            if (pdx::IsBlobType(f.Type) || f.Type == pdx::TFieldType::Bytes)
                continue;
            if (pdx::FieldIsNull(f, raw)) {
                if (f.Type != pdx::TFieldType::BCD) {
                    EXPECT_TRUE(pdx::IsBlank(raw + f.Offset, f.Size));
                }
                continue;
            }
            switch (f.Type) {
            case pdx::TFieldType::Alpha: {
                char* v = nullptr;
                ASSERT_GT(PX_get_data_alpha(doc, p, f.Size, &v), 0);
                EXPECT_EQ(std::string(v), pdx::FieldString(f, raw));
                doc->free(doc, v);
                break;
            }
            case pdx::TFieldType::Short: {
                short v = 0;
                ASSERT_GT(PX_get_data_short(doc, p, f.Size, &v), 0);
                EXPECT_EQ(v, pdx::FieldInteger(f, raw));
                break;
            }
            case pdx::TFieldType::Long:
            case pdx::TFieldType::AutoInc:
            case pdx::TFieldType::Date:
            case pdx::TFieldType::Time: {
                long v = 0;
                ASSERT_GT(PX_get_data_long(doc, p, f.Size, &v), 0);
                EXPECT_EQ(static_cast<std::int32_t>(v), pdx::FieldInteger(f, raw));
                break;
            }
            case pdx::TFieldType::Number:
            case pdx::TFieldType::Money:
            case pdx::TFieldType::Timestamp: {
                double v = 0;
                ASSERT_GT(PX_get_data_double(doc, p, f.Size, &v), 0);
                EXPECT_EQ(v, pdx::FieldFloat(f, raw));
                break;
            }
            case pdx::TFieldType::Logical: {
                char v = 0;
                ASSERT_GT(PX_get_data_byte(doc, p, 1, &v), 0);
                EXPECT_EQ(v != 0, pdx::FieldBoolean(f, raw));
                break;
            }
            case pdx::TFieldType::BCD: {
                char* v = nullptr;
                ASSERT_GT(PX_get_data_bcd(doc, reinterpret_cast<unsigned char*>(p), f.Decimals, &v),
                          0);
                EXPECT_EQ(std::string(v), pdx::FieldString(f, raw));
                doc->free(doc, v);
                break;
            }
            default:
                break;
            }
        }
    }
    PX_close(doc);
    PX_delete(doc);
}
#else
inline void CompareWithPxlib(const std::filesystem::path&) {
    GTEST_SKIP() << "pxlib not available";
}
#endif

// Reads every blob of the table and checks it against its leader: the length
// the record gives, and for memos the leader's copy of the first bytes.
inline int CheckBlobs(const std::filesystem::path& dbFile) {
    pdx::TTableReader reader(dbFile);
    int read = 0;
    for (reader.First(); !reader.Eof(); reader.Next()) {
        for (std::size_t i = 0; i < reader.Header().Fields.size(); ++i) {
            const pdx::TFieldDesc& f = reader.Header().Fields[i];
            if (!pdx::IsBlobType(f.Type))
                continue;
            pdx::TBlobRef ref = pdx::ReadBlobRef(reader.RecordData() + f.Offset, f.Size);
            std::string blob = reader.GetBlob(static_cast<int>(i));
            std::size_t expected = ref.Length;
            if (f.Type == pdx::TFieldType::Graphic && blob.size() + 8 == ref.Length)
                expected -= 8;
            EXPECT_EQ(blob.size(), expected) << f.Name;
            if (f.Type == pdx::TFieldType::Memo) {
                std::size_t leader = std::min<std::size_t>(f.Size - 10u, blob.size());
                EXPECT_EQ(0, std::memcmp(blob.data(), reader.RecordData() + f.Offset, leader))
                    << f.Name;
            }
            if (ref.Length)
                ++read;
        }
    }
    return read;
}

} // namespace pdxtest
