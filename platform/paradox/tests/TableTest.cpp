// The table API: create from definitions, open, find, ranges, edits, blobs,
// sharing between opens, reopening, and the files pxlib reads back.
#include "NamedRowsTable.h"
#include "TestFiles.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <plat/Stream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef ZT_HAVE_PXLIB
extern "C" {
#include <paradox.h>
}
#endif

using namespace pdx;

namespace {

// An element-like table: a two-field primary key, two secondary indexes.
void DefineElements(TTable& t, const std::filesystem::path& folder,
                    const std::string& name = "ELEMENT") {
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.FieldDefs() = {
        {"MAPID", TFieldType::Long, 0, true},       {"ELEMID", TFieldType::Long, 0, true},
        {"NAME", TFieldType::Alpha, 20, false},     {"KIND", TFieldType::Short, 0, false},
        {"HEIGHT", TFieldType::Number, 0, false},   {"CHANGED", TFieldType::Timestamp, 0, false},
        {"NOTES", TFieldType::Memo, 5, false},      {"SHAPE", TFieldType::Blob, 0, false},
        {"PICTURE", TFieldType::Graphic, 0, false},
    };
    t.IndexDefs() = {
        {"ELEMENT", "MAPID;ELEMID", ixPrimary | ixUnique},
        {"ELEMNAME", "NAME", 0},
        {"ELEMKIND", "MAPID;KIND", 0},
    };
}

// Makes the element table with its primary index alone and opens it exclusively.
void OpenWithPrimaryOnly(TTable& t, const std::filesystem::path& folder) {
    DefineElements(t, folder);
    t.IndexDefs().resize(1);
    t.CreateTable();
    t.SetExclusive(true);
    t.Open();
}

void AddElement(TTable& t, int map, int id, const std::string& name, int kind, double height) {
    t.Insert();
    t.FieldByName("MAPID").SetAsInteger(map);
    t.FieldByName("ELEMID").SetAsInteger(id);
    t.FieldByName("NAME").SetAsString(name);
    t.FieldByName("KIND").SetAsInteger(kind);
    t.FieldByName("HEIGHT").SetAsFloat(height);
    t.Post();
}

std::vector<int> Ids(TTable& t) {
    std::vector<int> ids;
    for (t.First(); !t.Eof(); t.Next())
        ids.push_back(t.FieldByName("ELEMID").AsInteger());
    return ids;
}

int CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EDBEngineError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// Opens the table NUMBERS (ID, V) of folder.
void OpenNumbers(TTable& t, const std::filesystem::path& folder) {
    t.SetDatabaseName(folder);
    t.SetTableName("NUMBERS");
    t.Open();
}

// Posts the row being inserted into NUMBERS with id and v.
void PostNumber(TTable& t, int id, int v) {
    t.Fields(0).SetAsInteger(id);
    t.Fields(1).SetAsInteger(v);
    t.Post();
}

} // namespace

TEST(Table, CreateInsertFindAndRange) {
    TScratchDir dir;
    TTable t;
    DefineElements(t, dir.Path());
    t.CreateTable();
    for (const char* ext : {"ELEMENT.DB", "ELEMENT.PX", "ELEMENT.MB", "ELEMENT.XG0", "ELEMENT.YG0",
                            "ELEMENT.XG1", "ELEMENT.YG1"})
        EXPECT_TRUE(std::filesystem::exists(dir / ext)) << ext;
    t.Open();
    AddElement(t, 2, 30, "Wall", 1, 4.5);
    AddElement(t, 1, 10, "house", 2, 8);
    AddElement(t, 2, 20, "Barrier", 1, 3);
    AddElement(t, 1, 5, "Road", 1, 0);
    AddElement(t, 2, 25, "Barrier", 2, 6);
    EXPECT_EQ(Ids(t), (std::vector<int>{5, 10, 20, 25, 30}));
    EXPECT_EQ(t.RecordCount(), 5);

    // Full and partial keys.
    ASSERT_TRUE(t.FindKey({2, 25}));
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "Barrier");
    ASSERT_TRUE(t.FindKey({2}));
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 20);
    EXPECT_FALSE(t.FindKey({3}));
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 20); // position kept
    t.FindNearest({1, 7});
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 10);

    // A range on a prefix of the primary key.
    t.SetRange({2}, {2});
    EXPECT_EQ(Ids(t), (std::vector<int>{20, 25, 30}));
    EXPECT_EQ(t.RecordCount(), 3);
    t.Last();
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 30);
    t.Prior();
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 25);
    t.CancelRange();
    EXPECT_EQ(t.RecordCount(), 5);

    // Secondary index: order by name as the table's sort order (ANSIINTL)
    // has it, letters before case, ties broken by the primary key.
    t.SetIndexName("ELEMNAME");
    EXPECT_EQ(Ids(t), (std::vector<int>{20, 25, 10, 5, 30}));
    t.SetRange({"Barrier"}, {"Barrier"});
    EXPECT_EQ(Ids(t), (std::vector<int>{20, 25}));
    t.CancelRange();
    t.SetIndexName("ELEMKIND");
    t.SetRange({2, 1}, {2, 1});
    EXPECT_EQ(Ids(t), (std::vector<int>{20, 30}));
    t.SetIndexFieldNames("name");
    EXPECT_EQ(t.IndexName(), "ELEMNAME");
    t.SetIndexFieldNames("MAPID;ELEMID");
    EXPECT_EQ(t.IndexName(), "");
    EXPECT_EQ(CodeOf([&] { t.SetIndexFieldNames("KIND"); }), errNoSuchIndex);
    EXPECT_EQ(CodeOf([&] { t.SetIndexName("NOPE"); }), errNoSuchIndex);

    // Key violation leaves the table as it was and the insert pending.
    t.Insert();
    t.FieldByName("MAPID").SetAsInteger(2);
    t.FieldByName("ELEMID").SetAsInteger(20);
    EXPECT_EQ(CodeOf([&] { t.Post(); }), errKeyViolation);
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 5);

    // Editing a key moves the record; deleting moves to the next.
    ASSERT_TRUE(t.FindKey({1, 5}));
    t.Edit();
    t.FieldByName("ELEMID").SetAsInteger(40);
    t.FieldByName("HEIGHT").Clear();
    t.Post();
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 40);
    EXPECT_TRUE(t.FieldByName("HEIGHT").IsNull());
    ASSERT_TRUE(t.FindKey({2, 20}));
    t.Delete();
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 25);
    EXPECT_EQ(Ids(t), (std::vector<int>{10, 40, 25, 30}));
    t.Close();

    // Reopened from the files.
    TTable again;
    DefineElements(again, dir.Path(), "element");
    again.Open();
    EXPECT_EQ(Ids(again), (std::vector<int>{10, 40, 25, 30}));
    auto defs = again.IndexDefinitions();
    ASSERT_EQ(defs.size(), 3u);
    EXPECT_EQ(defs[1].Name, "ELEMNAME");
    EXPECT_EQ(defs[2].Fields, "MAPID;KIND");
    again.SetIndexName("elemname");
    EXPECT_EQ(Ids(again), (std::vector<int>{25, 10, 40, 30}));
}

TEST(Table, BlobsMemosAndStreams) {
    TScratchDir dir;
    TTable t;
    DefineElements(t, dir.Path());
    t.CreateTable();
    t.Open();
    const std::string big(70000, 'x');
    const std::string small = "a small shape";
    t.Insert();
    t.FieldByName("MAPID").SetAsInteger(1);
    t.FieldByName("ELEMID").SetAsInteger(1);
    t.FieldByName("NOTES").SetMemoLines({"first line", "zweite Zeile \xe4"});
    plat::TMemoryStream in(big);
    t.FieldByName("SHAPE").LoadFromStream(in);
    t.FieldByName("PICTURE").SetAsBlob("BM picture");
    t.Post();
    t.Insert();
    t.FieldByName("MAPID").SetAsInteger(1);
    t.FieldByName("ELEMID").SetAsInteger(2);
    t.FieldByName("NOTES").SetAsString("tiny"); // fits in the record's leader
    t.FieldByName("SHAPE").SetAsBlob(small);
    t.Post();
    t.FlushBuffers();
    ASSERT_TRUE(t.FindKey({1, 1}));
    t.Edit();
    t.FieldByName("SHAPE").SetAsBlob(small + "!");
    t.Post();
    t.Close();

    TTableReader reader(dir / "ELEMENT.DB");
    ASSERT_EQ(reader.RecordCount(), 2);
    EXPECT_EQ(reader.GetBlob(6), "first line\r\nzweite Zeile \xe4\r\n");
    EXPECT_EQ(reader.GetBlob(7), small + "!");
    EXPECT_EQ(reader.GetBlob(8), "BM picture");
    const TFieldDesc& picture = reader.Header().Fields[8];
    EXPECT_EQ(ReadBlobRef(reader.RecordData() + picture.Offset, picture.Size).Length, 18u);
    reader.Next();
    EXPECT_EQ(reader.GetBlob(6), "tiny");
    EXPECT_EQ(reader.GetBlob(7), small);

    t.Open();
    ASSERT_TRUE(t.FindKey({1, 1}));
    EXPECT_EQ(t.FieldByName("NOTES").MemoLines(),
              (std::vector<std::string>{"first line", "zweite Zeile \xe4"}));
    plat::TMemoryStream out;
    t.Edit();
    t.FieldByName("SHAPE").SetAsBlob(big);
    t.Post();
    t.FieldByName("SHAPE").SaveToStream(out);
    EXPECT_EQ(out.Bytes(), big);
    t.Edit();
    t.FieldByName("SHAPE").Clear();
    t.Post();
    EXPECT_TRUE(t.FieldByName("SHAPE").IsNull());
}

// A picture reads back as set at every stage: in the record being edited,
// posted and waiting for the write, written, and read from the file; one
// copied from it before the write is stored behind one prefix, as it is.
TEST(Table, PictureReadsBackAsSetBeforeAndAfterTheWrite) {
    TScratchDir dir;
    TTable t;
    DefineElements(t, dir.Path());
    t.CreateTable();
    t.Open();
    const std::string picture = "BM" + std::string(5000, '\x7f');
    const auto insert = [&](int id, const std::string& value) {
        t.Insert();
        t.FieldByName("MAPID").SetAsInteger(1);
        t.FieldByName("ELEMID").SetAsInteger(id);
        t.FieldByName("PICTURE").SetAsBlob(value);
        EXPECT_EQ(t.FieldByName("PICTURE").AsBlob(), picture) << "being inserted";
        t.Post();
    };
    insert(1, picture);
    EXPECT_EQ(t.FieldByName("PICTURE").AsBlob(), picture) << "posted";
    t.Edit();
    EXPECT_EQ(t.FieldByName("PICTURE").AsBlob(), picture) << "edited, not set";
    t.Cancel();
    insert(2, t.FieldByName("PICTURE").AsBlob());
    t.FlushBuffers();
    for (const int id : {1, 2}) {
        ASSERT_TRUE(t.FindKey({1, id}));
        EXPECT_EQ(t.FieldByName("PICTURE").AsBlob(), picture) << "written, " << id;
    }
    t.Close();

    TTableReader reader(dir / "ELEMENT.DB");
    const TFieldDesc& f = reader.Header().Fields[8];
    for (int id = 1; id <= 2; ++id, reader.Next()) {
        EXPECT_EQ(reader.GetBlob(8), picture) << id;
        EXPECT_EQ(ReadBlobRef(reader.RecordData() + f.Offset, f.Size).Length, picture.size() + 8);
    }
}

TEST(Table, TwoOpensShareChangesAndExclusiveIsRefused) {
    TScratchDir dir;
    TTable a, b;
    DefineElements(a, dir.Path());
    a.CreateTable();
    DefineElements(b, dir.Path());
    a.Open();
    b.Open();
    AddElement(a, 1, 1, "one", 1, 1);
    AddElement(a, 1, 2, "two", 1, 1);
    EXPECT_EQ(Ids(b), (std::vector<int>{1, 2}));
    b.First();
    a.First();
    a.Delete(); // b's current record goes away
    EXPECT_EQ(b.FieldByName("ELEMID").AsInteger(), 2);
    // An edit of a record another open deletes meanwhile cannot be posted.
    b.Edit();
    a.First();
    a.Delete();
    EXPECT_EQ(CodeOf([&] { b.Post(); }), errRecordNotFound);
    b.Cancel();
    AddElement(a, 1, 2, "two", 1, 1);
    TTable c;
    DefineElements(c, dir.Path());
    c.SetExclusive(true);
    EXPECT_EQ(CodeOf([&] { c.Open(); }) >> 8, ecLockConflict);
    a.Close();
    b.Close();
    c.Open();
    TTable d;
    DefineElements(d, dir.Path());
    EXPECT_EQ(CodeOf([&] { d.Open(); }) >> 8, ecLockConflict);
    EXPECT_EQ(Ids(c), (std::vector<int>{2}));
}

TEST(Table, MissingTableOrFolder) {
    TScratchDir dir;
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("NOTHERE");
    EXPECT_FALSE(t.Exists());
    EXPECT_EQ(CodeOf([&] { t.Open(); }), errNoSuchFile);
    t.SetTableName("NOFOLDER\\NOTHERE");
    EXPECT_EQ(CodeOf([&] { t.Open(); }), errNoSuchPath);
    // A table is made only in a folder that is there, and is one.
    WriteFileBytes(dir / "AFILE", "");
    for (const char* name : {"NOFOLDER\\MADE", "AFILE\\MADE"}) {
        TTable made;
        DefineElements(made, dir.Path(), name);
        EXPECT_EQ(CodeOf([&] { made.CreateTable(); }), errNoSuchPath) << name;
    }
}

TEST(Table, SubFolderNamesFoundWithoutRegardToCase) {
    TScratchDir dir;
    std::filesystem::create_directory(dir / "0000001F.map");
    TTable t;
    DefineElements(t, dir.Path(), "0000001F.MAP\\Group");
    t.CreateTable();
    EXPECT_TRUE(std::filesystem::exists(dir / "0000001F.map" / "Group.DB"));
    TTable u;
    DefineElements(u, dir.Path(), "0000001f.MAP\\GROUP.db");
    EXPECT_TRUE(u.Exists());
    u.Open();
    AddElement(u, 1, 1, "x", 1, 1);
    u.Close();
    u.RenameTable("0000001F.MAP\\OTHER");
    EXPECT_TRUE(std::filesystem::exists(dir / "0000001F.map" / "OTHER.DB"));
    EXPECT_TRUE(std::filesystem::exists(dir / "0000001F.map" / "OTHER.XG0"));
    u.DeleteTable();
    // Only the engine's lock file stays behind.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir / "0000001F.map"))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"PDXENGINE.LCK"}));
}

// The file a table's name asks for: the name under the folder (or as it
// stands when absolute), backslashes as delimiters, ".DB" added unless its
// last part has an extension of its own.
TEST(Table, FileNameJoinsFolderAndName) {
    TScratchDir dir;
    const std::string folder = dir.Path().string();
    const struct {
        std::string Folder;
        std::string Name;
        std::string File;
    } cases[] = {
        {folder, "Group", folder + "/Group.DB"},
        {folder, "group.db", folder + "/group.db"},
        {folder + "/", "Group", folder + "/Group.DB"},
        {folder, "Sub\\Group", folder + "/Sub/Group.DB"},
        {folder, "Sub.d\\Group", folder + "/Sub.d/Group.DB"},
        {folder, "a.b.c", folder + "/a.b.c"},
        {folder, "ends.", folder + "/ends."},
        {folder, ".hidden", folder + "/.hidden.DB"},
        {folder, "Sub\\", folder + "/Sub/.DB"},
        {folder, "", folder + "/.DB"},
        {"", "Group", "Group.DB"},
        {"elsewhere", folder + "/Group", folder + "/Group.DB"},
    };
    for (const auto& c : cases) {
        TTable t;
        t.SetDatabaseName(c.Folder);
        t.SetTableName(c.Name);
        EXPECT_EQ(t.FileName().native(), c.File) << c.Folder << " " << c.Name;
    }
}

// A table is there when its data file is, in whatever case, also through a
// linked folder or a link to the file; a dangling link or a folder of the
// table's name is none.
TEST(Table, ExistsFindsTheDataFileThroughLinksAndCase) {
    TScratchDir dir;
    namespace fs = std::filesystem;
    fs::create_directory(dir / "Real");
    TTable made;
    DefineElements(made, dir / "Real", "Group");
    made.CreateTable();
    fs::create_directory_symlink(dir / "Real", dir / "Linked");
    fs::create_symlink(dir / "Real" / "Group.DB", dir / "Real" / "Alias.DB");
    fs::create_symlink(dir / "nowhere.DB", dir / "Real" / "Gone.DB");
    fs::create_directory(dir / "Real" / "Folder.DB");
    const struct {
        fs::path Folder;
        const char* Name;
        bool Exists;
    } cases[] = {
        {dir / "Real", "Group", true},    {dir / "Real", "GROUP", true},
        {dir / "real", "group.db", true}, {dir / "Linked", "Group", true},
        {dir / "LINKED", "group", true},  {dir / "Real", "ALIAS", true},
        {dir / "Real", "Gone", false},    {dir / "Real", "gone", false},
        {dir / "Real", "Folder", false},  {dir / "Real", "Missing", false},
    };
    for (const auto& c : cases) {
        TTable t;
        t.SetDatabaseName(c.Folder);
        t.SetTableName(c.Name);
        EXPECT_EQ(t.Exists(), c.Exists) << c.Folder << " " << c.Name;
    }
}

// Thousands of random inserts, edits and deletes, checked after every step
// against a map, in the primary and both secondary orders; then reopened.
TEST(Table, RandomisedAgainstAModel) {
    TScratchDir dir;
    TTable t;
    DefineElements(t, dir.Path());
    t.CreateTable();
    t.Open();
    struct Row {
        std::string Name;
        int Kind;
    };
    std::map<std::pair<int, int>, Row> model;
    std::mt19937 rng(34);
    auto checkAll = [&](TTable& table) {
        table.SetIndexName("");
        auto it = model.begin();
        for (table.First(); !table.Eof(); table.Next(), ++it) {
            ASSERT_NE(it, model.end());
            ASSERT_EQ(table.FieldByName("MAPID").AsInteger(), it->first.first);
            ASSERT_EQ(table.FieldByName("ELEMID").AsInteger(), it->first.second);
            ASSERT_EQ(table.FieldByName("NAME").AsString(), it->second.Name);
        }
        ASSERT_EQ(it, model.end());
        // The name index: sorted by (name, primary key).
        std::vector<std::pair<std::string, std::pair<int, int>>> byName;
        for (const auto& [k, r] : model)
            byName.push_back({r.Name, k});
        std::sort(byName.begin(), byName.end());
        table.SetIndexName("ELEMNAME");
        std::size_t i = 0;
        for (table.First(); !table.Eof(); table.Next(), ++i) {
            ASSERT_LT(i, byName.size());
            ASSERT_EQ(table.FieldByName("NAME").AsString(), byName[i].first);
            ASSERT_EQ(table.FieldByName("ELEMID").AsInteger(), byName[i].second.second);
        }
        ASSERT_EQ(i, byName.size());
        // A range of the kind index.
        table.SetIndexName("ELEMKIND");
        int map = 1 + static_cast<int>(rng() % 3), kind = static_cast<int>(rng() % 4);
        table.SetRange({map, kind}, {map, kind});
        std::size_t expected = 0;
        for (const auto& [k, r] : model)
            expected += k.first == map && r.Kind == kind;
        ASSERT_EQ(table.RecordCount(), static_cast<std::int64_t>(expected));
        std::size_t seen = 0;
        for (table.First(); !table.Eof(); table.Next(), ++seen)
            ASSERT_EQ(table.FieldByName("KIND").AsInteger(), kind);
        ASSERT_EQ(seen, expected);
        table.SetIndexName("");
    };
    for (int step = 0; step < 3000; ++step) {
        int map = 1 + static_cast<int>(rng() % 3), id = static_cast<int>(rng() % 400);
        std::string name = "n" + std::to_string(rng() % 50);
        int kind = static_cast<int>(rng() % 4);
        int op = static_cast<int>(rng() % 10);
        bool exists = model.count({map, id}) > 0;
        if (op < 6) {
            t.Insert();
            t.FieldByName("MAPID").SetAsInteger(map);
            t.FieldByName("ELEMID").SetAsInteger(id);
            t.FieldByName("NAME").SetAsString(name);
            t.FieldByName("KIND").SetAsInteger(kind);
            if (exists) {
                ASSERT_EQ(CodeOf([&] { t.Post(); }), errKeyViolation);
                t.Cancel();
            } else {
                t.Post();
                model[{map, id}] = {name, kind};
            }
        } else if (op < 8) {
            if (t.FindKey({map, id})) {
                ASSERT_TRUE(exists);
                t.Edit();
                t.FieldByName("NAME").SetAsString(name);
                t.FieldByName("KIND").SetAsInteger(kind);
                t.Post();
                model[{map, id}] = {name, kind};
            } else {
                ASSERT_FALSE(exists);
            }
        } else if (t.FindKey({map, id})) {
            t.Delete();
            model.erase({map, id});
        }
        if (step % 100 == 0)
            checkAll(t);
        if (HasFatalFailure())
            return;
    }
    checkAll(t);
    t.Close();
    TTable again;
    DefineElements(again, dir.Path());
    again.Open();
    checkAll(again);
}

// After a post the cursor stands on the posted record (a record filled and
// cancelled after it changes nothing there) and steps on from its place in
// the index, among records of the same name, after an edit that
// moved it, and after the record before it was deleted by another open; a
// record posted outside the range leaves the cursor on the range's first.
TEST(Table, CursorStepsOnFromThePostedRecord) {
    TScratchDir dir;
    TTable t;
    DefineElements(t, dir.Path());
    t.CreateTable();
    t.Open();
    t.SetIndexName("ELEMNAME");
    for (int id : {1, 2, 3, 4})
        AddElement(t, 1, id, id % 2 ? "b" : "d", 0, 0);
    const auto neighbours = [&] {
        std::pair<int, int> around;
        t.Next();
        around.second = t.Eof() ? 0 : t.FieldByName("ELEMID").AsInteger();
        t.Prior();
        if (!t.Eof())
            t.Prior();
        around.first = t.Bof() ? 0 : t.FieldByName("ELEMID").AsInteger();
        return around;
    };
    AddElement(t, 1, 5, "b", 0, 0); // b: 1 3 5, d: 2 4
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 5);
    // The next record starts blank; filled and cancelled, it leaves the
    // posted one current as it was posted.
    t.Insert();
    EXPECT_TRUE(t.FieldByName("NAME").IsNull());
    EXPECT_TRUE(t.FieldByName("ELEMID").IsNull());
    t.FieldByName("ELEMID").SetAsInteger(9);
    t.FieldByName("NAME").SetAsString("z");
    t.Cancel();
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 5);
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "b");
    EXPECT_EQ(neighbours(), std::make_pair(3, 2));
    ASSERT_TRUE(t.FindKey({"b"}));
    t.Edit();
    t.FieldByName("NAME").SetAsString("c"); // b: 3 5, c: 1, d: 2 4
    t.Post();
    EXPECT_EQ(neighbours(), std::make_pair(5, 2));
    AddElement(t, 1, 6, "a", 0, 0);
    TTable other;
    DefineElements(other, dir.Path());
    other.Open();
    ASSERT_TRUE(other.FindKey({1, 6}));
    AddElement(t, 1, 7, "a", 0, 0);
    other.Delete();
    EXPECT_EQ(neighbours(), std::make_pair(0, 3));
    t.SetRange({"c"}, {"d"});
    AddElement(t, 1, 8, "e", 0, 0);
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 1);
    EXPECT_FALSE(t.Eof());
}

#ifdef ZT_HAVE_PXLIB
TEST(Table, PxlibReadsOurDataAndPrimaryIndex) {
    TScratchDir dir;
    TTable t;
    DefineElements(t, dir.Path());
    t.CreateTable();
    t.Open();
    for (int i = 0; i < 3000; ++i)
        AddElement(t, 1 + i % 3, i, "elem " + std::to_string(i), i % 5, i * 0.5);
    t.Close();

    pxdoc_t* doc = PX_new();
    ASSERT_EQ(PX_open_file(doc, (dir / "ELEMENT.DB").c_str()), 0);
    pxdoc_t* px = PX_new();
    ASSERT_EQ(PX_open_file(px, (dir / "ELEMENT.PX").c_str()), 0);
    ASSERT_EQ(PX_read_primary_index(px), 0);
    ASSERT_EQ(PX_add_primary_index(doc, px), 0);
    ASSERT_EQ(PX_get_num_records(doc), 3000);
    std::vector<char> record(static_cast<std::size_t>(PX_get_recordsize(doc)));
    long previous = -1;
    for (int r = 0; r < 3000; ++r) {
        ASSERT_NE(PX_get_record(doc, r, record.data()), nullptr);
        long map = 0, id = 0;
        char* name = nullptr;
        ASSERT_GT(PX_get_data_long(doc, record.data(), 4, &map), 0);
        ASSERT_GT(PX_get_data_long(doc, record.data() + 4, 4, &id), 0);
        ASSERT_GT(PX_get_data_alpha(doc, record.data() + 8, 20, &name), 0);
        EXPECT_EQ(std::string(name), "elem " + std::to_string(id));
        EXPECT_EQ(map, 1 + id % 3);
        EXPECT_GT(map * 100000 + id, previous);
        previous = map * 100000 + id;
        doc->free(doc, name);
    }
    PX_close(doc);
    PX_delete(doc);
}
#endif

TEST(Table, IndexesAddedAndDroppedOnALiveTable) {
    TScratchDir dir;
    TTable t;
    OpenWithPrimaryOnly(t, dir.Path());
    AddElement(t, 1, 3, "b", 1, 30);
    AddElement(t, 1, 1, "c", 2, 20);
    AddElement(t, 1, 2, "a", 1, 10);
    t.AddIndex("BYHEIGHT", "HEIGHT", ixDescending);
    EXPECT_TRUE(std::filesystem::exists(dir / "ELEMENT.XG0"));
    t.SetIndexName("BYHEIGHT");
    EXPECT_EQ(Ids(t), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(CodeOf([&] { t.AddIndex("BYKIND", "KIND", ixUnique); }), errKeyViolation);
    t.AddIndex("BYNAME", "NAME", ixUnique | ixCaseInsensitive);
    t.SetIndexName("BYNAME");
    EXPECT_EQ(Ids(t), (std::vector<int>{2, 3, 1}));
    t.Insert();
    t.FieldByName("MAPID").SetAsInteger(2);
    t.FieldByName("ELEMID").SetAsInteger(9);
    t.FieldByName("NAME").SetAsString("B"); // equal to "b" without regard to case
    EXPECT_EQ(CodeOf([&] { t.Post(); }), errKeyViolation);
    t.Cancel();
    ASSERT_TRUE(t.FindKey({"C"}));
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 1);
    t.DeleteIndex("BYHEIGHT");
    EXPECT_EQ(t.IndexName(), "BYNAME");
    t.Close();
    t.Open();
    auto defs = t.IndexDefinitions();
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[1].Name, "BYNAME");
    EXPECT_FALSE(std::filesystem::exists(dir / "ELEMENT.XG0")); // BYNAME keeps its XG1
    EXPECT_TRUE(std::filesystem::exists(dir / "ELEMENT.XG1"));
    t.EmptyTable();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());
    t.Close();
    EXPECT_EQ(TTableReader(dir / "ELEMENT.DB").RecordCount(), 0);
}

// Rows posted in key order take the engine's append path; one posted after
// them out of order, or repeating the last key (also in a unique descending
// and a case-free secondary), must still be placed or refused as by a search.
// Deleting or renaming checks the opens without reading the rows.
TEST(Table, RowsPostedInKeyOrderThenOutOfIt) {
    TScratchDir dir;
    TTable t;
    OpenWithPrimaryOnly(t, dir.Path());
    t.AddIndex("BYHEIGHT", "HEIGHT", ixUnique | ixDescending);
    t.AddIndex("BYNAME", "NAME", ixUnique | ixCaseInsensitive);
    for (int id = 1; id <= 1500; ++id)
        AddElement(t, 1, id * 2, "n" + std::to_string(100000 + id), 0, -id);
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 3000); // the cursor is on the posted row
    const struct {
        int Id;
        std::string Name;
        double Height;
        int Code;
    } cases[] = {
        {3000, "fresh", -9000, errKeyViolation},   // the last primary key again
        {2999, "fresh", -1500, errKeyViolation},   // the last descending height again
        {2997, "N101500", -9000, errKeyViolation}, // the last name, other case
        {2995, "N100750", -9000, errKeyViolation}, // a middle name, other case
        {1501, "a", 0.5, 0},                       // first in both secondaries
        {3001, "m", -1499.5, 0},                   // inside the primary and the heights
        {3004, "z", -9001, 0},                     // last in all three
    };
    for (const auto& c : cases) {
        t.Insert();
        t.FieldByName("MAPID").SetAsInteger(1);
        t.FieldByName("ELEMID").SetAsInteger(c.Id);
        t.FieldByName("NAME").SetAsString(c.Name);
        t.FieldByName("HEIGHT").SetAsFloat(c.Height);
        EXPECT_EQ(CodeOf([&] { t.Post(); }), c.Code) << c.Id << " " << c.Name;
        if (c.Code != 0)
            t.Cancel();
        else
            EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), c.Id);
    }
    t.Close();
    t.SetExclusive(false);
    t.Open();
    std::vector<int> ids = Ids(t);
    EXPECT_EQ(ids.size(), 1503u);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1501) + std::count(ids.begin(), ids.end(), 3001) +
                  std::count(ids.begin(), ids.end(), 3004),
              3);
    t.SetIndexName("BYHEIGHT");
    t.First();
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 1501);
    t.Last();
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 3004);
    t.SetIndexName("BYNAME");
    t.First();
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 1501);
    t.Last();
    EXPECT_EQ(t.FieldByName("ELEMID").AsInteger(), 3004);
    // A table open elsewhere is neither deleted nor renamed; closed, it is.
    TTable other;
    DefineElements(other, dir.Path());
    t.Close();
    t.Open();
    EXPECT_EQ(CodeOf([&] { other.DeleteTable(); }) >> 8, ecLockConflict);
    EXPECT_EQ(CodeOf([&] { other.RenameTable("MOVED"); }) >> 8, ecLockConflict);
    t.Close();
    other.RenameTable("MOVED");
    EXPECT_FALSE(std::filesystem::exists(dir / "ELEMENT.DB"));
    EXPECT_TRUE(std::filesystem::exists(dir / "MOVED.XG1"));
    other.DeleteTable();
    EXPECT_FALSE(std::filesystem::exists(dir / "MOVED.DB"));
    EXPECT_FALSE(std::filesystem::exists(dir / "MOVED.PX"));
}

// Looking at a table read-only (a project dialog reading a project's version)
// writes nothing into its folder.
TEST(Table, ReadOnlyOpenLeavesTheFolderUntouched) {
    TScratchDir dir;
    {
        TTable t;
        DefineElements(t, dir.Path());
        t.CreateTable();
        t.Open();
        AddElement(t, 1, 1, "a", 1, 1.0);
        t.Close();
    }
    std::filesystem::remove(dir.Path() / "PDXENGINE.LCK");
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("ELEMENT");
    t.SetReadOnly(true);
    t.Open();
    EXPECT_EQ(Ids(t), (std::vector<int>{1}));
    t.Close();
    EXPECT_EQ(listing(), before);
}

// A primary index too large for one block gets upper levels; read from its
// root down it names every data block with its first key and record count.
TEST(Table, PrimaryIndexOverSeveralLevels) {
    TScratchDir dir;
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("WIDE");
    t.FieldDefs() = {{"KEY", TFieldType::Alpha, 255, true}, {"N", TFieldType::Long}};
    t.IndexDefs() = {{"WIDE", "KEY", ixPrimary | ixUnique}};
    t.CreateTable();
    t.Open();
    for (int i = 0; i < 5000; ++i) {
        t.Insert();
        char key[16];
        std::snprintf(key, sizeof key, "k%06d", i);
        t.Fields(0).SetAsString(key);
        t.Fields(1).SetAsInteger(i);
        t.Post();
    }
    t.Close();
    TTableHeader h;
    std::vector<TIndexEntry> entries = ReadIndexEntries(dir / "WIDE.PX", &h);
    EXPECT_EQ(h.IndexLevels, 2);
    TDataFile data(dir / "WIDE.DB");
    ASSERT_EQ(entries.size(), data.Blocks().size());
    std::vector<std::uint8_t> block;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].Block, data.Blocks()[i].Number);
        EXPECT_EQ(entries[i].Count, data.Blocks()[i].RecordCount);
        data.ReadBlock(data.Blocks()[i].Number, block);
        EXPECT_EQ(entries[i].Key,
                  std::string(reinterpret_cast<const char*>(block.data()) + 6, 255));
        // The file is written in runs of blocks: a run's room after the
        // records of a block holds nothing of the run before it.
        const std::size_t used = 6 + std::size_t{entries[i].Count} * data.Header().RecordSize;
        ASSERT_LE(used, block.size());
        EXPECT_TRUE(std::all_of(block.begin() + static_cast<std::ptrdiff_t>(used), block.end(),
                                [](std::uint8_t c) { return c == 0; }))
            << "block " << data.Blocks()[i].Number;
    }
}

// A search starts where the cursor's last search or step ended. Whatever the
// cursor did before, FindKey, FindNearest and SetRange must land where they
// land on an open that never searched: over duplicate keys (the first of a
// run, even from its middle), a descending and a case-free index, partial
// keys, keys between records, and after another open added or deleted records.
TEST(Table, SearchesNearTheCursorAnswerAsFreshOnes) {
    TScratchDir dir;
    const auto define = [&](TTable& t) {
        t.SetDatabaseName(dir.Path());
        t.SetTableName("NEAR");
        t.FieldDefs() = {{"CODE", TFieldType::Alpha, 4, true},
                         {"NUM", TFieldType::Long, 0, true},
                         {"GRP", TFieldType::Short, 0, false},
                         {"NAME", TFieldType::Alpha, 8, false}};
        t.IndexDefs() = {{"NEAR", "CODE;NUM", ixPrimary | ixUnique},
                         {"BYGRP", "GRP", 0},
                         {"BYGRPD", "GRP;NUM", ixDescending},
                         {"BYNAME", "NAME", ixCaseInsensitive}};
    };
    TTable walker;
    define(walker);
    walker.CreateTable();
    walker.Open();
    TTable writer; // changes the table beside the walker
    define(writer);
    writer.Open();
    std::mt19937 rng(50);
    const char* codes[] = {"A", "AB", "B", "BA", "C"};
    const char* names[] = {"alpha", "Alpha", "ALPHA", "beta", "Beta", "gamma", ""};
    const auto addRow = [&](int num) {
        writer.Insert();
        writer.FieldByName("CODE").SetAsString(codes[rng() % 5]);
        writer.FieldByName("NUM").SetAsInteger(num);
        writer.FieldByName("GRP").SetAsInteger(static_cast<int>(rng() % 12));
        writer.FieldByName("NAME").SetAsString(names[rng() % 7]);
        writer.Post();
    };
    int added = 0;
    for (; added < 3000; added += 2) // enough rows for several index chunks
        addRow(added);

    // A key of the current record's first Fields key fields, or one just
    // beside it (a number one up, a name in other case).
    const auto keyOf = [&](TTable& t, const std::string& index, int fields, bool beside) {
        const int num = t.FieldByName("NUM").AsInteger() + (beside ? 1 : 0);
        const int grp = t.FieldByName("GRP").AsInteger();
        std::string name = t.FieldByName("NAME").AsString();
        if (beside)
            for (char& ch : name)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        TKey key;
        if (index.empty())
            key = {t.FieldByName("CODE").AsString(), num};
        else if (index == "BYNAME")
            key = {name};
        else
            key = {grp, num};
        key.resize(static_cast<std::size_t>(std::min<int>(fields, static_cast<int>(key.size()))));
        return key;
    };
    // Search How (0 FindKey, 1 FindNearest, 2 a range of one key): whether
    // the cursor stands on a record after it.
    const auto search = [](TTable& t, const TKey& key, int how) {
        bool found = true;
        if (how == 0)
            found = t.FindKey(key);
        else if (how == 1)
            t.FindNearest(key);
        else
            t.SetRange(key, key);
        return found && !t.Eof();
    };
    // What each search gives on an open that never searched: found, and the record.
    const auto fresh = [&](const std::string& index, const TKey& key, int how) {
        TTable t;
        define(t);
        t.Open();
        t.SetIndexName(index);
        const bool onRecord = search(t, key, how);
        return std::make_pair(onRecord, onRecord ? t.RecordId() : -1);
    };
    for (const std::string index : {"", "BYGRP", "BYGRPD", "BYNAME"}) {
        SCOPED_TRACE("index '" + index + "'");
        walker.SetIndexName(index);
        TTable sample; // gives the keys, walking the index in order
        define(sample);
        sample.Open();
        sample.SetIndexName(index);
        for (int step = 0; !sample.Eof() && step < 400; ++step) {
            const int fields = 1 + static_cast<int>(rng() % 2);
            const bool beside = rng() % 4 == 0;
            const TKey key = keyOf(sample, index, fields, beside);
            const int how = static_cast<int>(rng() % 3);
            const auto expected = fresh(index, key, how);
            const bool onRecord = search(walker, key, how);
            ASSERT_EQ(onRecord, expected.first) << "step " << step << " how " << how;
            if (onRecord) {
                ASSERT_EQ(walker.RecordId(), expected.second) << "step " << step << " how " << how;
            }
            if (how == 2)
                walker.CancelRange();
            // Now and then the walker steps on (into a run of duplicates), the
            // same key comes again, the keys jump back, or the table changes.
            const int next = static_cast<int>(rng() % 10);
            if (next < 5 && walker.FindKey(key)) {
                walker.Next();
            } else if (next == 5) {
                for (int back = static_cast<int>(rng() % 40); back > 0 && !sample.Bof(); --back)
                    sample.Prior();
                continue;
            } else if (next == 6) {
                addRow(++added);
            } else if (next == 8 && writer.FindKey(key)) {
                writer.Delete();
            }
            if (next != 7)
                for (int skip = static_cast<int>(rng() % 3); skip >= 0 && !sample.Eof(); --skip)
                    sample.Next();
        }
    }
}

// A record view reads what each field's own read gives, for every type read
// as an integer and for blank fields, and refuses a field of another open,
// a closed table and a table without a current record.
TEST(Table, RecordViewReadsAsTheFieldsDo) {
    TScratchDir dir;
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("VIEW");
    t.FieldDefs() = {{"ID", TFieldType::AutoInc, 0, true}, {"S", TFieldType::Short, 0, false},
                     {"L", TFieldType::Long, 0, false},    {"N", TFieldType::Number, 0, false},
                     {"B", TFieldType::Logical, 0, false}, {"D", TFieldType::Date, 0, false},
                     {"M", TFieldType::Money, 0, false}};
    t.IndexDefs() = {{"VIEW", "ID", ixPrimary | ixUnique}};
    t.CreateTable();
    t.Open();
    EXPECT_EQ(CodeOf([&] { TRecordView{t}; }), 0x2202); // no current record yet
    t.Insert();
    t.Fields(1).SetAsInteger(-32767);
    t.Fields(2).SetAsInteger(-2147483647);
    t.Fields(3).SetAsFloat(-1234.5);
    t.Fields(4).SetAsBoolean(true);
    t.Fields(5).SetAsDateTime(45000.0);
    t.Fields(6).SetAsFloat(2.5);
    t.Post();
    t.Insert(); // every field but the key blank
    t.Post();

    for (t.First(); !t.Eof(); t.Next()) {
        const TRecordView row(t);
        for (int f = 0; f < t.FieldCount(); ++f)
            EXPECT_EQ(row.AsInteger(t.Fields(f)), t.Fields(f).AsInteger()) << f;
    }
    t.First();
    const TRecordView row(t);

    TTable other;
    other.SetDatabaseName(dir.Path());
    other.SetTableName("VIEW");
    other.Open();
    other.First();
    EXPECT_EQ(CodeOf([&] { (void)row.AsInteger(other.Fields(2)); }), errNoSuchField);
    other.Close();
    EXPECT_NE(CodeOf([&] { TRecordView{other}; }), 0);
}

// A scan hands over the records a walk of Next reaches, from the current
// one on, and leaves the cursor where that walk would: on the record the
// visit refused, or on the last one with Eof set; in a range, from a found
// key, at Eof, and after another open deleted the current record.
TEST(Table, ScanHandsOverWhatNextReaches) {
    TScratchDir dir;
    const auto open = [&](TTable& t) { OpenNumbers(t, dir.Path()); };
    {
        TTable t;
        t.SetDatabaseName(dir.Path());
        t.SetTableName("NUMBERS");
        t.FieldDefs() = {{"ID", TFieldType::Long, 0, true}, {"V", TFieldType::Long, 0, false}};
        t.IndexDefs() = {{"NUMBERS", "ID", ixPrimary | ixUnique}};
        t.CreateTable();
        t.Open();
        for (int id = 1; id <= 20; ++id) {
            t.Insert();
            t.Fields(0).SetAsInteger(id);
            t.Fields(1).SetAsInteger(100 + id);
            t.Post();
        }
    }
    struct TCase {
        const char* Name;
        std::function<void(TTable&)> Place;
        std::size_t Most; // records the visit takes before it refuses
    };
    const auto deleteSeven = [&] {
        TTable other;
        open(other);
        ASSERT_TRUE(other.FindKey({7}));
        other.Delete();
    };
    const std::vector<TCase> cases = {
        {"first, one", [](TTable& t) { t.First(); }, 1},
        {"first, five", [](TTable& t) { t.First(); }, 5},
        {"first, all", [](TTable& t) { t.First(); }, 100},
        {"range, three", [](TTable& t) { t.SetRange({5}, {9}); }, 3},
        {"range, all", [](TTable& t) { t.SetRange({5}, {9}); }, 100},
        {"found key, all", [](TTable& t) { ASSERT_TRUE(t.FindKey({18})); }, 100},
        {"past the end",
         [](TTable& t) {
             t.Last();
             t.Next();
         },
         100},
        {"current deleted", [](TTable& t) { ASSERT_TRUE(t.FindKey({7})); }, 4},
    };
    // Each case scanned a record at a time, and a batch at a time.
    for (const bool batches : {false, true})
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (batches ? ", batches" : ""));
            TTable scanned, stepped;
            open(scanned);
            open(stepped);
            c.Place(scanned);
            c.Place(stepped);
            if (std::string(c.Name) == "current deleted")
                deleteSeven();
            std::vector<int> byScan, byNext;
            auto each = [&](const std::uint8_t* record) {
                byScan.push_back(FieldInteger(scanned.Header().Fields[0], record) * 1000 +
                                 FieldInteger(scanned.Header().Fields[1], record));
                return byScan.size() < c.Most;
            };
            const std::size_t handed =
                !batches ? scanned.Scan(each)
                         : scanned.ScanBatches(
                               [&](const std::uint8_t* const* records, std::size_t count) {
                                   for (std::size_t k = 0; k < count; ++k)
                                       if (!each(records[k]))
                                           return k;
                                   return count;
                               });
            if (!stepped.Eof())
                for (;;) {
                    byNext.push_back(stepped.Fields(0).AsInteger() * 1000 +
                                     stepped.Fields(1).AsInteger());
                    if (byNext.size() == c.Most)
                        break;
                    stepped.Next();
                    if (stepped.Eof())
                        break;
                }
            EXPECT_EQ(byScan, byNext);
            EXPECT_EQ(handed, byScan.size());
            EXPECT_EQ(scanned.Eof(), stepped.Eof());
            if (!byNext.empty()) {
                EXPECT_EQ(scanned.Fields(0).AsInteger(), stepped.Fields(0).AsInteger());
            }
            scanned.Next();
            stepped.Next();
            EXPECT_EQ(scanned.Eof(), stepped.Eof());
            if (!stepped.Eof()) {
                EXPECT_EQ(scanned.Fields(0).AsInteger(), stepped.Fields(0).AsInteger());
            }
            if (std::string(c.Name) == "current deleted") {
                // Back as it was for the cases after it.
                stepped.Insert();
                stepped.Fields(0).SetAsInteger(7);
                stepped.Fields(1).SetAsInteger(107);
                stepped.Post();
            }
        }

    // A table closed after a scan and opened again scans every record
    // again: each open starts from a cursor made afresh.
    {
        std::vector<int> all(20);
        std::iota(all.begin(), all.end(), 1);
        TTable reopened;
        open(reopened);
        for (int round = 0; round < 2; ++round) {
            std::vector<int> ids;
            reopened.Scan([&](const std::uint8_t* record) {
                ids.push_back(FieldInteger(reopened.Header().Fields[0], record));
                return true;
            });
            EXPECT_EQ(ids, all) << "round " << round;
            reopened.Close();
            open(reopened);
        }
    }

    // A visit that raises leaves the cursor on the record it was given
    // last; one that changes the table through another open is refused, and
    // the cursor stands on the record the scan started on.
    TTable t, other;
    open(t);
    open(other);
    ASSERT_TRUE(t.FindKey({3}));
    int given = 0;
    EXPECT_THROW(t.Scan([&](const std::uint8_t* record) {
        given = FieldInteger(t.Header().Fields[0], record);
        if (given == 6)
            throw std::runtime_error("visit failed");
        return true;
    }),
                 std::runtime_error);
    EXPECT_EQ(t.Fields(0).AsInteger(), 6);
    // A batch visit that raises leaves the cursor on the first record of
    // the batch it was given.
    int batchFirst = 0;
    EXPECT_THROW(t.ScanBatches([&](const std::uint8_t* const* records, std::size_t count) {
        batchFirst = FieldInteger(t.Header().Fields[0], records[0]);
        for (std::size_t k = 0; k < count; ++k)
            if (FieldInteger(t.Header().Fields[0], records[k]) == 12)
                throw std::runtime_error("visit failed");
        return count;
    }),
                 std::runtime_error);
    EXPECT_EQ(t.Fields(0).AsInteger(), batchFirst);
    ASSERT_TRUE(t.FindKey({6}));
    EXPECT_EQ(CodeOf([&] {
                  t.Scan([&](const std::uint8_t* record) {
                      if (FieldInteger(t.Header().Fields[0], record) == 8) {
                          EXPECT_TRUE(other.FindKey({15}));
                          other.Edit();
                          other.Fields(1).SetAsInteger(-15);
                          other.Post();
                      }
                      return true;
                  });
              }),
              errInvalidRequest);
    EXPECT_EQ(t.Fields(0).AsInteger(), 6);
    t.Next();
    EXPECT_EQ(t.Fields(0).AsInteger(), 7);

    // Records are handed over a run at a time: another open changing the
    // records after the one being visited, deleting them and reusing their
    // room ends the scan after that visit, before any of them is handed.
    std::vector<int> read;
    EXPECT_EQ(CodeOf([&] {
                  t.Scan([&](const std::uint8_t* record) {
                      const int id = FieldInteger(t.Header().Fields[0], record);
                      read.push_back(id * 1000 + FieldInteger(t.Header().Fields[1], record));
                      if (id == 8) {
                          EXPECT_TRUE(other.FindKey({9}));
                          other.Edit();
                          other.Fields(1).SetAsInteger(-9);
                          other.Post();
                          EXPECT_TRUE(other.FindKey({10}));
                          other.Delete();
                          other.Insert();
                          other.Fields(0).SetAsInteger(30);
                          other.Fields(1).SetAsInteger(130);
                          other.Post();
                      }
                      return true;
                  });
              }),
              errInvalidRequest);
    EXPECT_EQ(read, (std::vector<int>{7107, 8108}));
    EXPECT_EQ(t.Fields(0).AsInteger(), 7);
}

// An open reads the record it stands on where the table holds it; another
// open changing that record, deleting it, or taking its room for a new one
// leaves it finding its place from the record as it stood on it: on the
// record itself when its key stays, else on the one after its old key. The
// same however the open came to stand there (a step, a search, a scan).
TEST(Table, RecordStoodOnChangedByAnotherOpen) {
    TScratchDir dir;
    const auto open = [&](TTable& t) { OpenNumbers(t, dir.Path()); };
    const auto& post = PostNumber;
    {
        TTable t;
        t.SetDatabaseName(dir.Path());
        t.SetTableName("NUMBERS");
        t.FieldDefs() = {{"ID", TFieldType::Long, 0, true}, {"V", TFieldType::Long, 0, false}};
        t.IndexDefs() = {{"NUMBERS", "ID", ixPrimary | ixUnique}};
        t.CreateTable();
        t.Open();
        for (int id = 1; id <= 20; ++id) {
            t.Insert();
            post(t, id, 100 + id);
        }
    }
    struct TPlace {
        const char* Name;
        std::function<void(TTable&)> Go; // onto record 7
    };
    const std::vector<TPlace> places = {
        {"step",
         [](TTable& t) {
             for (t.First(); t.Fields(0).AsInteger() < 7;)
                 t.Next();
         }},
        {"search", [](TTable& t) { ASSERT_TRUE(t.FindKey({7})); }},
        {"scan",
         [&](TTable& t) {
             t.First();
             t.Scan([&](const std::uint8_t* record) {
                 return FieldInteger(t.Header().Fields[0], record) < 7;
             });
         }},
    };
    struct TChange {
        const char* Name;
        std::function<void(TTable&)> Make; // by another open, standing on 7
        std::function<void(TTable&)> Undo;
        int Id, V; // what the open on 7 reads afterwards; a step then reaches 8
    };
    const std::vector<TChange> changes = {
        {"value changed",
         [&](TTable& o) {
             o.Edit();
             post(o, 7, -7);
         },
         [&](TTable& o) {
             ASSERT_TRUE(o.FindKey({7}));
             o.Edit();
             post(o, 7, 107);
         },
         7, -7},
        {"key changed",
         [&](TTable& o) {
             o.Edit();
             post(o, 50, 150);
         },
         [&](TTable& o) {
             ASSERT_TRUE(o.FindKey({50}));
             o.Edit();
             post(o, 7, 107);
         },
         8, 108},
        {"deleted", [](TTable& o) { o.Delete(); },
         [&](TTable& o) {
             o.Insert();
             post(o, 7, 107);
         },
         8, 108},
        {"deleted, its room taken",
         [&](TTable& o) {
             o.Delete();
             o.Insert();
             post(o, 30, 130);
         },
         [&](TTable& o) {
             ASSERT_TRUE(o.FindKey({30}));
             o.Delete();
             o.Insert();
             post(o, 7, 107);
         },
         8, 108},
        {"inserted before",
         [&](TTable& o) {
             o.Insert();
             post(o, 0, 100);
         },
         [](TTable& o) {
             ASSERT_TRUE(o.FindKey({0}));
             o.Delete();
         },
         7, 107},
    };
    for (const TPlace& place : places)
        for (const TChange& change : changes) {
            SCOPED_TRACE(std::string(place.Name) + ", " + change.Name);
            TTable t, other;
            open(t);
            open(other);
            place.Go(t);
            ASSERT_EQ(t.Fields(1).AsInteger(), 107);
            ASSERT_TRUE(other.FindKey({7}));
            change.Make(other);
            EXPECT_EQ(t.Fields(0).AsInteger(), change.Id);
            EXPECT_EQ(TRecordView(t).AsInteger(t.Fields(1)), change.V);
            t.Next();
            EXPECT_EQ(t.Fields(0).AsInteger(), 8);
            change.Undo(other);
        }
}

// Steps of Next and short scans through orders longer than a chunk of ids
// (512), with another open changing the records ahead between two steps: an
// edit that keeps a record's place, a delete, an insert just after the
// current record, an edit that moves a record to the end. Every step lands
// on the successor the order has at that moment, at the chunks' edges too,
// in the primary order (rows posted in key order: held as a run until the
// first change that moves a row) and in a secondary one (held in chunks).
TEST(Table, StepsSeeChangesMadeBetweenThem) {
    TScratchDir dir;
    const auto open = [&](TTable& t) { OpenNumbers(t, dir.Path()); };
    const auto& post = PostNumber;
    // Ids and values ten apart, the values in no order of the ids.
    std::map<int, int> rows;
    {
        TTable t;
        t.SetDatabaseName(dir.Path());
        t.SetTableName("NUMBERS");
        t.FieldDefs() = {{"ID", TFieldType::Long, 0, true}, {"V", TFieldType::Long, 0, false}};
        t.IndexDefs() = {{"NUMBERS", "ID", ixPrimary | ixUnique}, {"BYV", "V", 0}};
        t.CreateTable();
        t.Open();
        for (int i = 1; i <= 1200; ++i) {
            rows[10 * i] = 10 * (i * 7919 % 1201);
            t.Insert();
            post(t, 10 * i, rows[10 * i]);
        }
    }
    enum class TChange { EditInPlace, Delete, Insert, MoveToEnd };
    const std::map<int, TChange> changes = {
        {0, TChange::EditInPlace}, {200, TChange::EditInPlace}, {510, TChange::Delete},
        {511, TChange::Insert},    {512, TChange::MoveToEnd},   {900, TChange::Delete},
        {1023, TChange::Insert},   {1024, TChange::MoveToEnd},
    };
    for (const std::string index : {"", "BYV"}) {
        SCOPED_TRACE("index " + index);
        // The table as the walks before left it.
        std::map<int, int>& now = rows;
        // The order's keys: (ID) or (V, ID).
        const auto keyOf = [&](int id) {
            return index.empty() ? std::pair(id, 0) : std::pair(now.at(id), id);
        };
        const auto idOf = [&](std::pair<int, int> key) {
            return index.empty() ? key.first : key.second;
        };
        std::set<std::pair<int, int>> order;
        for (const auto& [id, v] : now)
            order.insert(keyOf(id));
        TTable t, other;
        open(t);
        open(other);
        t.SetIndexName(index);
        t.First();
        std::pair<int, int> at = *order.begin();
        std::size_t visited = 1;
        for (int step = 0;; ++step) {
            ASSERT_EQ(t.Fields(0).AsInteger(), idOf(at)) << "step " << step;
            ASSERT_EQ(t.Fields(1).AsInteger(), now.at(idOf(at)));
            if (const auto change = changes.find(step); change != changes.end()) {
                const auto ahead = order.upper_bound(at);
                ASSERT_NE(ahead, order.end());
                const int id = change->second == TChange::Insert ? idOf(at) : idOf(*ahead);
                const std::pair<int, int> before = keyOf(id);
                if (change->second == TChange::Insert) {
                    // Sorts right after the current record in the order
                    // walked, as the value does in the secondary one.
                    const int added = index.empty() ? id + 5 : 500000 + step;
                    other.Insert();
                    post(other, added, now.at(id) + 5);
                    now[added] = now.at(id) + 5;
                    order.insert(keyOf(added));
                } else {
                    ASSERT_TRUE(other.FindKey({id}));
                    order.erase(before);
                    if (change->second == TChange::Delete) {
                        other.Delete();
                        now.erase(id);
                    } else {
                        const int moved = change->second == TChange::MoveToEnd ? 100000 : 0;
                        const int v = now.at(id) + (moved != 0 ? moved : 3);
                        other.Edit();
                        post(other, id + moved, v);
                        now.erase(id);
                        now[id + moved] = v;
                        order.insert(keyOf(id + moved));
                    }
                }
            }
            // Every third step a scan that takes the current record and the next.
            if (step % 3 == 2) {
                int handed = 0;
                t.Scan([&](const std::uint8_t*) { return ++handed < 2; });
            } else {
                t.Next();
            }
            const auto next = order.upper_bound(at);
            if (next == order.end()) {
                EXPECT_TRUE(t.Eof());
                break;
            }
            ASSERT_FALSE(t.Eof());
            at = *next;
            ++visited;
        }
        EXPECT_EQ(visited, order.size());
    }
}

// A field is found by number within the open table's fields only; a field
// or a named field kept from an open refuses to read once the table is
// closed, and reads the table's fields again once it is opened anew.
TEST(Table, FieldsAnswerOnlyWhileTheTableIsOpen) {
    TScratchDir dir;
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("NUMBERS");
    t.FieldDefs() = {{"ID", TFieldType::Long, 0, true}, {"S", TFieldType::Short, 0, false}};
    t.IndexDefs() = {{"NUMBERS", "ID", ixPrimary | ixUnique}};
    EXPECT_EQ(CodeOf([&] { (void)t.Fields(0); }), errInvalidRequest) << "not yet open";
    t.CreateTable();
    t.Open();
    t.Insert();
    t.Fields(0).SetAsInteger(5);
    t.Fields(1).SetAsInteger(-300);
    t.Post();
    for (int outside : {-1, 2, 1 << 20})
        EXPECT_EQ(CodeOf([&] { (void)t.Fields(outside); }), errNoSuchField) << outside;
    TFieldRef s("S");
    const TField kept = s.In(t);
    EXPECT_EQ(kept.AsInteger(), -300);
    t.Close();
    EXPECT_EQ(CodeOf([&] { (void)kept.AsInteger(); }), errInvalidRequest);
    EXPECT_EQ(CodeOf([&] { (void)kept.DataType(); }), errInvalidRequest);
    EXPECT_EQ(CodeOf([&] { (void)s.In(t); }), errInvalidRequest);
    EXPECT_EQ(CodeOf([&] { (void)t.FieldCount(); }), errInvalidRequest);
    t.Open();
    EXPECT_EQ(s.In(t).AsInteger(), -300);
    EXPECT_EQ(kept.DataType(), TFieldType::Short);
}

// A write of a table's index files finds them under their names on disk,
// spelled in any case: an index written again keeps its files' names, and
// the files of an index that is gone are removed.
TEST(Table, IndexFilesWrittenAgainOrRemovedUnderTheirNamesOnDisk) {
    struct TCase {
        const char* What;
        std::function<void(TTable&)> Change;
        std::vector<std::string> Files;
    };
    const std::vector<TCase> cases = {
        {"an index added",
         [](TTable& t) { t.AddIndex("DOWN", "NAME", ixDescending); },
         {"LOWER.DB", "LOWER.MB", "LOWER.PX", "LOWER.VAL", "LOWER.XG1", "LOWER.YG1",
          "PDXENGINE.LCK", "lower.xg0", "lower.yg0"}},
        {"the index deleted",
         [](TTable& t) { t.DeleteIndex("BYNAME"); },
         {"LOWER.DB", "LOWER.MB", "LOWER.PX", "LOWER.VAL", "PDXENGINE.LCK"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TScratchDir dir;
        TTable t;
        DefineNamedRows(t, dir.Path(), "LOWER");
        t.CreateTable();
        std::filesystem::rename(dir / "LOWER.XG0", dir / "lower.xg0");
        std::filesystem::rename(dir / "LOWER.YG0", dir / "lower.yg0");
        t.SetExclusive(true);
        t.Open();
        c.Change(t);
        t.Close();
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.Files);
    }
}

// A table is made with all its files in one write: index definitions it
// cannot take are refused before any file is written, and index files of the
// name left by another table go, or are written again under their names.
TEST(Table, CreateWritesEveryFileOnceOrNone) {
    const auto folderFiles = [](const TScratchDir& dir) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    };
    std::vector<TIndexDef> many;
    for (int n = 0; n < 17; ++n)
        many.push_back({"BY" + std::to_string(n), "NAME", 0});
    const struct {
        const char* What;
        std::vector<TIndexDef> Secondaries;
        int Code;
    } refused[] = {
        {"a field the table lacks", {{"BYKIND", "KIND", 0}}, errNoSuchField},
        {"a blob field", {{"BYNOTE", "NOTE", 0}}, errInvalidRequest},
        {"a name twice", {{"BYNAME", "NAME", 0}, {"byname", "ID", 0}}, 0x2707},
        {"more than 16", many, ecLimit << 8 | 0x0B},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.What);
        TScratchDir dir;
        TTable t;
        DefineNamedRows(t, dir.Path(), "NAMED");
        t.IndexDefs().resize(1);
        t.IndexDefs().insert(t.IndexDefs().end(), c.Secondaries.begin(), c.Secondaries.end());
        EXPECT_EQ(CodeOf([&] { t.CreateTable(); }), c.Code);
        EXPECT_EQ(folderFiles(dir), std::vector<std::string>{});
    }

    TScratchDir dir;
    for (const char* stray : {"named.xg0", "NAMED.YG0", "NAMED.XG5", "named.yg5"})
        WriteFileBytes(dir / stray, "left by another table");
    TTable t;
    DefineNamedRows(t, dir.Path(), "NAMED");
    t.CreateTable();
    EXPECT_EQ(folderFiles(dir),
              (std::vector<std::string>{"NAMED.DB", "NAMED.MB", "NAMED.PX", "NAMED.VAL",
                                        "NAMED.YG0", "PDXENGINE.LCK", "named.xg0"}));
    t.SetExclusive(true);
    t.Open();
    for (int id = 1; id <= 3; ++id) {
        t.Insert();
        t.FieldByName("ID").SetAsInteger(id);
        t.FieldByName("NAME").SetAsString(std::string(1, static_cast<char>('d' - id)));
        t.Post();
    }
    t.SetIndexName("BYNAME");
    std::vector<std::string> names;
    for (t.First(); !t.Eof(); t.Next())
        names.push_back(t.FieldByName("NAME").AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    t.Close();
}
