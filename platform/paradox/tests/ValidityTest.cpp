// Validity files: the real ones read field by field, ours built in their
// structure, required fields enforced on Post, and a damaged file set aside.
#include "TestFiles.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Table.h>
#include <pdx/Validity.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace pdx;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Bytes(const fs::path& file) {
    const std::string s = ReadFileBytes(file);
    return {s.begin(), s.end()};
}

fs::path Sample(const std::string& relative) {
    return relative.rfind("TypSammlung", 0) == 0 ? pdxtest::ParadoxSamples() / relative
                                                 : pdxtest::CorpusDir() / relative;
}

struct TRealFile {
    const char* Db;
    const char* Val;
    std::vector<int> Required;
    std::vector<std::pair<int, std::string>> Pictures;
    bool Integrity;
};

const std::vector<TRealFile>& RealFiles() {
    static const std::vector<TRealFile> files = {
        {"TypSammlung.DB", "TypSammlung.VAL", {}, {{0, "###-####"}}, false},
        {"delphi-pascal-archive+database-samples/DataBase_Samples/_my_data/Firstb.db",
         "delphi-pascal-archive+database-samples/DataBase_Samples/_my_data/Firstb.VAL",
         {},
         {{5, "  .  ."}},
         false},
        {"delphi-pascal-archive+database-samples/DataBase_Samples/_my_data/lekarstva.DB",
         "delphi-pascal-archive+database-samples/DataBase_Samples/_my_data/lekarstva.VAL",
         {0, 1},
         {},
         false},
        {"delphi-pascal-archive+electro_store_system/tables/Categorias.DB",
         "delphi-pascal-archive+electro_store_system/tables/Categorias.VAL",
         {},
         {},
         true},
        {"delphi-pascal-archive+electro_store_system/tables/Familias.db",
         "delphi-pascal-archive+electro_store_system/tables/Familias.VAL",
         {},
         {},
         true},
    };
    return files;
}

// Copies of a file with the address slots of its check entries reduced to
// "set" or "not set": the original engine stores its memory addresses there.
std::vector<std::uint8_t> WithoutAddresses(std::vector<std::uint8_t> bytes) {
    std::size_t pos = 0x35;
    for (int e = 0; e < bytes[2]; ++e) {
        for (std::size_t slot = 4; slot < 28; slot += 4)
            if (GetU32(&bytes[pos + slot]) != 0)
                PutU32(&bytes[pos + slot], 1);
        pos += 28 + bytes[pos + 1]; // the files at hand hold pictures only
    }
    return bytes;
}

// The table-name slot of the field list holds the name the writer chose (the
// originals hold a path); every other byte must match.
void ExpectSameStructure(const std::vector<std::uint8_t>& oursRaw,
                         const std::vector<std::uint8_t>& theirsRaw, const TTableHeader& table) {
    const std::vector<std::uint8_t> ours = WithoutAddresses(oursRaw);
    const std::vector<std::uint8_t> theirs = WithoutAddresses(theirsRaw);
    ASSERT_EQ(ours.size(), theirs.size());
    const std::size_t fieldList = GetU32(theirs.data() + 9);
    const std::size_t nameAt = fieldList + 6 + 4 * table.Fields.size();
    const std::size_t nameLength = table.FileVersionId >= 12 ? 261 : 79;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        if (i >= nameAt && i < nameAt + nameLength)
            continue;
        EXPECT_EQ(ours[i], theirs[i]) << "byte " << i;
    }
}

TTable& Named(TTable& t, const fs::path& folder, const std::string& name) {
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    return t;
}

void CreateOrders(const fs::path& folder) {
    TTable t;
    Named(t, folder, "Orders");
    t.FieldDefs() = {{"Id", TFieldType::Long, 0, true},
                     {"Customer", TFieldType::Alpha, 20, true},
                     {"Note", TFieldType::Memo, 10, true},
                     {"Remark", TFieldType::Alpha, 20, false}};
    t.IndexDefs() = {{"", "Id", ixPrimary | ixUnique}};
    t.CreateTable();
}

} // namespace

TEST(Validity, RealFilesReadFieldByField) {
    PDX_REQUIRE_SAMPLES();
    for (const TRealFile& real : RealFiles()) {
        SCOPED_TRACE(real.Val);
        PDX_REQUIRE_SAMPLE(Sample(real.Val));
        const TTableHeader table = ReadHeader(Sample(real.Db));
        const TValidity v = ParseValidityFile(Bytes(Sample(real.Val)), table, real.Val);
        ASSERT_EQ(v.Fields.size(), table.Fields.size());
        for (std::size_t i = 0; i < v.Fields.size(); ++i) {
            const TFieldCheck& c = v.Fields[i];
            EXPECT_EQ(c.Required, std::count(real.Required.begin(), real.Required.end(),
                                             static_cast<int>(i)) == 1)
                << table.Fields[i].Name;
            std::string picture;
            for (const auto& [field, text] : real.Pictures)
                if (field == static_cast<int>(i))
                    picture = text;
            EXPECT_EQ(c.Picture, picture) << table.Fields[i].Name;
            EXPECT_TRUE(c.MinValue.empty() && c.MaxValue.empty() && c.DefaultValue.empty() &&
                        !c.HasLookup);
        }
        EXPECT_EQ(v.HasReferentialIntegrity, real.Integrity);
    }
}

// The checks of each real file without referential integrity, written again
// for its table, give the original bytes.
TEST(Validity, BuiltFilesMatchTheOriginals) {
    PDX_REQUIRE_SAMPLES();
    for (const TRealFile& real : RealFiles()) {
        SCOPED_TRACE(real.Val);
        if (real.Integrity)
            continue;
        PDX_REQUIRE_SAMPLE(Sample(real.Val));
        const TTableHeader table = ReadHeader(Sample(real.Db));
        const std::vector<std::uint8_t> theirs = Bytes(Sample(real.Val));
        const TValidity v = ParseValidityFile(theirs, table, real.Val);
        ExpectSameStructure(BuildValidityFile(table, v), theirs, table);
    }
}

// A table made like lekarstva (both fields required) gets the .VAL the
// original engine wrote for it, stamped with our own .DB's stamps.
TEST(Validity, CreatedTableHasTheOriginalsValidityFile) {
    PDX_REQUIRE_SAMPLES();
    const fs::path realVal = Sample(RealFiles()[2].Val);
    PDX_REQUIRE_SAMPLE(realVal);
    TScratchDir dir;
    TTable t;
    Named(t, dir.Path(), "lekarstva");
    t.FieldDefs() = {{"preparati", TFieldType::Alpha, 35, true},
                     {"opisanie", TFieldType::Memo, 10, true}}; // 20 bytes in the record
    t.IndexDefs() = {{"", "preparati", ixPrimary | ixUnique}};
    t.CreateTable();
    const TTableHeader ours = ReadHeader(dir / "lekarstva.DB");
    std::vector<std::uint8_t> val = Bytes(dir / "lekarstva.VAL");
    std::vector<std::uint8_t> theirs = Bytes(realVal);
    EXPECT_EQ(val[0], ours.ChangeCount);
    EXPECT_EQ(GetU32(val.data() + 3), ours.StampTime);
    EXPECT_EQ(GetU16(val.data() + 7), ours.NextFieldId);
    EXPECT_NE(ours.StampTime, 0u);
    // Their stamps are their table's; everything else must match.
    std::copy(val.begin(), val.begin() + 9, theirs.begin());
    ExpectSameStructure(val, theirs, ours);
}

TEST(Validity, RequiredFieldsAreEnforcedOnPost) {
    TScratchDir dir;
    CreateOrders(dir.Path());
    TTable t;
    Named(t, dir.Path(), "Orders");
    t.Open();
    ASSERT_TRUE(t.ValidityProblem().empty());
    ASSERT_EQ(t.Validity().Fields.size(), 4u);
    EXPECT_TRUE(t.Validity().Fields[1].Required);
    EXPECT_FALSE(t.Validity().Fields[3].Required);

    auto expectRequired = [&](const char* why) {
        try {
            t.Post();
            ADD_FAILURE() << why << ": posted";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), errRequiredField) << why;
        }
        t.Cancel();
    };
    t.Insert();
    t.FieldByName("Id").SetAsInteger(1);
    t.FieldByName("Note").SetAsString("n");
    expectRequired("alpha left blank");
    t.Insert();
    t.FieldByName("Id").SetAsInteger(1);
    t.FieldByName("Customer").SetAsString("Smith");
    expectRequired("memo left blank");

    t.Insert();
    t.FieldByName("Id").SetAsInteger(1);
    t.FieldByName("Customer").SetAsString("Smith");
    t.FieldByName("Note").SetAsString("first order");
    t.Post(); // Remark is not required
    t.Edit();
    t.FieldByName("Customer").Clear();
    expectRequired("cleared on edit");
    EXPECT_EQ(t.RecordCount(), 1);

    // Checks set on the open table hold from the next post on.
    TValidity remark = t.Validity();
    remark.Fields[3].Required = true;
    t.SetValidity(remark);
    t.Insert();
    t.FieldByName("Id").SetAsInteger(2);
    t.FieldByName("Customer").SetAsString("Jones");
    t.FieldByName("Note").SetAsString("second order");
    expectRequired("made required on the open table");
    remark.Fields[3].Required = false;
    t.SetValidity(remark);
    t.Insert();
    t.FieldByName("Id").SetAsInteger(2);
    t.FieldByName("Customer").SetAsString("Jones");
    t.FieldByName("Note").SetAsString("second order");
    t.Post();
    t.Delete();
    t.Close();

    // The checks come back from the file.
    TTable again;
    Named(again, dir.Path(), "orders");
    again.Open();
    again.Insert();
    again.FieldByName("Id").SetAsInteger(2);
    EXPECT_THROW(again.Post(), EDBEngineError);
    again.Cancel();
}

// A damaged .VAL leaves the table readable and writable without checks, and
// says why; the file itself is left as it was.
TEST(Validity, DamagedFileIsSetAsideAndTheTableStillOpens) {
    TScratchDir dir;
    CreateOrders(dir.Path());
    const std::string good = ReadFileBytes(dir / "Orders.VAL");
    const std::size_t fieldList = GetU32(reinterpret_cast<const std::uint8_t*>(good.data()) + 9);
    struct TDamage {
        const char* What;
        std::string Bytes;
    };
    std::vector<TDamage> damages = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 5)},
        {"field list past the end",
         [&] {
             std::string s = good;
             s[9] = static_cast<char>(0xF0);
             s[10] = static_cast<char>(0xFF);
             return s;
         }()},
        {"other field type",
         [&] {
             std::string s = good;
             s[fieldList + 6 + 4 * 2] = 0x06;
             return s;
         }()},
        {"entry of no field",
         [&] {
             std::string s = good;
             s[0x35] = 40;
             return s;
         }()},
        {"more entries than the part holds",
         [&] {
             std::string s = good;
             s[2] = 9;
             return s;
         }()},
    };
    for (const TDamage& damage : damages) {
        SCOPED_TRACE(damage.What);
        WriteFileBytes(dir / "Orders.VAL", damage.Bytes);
        TTable t;
        Named(t, dir.Path(), "Orders");
        t.Open();
        EXPECT_FALSE(t.ValidityProblem().empty());
        EXPECT_FALSE(t.Validity().Any());
        t.Insert();
        t.FieldByName("Id").SetAsInteger(7);
        t.Post();
        t.Delete();
        t.Close();
        EXPECT_EQ(ReadFileBytes(dir / "Orders.VAL"), damage.Bytes);
    }
}

// Writing the data (flush, pack) keeps the stamps the .VAL repeats; rename and
// delete take the .VAL along.
TEST(Validity, FileFollowsTheTable) {
    TScratchDir dir;
    CreateOrders(dir.Path());
    const std::string val = ReadFileBytes(dir / "Orders.VAL");
    {
        TTable t;
        Named(t, dir.Path(), "Orders");
        t.SetExclusive(true);
        t.Open();
        t.Insert();
        t.FieldByName("Id").SetAsInteger(1);
        t.FieldByName("Customer").SetAsString("Smith");
        t.FieldByName("Note").SetAsString("n");
        t.Post();
        t.FlushBuffers();
        t.Pack();
        t.Close();
    }
    EXPECT_EQ(ReadFileBytes(dir / "Orders.VAL"), val);
    const TTableHeader h = ReadHeader(dir / "Orders.DB");
    EXPECT_EQ(GetU32(reinterpret_cast<const std::uint8_t*>(val.data()) + 3), h.StampTime);

    TTable t;
    Named(t, dir.Path(), "Orders");
    t.RenameTable("Sales");
    EXPECT_FALSE(fs::exists(dir / "Orders.VAL"));
    t.Open();
    EXPECT_TRUE(t.Validity().Fields[1].Required);
    t.Close();
    t.DeleteTable();
    EXPECT_FALSE(fs::exists(dir / "Sales.VAL"));

    // A table without required fields has no .VAL.
    TTable plain;
    Named(plain, dir.Path(), "Plain");
    plain.FieldDefs() = {{"Id", TFieldType::Long, 0, false}};
    plain.CreateTable();
    EXPECT_FALSE(fs::exists(dir / "Plain.VAL"));
}

// The layout of a level-3 table's validity file is not known. A file laid
// out as the later levels lay theirs out, beside a real level-3 table, would
// read as "field 0 required" under that layout; it is set aside with the
// reason instead, the table still reads, and no checks are written for it.
TEST(Validity, Level3FileIsSetAsideAndNoChecksAreWritten) {
    const fs::path table = pdxtest::CorpusDir() / "teverett+paradoxReader" / "src" / "test" /
                           "resources" / "examples" / "PCLDATA" / "LPI.DB";
    PDX_REQUIRE_SAMPLE(table);
    TScratchDir dir;
    fs::copy_file(table, dir / "LPI.DB");
    const TTableHeader header = ReadHeader(dir / "LPI.DB");
    ASSERT_EQ(header.Level(), 3);
    TTableHeader later = header;
    later.FileVersionId = 11; // the same 79-byte name slot as level 3
    TValidity required;
    required.Fields.resize(header.Fields.size());
    required.Fields[0].Required = true;
    std::vector<std::uint8_t> guessed = BuildValidityFile(later, required);
    guessed[1] = header.FileVersionId;
    WriteFileBytes(dir / "LPI.VAL", std::string(guessed.begin(), guessed.end()));
    try {
        ParseValidityFile(guessed, header, "LPI.VAL");
        ADD_FAILURE() << "read under a guessed layout";
    } catch (const EDBEngineError& e) {
        // Nothing is known to be damaged: the layout is not known.
        EXPECT_EQ(e.Category(), ecVersion);
        EXPECT_EQ(e.ErrorCode(), errUnknownLayout);
        EXPECT_NE(std::string(e.what()).find("level-3"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find("Corrupt"), std::string::npos);
    }

    TTable t;
    Named(t, dir.Path(), "LPI");
    t.Open();
    EXPECT_NE(t.ValidityProblem().find("level-3"), std::string::npos);
    EXPECT_EQ(t.ValidityProblem().find("Corrupt"), std::string::npos);
    EXPECT_FALSE(t.Validity().Any());
    EXPECT_EQ(t.RecordCount(), static_cast<std::int64_t>(ReadHeader(table).RecordCount));
    EXPECT_GT(t.RecordCount(), 0);
    try {
        t.SetValidity(required);
        ADD_FAILURE() << "checks written for a level-3 table";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), errInvalidRequest);
    }
    EXPECT_FALSE(t.Validity().Any());
    t.Close();
    EXPECT_EQ(ReadFileBytes(dir / "LPI.VAL"), std::string(guessed.begin(), guessed.end()));
}

// Every cut and every changed byte of a real file is read or refused with the
// data-corrupt error, never read past its end (the sanitizer build runs this).
TEST(Validity, CutOrChangedRealFileIsReadOrRefused) {
    PDX_REQUIRE_SAMPLES();
    const TTableHeader table = ReadHeader(Sample("TypSammlung.DB"));
    const std::vector<std::uint8_t> good = Bytes(Sample("TypSammlung.VAL"));
    auto parse = [&](const std::vector<std::uint8_t>& bytes) {
        try {
            ParseValidityFile(bytes, table, "TypSammlung.VAL");
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.Category(), ecDataCorrupt);
        }
    };
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_THROW(ParseValidityFile({good.begin(), good.begin() + static_cast<long>(cut)}, table,
                                       "TypSammlung.VAL"),
                     EDBEngineError);
    for (std::size_t at = 0; at < good.size(); ++at)
        for (std::uint8_t value : {0x00, 0x01, 0x7F, 0xFF}) {
            std::vector<std::uint8_t> bytes = good;
            bytes[at] = value;
            parse(bytes);
        }
}

// A real file whose key-field count is not its table's is read as it stands
// where its stamps are the table's (the original engine leaves such files),
// and refused where they are not.
TEST(Validity, KeyFieldCountOfARealFileWithTheTablesStamps) {
    PDX_REQUIRE_SAMPLES();
    for (const TRealFile& real : RealFiles()) {
        SCOPED_TRACE(real.Val);
        const TTableHeader table = ReadHeader(Sample(real.Db));
        const std::vector<std::uint8_t> good = Bytes(Sample(real.Val));
        const TValidity expected = ParseValidityFile(good, table, real.Val);
        std::vector<std::uint8_t> bytes = good;
        PutU16(&bytes[GetU32(bytes.data() + 9) + 2],
               static_cast<std::uint16_t>(table.KeyFieldCount == 0 ? 1 : 0));
        const TValidity v = ParseValidityFile(bytes, table, real.Val);
        ASSERT_EQ(v.Fields.size(), expected.Fields.size());
        for (std::size_t i = 0; i < v.Fields.size(); ++i) {
            EXPECT_EQ(v.Fields[i].Required, expected.Fields[i].Required) << i;
            EXPECT_EQ(v.Fields[i].Picture, expected.Fields[i].Picture) << i;
            EXPECT_EQ(v.Fields[i].DefaultValue, expected.Fields[i].DefaultValue) << i;
        }
        for (const std::size_t stamp : {0x00, 0x03, 0x07}) {
            std::vector<std::uint8_t> restamped = bytes;
            restamped[stamp] ^= 0x01;
            EXPECT_THROW(ParseValidityFile(restamped, table, real.Val), EDBEngineError) << stamp;
        }
    }
}
