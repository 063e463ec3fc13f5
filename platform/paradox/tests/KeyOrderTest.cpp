// Key order as the original engine keeps it, on copies of real tables and on
// tables we write: case-insensitive and collated indexes, stale index files,
// files cut short, sort orders the engine does not know.
#include "TestFiles.h"
#include <FileBytes.h>
#include <PxlibCheck.h>
#include <ScratchDir.h>
#include <pdx/Collation.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>

#include <gtest/gtest.h>

#ifdef ZT_HAVE_PXLIB
extern "C" {
#include <paradox.h>
}
#endif

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace pdx;
namespace fs = std::filesystem;

namespace {

const fs::path kSamplesData =
    fs::path("delphi-pascal-archive+database-samples") / "DataBase_Samples" / "_my_data";

// Copies the files of table stem from the corpus folder named folder into dir.
void CopyTable(const fs::path& folder, const std::string& stem, const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(pdxtest::CorpusDir() / folder))
        if (entry.path().stem() == stem)
            fs::copy_file(entry.path(), dir / entry.path().filename());
}

std::vector<std::string> Walk(TTable& t, const std::string& field) {
    std::vector<std::string> values;
    for (t.First(); !t.Eof(); t.Next())
        values.push_back(t.FieldByName(field).AsString());
    return values;
}

} // namespace

// The orders read off the corpus's index files.
TEST(KeyOrder, CollationsOfTheCorpusSortOrders) {
    auto less = [](const TCollation& c, const std::string& a, const std::string& b) {
        std::string x = a, y = b;
        x.resize(16, '\0');
        y.resize(16, '\0');
        return c.Compare(reinterpret_cast<const std::uint8_t*>(x.data()),
                         reinterpret_cast<const std::uint8_t*>(y.data()), 16, false) < 0;
    };
    const TCollation ansi = TCollation::ForSortOrder("ANSIINTL");
    EXPECT_TRUE(less(ansi, "Caracteristicas", "CEP"));
    EXPECT_TRUE(less(ansi, "IDregistro", "IDRegistro"));
    EXPECT_TRUE(less(ansi, "NumeroRequisicao", "NumeroRG"));
    EXPECT_FALSE(less(ansi, "CEP", "Caracteristicas"));
    const TCollation windows = TCollation::ForSortOrder("DBWINUS0");
    EXPECT_TRUE(less(windows, "CEP", "Caracteristicas"));
    EXPECT_EQ(windows.Fold('a'), 'A');
    EXPECT_EQ(windows.Fold(0xE1), 0xE1); // kept in the corpus's capital keys
    EXPECT_TRUE(TCollation::ForSortOrder("ascii").Known());
    EXPECT_FALSE(TCollation::ForSortOrder("intl").Known());
}

// Sort.XG1 (city) stores its keys in capitals and marks itself so; the
// engine walks it in the file's order and finds a key as stored and as typed.
TEST(KeyOrder, CaseInsensitiveIndexOfTheOriginalEngine) {
    PDX_REQUIRE_SAMPLE(pdxtest::CorpusDir());
    TScratchDir dir;
    CopyTable(kSamplesData, "SearchIndex", dir.Path());
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("SearchIndex.db");
    t.Open();
    bool found = false;
    for (const TIndexDef& def : t.IndexDefinitions())
        if (def.Name == "iC") {
            found = true;
            EXPECT_TRUE(def.Options & ixCaseInsensitive);
            EXPECT_TRUE(def.Options & ixDescending);
        }
    ASSERT_TRUE(found);
    t.SetIndexName("iN");
    EXPECT_EQ(Walk(t, "Name"),
              (std::vector<std::string>{"Denis", "Dima", "Egor", "Leonid", "Misha", "Sasha"}));
    ASSERT_TRUE(t.FindKey({TKeyValue("LEONID")}));
    EXPECT_EQ(t.FieldByName("Name").AsString(), "Leonid");
    ASSERT_TRUE(t.FindKey({TKeyValue("leonid")}));
    EXPECT_EQ(t.FieldByName("Name").AsString(), "Leonid");

    // Written again, the index keeps its flag and its capitals.
    t.Edit();
    t.FieldByName("Name").SetAsString("Anna");
    t.Post();
    t.Close();
    TTableHeader h = ReadHeader(dir / "SearchIndex.XG2");
    EXPECT_EQ(h.IndexFlags & kIndexCaseInsensitive, kIndexCaseInsensitive);
    TTableReader x(dir / "SearchIndex.XG2");
    x.First();
    EXPECT_EQ(x.GetString(0), "ANNA");
}

// events.xg0 was left behind by a restructure: its field numbers point at
// other fields now, its names still say which. It is out of date, and
// regenerating it builds it over the fields it names.
TEST(KeyOrder, StaleIndexIsMappedByItsFieldNames) {
    PDX_REQUIRE_SAMPLE(pdxtest::CorpusDir());
    TScratchDir dir;
    CopyTable(kSamplesData, "events", dir.Path());
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("events.db");
    t.Open();
    std::string name;
    for (const TIndexDef& def : t.IndexDefinitions())
        if (!(def.Options & ixPrimary)) {
            name = def.Name;
            EXPECT_EQ(def.Fields, "Event_Date;Event_Time");
        }
    ASSERT_FALSE(name.empty());
    try {
        t.SetIndexName(name);
        ADD_FAILURE() << "an out-of-date index was used";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), errIndexOutOfDate);
    }
    t.RegenerateIndex(name);
    t.SetIndexName(name);
    double previous = -1e300;
    int records = 0;
    for (t.First(); !t.Eof(); t.Next(), ++records) {
        const double when =
            t.FieldByName("Event_Date").AsDateTime() + t.FieldByName("Event_Time").AsDateTime();
        EXPECT_LE(previous, when);
        previous = when;
    }
    EXPECT_EQ(records, 23);
    t.Close();
    const TTableHeader h = ReadHeader(FindFileNoCase(dir.Path(), "events.XG0"));
    ASSERT_GE(h.Fields.size(), 3u);
    EXPECT_EQ(h.Fields[0].Name, "Event_Date");
    EXPECT_EQ(h.Fields[1].Name, "Event_Time");
    EXPECT_EQ(h.RecordCount, 23u);
}

// A table whose last block is cut after its records, and a primary index cut
// after its entries: read whole.
TEST(KeyOrder, FilesCutAfterTheirRecordsAreRead) {
    PDX_REQUIRE_SAMPLE(pdxtest::CorpusDir());
    TScratchDir dir;
    CopyTable(kSamplesData, "Calcul", dir.Path());
    const TTableHeader dh = ReadHeader(dir / "Calcul.db");
    fs::resize_file(dir / "Calcul.db", dh.HeaderSize + 6u + dh.RecordCount * dh.RecordSize);
    const TTableHeader ph = ReadHeader(dir / "Calcul.PX");
    fs::resize_file(dir / "Calcul.PX", ph.HeaderSize + 6u + ph.RecordSize);

    TDataFile data(dir / "Calcul.db");
    EXPECT_TRUE(data.IsShort());
    EXPECT_EQ(data.RecordCount(), 5);
    EXPECT_EQ(ReadIndexEntries(dir / "Calcul.PX").size(), 1u);
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("Calcul.db");
    t.SetReadOnly(true);
    t.Open();
    EXPECT_EQ(t.RecordCount(), 5);
    EXPECT_EQ(Walk(t, "Name").size(), 5u);

    // Cut into its records, the block is damaged.
    t.Close();
    fs::resize_file(dir / "Calcul.db", dh.HeaderSize + 6u + 4u * dh.RecordSize);
    try {
        TDataFile cut(dir / "Calcul.db");
        ADD_FAILURE() << "a block cut into its records was read";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode() >> 8, ecDataCorrupt);
    }
}

// Tables we make (ANSIINTL) keep alpha keys in the original engine's order;
// our reader and pxlib read the records in it.
TEST(KeyOrder, NewTablesKeepTheOriginalEnginesOrder) {
    TScratchDir dir;
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("NAMES");
    t.FieldDefs() = {{"NAME", TFieldType::Alpha, 20, true}, {"CITY", TFieldType::Alpha, 20, false}};
    t.IndexDefs() = {{"", "NAME", ixPrimary | ixUnique},
                     {"BYCITY", "CITY", ixCaseInsensitive},
                     {"CITYCASE", "CITY", 0}};
    t.CreateTable();
    t.Open();
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"NumeroRG", "bonn"},      {"CEP", "Aachen"},        {"IDRegistro", "Bonn"},
        {"NumeroRequisicao", "c"}, {"Caracteristicas", "B"}, {"IDregistro", "a"}};
    for (const auto& [name, city] : rows) {
        t.Append();
        t.FieldByName("NAME").SetAsString(name);
        t.FieldByName("CITY").SetAsString(city);
        t.Post();
    }
    const std::vector<std::string> expected = {
        "Caracteristicas", "CEP", "IDregistro", "IDRegistro", "NumeroRequisicao", "NumeroRG"};
    EXPECT_EQ(Walk(t, "NAME"), expected);
    t.SetIndexName("CITYCASE");
    EXPECT_EQ(Walk(t, "CITY"), (std::vector<std::string>{"a", "Aachen", "B", "bonn", "Bonn", "c"}));
    t.Close();

    std::vector<std::string> read;
    TTableReader reader(dir / "NAMES.DB");
    for (reader.First(); !reader.Eof(); reader.Next())
        read.push_back(reader.GetString(0));
    EXPECT_EQ(read, expected);
    TTableReader folded(FindFileNoCase(dir.Path(), "NAMES.XG0"));
    EXPECT_EQ(folded.Header().IndexFlags, kIndexCaseInsensitive);
    std::vector<std::string> cities;
    for (folded.First(); !folded.Eof(); folded.Next())
        cities.push_back(folded.GetString(0));
    EXPECT_EQ(cities, (std::vector<std::string>{"A", "AACHEN", "B", "BONN", "BONN", "C"}));
#ifdef ZT_HAVE_PXLIB
    pxdoc_t* doc = PX_new();
    ASSERT_EQ(PX_open_file(doc, (dir / "NAMES.DB").c_str()), 0);
    std::vector<std::string> theirs;
    std::vector<char> buffer(static_cast<std::size_t>(PX_get_recordsize(doc)));
    for (int r = 0; r < PX_get_num_records(doc); ++r) {
        ASSERT_NE(PX_get_record(doc, r, buffer.data()), nullptr);
        theirs.emplace_back(buffer.data());
    }
    PX_close(doc);
    PX_delete(doc);
    EXPECT_EQ(theirs, expected);
#endif
}

// A table whose sort order the engine does not know reads in byte order, but
// alpha keys are not written in an order it cannot reproduce.
TEST(KeyOrder, UnknownSortOrderRefusesAlphaKeys) {
    PDX_REQUIRE_SAMPLE(pdxtest::CorpusDir());
    TScratchDir dir;
    CopyTable(kSamplesData, "Calcul", dir.Path());
    // The sort order's name follows the field numbers in the header.
    std::string bytes = ReadFileBytes(dir / "Calcul.db");
    const std::size_t at = bytes.find("DBWINUS0");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 8, "ZZWINUS0");
    WriteFileBytes(dir / "Calcul.db", bytes);
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("Calcul.db");
    t.Open();
    EXPECT_EQ(Walk(t, "Name").size(), 5u);
    t.Append();
    t.FieldByName("Name").SetAsString("new");
    try {
        t.Post();
        ADD_FAILURE() << "a key of an unknown order was written";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), errInvalidRequest);
        EXPECT_NE(std::string(e.what()).find("ZZWINUS0"), std::string::npos);
    }
    t.Cancel();
    // Nor rewritten in byte order by a deletion.
    t.First();
    try {
        t.Delete();
        ADD_FAILURE() << "keys of an unknown order were rewritten";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), errInvalidRequest);
    }
    EXPECT_EQ(Walk(t, "Name").size(), 5u);
}

// An unkeyed table's composite index ends in a column of record numbers that
// names no field of the table (made here from CalcTab1 by giving its last
// key column such a name): the index opens over the fields before it.
// The ANSIINTL order of the published table: primary weights over the whole
// key first (an accent or case only where the letters are alike, an umlaut,
// sharp s or thorn as two letters, a ring or ash after z), then the first
// accent or case that differs, the small letter before the capital.
TEST(KeyOrder, AnsiIntlOrdersByThePublishedTable) {
    const std::vector<std::pair<const char*, const char*>> ordered = {
        {"\xC9mile", "Fred"},         // É weighs as E
        {"\xC9mile", "Emilf"},        // the letters first, over the whole key
        {"Emile", "\xC9mile"},        // then the accent
        {"\xE9mile", "Emile"},        // é before E: accent and case are one level
        {"idregistro", "IDregistro"}, // the small letter first
        {"IDregistro", "IDRegistro"},
        {"Anna", "\xC5sa"}, // Å after every letter
        {"Zorro", "\xC5sa"},
        {"\xE5sa", "\xC5sa"}, // å before Å, at the letter already
        {"\xC5sa", "\xC6"
                   "ble"},        // Æ after Å
        {"Mueller", "M\xFCller"}, // ü weighs as ue, then by its accent
        {"M\xFCller", "Mufti"},
        {"Strasse", "Stra\xDF"
                    "e"}, // ß weighs as ss
        {"Stra\xDF"
         "e",
         "Strasser"},
        {"Caracteristicas", "CEP"},
        {"Zeta", "[x"},
    };
    auto field = [](const char* text) {
        std::string s = text;
        s.resize(16, '\0');
        return s;
    };
    const TCollation ansi = TCollation::ForSortOrder("ANSIINTL");
    for (const auto& [lower, higher] : ordered) {
        SCOPED_TRACE(std::string(lower) + " / " + higher);
        const std::string x = field(lower), y = field(higher);
        const auto* a = reinterpret_cast<const std::uint8_t*>(x.data());
        const auto* b = reinterpret_cast<const std::uint8_t*>(y.data());
        EXPECT_LT(ansi.Compare(a, b, 16, false), 0);
        EXPECT_GT(ansi.Compare(b, a, 16, false), 0);
    }
    // A case-insensitive index compares its capitals; it stores a small
    // letter from 0x80 on only where the table's capital is the code
    // page's (ç, ã: yes; â, which the table makes A: not established).
    const std::string stored = field("A\xC7\xC3O"), typed = field("a\xE7\xE3o");
    const auto* storedBytes = reinterpret_cast<const std::uint8_t*>(stored.data());
    const auto* typedBytes = reinterpret_cast<const std::uint8_t*>(typed.data());
    EXPECT_EQ(ansi.Compare(storedBytes, typedBytes, 16, true), 0);
    EXPECT_TRUE(ansi.FoldsKnown(typedBytes, 16));
    const std::string small = field("cer\xE2mica");
    EXPECT_FALSE(ansi.FoldsKnown(reinterpret_cast<const std::uint8_t*>(small.data()), 16));
}

// The letters without an established capital are found wherever they stand
// in a field, whatever its width: in the runs the check skips whole, in the
// bytes after them, and next to bytes from 0x80 on that are established.
TEST(KeyOrder, UnestablishedCapitalFoundAnywhereInAField) {
    const TCollation ansi = TCollation::ForSortOrder("ANSIINTL");
    for (const std::size_t size : {1u, 7u, 8u, 13u, 24u}) {
        for (std::size_t at = 0; at < size; ++at) {
            SCOPED_TRACE(std::to_string(size) + " bytes, letter at " + std::to_string(at));
            std::string value(size, 'a');
            value[size - 1 - at] = '\xE7'; // ç: established
            value[at] = '\xE7';
            EXPECT_TRUE(ansi.FoldsKnown(reinterpret_cast<const std::uint8_t*>(value.data()), size));
            value[at] = '\xE2'; // â: the table's capital is A
            EXPECT_FALSE(
                ansi.FoldsKnown(reinterpret_cast<const std::uint8_t*>(value.data()), size));
        }
    }
}

// ANSII850 by its own published table: accents after the letter as in
// ANSIINTL, but å Å æ Æ weigh as a; its capitals are the code page's but
// for ÿ. Byte order (DBWINUS0) is untouched by either.
TEST(KeyOrder, Ansi850OrdersByItsPublishedTable) {
    const std::vector<std::pair<const char*, const char*>> ordered = {
        {"CER\xC2MICA", "CERAMICO"}, // Â weighs as A, O against A decides
        {"CERAMICA", "CER\xC2MICA"},
        {"\xC9mile", "Fred"},
        {"Anna", "\xC5sa"}, // Å weighs as A
        {"\xC5sa", "Bob"},
        {"\xE6"
         "ble",
         "Able"},               // so does æ, a small letter
        {"M\xFCller", "Mufti"}, // ü weighs as ue
        {"IDregistro", "IDRegistro"},
    };
    auto field = [](const char* text) {
        std::string s = text;
        s.resize(16, '\0');
        return s;
    };
    const TCollation ansi850 = TCollation::ForSortOrder("ANSII850");
    const TCollation windows = TCollation::ForSortOrder("DBWINUS0");
    for (const auto& [lower, higher] : ordered) {
        SCOPED_TRACE(std::string(lower) + " / " + higher);
        const std::string x = field(lower), y = field(higher);
        const auto* a = reinterpret_cast<const std::uint8_t*>(x.data());
        const auto* b = reinterpret_cast<const std::uint8_t*>(y.data());
        EXPECT_LT(ansi850.Compare(a, b, 16, false), 0);
        EXPECT_GT(ansi850.Compare(b, a, 16, false), 0);
        EXPECT_EQ(windows.Compare(a, b, 16, false) < 0, x < y); // byte order
    }
    const std::string small = field("cer\xE2mica"), smallY = field("\xFFves");
    EXPECT_TRUE(ansi850.FoldsKnown(reinterpret_cast<const std::uint8_t*>(small.data()), 16));
    EXPECT_FALSE(ansi850.FoldsKnown(reinterpret_cast<const std::uint8_t*>(smallY.data()), 16));
    EXPECT_TRUE(windows.FoldsKnown(reinterpret_cast<const std::uint8_t*>(smallY.data()), 16));
}

// A table we make (ANSIINTL) takes keys from 0x80 on in the table's order:
// the index walks in it, our reader and pxlib read the file back. A
// case-insensitive index still refuses a small letter whose stored capital
// is not established, and the refusal leaves the table as it was.
TEST(KeyOrder, AnsiIntlKeysFrom0x80AreWrittenInTheTablesOrder) {
    TScratchDir dir;
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("People");
    t.FieldDefs() = {{"Name", TFieldType::Alpha, 20, false},
                     {"City", TFieldType::Alpha, 20, false}};
    t.IndexDefs() = {{"", "Name", ixPrimary | ixUnique}, {"BYCITY", "City", ixCaseInsensitive}};
    t.CreateTable();
    t.Open();
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Fred", "Z\xFCrich"},    {"\xC5sa", "Malm\xF6"}, {"\xC9mile", "Lyon"},
        {"Anna", "S\xE3o Paulo"}, {"M\xFCller", "Ulm"},   {"Mufti", "Aden"},
        {"Mueller", "Bonn"}};
    for (const auto& [name, city] : rows) {
        t.Insert();
        t.FieldByName("Name").SetAsString(name);
        t.FieldByName("City").SetAsString(city);
        t.Post();
    }
    const std::vector<std::string> expected = {"Anna",      "\xC9mile", "Fred",  "Mueller",
                                               "M\xFCller", "Mufti",    "\xC5sa"};
    EXPECT_EQ(Walk(t, "Name"), expected);
    t.SetIndexName("BYCITY");
    EXPECT_EQ(Walk(t, "City"), (std::vector<std::string>{"Aden", "Bonn", "Lyon", "Malm\xF6",
                                                         "S\xE3o Paulo", "Ulm", "Z\xFCrich"}));
    t.Insert();
    t.FieldByName("Name").SetAsString("Zo\xE9");
    t.FieldByName("City").SetAsString("Mol\xE8ne"); // è: the table's capital is E
    try {
        t.Post();
        ADD_FAILURE() << "a small \xE8 written to a case-insensitive index";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), errInvalidRequest);
        EXPECT_NE(std::string(e.what()).find("ANSIINTL"), std::string::npos);
    }
    t.Cancel();
    t.Close();

    std::vector<std::string> read;
    TTableReader reader(dir / "People.DB");
    for (reader.First(); !reader.Eof(); reader.Next())
        read.push_back(reader.GetString(0));
    EXPECT_EQ(read, expected);
    TTableReader folded(FindFileNoCase(dir.Path(), "People.XG0"));
    std::vector<std::string> cities;
    for (folded.First(); !folded.Eof(); folded.Next())
        cities.push_back(folded.GetString(0));
    EXPECT_EQ(cities, (std::vector<std::string>{"ADEN", "BONN", "LYON", "MALM\xD6", "S\xC3O PAULO",
                                                "ULM", "Z\xDCRICH"}));
    pdxtest::CompareWithPxlib(dir / "People.DB");
}

// The letters of rows read from the file count as well as posted ones: a
// case-insensitive index over a field that holds a small letter without an
// established capital is refused until the row no longer holds it.
TEST(KeyOrder, CaseInsensitiveIndexCountsTheLettersOfStoredRows) {
    TScratchDir dir;
    const auto open = [&](TTable& t) {
        t.SetDatabaseName(dir.Path());
        t.SetTableName("Places");
    };
    {
        TTable t;
        open(t);
        t.FieldDefs() = {{"Name", TFieldType::Alpha, 20, false},
                         {"Code", TFieldType::Long, 0, false},
                         {"City", TFieldType::Alpha, 20, false}};
        t.IndexDefs() = {{"", "Name", ixPrimary | ixUnique}};
        t.CreateTable();
        t.Open();
        for (const auto& [name, city] : {std::pair{"Anna", "Ulm"}, std::pair{"Zoe", "Mol\xE8ne"}}) {
            t.Insert();
            t.FieldByName("Name").SetAsString(name);
            t.FieldByName("City").SetAsString(city);
            t.Post();
        }
    }
    TTable t;
    open(t);
    t.SetExclusive(true);
    t.Open();
    try {
        t.AddIndex("BYCITY", "City", ixCaseInsensitive);
        ADD_FAILURE() << "a stored small \xE8 written to a case-insensitive index";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), errInvalidRequest);
    }
    ASSERT_TRUE(t.FindKey({std::string("Zoe")}));
    t.Edit();
    t.FieldByName("City").SetAsString("Molene");
    t.Post();
    t.AddIndex("BYCITY", "City", ixCaseInsensitive);
    t.SetIndexName("BYCITY");
    EXPECT_EQ(Walk(t, "City"), (std::vector<std::string>{"Molene", "Ulm"}));
}

// Categorias (ANSII850) has a case-insensitive index over its descriptions
// that holds "ALUMÍNIO SÓLIDO", "CERÂMICA", "ELETROLÍTICO" and "PARABÓLICA".
// Descriptions placed by bytes from 0x80 on are written in the table's
// order, and the index file is written again with the new keys in place.
TEST(KeyOrder, CorpusAnsi850IndexTakesKeysInTheTablesOrder) {
    PDX_REQUIRE_SAMPLE(pdxtest::CorpusDir());
    TScratchDir dir;
    CopyTable("delphi-pascal-archive+electro_store_system/tables", "Categorias", dir.Path());
    auto descriptions = [&] {
        std::vector<std::string> keys;
        TTableReader x(dir / "Categorias.XG0");
        for (x.First(); !x.Eof(); x.Next())
            keys.push_back(x.GetString(0));
        return keys;
    };
    std::vector<std::string> expected = descriptions();
    ASSERT_NE(std::find(expected.begin(), expected.end(), "CER\xC2MICA"), expected.end());
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("Categorias.DB");
    t.Open();
    auto insert = [&](const char* sub, const char* description) {
        t.Insert();
        t.Fields(0).SetAsString("002");
        t.Fields(1).SetAsString(sub);
        t.Fields(2).SetAsString(description);
        t.Post();
    };
    insert("005", "Ceramico");    // stored as CERAMICO, after CERÂMICA
    insert("006", "cer\xE2mica"); // stored as CERÂMICA, beside the other
    insert("007", "POLIMERO");
    t.Close();
    const auto at = std::find(expected.begin(), expected.end(), "CER\xC2MICA");
    expected.insert(std::next(at), {"CER\xC2MICA", "CERAMICO"});
    expected.insert(std::find(expected.begin(), expected.end(), "ZENER"), "POLIMERO");
    EXPECT_EQ(descriptions(), expected);
}

TEST(KeyOrder, UnkeyedCompositeIndexSkipsItsRecordNumberColumn) {
    PDX_REQUIRE_SAMPLE(pdxtest::CorpusDir());
    TScratchDir dir;
    CopyTable(kSamplesData, "CalcTab1", dir.Path());
    {
        TTable t;
        t.SetDatabaseName(dir.Path());
        t.SetTableName("CalcTab1.db");
        t.Open();
        t.AddIndex("iCN", "R_Code;R_Note;R_Number", 0);
    }
    const fs::path xg = FindFileNoCase(dir.Path(), "CalcTab1.XG0");
    std::string bytes = ReadFileBytes(xg);
    const std::size_t at = bytes.find(std::string("R_Number\0", 9));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 8, "RecordNo");
    WriteFileBytes(xg, bytes);

    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("CalcTab1.db");
    t.SetReadOnly(true);
    t.Open();
    const std::vector<TIndexDef> defs = t.IndexDefinitions();
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0].Fields, "R_Code;R_Note");
    t.SetIndexName("iCN");
    int records = 0;
    std::int32_t previous = -2147483647;
    for (t.First(); !t.Eof(); t.Next(), ++records) {
        EXPECT_LE(previous, t.FieldByName("R_Code").AsInteger());
        previous = t.FieldByName("R_Code").AsInteger();
    }
    EXPECT_EQ(records, 7);
}

// Every index file of an ANSI-order table among the samples (the keyed .DB
// in key order, each .Xnn and .XGn) holds its keys in the order of the
// published table: each neighbouring pair, by the columns before its record
// number, compares in the stored order (reversed where the index descends).
TEST(KeyOrder, EveryAnsiIndexOfTheSamplesIsInItsTablesOrder) {
    PDX_REQUIRE_SAMPLE(pdxtest::CorpusDir());
    PDX_REQUIRE_SAMPLES();
    int pairs = 0;
    for (const fs::path& root : {pdxtest::CorpusDir(), pdxtest::ParadoxSamples()}) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file())
                continue;
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            if (ext != ".DB" && (ext.size() < 3 || ext[1] != 'X'))
                continue;
            TTableHeader h;
            try {
                h = ReadHeader(entry.path());
            } catch (const EDBEngineError&) {
                continue; // damaged on purpose, or not a table
            }
            std::string order = h.SortOrderName;
            std::transform(order.begin(), order.end(), order.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            if ((order != "ANSIINTL" && order != "ANSII850") || h.RecordCount < 2 ||
                h.FileType == TFileType::UnkeyedData || h.Encryption != 0)
                continue;
            SCOPED_TRACE(entry.path().string());
            const TCollation ansi = TCollation::ForSortOrder(order);
            const bool secondary = ext != ".DB";
            // A secondary index's last column is the block number.
            const std::size_t columns =
                secondary ? h.Fields.size() - 1
                          : std::min<std::size_t>(h.KeyFieldCount, h.Fields.size());
            const bool caseInsensitive = secondary && (h.IndexFlags & kIndexCaseInsensitive);
            const bool descending =
                secondary && ((h.IndexFlags & kIndexDescending) ||
                              (!h.FieldNumbers.empty() && (h.FieldNumbers[0] & 0x8000)));
            std::vector<std::uint8_t> previous;
            try {
                TTableReader r(entry.path());
                for (r.First(); !r.Eof(); r.Next()) {
                    std::vector<std::uint8_t> row(r.RecordData(), r.RecordData() + h.RecordSize);
                    if (!previous.empty()) {
                        int c = 0;
                        for (std::size_t i = 0; i < columns && c == 0; ++i) {
                            const TFieldDesc& f = h.Fields[i];
                            const std::uint8_t* x = previous.data() + f.Offset;
                            const std::uint8_t* y = row.data() + f.Offset;
                            c = f.Type == TFieldType::Alpha
                                    ? ansi.Compare(x, y, f.Size, caseInsensitive)
                                    : std::memcmp(x, y, f.Size);
                            if (descending) { // only its first column is checked
                                c = -c;
                                break;
                            }
                        }
                        EXPECT_LE(c, 0) << std::string(previous.begin(), previous.end()) << " / "
                                        << std::string(row.begin(), row.end());
                        ++pairs;
                    }
                    previous = std::move(row);
                }
            } catch (const EDBEngineError&) {
                // A file the reader refuses is judged by the damaged-file tests.
            }
        }
    }
    EXPECT_GT(pairs, 0);
}

namespace {

// A row of NUMS: a short and a long make the primary key, a number and
// another long keys of secondary indexes.
struct TNumberRow {
    std::int32_t A = 0; // short
    std::int32_t B = 0;
    double C = 0;
    std::int32_t E = 0;
};

// The values of row over fields (names of TNumberRow's members) as an index
// on them orders them.
std::vector<double> ValuesOf(const TNumberRow& row, const std::string& fields) {
    std::vector<double> values;
    for (const char field : fields)
        values.push_back(field == 'A'   ? row.A
                         : field == 'B' ? row.B
                         : field == 'C' ? row.C
                                        : row.E);
    return values;
}

} // namespace

// Keys of numbers (short, long, number; negative, zero and positive; one
// field or several back to back, whole and partial) searched out of key
// order: FindKey finds a key exactly when a row holds it, FindNearest lands
// on the first row not below it, and a post finds a repeated primary key
// wherever it falls.
TEST(KeyOrder, NumberKeysSearchedOutOfOrderLandAsTheirValuesOrder) {
    TScratchDir dir;
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("NUMS");
    t.FieldDefs() = {{"A", TFieldType::Short, 0, true},
                     {"B", TFieldType::Long, 0, true},
                     {"C", TFieldType::Number, 0, false},
                     {"E", TFieldType::Long, 0, false}};
    t.IndexDefs() = {{"", "A;B", ixPrimary | ixUnique}, {"BYC", "C", 0}, {"BYCE", "C;E", 0}};
    t.CreateTable();
    t.Open();
    std::mt19937 rng(1016);
    const double masses[] = {-1.5, 0.0, 2.25, 1e6};
    std::vector<TNumberRow> rows;
    for (int i = 0; i < 3000; ++i) {
        TNumberRow row{static_cast<std::int32_t>(rng() % 5) - 2,
                       static_cast<std::int32_t>(rng() % 4001) - 2000, masses[rng() % 4],
                       static_cast<std::int32_t>(rng() % 201) - 100};
        if (std::any_of(rows.begin(), rows.end(),
                        [&](const TNumberRow& r) { return r.A == row.A && r.B == row.B; }))
            continue;
        rows.push_back(row);
        t.Insert();
        t.FieldByName("A").SetAsInteger(row.A);
        t.FieldByName("B").SetAsInteger(row.B);
        t.FieldByName("C").SetAsFloat(row.C);
        t.FieldByName("E").SetAsInteger(row.E);
        t.Post();
    }
    const auto current = [&] {
        return TNumberRow{t.FieldByName("A").AsInteger(), t.FieldByName("B").AsInteger(),
                          t.FieldByName("C").AsFloat(), t.FieldByName("E").AsInteger()};
    };
    struct TSearchCase {
        const char* Index;
        std::string Fields; // the index's own key fields, then the primary key's
    };
    for (const TSearchCase& index :
         {TSearchCase{"", "AB"}, TSearchCase{"BYC", "CAB"}, TSearchCase{"BYCE", "CEAB"}}) {
        t.SetIndexName(index.Index);
        for (std::size_t fields = 1; fields <= 2; ++fields) {
            SCOPED_TRACE(std::string("index '") + index.Index + "' fields " +
                         std::to_string(fields));
            const std::string searched = index.Fields.substr(0, fields);
            for (int probe = 0; probe < 300; ++probe) {
                // The key of a row, or one beside it.
                TNumberRow keyRow = rows[rng() % rows.size()];
                if (rng() % 3 == 0) {
                    keyRow.B += 1;
                    keyRow.E -= 1;
                    keyRow.C += 0.5;
                }
                const std::vector<double> key = ValuesOf(keyRow, searched);
                TKey values;
                for (const double value : key)
                    values.push_back(searched[values.size()] == 'C'
                                         ? TKeyValue(value)
                                         : TKeyValue(static_cast<int>(value)));
                const bool held = std::any_of(rows.begin(), rows.end(), [&](const TNumberRow& r) {
                    return ValuesOf(r, searched) == key;
                });
                ASSERT_EQ(t.FindKey(values), held) << "probe " << probe;
                if (held) {
                    ASSERT_EQ(ValuesOf(current(), searched), key) << "probe " << probe;
                }
                // The first row not below the key: the least such key, and the
                // row before it below the key.
                std::optional<std::vector<double>> least;
                for (const TNumberRow& r : rows) {
                    const std::vector<double> values = ValuesOf(r, searched);
                    if (values >= key && (!least || values < *least))
                        least = values;
                }
                t.FindNearest(values);
                if (!least)
                    continue; // past the end: the last row stays current
                ASSERT_EQ(ValuesOf(current(), searched), *least) << "probe " << probe;
                t.Prior();
                if (!t.Bof()) {
                    ASSERT_LT(ValuesOf(current(), searched), key) << "probe " << probe;
                }
            }
        }
    }
    t.SetIndexName("");
    for (int probe = 0; probe < 200; ++probe) {
        const TNumberRow& held = rows[rng() % rows.size()];
        t.Insert();
        t.FieldByName("A").SetAsInteger(held.A);
        t.FieldByName("B").SetAsInteger(held.B);
        try {
            t.Post();
            ADD_FAILURE() << "a repeated key posted, probe " << probe;
        } catch (const EDBEngineError& error) {
            EXPECT_EQ(error.ErrorCode(), errKeyViolation) << "probe " << probe;
            t.Cancel();
        }
    }
    t.Insert();
    t.FieldByName("A").SetAsInteger(-1);
    t.FieldByName("B").SetAsInteger(5000); // within the keys of A -1, repeating none
    EXPECT_NO_THROW(t.Post());
}
