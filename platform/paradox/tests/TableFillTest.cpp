// Filling a table row by row: values copied as their stored bytes, blob
// changes replaced or deleted before the write, and a secondary index that
// takes rows posted out of its order when it is next read.
#include <FileBytes.h>
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string_view>

using namespace pdx;

namespace {

void Define(TTable& t, const std::filesystem::path& folder, const std::string& name,
            std::vector<TFieldDef> fields, std::vector<TIndexDef> indexes) {
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.FieldDefs() = std::move(fields);
    t.IndexDefs() = std::move(indexes);
}

// Every field of the record whose key is key, as its stored bytes.
std::vector<std::string> StoredFields(const std::filesystem::path& dbFile, int key) {
    TTableReader reader(dbFile);
    for (reader.First(); !reader.Eof(); reader.Next())
        if (reader.GetInteger(0) == key) {
            std::vector<std::string> fields;
            for (int f = 1; f < static_cast<int>(reader.Header().Fields.size()); ++f)
                fields.push_back(reader.GetBytes(f));
            return fields;
        }
    ADD_FAILURE() << "no record " << key;
    return {};
}

// What copying by value stores: the value read from source set into target.
void AssignByValue(TField source, TField target) {
    if (source.IsNull()) {
        target.Clear();
        return;
    }
    switch (source.DataType()) {
    case TFieldType::Alpha:
        target.SetAsString(source.AsString());
        break;
    case TFieldType::Number:
    case TFieldType::Money:
        target.SetAsFloat(source.AsFloat());
        break;
    case TFieldType::Logical:
        target.SetAsBoolean(source.AsBoolean());
        break;
    case TFieldType::Date:
        target.SetAsDateTime(source.AsDateTime());
        break;
    default:
        target.SetAsInteger(source.AsInteger());
        break;
    }
}

} // namespace

TEST(TableFill, StoredBytesCopyAsTheValueWould) {
    TScratchDir dir;
    const std::vector<TFieldDef> kinds = {
        {"S", TFieldType::Short, 0, false},   {"L", TFieldType::Long, 0, false},
        {"N", TFieldType::Number, 0, false},  {"M", TFieldType::Money, 0, false},
        {"B", TFieldType::Logical, 0, false}, {"D", TFieldType::Date, 0, false},
    };
    auto fields = [&](std::uint16_t alphaSize) {
        std::vector<TFieldDef> all = {{"KEY", TFieldType::Long, 0, false},
                                      {"A", TFieldType::Alpha, alphaSize, false}};
        all.insert(all.end(), kinds.begin(), kinds.end());
        all.push_back({"T", TFieldType::Time, 0, false});
        all.push_back({"MEMO", TFieldType::Memo, 5, false});
        return all;
    };
    TTable source, target;
    Define(source, dir.Path(), "SOURCE", fields(10), {{"SOURCE", "KEY", ixPrimary | ixUnique}});
    Define(target, dir.Path(), "TARGET", fields(4), {{"TARGET", "KEY", ixPrimary | ixUnique}});
    source.CreateTable();
    target.CreateTable();
    source.Open();
    target.Open();
    // Text with bytes after its end, extremes of each number, and blanks.
    source.Insert();
    source.Fields(0).SetAsInteger(1);
    source.Fields(1).SetAsString(std::string_view("ab\0cdefg", 8));
    source.Fields(2).SetAsInteger(-32767);
    source.Fields(3).SetAsInteger(2147483647);
    source.Fields(4).SetAsFloat(-0.0);
    source.Fields(5).SetAsFloat(-1234.5);
    source.Fields(6).SetAsBoolean(false);
    source.Fields(7).SetAsDateTime(-700000.0);
    source.Post();
    source.Insert();
    source.Fields(0).SetAsInteger(2);
    source.Fields(1).SetAsString("longer than four");
    source.Fields(2).SetAsInteger(32767);
    source.Fields(3).SetAsInteger(-2147483647);
    source.Fields(4).SetAsFloat(1e300);
    source.Fields(5).SetAsFloat(0.01);
    source.Fields(6).SetAsBoolean(true);
    source.Fields(7).SetAsDateTime(45000.0);
    source.Fields(8).SetAsDateTime(0.5);
    source.Post();
    source.Insert();
    source.Fields(0).SetAsInteger(3);
    source.Post();

    // Each record three times: field by field, by value, and by a copy of
    // the whole record planned once (time and memo fields go by value).
    TStoredFieldCopy whole(source, target, 10);
    for (source.First(); !source.Eof(); source.Next()) {
        const int key = source.Fields(0).AsInteger();
        for (int copy : {0, 100, 200}) {
            target.Insert();
            if (copy == 200) {
                EXPECT_EQ(whole.Copy(), (std::vector<int>{8, 9}));
            }
            target.Fields(0).SetAsInteger(key + copy);
            for (int f = 1; f <= 7 && copy < 200; ++f) {
                if (copy == 0)
                    EXPECT_TRUE(target.Fields(f).AssignStored(source.Fields(f))) << f;
                else
                    AssignByValue(source.Fields(f), target.Fields(f));
            }
            target.Post();
        }
    }
    // Types without such a stored form, blobs and fields of two types go by value.
    target.Edit();
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{{8, 8}, {9, 9}, {2, 3}, {1, 2}})
        EXPECT_FALSE(target.Fields(to).AssignStored(source.Fields(from))) << from << " " << to;
    target.Cancel();
    target.Close();
    for (int key : {1, 2, 3}) {
        EXPECT_EQ(StoredFields(dir / "TARGET.DB", key), StoredFields(dir / "TARGET.DB", key + 100))
            << key;
        EXPECT_EQ(StoredFields(dir / "TARGET.DB", key), StoredFields(dir / "TARGET.DB", key + 200))
            << key;
    }

    // The plan follows the target made anew with other fields; more fields
    // than a table has fail as an index out of range does.
    Define(target, dir.Path(), "OTHER",
           {{"KEY", TFieldType::Long, 0, false}, {"S", TFieldType::Short, 0, false}},
           {{"OTHER", "KEY", ixPrimary | ixUnique}});
    target.CreateTable();
    target.Open();
    TStoredFieldCopy pair(source, target, 2);
    source.First();
    target.Insert();
    EXPECT_EQ(pair.Copy(), (std::vector<int>{1}));
    EXPECT_EQ(target.Fields(0).AsInteger(), 1);
    try {
        whole.Copy();
        ADD_FAILURE() << "ten fields copied from a table of two";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), errNoSuchField);
    }
    target.Cancel();
}

TEST(TableFill, BlobChangesReplacedOrDeletedBeforeTheWrite) {
    TScratchDir dir;
    TTable t;
    Define(t, dir.Path(), "NOTES",
           {{"KEY", TFieldType::Long, 0, false}, {"NOTE", TFieldType::Memo, 20, false}},
           {{"NOTES", "KEY", ixPrimary | ixUnique}});
    t.CreateTable();
    t.Open();
    auto post = [&](int key, const std::string& note) {
        t.Insert();
        t.Fields(0).SetAsInteger(key);
        if (!note.empty())
            t.Fields(1).SetAsBlob(note);
        t.Post();
    };
    auto edit = [&](int key, const std::string& note) {
        ASSERT_TRUE(t.FindKey({key}));
        t.Edit();
        t.Fields(1).SetAsBlob(note);
        t.Post();
    };
    const std::string longer(100, 'x');
    post(1, longer);
    edit(1, "fits the leader"); // the longer contents are never written
    post(2, longer + "2");
    ASSERT_TRUE(t.FindKey({2}));
    t.Delete(); // its record is taken by the next post, without the blob
    post(3, "");
    post(4, longer + "4");
    edit(4, longer + "5");
    EXPECT_EQ(t.Fields(1).AsBlob(), longer + "5");
    // Set, then cleared, on a new record; cleared by an edit: neither is stored.
    t.Insert();
    t.Fields(0).SetAsInteger(5);
    t.Fields(1).SetAsBlob(longer + "6");
    t.Fields(1).Clear();
    t.Post();
    post(6, longer + "7");
    edit(6, "");
    t.Close();

    TTableReader reader(dir / "NOTES.DB");
    std::map<int, std::string> notes;
    for (reader.First(); !reader.Eof(); reader.Next())
        notes[reader.GetInteger(0)] = reader.GetBlob(1);
    EXPECT_EQ(notes, (std::map<int, std::string>{
                         {1, "fits the leader"}, {3, ""}, {4, longer + "5"}, {5, ""}, {6, ""}}));
    // The header block and one block of shared blobs: only the last contents went out.
    EXPECT_EQ(std::filesystem::file_size(dir / "NOTES.MB"), 2 * 4096u);
}

TEST(TableFill, SecondaryIndexTakesRowsPostedOutOfItsOrder) {
    TScratchDir dir;
    auto define = [&](TTable& t) {
        Define(t, dir.Path(), "NAMES",
               {{"KEY", TFieldType::Long, 0, false}, {"NAME", TFieldType::Alpha, 10, false}},
               {{"NAMES", "KEY", ixPrimary | ixUnique}, {"BYNAME", "NAME", 0}});
    };
    TTable writer, reader;
    define(writer);
    writer.CreateTable();
    writer.Open();
    define(reader);
    reader.Open();
    reader.SetIndexName("BYNAME");

    std::map<int, std::string> model;
    std::mt19937 rng(7);
    auto post = [&](int key) {
        const std::string name = "n" + std::to_string(rng() % 1000);
        writer.Insert();
        writer.Fields(0).SetAsInteger(key);
        writer.Fields(1).SetAsString(name);
        writer.Post();
        model[key] = name;
    };
    auto byName = [&] {
        std::vector<std::pair<std::string, int>> rows;
        for (const auto& [key, name] : model)
            rows.emplace_back(name, key);
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    auto read = [](TTable& t) {
        std::vector<std::pair<std::string, int>> rows;
        for (t.First(); !t.Eof(); t.Next())
            rows.emplace_back(t.Fields(1).AsString(), t.Fields(0).AsInteger());
        return rows;
    };

    // An open navigating in the index sees every row in it at once.
    for (int key = 1; key <= 200; ++key)
        post(key);
    EXPECT_EQ(read(reader), byName());
    reader.Close();

    // With no reader, the rows wait; an edit and a deletion reach them there.
    for (int key = 201; key <= 400; ++key)
        post(key);
    ASSERT_TRUE(writer.FindKey({300}));
    writer.Edit();
    writer.Fields(1).SetAsString("a first");
    writer.Post();
    model[300] = "a first";
    ASSERT_TRUE(writer.FindKey({301}));
    writer.Delete();
    model.erase(301);
    for (int key = 401; key <= 405; ++key)
        post(key);
    define(reader);
    reader.Open();
    reader.SetIndexName("BYNAME");
    EXPECT_EQ(read(reader), byName());
    reader.Close();

    // The index file is written in the index's order.
    for (int key = 406; key <= 500; ++key)
        post(key);
    writer.Close();
    TTableReader file(dir / "NAMES.XG0");
    std::vector<std::pair<std::string, int>> entries;
    for (file.First(); !file.Eof(); file.Next())
        entries.emplace_back(file.GetString(0), file.GetInteger(1));
    EXPECT_EQ(entries, byName());
}

// Rows posted out of the order of secondary indexes of every kind (short,
// descending, keys longer than eight bytes, a number before an alpha field,
// case-insensitive alpha, the primary key's field among its own, ascending
// and descending, numbers past sixteen bytes with the primary key), edited
// and deleted while they wait (an edit or a deletion takes the rows that
// wait into the order; the last thousand rows join it all at once at the
// close), in a keyed and an unkeyed table, with values at random or grouped
// (the rows of one group after another's, in no order within it): the
// files are byte for byte those written when an open navigates in every
// index, so that each row joins its order at once.
TEST(TableFill, RowsWaitingForTheirIndexesAreWrittenAsRowsPlacedAtOnce) {
    for (const bool keyed : {true, false})
        for (const bool grouped : {false, true}) {
            SCOPED_TRACE(std::string(keyed ? "keyed" : "unkeyed") + (grouped ? ", grouped" : ""));
            const std::vector<TIndexDef> secondaries = {
                {"BYSHORT", "SMALL", 0},
                {"BYLONGDOWN", "BIG", ixDescending},
                {"BYTHREE", "BIG;SMALL;OTHER", 0},
                {"BYSHORTNAME", "SMALL;NAME", 0},
                {"BYNAMEFOLDED", "NAME", ixCaseInsensitive},
                {"BYKEYAMONG", "OTHER;KEY;BIG;SMALL", 0},
                {"BYKEYDOWN", "KEY", ixDescending},
                {"BYWIDE", "BIG;OTHER;SMALL;WIDE", 0},
            };
            auto define = [&](TTable& t, const std::filesystem::path& folder) {
                std::vector<TIndexDef> indexes = secondaries;
                if (keyed)
                    indexes.insert(indexes.begin(), {"ROWS", "KEY", ixPrimary | ixUnique});
                Define(t, folder, "ROWS",
                       {{"KEY", TFieldType::Long, 0, false},
                        {"SMALL", TFieldType::Short, 0, false},
                        {"BIG", TFieldType::Long, 0, false},
                        {"OTHER", TFieldType::Long, 0, false},
                        {"NAME", TFieldType::Alpha, 8, false},
                        {"WIDE", TFieldType::Long, 0, false}},
                       indexes);
            };
            TScratchDir waiting, placed;
            {
                TTable created;
                define(created, waiting.Path());
                created.CreateTable();
            }
            std::filesystem::copy(waiting.Path(), placed.Path(),
                                  std::filesystem::copy_options::recursive);

            auto fill = [&](const std::filesystem::path& folder, bool navigated) {
                TTable writer;
                define(writer, folder);
                writer.Open();
                std::vector<std::unique_ptr<TTable>> readers;
                for (const TIndexDef& index : navigated ? secondaries : std::vector<TIndexDef>{}) {
                    readers.push_back(std::make_unique<TTable>());
                    define(*readers.back(), folder);
                    readers.back()->Open();
                    readers.back()->SetIndexName(index.Name);
                }
                std::mt19937 rng(11);
                const char* names[] = {"alpha", "Alpha", "ALPHA", "beta", "", "Zeta", "zeta"};
                for (int key = 1; key <= 3000; ++key) {
                    // Few distinct values, negatives among them: the leading
                    // bytes of many rows tie.
                    const auto value = [&](int spread) {
                        return static_cast<std::int32_t>(rng() % spread) - spread / 2;
                    };
                    writer.Insert();
                    writer.Fields(0).SetAsInteger(static_cast<std::int32_t>((key * 7919) % 3001));
                    writer.Fields(1).SetAsInteger(grouped ? key / 250 - 6 : value(9));
                    writer.Fields(2).SetAsInteger(value(5));
                    writer.Fields(3).SetAsInteger(value(7));
                    writer.Fields(4).SetAsString(names[rng() % 7]);
                    writer.Fields(5).SetAsInteger(value(3));
                    writer.Post();
                    if (key % 97 == 0 && key <= 2000) {
                        writer.Edit();
                        writer.Fields(1).SetAsInteger(value(9));
                        writer.Post();
                    }
                    if (key % 89 == 0 && key <= 2000)
                        writer.Delete();
                }
                readers.clear();
                writer.Close();
            };
            fill(waiting.Path(), false);
            fill(placed.Path(), true);

            std::map<std::string, std::string> files = FolderContents(waiting.Path());
            files.erase(kEngineLockFile);
            std::map<std::string, std::string> expected = FolderContents(placed.Path());
            expected.erase(kEngineLockFile);
            EXPECT_EQ(files.size(), keyed ? 18u : 17u);
            for (const auto& [name, bytes] : expected)
                EXPECT_TRUE(files[name] == bytes) << name;
        }
}

// Secondary index entries over key fields of every width a copy of a few
// bytes handles (one byte, two, three, five to seven, eight, past sixteen),
// next to each other or apart in the record, case-insensitive alpha among
// them, written whole: each entry holds its row's bytes of those fields
// (the folded ones in capitals), the primary key's, and the number of the
// data block holding the row.
TEST(TableFill, SecondaryEntriesHoldTheirRowsKeyBytes) {
    TScratchDir dir;
    {
        TTable t;
        Define(t, dir.Path(), "WIDTHS",
               {{"KEY", TFieldType::Long, 0, true},
                {"FLAG", TFieldType::Logical, 0, false},
                {"SHORT3", TFieldType::Alpha, 3, false},
                {"MID6", TFieldType::Alpha, 6, false},
                {"NUM", TFieldType::Number, 0, false},
                {"LONG20", TFieldType::Alpha, 20, false}},
               {{"WIDTHS", "KEY", ixPrimary | ixUnique},
                {"BYFLAG", "FLAG", 0},
                {"BYSHORT", "SHORT3", ixCaseInsensitive},
                {"BYMID", "MID6", ixDescending},
                {"BYNUMLONG", "NUM;LONG20", 0},
                {"BYLONGFLAG", "LONG20;FLAG;SHORT3", ixCaseInsensitive},
                {"BYAPART", "SHORT3;NUM", 0}});
        t.CreateTable();
        t.Open();
        const char* words[] = {
            "ab", "Ab", "xyz", "q", "", "MixedCaseValue", "mixedcasevalue!!!!!!"};
        for (int key = 1; key <= 700; ++key) {
            t.Insert();
            t.Fields(0).SetAsInteger((key * 37) % 701);
            t.Fields(1).SetAsBoolean(key % 3 == 0);
            t.Fields(2).SetAsString(std::string(words[key % 7]).substr(0, 3));
            t.Fields(3).SetAsString(std::string(words[(key / 7) % 7]).substr(0, 6));
            t.Fields(4).SetAsFloat(key % 11 - 5.5);
            t.Fields(5).SetAsString(words[(key / 3) % 7]);
            t.Post();
        }
        t.Close();
    }
    // The rows by their primary key's bytes, with the block holding each.
    const TDataFile db(dir / "WIDTHS.DB");
    const TTableHeader& h = db.Header();
    std::map<std::string, std::pair<std::string, std::uint16_t>> rows;
    std::vector<std::uint8_t> block;
    for (const TBlockInfo& b : db.Blocks()) {
        db.ReadBlock(b.Number, block);
        for (int r = 0; r < b.RecordCount; ++r) {
            const std::string row(reinterpret_cast<const char*>(&block[6 + r * h.RecordSize]),
                                  h.RecordSize);
            rows[row.substr(0, 4)] = {row, b.Number};
        }
    }
    ASSERT_EQ(rows.size(), 700u);
    for (int n = 0; n < 6; ++n) {
        const TDataFile xg(dir / ("WIDTHS.XG" + std::to_string(n)));
        const TTableHeader& x = xg.Header();
        SCOPED_TRACE(x.IndexName);
        const bool folded = x.IndexFlags & kIndexCaseInsensitive;
        ASSERT_EQ(xg.RecordCount(), 700);
        for (const TBlockInfo& b : xg.Blocks()) {
            xg.ReadBlock(b.Number, block);
            for (int r = 0; r < b.RecordCount; ++r) {
                const std::uint8_t* entry = &block[6 + r * x.RecordSize];
                const TFieldDesc& key = x.Fields[x.Fields.size() - 2];
                const auto& [row, home] =
                    rows.at(std::string(reinterpret_cast<const char*>(entry + key.Offset), 4));
                for (std::size_t k = 0; k + 1 < x.Fields.size(); ++k) {
                    const TFieldDesc& f = x.Fields[k];
                    const TFieldDesc& own =
                        h.Fields[static_cast<std::size_t>(h.FieldIndex(f.Name))];
                    std::string bytes = row.substr(own.Offset, own.Size);
                    if (folded && f.Type == TFieldType::Alpha)
                        for (char& c : bytes)
                            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry + f.Offset), f.Size),
                              bytes)
                        << f.Name;
                }
                const std::uint8_t* number = entry + x.Fields.back().Offset;
                EXPECT_EQ(((number[0] ^ 0x80) << 8 | number[1]), home);
            }
        }
    }
}

// An integer set into a field of every type that takes one reads back as
// that value; a short or long beyond what the field stores is refused and
// leaves the field as it was.
TEST(TableFill, IntegersSetIntoFieldsOfEveryKind) {
    TScratchDir dir;
    TTable t;
    Define(t, dir.Path(), "INTS",
           {{"S", TFieldType::Short, 0, false},
            {"L", TFieldType::Long, 0, false},
            {"N", TFieldType::Number, 0, false},
            {"A", TFieldType::Alpha, 12, false},
            {"B", TFieldType::Logical, 0, false}},
           {});
    t.CreateTable();
    t.Open();
    t.Insert();
    struct TCase {
        int Field;
        std::int32_t Value;
        bool Stored;
    };
    const TCase cases[] = {
        {0, 32767, true},
        {0, -32767, true},
        {0, 32768, false},
        {0, -32768, false},
        {1, 2147483647, true},
        {1, -2147483647, true},
        {1, std::numeric_limits<std::int32_t>::min(), false},
        {2, -5, true},
        {4, 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        t.Fields(c.Field).SetAsInteger(7);
        if (c.Stored) {
            t.Fields(c.Field).SetAsInteger(c.Value);
            EXPECT_EQ(t.Fields(c.Field).AsInteger(), c.Value);
        } else {
            EXPECT_THROW(t.Fields(c.Field).SetAsInteger(c.Value), EDBEngineError);
            EXPECT_EQ(t.Fields(c.Field).AsInteger(), 7);
        }
    }
    t.Fields(3).SetAsInteger(1234567);
    EXPECT_EQ(t.Fields(3).AsString(), "1234567");
    t.Post();
}

// A unique index of each kind takes rows in its order, then repeats of its
// last key and of an earlier one, a row before them all and its repeat: each
// repeat raises at its post, whatever came before, and the rows kept read
// back in the index's order, before and after the write.
TEST(TableFill, UniqueKeysRaiseAtThePostThatRepeatsThem) {
    struct TCase {
        const char* Name;
        const char* Field;
        std::uint8_t Options;
        const char* Posts; // values posted; "!" marks a post that raises
        const char* Order; // of the rows kept
    };
    const std::vector<TCase> cases = {
        {"alpha", "NAME", ixUnique, "b c d d! b! a a! e E", "a b c d e E"},
        {"descending alpha", "NAME", ixUnique | ixDescending, "d c b b! d! e e! a", "e d c b a"},
        {"case-insensitive", "NAME", ixUnique | ixCaseInsensitive, "b c D d! B! a A! e E!",
         "a b c D e"},
        {"number", "VAL", ixUnique, "10 20 30 30! 10! -5 -5! 40", "-5 10 20 30 40"},
        {"descending number", "VAL", ixUnique | ixDescending, "30 20 10 10! 30! 40 40! -5",
         "40 30 20 10 -5"},
    };
    const auto words = [](const char* text) {
        std::vector<std::string> words;
        std::istringstream in(text);
        for (std::string word; in >> word;)
            words.push_back(word);
        return words;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScratchDir dir;
        auto define = [&](TTable& t) {
            Define(t, dir.Path(), "UNIQUE",
                   {{"KEY", TFieldType::Long, 0, false},
                    {"NAME", TFieldType::Alpha, 10, false},
                    {"VAL", TFieldType::Long, 0, false}},
                   {{"UNIQUE", "KEY", ixPrimary | ixUnique}, {"BYVALUE", c.Field, c.Options}});
        };
        auto read = [&](TTable& t) {
            t.SetIndexName("BYVALUE");
            std::vector<std::string> values;
            for (t.First(); !t.Eof(); t.Next())
                values.push_back(t.FieldByName(c.Field).AsString());
            return values;
        };
        TTable t;
        define(t);
        t.CreateTable();
        t.SetExclusive(true);
        t.Open();
        std::vector<bool> raised, expected;
        int key = 0;
        for (std::string value : words(c.Posts)) {
            const bool raises = value.back() == '!';
            if (raises)
                value.pop_back();
            t.Insert();
            t.FieldByName("KEY").SetAsInteger(++key);
            t.FieldByName(c.Field).SetAsString(value);
            try {
                t.Post();
                raised.push_back(false);
            } catch (const EDBEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), errKeyViolation);
                t.Cancel();
                raised.push_back(true);
            }
            expected.push_back(raises);
        }
        EXPECT_EQ(raised, expected);
        EXPECT_EQ(read(t), words(c.Order));
        t.Close();
        TTable again;
        define(again);
        again.Open();
        EXPECT_EQ(read(again), words(c.Order));
    }
}
