// Damaged copies of a real table: every one must give the data-corrupt error
// (or read cleanly), never a crash, a hang or a huge allocation. This file is
// also built with the address and undefined-behaviour sanitizers.
#include "TestFiles.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace pdx;

namespace {

// Reads every field and blob of every record.
void ReadEverything(const std::filesystem::path& db) {
    TTableReader reader(db);
    for (reader.First(); !reader.Eof(); reader.Next()) {
        for (std::size_t i = 0; i < reader.Header().Fields.size(); ++i) {
            int f = static_cast<int>(i);
            if (IsBlobType(reader.Header().Fields[i].Type))
                reader.GetBlob(f);
            else if (reader.Header().Fields[i].Type != TFieldType::Bytes)
                reader.GetString(f);
        }
    }
}

void PutLE16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

struct Damage {
    const char* Name;
    std::function<void(std::string& db, std::string& mb)> Apply;
};

} // namespace

TEST(Damaged, EachDamageGivesDataCorrupt) {
    PDX_REQUIRE_SAMPLES();
    const std::string db0 = ReadFileBytes(pdxtest::ParadoxSamples() / "TypSammlung.DB");
    const std::string mb0 = ReadFileBytes(pdxtest::ParadoxSamples() / "TypSammlung.MB");
    const std::size_t block1 = 0x800; // header size of this table
    // Record 3 of the block ("Fünfter Datensatz") holds the memo pointer.
    const std::size_t memoRef = block1 + 6 + 2 * 366 + 30 + 8 + 8 + 2 + 4 + 17 + 4 + 4 + 8 + 1;
    const Damage damages[] = {
        {"zero-length file", [](std::string& db, std::string&) { db.clear(); }},
        {"truncated header", [](std::string& db, std::string&) { db.resize(0x70); }},
        {"header size past the end", [](std::string& db, std::string&) { PutLE16(db, 2, 0xF000); }},
        {"truncated data block", [](std::string& db, std::string&) { db.resize(0x900); }},
        {"first block out of range", [](std::string& db, std::string&) { PutLE16(db, 0x0E, 200); }},
        {"next block out of range",
         [&](std::string& db, std::string&) { PutLE16(db, block1, 999); }},
        {"block chain loops", [&](std::string& db, std::string&) { PutLE16(db, block1, 1); }},
        {"record count in block",
         [&](std::string& db, std::string&) { PutLE16(db, block1 + 4, 7); }},
        {"header record count", [](std::string& db, std::string&) { PutLE16(db, 6, 9); }},
        {"unknown field type", [](std::string& db, std::string&) { db[0x78] = 0x33; }},
        {"record size mismatch", [](std::string& db, std::string&) { PutLE16(db, 0, 300); }},
        // The number field four bytes wide, the money field after it twelve:
        // the record and every later field keep their places.
        {"number fields not their type's width",
         [](std::string& db, std::string&) {
             db[0x7B] = 4;
             db[0x7D] = 12;
         }},
        {"block size zero", [](std::string& db, std::string&) { db[5] = 0; }},
        {"field count huge", [](std::string& db, std::string&) { PutLE16(db, 0x21, 0xFFFF); }},
        {"blob offset past the end",
         [&](std::string& db, std::string&) { db[memoRef + 2] = 0x7F; }},
        {"blob length huge", [&](std::string& db, std::string&) { db[memoRef + 7] = 0x7F; }},
        {"blob slot wrong", [&](std::string& db, std::string&) { db[memoRef] = 0x10; }},
        {"blob block type", [](std::string&, std::string& mb) { mb[0x1000] = 2; }},
        {"blob length mismatch", [&](std::string& db, std::string&) { db[memoRef + 4] = 0x29; }},
        {"blob file truncated", [](std::string&, std::string& mb) { mb.resize(0x1100); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.Name);
        TScratchDir dir;
        std::string db = db0, mb = mb0;
        d.Apply(db, mb);
        WriteFileBytes(dir / "T.DB", db);
        WriteFileBytes(dir / "T.MB", mb);
        try {
            ReadEverything(dir / "T.DB");
            ADD_FAILURE() << "no error";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.Category(), ecDataCorrupt) << e.what();
        }
    }
}

TEST(Damaged, PasswordProtectedTableIsRefused) {
    PDX_REQUIRE_SAMPLES();
    TScratchDir dir;
    std::string db = ReadFileBytes(pdxtest::ParadoxSamples() / "TypSammlung.DB");
    db[0x5C] = 0x12; // encryption key of a level 4+ table
    WriteFileBytes(dir / "T.DB", db);
    try {
        TTableReader reader(dir / "T.DB");
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Category(), ecSecurity);
        EXPECT_NE(std::string(e.what()).find("password"), std::string::npos);
    }
}

// Random bytes changed in the header, the data block and the blob file: the
// reader either reads the table or raises an engine error.
TEST(Damaged, RandomCorruptionNeverCrashes) {
    PDX_REQUIRE_SAMPLES();
    const std::string db0 = ReadFileBytes(pdxtest::ParadoxSamples() / "TypSammlung.DB");
    const std::string mb0 = ReadFileBytes(pdxtest::ParadoxSamples() / "TypSammlung.MB");
    std::mt19937 rng(8);
    TScratchDir dir;
    int errors = 0;
    for (int round = 0; round < 400; ++round) {
        std::string db = db0, mb = mb0;
        int changes = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < changes; ++i) {
            bool inHeader = rng() % 2 == 0;
            std::size_t at = inHeader ? rng() % 0x300 : 0x800 + rng() % (db.size() - 0x800);
            db[at] = static_cast<char>(rng());
        }
        if (rng() % 4 == 0)
            mb[0x1000 + rng() % 0x200] = static_cast<char>(rng());
        WriteFileBytes(dir / "T.DB", db);
        WriteFileBytes(dir / "T.MB", mb);
        try {
            ReadEverything(dir / "T.DB");
        } catch (const EDBEngineError&) {
            ++errors;
        }
    }
    EXPECT_GT(errors, 0);
}
