// Tables of thousands to hundreds of thousands of rows in 2 KB blocks, as the
// projects of older versions hold them, written fresh, appended whole and
// edited in place, then read back by pxlib: every row, the primary index
// with the rows through it in key order, and every secondary index.
#include <PxlibCheck.h>
#include <ScratchDir.h>
#include <pdx/RowAppend.h>
#include <pdx/Table.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#ifdef ZT_HAVE_PXLIB
using namespace pdx;
using pdxtest::CompareIndexesWithPxlib;

namespace {

namespace fs = std::filesystem;

// A key of 28 bytes and rows of 44: 46 rows to a data block and 60 entries
// to an index block, so that 3,000 rows take an index of two levels and
// 300,000 one of three.
void Define(TTable& t, const fs::path& folder, const std::string& name) {
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.FieldDefs() = {{"GRP", TFieldType::Long, 0, true},
                     {"NAME", TFieldType::Alpha, 24, true},
                     {"VAL", TFieldType::Long, 0, false},
                     {"NOTE", TFieldType::Alpha, 12, false}};
    t.IndexDefs() = {{name, "GRP;NAME", ixPrimary | ixUnique}, {"BYVAL", "VAL", 0}};
}

// Creates the table empty in 2 KB blocks: the engine keeps the block size of
// a table it finds, so the files it creates (with no block yet) are given
// that size and moved into folder.
void CreateSmallBlocks(const fs::path& folder, const std::string& name) {
    const fs::path made = folder / ("made" + name);
    fs::create_directory(made);
    {
        TTable t;
        Define(t, made, name);
        t.CreateTable();
    }
    for (const auto& item : fs::directory_iterator(made)) {
        const std::string ext = item.path().extension().string();
        if (ext == ".DB" || ext == ".PX" || ext.starts_with(".XG") || ext.starts_with(".YG")) {
            std::FILE* f = std::fopen(item.path().c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            std::fseek(f, 5, SEEK_SET);
            std::fputc(2, f);
            std::fclose(f);
        }
        if (item.path().filename() != kEngineLockFile)
            fs::copy_file(item.path(), folder / item.path().filename());
    }
}

TKey KeyOf(int n) {
    return {n % 7, "row " + std::to_string(n * 7919 % 1000003)};
}

void SetRow(TTable& t, int n) {
    const TKey key = KeyOf(n);
    t.FieldByName("GRP").SetAsInteger(static_cast<int>(key[0].Integer()));
    t.FieldByName("NAME").SetAsString(key[1].Text());
    t.FieldByName("VAL").SetAsInteger(n % 1000);
    if (n % 5)
        t.FieldByName("NOTE").SetAsString("note " + std::to_string(n));
}

struct TSizeCase {
    int Rows;
    int Levels; // of the primary index
    // Every row read by pxlib after each step, else after the last alone
    // (the index files after each): reading them takes pxlib seconds.
    bool EveryRowEachStep;
};

class LargeTables : public ::testing::TestWithParam<TSizeCase> {};

TEST_P(LargeTables, ReadByPxlibFreshAppendedAndEditedInPlace) {
    const TSizeCase& c = GetParam();
    TScratchDir dir;
    CreateSmallBlocks(dir.Path(), "FRESH");
    CreateSmallBlocks(dir.Path(), "COPY");
    if (HasFatalFailure())
        return;
    {
        // Fresh: rows posted out of key order.
        TTable t;
        Define(t, dir.Path(), "FRESH");
        t.Open();
        std::vector<int> order(static_cast<std::size_t>(c.Rows));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(c.Rows));
        for (const int n : order) {
            t.Insert();
            SetRow(t, n);
            t.Post();
        }
        t.Close();
    }
    EXPECT_EQ(TDataFile(dir / "FRESH.DB").Header().BlockSize, 2048u);
    EXPECT_EQ(CompareIndexesWithPxlib(dir / "FRESH.DB", c.EveryRowEachStep), c.Levels);
    {
        // Appended whole, in key order.
        TTable source, dest;
        Define(source, dir.Path(), "FRESH");
        Define(dest, dir.Path(), "COPY");
        source.Open();
        dest.Open();
        TRowAppend append(source, dest, TRowAppend::ByPosition(4));
        ASSERT_TRUE(append.Covers());
        EXPECT_EQ(append.AppendAll([] {}), static_cast<std::size_t>(c.Rows));
        dest.Close();
        source.Close();
    }
    EXPECT_EQ(CompareIndexesWithPxlib(dir / "COPY.DB", c.EveryRowEachStep), c.Levels);
    {
        // Edited in place: a non-key field of some rows, some rows deleted
        // and some added, each block's rows and counts moving.
        TTable t;
        Define(t, dir.Path(), "COPY");
        t.Open();
        for (int k = 0; k < 20; ++k) {
            ASSERT_TRUE(t.FindKey(KeyOf(k * 97)));
            t.Edit();
            t.FieldByName("VAL").SetAsInteger(5000 + k);
            t.Post();
        }
        for (int k = 0; k < 10; ++k) {
            ASSERT_TRUE(t.FindKey(KeyOf((k + 3) * 31)));
            t.Delete();
        }
        for (int k = 0; k < 10; ++k) {
            t.Insert();
            SetRow(t, c.Rows + k);
            t.Post();
        }
        t.Close();
    }
    EXPECT_EQ(CompareIndexesWithPxlib(dir / "COPY.DB"), c.Levels);
}

INSTANTIATE_TEST_SUITE_P(Rows, LargeTables,
                         ::testing::Values(TSizeCase{3000, 2, true}, TSizeCase{30000, 2, true},
                                           TSizeCase{300000, 3, false}),
                         [](const ::testing::TestParamInfo<TSizeCase>& info) {
                             return std::to_string(info.param.Rows);
                         });

} // namespace
#endif
