// Rows appended by TRowAppend against the same rows copied one at a time
// (Append, each field assigned as stored or its blob set, Post): the same
// rows and the same files, the same raise at the same row, the same place
// of both tables afterwards; and the pairs it leaves to the caller.
#include <PxlibCheck.h>
#include <ScratchDir.h>
#include <pdx/Errors.h>
#include <pdx/RowAppend.h>
#include <pdx/Table.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace pdx;

namespace {

namespace fs = std::filesystem;

using TPairs = std::vector<TRowAppend::TPair>;

constexpr int kRows = 2500;

// Every kind of field a stored copy takes, and two blobs: NOTE fits its
// leader now and then, DATA seldom does.
std::vector<TFieldDef> SourceFields() {
    return {{"ID", TFieldType::Long, 0, false},     {"NAME", TFieldType::Alpha, 30, false},
            {"QTY", TFieldType::Short, 0, false},   {"VAL", TFieldType::Number, 0, false},
            {"OK", TFieldType::Logical, 0, false},  {"DAY", TFieldType::Date, 0, false},
            {"PRICE", TFieldType::Money, 0, false}, {"NOTE", TFieldType::Memo, 20, false},
            {"DATA", TFieldType::Blob, 10, false}};
}

// Row n: some fields null now and then, names longer than a narrower field.
void FillSource(TTable& t, int n) {
    t.FieldByName("ID").SetAsInteger(n);
    if (n % 11 != 10)
        t.FieldByName("NAME").SetAsString("name of row " + std::to_string(n * 7 % 1009));
    t.FieldByName("QTY").SetAsInteger(n % 700 - 300);
    t.FieldByName("VAL").SetAsFloat(n % 5 ? 2500.5 - n : -0.25 * n);
    if (n % 3)
        t.FieldByName("OK").SetAsBoolean(n % 2 == 0);
    if (n % 17)
        t.FieldByName("DAY").SetAsDateTime(40000 + n % 400);
    t.FieldByName("PRICE").SetAsFloat(n * 0.01);
    if (n % 4 == 1)
        t.FieldByName("NOTE").SetAsString(std::string(1 + n % 30, static_cast<char>('a' + n % 26)));
    else if (n % 4 == 2)
        t.FieldByName("NOTE").SetAsString("");
    if (n % 9 == 0)
        t.FieldByName("DATA").SetAsBlob(std::string(n % 50, '\x07') + std::to_string(n));
}

void Name(TTable& t, const fs::path& folder, const std::string& name) {
    t.SetDatabaseName(folder);
    t.SetTableName(name);
}

void MakeSource(const fs::path& folder, int rows = kRows) {
    TTable t;
    Name(t, folder, "SOURCE");
    t.FieldDefs() = SourceFields();
    t.IndexDefs() = {{"SOURCE", "ID", ixPrimary | ixUnique}, {"BYNAME", "NAME", 0}};
    t.CreateTable();
    t.Open();
    for (int n = 0; n < rows; ++n) {
        t.Insert();
        FillSource(t, n);
        t.Post();
    }
    t.Close();
}

// A copy's destination and how the rows reach it.
struct TCase {
    const char* Name;
    std::vector<TFieldDef> Fields;
    std::vector<TIndexDef> Indexes;
    TPairs Pairs;
    std::string SourceIndex;  // the order the source is walked in
    std::vector<int> Already; // rows the destination holds, written, before the copy
    std::size_t RaisesAt = 0; // the row whose post raises (0: none)
    std::uint16_t Raises = 0;
    int KeepEvery = 1; // only rows whose ID is a multiple go over
    int SourceRows = kRows;
};

// The source's fields up to PRICE: no blob.
std::vector<TFieldDef> PlainFields() {
    std::vector<TFieldDef> fields = SourceFields();
    fields.resize(7);
    return fields;
}

std::vector<TCase> Cases() {
    std::vector<TCase> cases;
    std::vector<TFieldDef> same = SourceFields();
    TPairs all = TRowAppend::ByPosition(9);
    cases.push_back({"same layout",
                     same,
                     {{"DEST", "ID", ixPrimary | ixUnique}, {"DESTNAME", "NAME", 0}},
                     all,
                     "",
                     {},
                     0,
                     0,
                     1});
    // Walked by name: the rows come out of key order, and stop streaming.
    cases.push_back({"source in another order",
                     same,
                     {{"DEST", "ID", ixPrimary | ixUnique}},
                     all,
                     "BYNAME",
                     {},
                     0,
                     0,
                     1});
    cases.push_back({"destination holding rows",
                     same,
                     {{"DEST", "ID", ixPrimary | ixUnique}},
                     all,
                     "",
                     {-40, -3, -1},
                     0,
                     0,
                     1});
    cases.push_back({"every third row",
                     same,
                     {{"DEST", "ID", ixPrimary | ixUnique}},
                     all,
                     "BYNAME",
                     {},
                     0,
                     0,
                     3});
    // Fields mapped out of their places: a narrower name (cut), a key of
    // another field, the blobs swapped in order, a field left blank.
    cases.push_back({"mapped fields",
                     {{"VAL", TFieldType::Number, 0, false},
                      {"ID", TFieldType::Long, 0, false},
                      {"NAME", TFieldType::Alpha, 8, false},
                      {"DATA", TFieldType::Blob, 30, false},
                      {"NOTE", TFieldType::Memo, 11, false},
                      {"BLANK", TFieldType::Short, 0, false},
                      {"OK", TFieldType::Logical, 0, false}},
                     {{"DEST", "VAL;ID", ixPrimary | ixUnique}, {"DESTNAME", "NAME", ixDescending}},
                     {{0, 3}, {1, 0}, {2, 1}, {3, 8}, {4, 7}, {6, 4}},
                     "",
                     {},
                     0,
                     0,
                     1});
    // QTY repeats after 700 rows: the 701st post raises.
    cases.push_back({"key violation midway",
                     {{"QTY", TFieldType::Short, 0, false}, {"ID", TFieldType::Long, 0, false}},
                     {{"DEST", "QTY", ixPrimary | ixUnique}},
                     {{0, 2}, {1, 0}},
                     "",
                     {},
                     701,
                     errKeyViolation,
                     1});
    // NAME is blank in the eleventh row.
    cases.push_back({"required field blank",
                     {{"ID", TFieldType::Long, 0, false}, {"NAME", TFieldType::Alpha, 30, true}},
                     {{"DEST", "ID", ixPrimary | ixUnique}},
                     TRowAppend::ByPosition(2),
                     "",
                     {},
                     11,
                     errRequiredField,
                     1});
    // Into a table that streams, rows in key order go straight to its rows;
    // so many that the stream writes blocks and lets their rows go.
    cases.push_back({"streamed in key order",
                     PlainFields(),
                     {{"DEST", "ID", ixPrimary | ixUnique},
                      {"DESTNAME", "NAME", 0},
                      {"DESTQTY", "QTY", ixDescending}},
                     TRowAppend::ByPosition(7),
                     "",
                     {},
                     0,
                     0,
                     1,
                     30000});
    // A key of a number and a name compares field by field with the row
    // before it, across the rooms rows are laid out in.
    cases.push_back({"streamed under a key with a name",
                     PlainFields(),
                     {{"DEST", "ID;NAME", ixPrimary | ixUnique}, {"DESTQTY", "QTY", 0}},
                     TRowAppend::ByPosition(7),
                     "",
                     {},
                     0,
                     0,
                     1});
    cases.push_back({"walked by name under a key with a name",
                     PlainFields(),
                     {{"DEST", "ID;NAME", ixPrimary | ixUnique}},
                     TRowAppend::ByPosition(7),
                     "BYNAME",
                     {},
                     0,
                     0,
                     1});
    // Blobs that fit their fields' leaders are stored there, as a post does.
    std::vector<TFieldDef> wideBlobs = PlainFields();
    wideBlobs.push_back({"NOTE", TFieldType::Memo, 40, false});
    wideBlobs.push_back({"DATA", TFieldType::Blob, 80, false});
    cases.push_back({"blobs in their leaders",
                     wideBlobs,
                     {{"DEST", "ID", ixPrimary | ixUnique}},
                     all,
                     "",
                     {},
                     0,
                     0,
                     1});
    // DATA of row 27 is longer than its leader: it waits for a post, which
    // stops the stream.
    std::vector<TFieldDef> narrowBlob = wideBlobs;
    narrowBlob.back().Size = 30;
    cases.push_back({"a blob too long midway",
                     narrowBlob,
                     {{"DEST", "ID", ixPrimary | ixUnique}},
                     all,
                     "",
                     {},
                     0,
                     0,
                     1});
    // QTY falls back after 700 rows: that row is posted, out of order.
    cases.push_back({"out of key order midway",
                     {{"QTY", TFieldType::Short, 0, false},
                      {"ID", TFieldType::Long, 0, false},
                      {"NAME", TFieldType::Alpha, 30, false}},
                     {{"DEST", "QTY;ID", ixPrimary | ixUnique}},
                     {{0, 2}, {1, 0}, {2, 1}},
                     "",
                     {},
                     0,
                     0,
                     1});
    // An auto-increment field left blank takes the next value.
    cases.push_back({"auto-increment",
                     {{"ID", TFieldType::Long, 0, false},
                      {"NAME", TFieldType::Alpha, 30, false},
                      {"SEQ", TFieldType::AutoInc, 0, false}},
                     {{"DEST", "ID", ixPrimary | ixUnique}},
                     TRowAppend::ByPosition(2),
                     "",
                     {},
                     0,
                     0,
                     1});
    // The destination's record is the source record's first bytes; then
    // the same with a field no pair sets after them, which stays blank.
    cases.push_back({"the source record's first bytes",
                     {{"ID", TFieldType::Long, 0, false}},
                     {{"DEST", "ID", ixPrimary | ixUnique}},
                     {{0, 0}},
                     "",
                     {},
                     0,
                     0,
                     1});
    cases.push_back({"first bytes and a blank field",
                     {{"ID", TFieldType::Long, 0, false}, {"BLANK", TFieldType::Long, 0, false}},
                     {{"DEST", "ID", ixPrimary | ixUnique}},
                     {{0, 0}},
                     "",
                     {},
                     0,
                     0,
                     1});
    // A case-insensitive key checks each row's letters.
    cases.push_back(
        {"case-insensitive secondary key",
         PlainFields(),
         {{"DEST", "ID", ixPrimary | ixUnique}, {"DESTNAME", "NAME", ixCaseInsensitive}},
         TRowAppend::ByPosition(7),
         "",
         {},
         0,
         0,
         1});
    return cases;
}

void MakeDestination(const fs::path& folder, const TCase& c) {
    TTable t;
    Name(t, folder, "DEST");
    t.FieldDefs() = c.Fields;
    t.IndexDefs() = c.Indexes;
    t.CreateTable();
    if (c.Already.empty())
        return;
    t.Open();
    for (int id : c.Already) {
        t.Insert();
        t.FieldByName("ID").SetAsInteger(id);
        t.Post();
    }
    t.Close();
}

// How a copy ended.
struct TOutcome {
    std::size_t Rows = 0;     // rows posted
    std::size_t RaisedAt = 0; // the row whose post raised (0: none)
    std::uint16_t Code = 0;
    int SourceId = 0; // where the source stood
    bool SourceEof = false;
    std::string Last; // the destination's current record, field by field
    std::string All;  // every record of the destination, read before it closes

    bool operator==(const TOutcome&) const = default;
};

std::string Record(TTable& t) {
    std::string text;
    for (int i = 0; i < t.FieldCount(); ++i)
        text += t.Fields(i).AsString() + "|";
    return text;
}

// The rows copied one at a time, as a step copies them field by field.
std::size_t CopyOneByOne(TTable& source, TTable& destination, const TPairs& pairs, int keepEvery) {
    std::size_t rows = 0;
    for (source.First(); !source.Eof(); source.Next()) {
        if (source.FieldByName("ID").AsInteger() % keepEvery != 0)
            continue;
        destination.Append();
        for (const TRowAppend::TPair& pair : pairs) {
            const TField from = source.Fields(pair.From);
            TField to = destination.Fields(pair.To);
            if (!to.AssignStored(from) && !from.IsNull()) {
                const std::string value = from.AsBlob();
                if (!value.empty())
                    to.SetAsBlob(value);
            }
        }
        destination.Post();
        ++rows;
    }
    return rows;
}

// Copies the source of folder into its destination one way or the other;
// the destination is closed (cancelled first when a post raised).
TOutcome Copy(const fs::path& folder, const TCase& c, bool appended) {
    TTable source, destination;
    Name(source, folder, "SOURCE");
    source.Open();
    source.SetIndexName(c.SourceIndex);
    Name(destination, folder, "DEST");
    destination.SetExclusive(true);
    destination.Open();
    TOutcome outcome;
    std::size_t ticks = 0;
    try {
        if (appended) {
            TRowAppend append(source, destination, c.Pairs);
            EXPECT_TRUE(append.Covers());
            const TFieldDesc& id = source.Header().Fields[0];
            outcome.Rows = append.AppendWhere(
                [&](const std::uint8_t* record) {
                    return FieldInteger(id, record) % c.KeepEvery == 0;
                },
                [&] { ++ticks; });
            // A call after every row of the source, appended or not.
            EXPECT_EQ(ticks,
                      c.KeepEvery == 1 ? outcome.Rows : static_cast<std::size_t>(c.SourceRows));
        } else {
            outcome.Rows = CopyOneByOne(source, destination, c.Pairs, c.KeepEvery);
        }
    } catch (const EDBEngineError& e) {
        outcome.Code = e.ErrorCode();
        EXPECT_EQ(destination.State(), TTableState::Insert);
        destination.Cancel();
        // The rows before it stay.
        outcome.Rows = static_cast<std::size_t>(destination.RecordCount()) - c.Already.size();
        outcome.RaisedAt = outcome.Rows + 1;
        if (appended) {
            EXPECT_EQ(ticks, outcome.Rows);
        }
    }
    outcome.SourceEof = source.Eof();
    try {
        outcome.SourceId = source.FieldByName("ID").AsInteger();
    } catch (const EDBEngineError&) {
        outcome.SourceId = -1;
    }
    if (!destination.Eof())
        outcome.Last = Record(destination);
    // Read back while the rows may still stream.
    for (destination.First(); !destination.Eof(); destination.Next())
        outcome.All += Record(destination) + "\n";
    destination.Close();
    return outcome;
}

// A file's bytes, without the time its table was created at, which the
// data file, its secondary index files and its validity file carry: the
// two folders' tables were created apart.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string ext = file.extension().string();
    const std::size_t stamp = ext == ".VAL" ? 3 : ext == ".DB" || ext.starts_with(".XG") ? 0x60 : 0;
    if (stamp > 0 && bytes.size() >= stamp + 4)
        bytes.replace(stamp, 4, 4, '\0');
    return bytes;
}

void ExpectSameFiles(const fs::path& appended, const fs::path& copied) {
    std::set<std::string> names, copiedNames;
    for (const auto& e : fs::directory_iterator(appended))
        names.insert(e.path().filename().string());
    for (const auto& e : fs::directory_iterator(copied))
        copiedNames.insert(e.path().filename().string());
    EXPECT_EQ(names, copiedNames);
    for (const std::string& name : names) {
        if (name == kEngineLockFile)
            continue;
        SCOPED_TRACE(name);
        EXPECT_TRUE(Bytes(appended / name) == Bytes(copied / name));
    }
}

} // namespace

TEST(RowAppend, WritesWhatCopyingRowByRowWrites) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        TScratchDir appended, copied;
        for (const fs::path& folder : {appended.Path(), copied.Path()}) {
            MakeSource(folder, c.SourceRows);
            MakeDestination(folder, c);
        }
        const TOutcome ours = Copy(appended.Path(), c, true);
        const TOutcome theirs = Copy(copied.Path(), c, false);
        EXPECT_EQ(ours.Rows, theirs.Rows);
        EXPECT_EQ(ours.RaisedAt, c.RaisesAt);
        EXPECT_EQ(ours.Code, c.Raises);
        EXPECT_TRUE(ours == theirs) << ours.Last << "\n" << theirs.Last;
        EXPECT_FALSE(ours.All.empty());
        if (c.RaisesAt == 0) {
            EXPECT_EQ(ours.Rows,
                      static_cast<std::size_t>((c.SourceRows + c.KeepEvery - 1) / c.KeepEvery));
        }
        ExpectSameFiles(appended.Path(), copied.Path());
        pdxtest::CompareWithPxlib(appended.Path() / "DEST.DB");
    }
}

TEST(RowAppend, StopsWhereTheCallAfterARowRaises) {
    // Posted row by row into a shared open; appended to the stream of an
    // exclusive one, where the destination stands on the fifth row only
    // once the call raises.
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "streamed" : "posted");
        TScratchDir folder;
        MakeSource(folder.Path());
        TCase c{"stopped",
                exclusive ? PlainFields() : SourceFields(),
                {{"DEST", "ID", ixPrimary | ixUnique}},
                TRowAppend::ByPosition(exclusive ? 7 : 9),
                "",
                {},
                0,
                0,
                1};
        MakeDestination(folder.Path(), c);
        TTable source, destination;
        Name(source, folder.Path(), "SOURCE");
        source.Open();
        Name(destination, folder.Path(), "DEST");
        destination.SetExclusive(exclusive);
        destination.Open();
        TRowAppend append(source, destination, c.Pairs);
        int ticks = 0;
        EXPECT_THROW(append.AppendAll([&] {
            if (++ticks == 5)
                throw std::runtime_error("cancelled");
        }),
                     std::runtime_error);
        // The fifth row was stored before the call: the destination browses it.
        EXPECT_EQ(destination.State(), TTableState::Browse);
        EXPECT_EQ(destination.RecordCount(), 5);
        EXPECT_EQ(destination.FieldByName("ID").AsInteger(), 4);
        EXPECT_EQ(source.FieldByName("ID").AsInteger(), 4);
        destination.Next();
        EXPECT_TRUE(destination.Eof());
    }
}

// Pairs a stored copy does not take are left to the caller, and AppendAll
// refuses them.
TEST(RowAppend, LeavesOtherPairsToTheCaller) {
    TScratchDir folder;
    MakeSource(folder.Path());
    TTable other, another;
    for (TTable* t : {&other, &another}) {
        Name(*t, folder.Path(), t == &other ? "OTHER" : "ANOTHER");
        t->FieldDefs() = {{"ID", TFieldType::Short, 0, false},
                          {"AT", TFieldType::Timestamp, 0, false},
                          {"NOTE", TFieldType::Blob, 20, false}};
        t->CreateTable();
        t->Open();
    }
    TTable source;
    Name(source, folder.Path(), "SOURCE");
    source.Open();
    TTable sameFile;
    Name(sameFile, folder.Path(), "SOURCE");
    sameFile.Open();
    struct TRefused {
        const char* Name;
        TTable* Source;
        TTable* Destination;
        TPairs Pairs;
    };
    const std::vector<TRefused> refused = {
        {"long into short", &source, &other, {{0, 0}}},
        {"memo into blob", &source, &other, {{2, 7}}},
        {"no such field", &source, &other, {{3, 0}}},
        {"timestamp", &other, &another, {{1, 1}}},
        {"the table walked", &source, &sameFile, {{0, 0}}},
    };
    for (const TRefused& r : refused) {
        SCOPED_TRACE(r.Name);
        TRowAppend append(*r.Source, *r.Destination, r.Pairs);
        EXPECT_FALSE(append.Covers());
        try {
            append.AppendAll([] {});
            ADD_FAILURE() << "appended";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), errInvalidRequest);
        }
    }
    EXPECT_EQ(other.RecordCount(), 0);
    EXPECT_EQ(source.RecordCount(), kRows);
}

namespace {

// A copy whose rows change on the way: KEY is twice the row's ID but
// repeats the key before it in every hundredth row (a key violation, the
// row left out), TWICE, which is required, is set from the source's QTY
// where NAME is not blank (a row with a blank NAME raises and is left out:
// the change of the row before must not stand in it), and SEQ is set from
// the ID. Row 1250 leaves SEQ blank (its post fills it) and takes a key just
// above the next row's, which then comes out of key order. Rows whose ID is
// a multiple of 7 are left out. MEMO comes from the source's NOTE and is
// cleared or replaced by text that fits its leader now and then, and from
// row 2000 on, by text too long for it, which the post stores (the stream
// stops); DATA is set twice in some rows, the second value standing, and
// row 2101 sets a blob into KEY, which raises.
struct TChanged {
    std::size_t Stored = 0; // rows stored
    std::size_t Ticks = 0;  // calls after a row
    std::string Places;     // the destination's KEY after each raise, and at the end

    bool operator==(const TChanged&) const = default;
};

int ChangedKey(int id) {
    if (id == 1250)
        return 2 * id + 1;
    if (id == 1251)
        return 2 * id - 3;
    return id % 100 == 99 ? 2 * id - 2 : 2 * id;
}

// The changed copy one way or the other; the destination is closed.
TChanged CopyChanged(const fs::path& folder, bool appended) {
    {
        TTable t;
        Name(t, folder, "DEST");
        t.FieldDefs() = {
            {"KEY", TFieldType::Long, 0, false},   {"NAME", TFieldType::Alpha, 12, false},
            {"DAY", TFieldType::Date, 0, false},   {"TWICE", TFieldType::Long, 0, true},
            {"OK", TFieldType::Logical, 0, false}, {"SEQ", TFieldType::AutoInc, 0, false},
            {"MEMO", TFieldType::Memo, 40, false}, {"DATA", TFieldType::Blob, 16, false}};
        t.IndexDefs() = {{"DEST", "KEY", ixPrimary | ixUnique}};
        t.CreateTable();
    }
    TTable source, destination;
    Name(source, folder, "SOURCE");
    source.Open();
    Name(destination, folder, "DEST");
    destination.SetExclusive(true);
    destination.Open();
    const TPairs pairs{{0, 0}, {1, 1}, {2, 5}, {4, 4}, {6, 7}};
    // What the change sets, given the source row's ID, QTY and whether its
    // NAME is null, through set(field, value) and setBlob(field, value).
    const auto change = [](int id, int qty, bool noName, const auto& set, const auto& setBlob) {
        set(0, ChangedKey(id));
        if (!noName)
            set(3, 2 * qty);
        if (id != 1250)
            set(5, id + 1);
        const std::string text = "memo " + std::to_string(id);
        if (id % 5 == 1)
            setBlob(6, "");
        else if (id % 5 == 2)
            setBlob(6, id >= 2000 ? text + std::string(30, '+') : text.substr(0, 10));
        if (id % 13 == 3) {
            setBlob(7, std::string(40, 'L'));
            setBlob(7, "short");
        } else if (id % 13 == 4) {
            setBlob(7, "short");
            setBlob(7, std::string(id >= 2000 ? 40 : 6, 'L'));
        }
        if (id == 2101)
            setBlob(0, text);
    };
    TChanged result;
    if (appended) {
        TRowAppend append(source, destination, pairs);
        EXPECT_TRUE(append.Covers());
        const TFieldDesc id = source.Header().Fields[0];
        const TFieldDesc qty = source.Header().Fields[2];
        const TFieldDesc name = source.Header().Fields[1];
        source.First();
        for (;;) {
            try {
                append.AppendChanged(
                    [&](const std::uint8_t* record) { return FieldInteger(id, record) % 7 != 0; },
                    [&](const std::uint8_t* record, TRowEdit& row) {
                        change(
                            FieldInteger(id, record), FieldInteger(qty, record),
                            FieldIsNull(name, record),
                            [&](int field, int value) { row.SetInteger(field, value); },
                            [&](int field, const std::string& value) {
                                row.SetBlob(field, value);
                            });
                    },
                    [&] { ++result.Ticks; });
                break;
            } catch (const EDBEngineError& e) {
                EXPECT_EQ(destination.State(), TTableState::Insert);
                const int at = source.FieldByName("ID").AsInteger();
                EXPECT_EQ(e.ErrorCode(), at == 2101      ? 0x2712
                                         : at % 11 == 10 ? errRequiredField
                                                         : errKeyViolation);
                EXPECT_TRUE(at % 11 == 10 || at % 100 == 99 || at == 2101);
                destination.Cancel();
                result.Places += destination.Fields(0).AsString() + " ";
                source.Next();
            }
        }
    } else {
        for (source.First(); !source.Eof(); source.Next()) {
            ++result.Ticks;
            const int id = source.FieldByName("ID").AsInteger();
            if (id % 7 == 0)
                continue;
            destination.Append();
            for (const TRowAppend::TPair& pair : pairs)
                if (!destination.Fields(pair.To).AssignStored(source.Fields(pair.From)) &&
                    !source.Fields(pair.From).IsNull())
                    destination.Fields(pair.To).SetAsBlob(source.Fields(pair.From).AsBlob());
            try {
                change(
                    id, source.FieldByName("QTY").AsInteger(), source.FieldByName("NAME").IsNull(),
                    [&](int field, int value) { destination.Fields(field).SetAsInteger(value); },
                    [&](int field, const std::string& value) {
                        destination.Fields(field).SetAsBlob(value);
                    });
                destination.Post();
            } catch (const EDBEngineError&) {
                destination.Cancel();
                result.Places += destination.Fields(0).AsString() + " ";
                --result.Ticks;
            }
        }
    }
    EXPECT_TRUE(source.Eof());
    result.Places += destination.Fields(0).AsString();
    result.Stored = static_cast<std::size_t>(destination.RecordCount());
    destination.Close();
    return result;
}

} // namespace

// Rows changed once their mapped fields went over write what the same
// change made field by field writes, blanks among them; a caller that
// leaves out a row whose store raised goes on from the next source row, the
// destination standing where the field-by-field copy leaves it. A row
// posted in key order among the rows streamed, then one below its key, are
// placed as posts place them.
TEST(RowAppend, ChangedRowsWriteWhatAFieldByFieldCopyWrites) {
    TScratchDir appended, copied;
    for (const fs::path& folder : {appended.Path(), copied.Path()})
        MakeSource(folder);
    const TChanged ours = CopyChanged(appended.Path(), true);
    const TChanged theirs = CopyChanged(copied.Path(), false);
    // Rows 99, 199, ... collide with the row before them unless that one
    // was left out; rows with a blank NAME leave TWICE blank.
    std::size_t expected = 0, raised = 0, collided = 0;
    bool beforeStored = false;
    for (int id = 0; id < kRows; ++id) {
        bool stored = false;
        if (id % 7 != 0) {
            const bool collides = id % 100 == 99 && beforeStored;
            stored = !collides && id % 11 != 10 && id != 2101;
            expected += stored ? 1 : 0;
            raised += stored ? 0 : 1;
            collided += collides ? 1 : 0;
        }
        beforeStored = stored;
    }
    EXPECT_GT(collided, 10U);
    EXPECT_GT(raised, collided + 100);
    EXPECT_EQ(ours.Stored, expected);
    EXPECT_TRUE(ours == theirs) << ours.Places << "\n" << theirs.Places;
    EXPECT_EQ(ours.Ticks, static_cast<std::size_t>(kRows) - raised);
    ExpectSameFiles(appended.Path(), copied.Path());
    pdxtest::CompareWithPxlib(appended.Path() / "DEST.DB");
}

// A short set in the row takes what the field's own setter takes: the
// values at its ends stored alike, those beyond them and its blank refused
// with the same error.
TEST(RowAppend, ShortsSetInTheRowTakeWhatTheirFieldTakes) {
    TScratchDir dir;
    MakeSource(dir.Path(), 1);
    TTable source;
    Name(source, dir.Path(), "SOURCE");
    source.Open();
    const std::vector<TFieldDef> fields = {{"S", TFieldType::Short, 0, false}};
    const auto make = [&](TTable& t, const std::string& name) {
        Name(t, dir.Path(), name);
        t.FieldDefs() = fields;
        t.CreateTable();
        t.Open();
    };
    for (const int value : {-32768, -32767, -1, 0, 1, 32767, 32768, -2147483647}) {
        TTable byField, byRow;
        make(byField, "BYFIELD");
        make(byRow, "BYROW");
        std::uint16_t fieldRaise = 0, rowRaise = 0;
        byField.Append();
        try {
            byField.Fields(0).SetAsInteger(value);
            byField.Post();
        } catch (const EDBEngineError& e) {
            fieldRaise = e.ErrorCode();
            byField.Cancel();
        }
        TRowAppend append(source, byRow, {});
        source.First();
        try {
            append.AppendChanged(
                [](const std::uint8_t*) { return true; },
                [&](const std::uint8_t*, TRowEdit& row) { row.SetInteger(0, value); }, [] {});
        } catch (const EDBEngineError& e) {
            rowRaise = e.ErrorCode();
            byRow.Cancel();
        }
        EXPECT_EQ(rowRaise, fieldRaise) << value;
        ASSERT_EQ(byRow.RecordCount(), byField.RecordCount()) << value;
        if (fieldRaise == 0) {
            byField.First();
            byRow.First();
            EXPECT_EQ(byRow.Fields(0).AsInteger(), value);
            EXPECT_EQ(byField.Fields(0).AsInteger(), value);
        }
    }
}
