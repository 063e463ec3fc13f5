// The step helpers: table names, the open-table list, field and blob copies,
// the MAPINFO.DAT version stamp, the id counter and the folder lister.
#include "UpdateTestSupport.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <dbup/AttributeRecords.h>
#include <dbup/Catalogue.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/RunLog.h>
#include <dbup/StepCopies.h>
#include <dbup/dirreader.h>
#include <plat/Exceptions.h>
#include <plat/ScopeExit.h>
#include <plat/Stream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <span>

namespace {

namespace fs = std::filesystem;

// Creates the table name of folder with fields and indexes, and opens it.
void CreateAndOpen(pdx::TTable& table, const fs::path& folder, const char* name,
                   std::span<const pdx::TFieldDefRec> fields,
                   std::span<const pdx::TIndexDefRec> indexes = {}) {
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    pdx::CreateTableFromDefs(table, fields, indexes);
    table.Open();
}

using namespace dbup50;

std::unique_ptr<pdx::TTable> NamedTable(const std::string& name) {
    auto table = std::make_unique<pdx::TTable>();
    table->SetTableName(name);
    return table;
}

TEST(Helpers, TempTableNameKeepsEightCharacters) {
    EXPECT_EQ(TempTableName("MEASRMNT"), "NMEASRMN");
    EXPECT_EQ(TempTableName("PNT"), "NPNT");
    EXPECT_EQ(StripExtension("DBID.DB"), "DBID");
    EXPECT_EQ(StripExtension("MAP"), "MAP");
}

TEST(Helpers, FindOpenTableIgnoresCaseAndExtension) {
    TTableList list;
    list.push_back(NamedTable("MAPELM"));
    list.push_back(NamedTable("MAP"));
    list.push_back(NamedTable("DBID.DB"));
    EXPECT_EQ(FindOpenTable(list, "map"), list[1].get());
    EXPECT_EQ(FindOpenTable(list, "DBID"), list[2].get());
    EXPECT_EQ(FindOpenTable(list, "GEO"), nullptr);
}

TEST(Helpers, DropTableDeletesEveryFileAndLeavesTheList) {
    TScratchDir dir("dbup-drop");
    dbup50::testing::WriteSmallTable(dir.Path(), "MAP", 3);
    dbup50::testing::WriteSmallTable(dir.Path(), "MAPELM");
    WriteFileBytes(dir / "map.extra", "x");
    TTableList list;
    list.push_back(NamedTable("MAP"));
    list.back()->SetDatabaseName(dir.Path());
    list.back()->SetExclusive(true);
    list.back()->Open();
    std::vector<std::string> files = ListTableFiles(dir.Path(), "MAP.DB");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".DB", ".PX", ".VAL", ".extra"}));
    DropTable(list, "map");
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ListTableFiles(dir.Path(), "MAP"), std::vector<std::string>{".extra"})
        << "only the engine's files of the table go";
    EXPECT_FALSE(ListTableFiles(dir.Path(), "MAPELM").empty());
    DropTable(list, "GEO"); // not in the list: nothing happens
}

TEST(Helpers, TableFromRecordsKeepsArrayOrderAndLeavesOutOfRangeNumbers) {
    TScratchDir dir("dbup-defs");
    const pdx::TFieldDefRec fields[] = {
        {3, "D", pdx::ftInteger, 0, false},  {0, "A", pdx::ftString, 5, true},
        {5, "F", pdx::ftMemo, 10, false},    {1, "B", pdx::ftSmallint, 0, false},
        {9, "X", pdx::ftInteger, 0, false},  {2, "C", pdx::ftFloat, 0, false},
        {4, "E", pdx::ftDateTime, 0, false},
    };
    pdx::TTable table;
    table.SetDatabaseName(dir.Path());
    table.SetTableName("T");
    pdx::CreateTableFromDefs(table, fields, {});
    table.Open();
    std::vector<std::string> names;
    for (int i = 0; i < table.FieldCount(); ++i)
        names.push_back(table.Fields(i).FieldName());
    EXPECT_EQ(names, (std::vector<std::string>{"D", "A", "F", "B", "C", "E"}));
}

class FieldCopy : public ::testing::Test {
protected:
    void SetUp() override {
        static constexpr pdx::TFieldDefRec kFields[] = {
            {0, "S", pdx::ftString, 20, false},  {1, "I", pdx::ftInteger, 0, false},
            {2, "H", pdx::ftSmallint, 0, false}, {3, "D", pdx::ftDateTime, 0, false},
            {4, "M", pdx::ftMemo, 10, false},    {5, "B", pdx::ftBlob, 0, false},
            {6, "F", pdx::ftFloat, 0, false},
        };
        for (pdx::TTable* table : {&source_, &destination_}) {
            table->SetDatabaseName(dir_.Path());
            table->SetTableName(table == &source_ ? "SRC" : "DST");
            pdx::CreateTableFromDefs(*table, kFields, {});
            table->Open();
        }
        destination_.Append();
    }

    TScratchDir dir_{"dbup-copy"};
    pdx::TTable source_;
    pdx::TTable destination_;
};

TEST_F(FieldCopy, SameTypesCopyValuesAndNulls) {
    const std::string memo(2048, 'm'); // two full chunks of the blob copy
    source_.Append();
    source_.Fields(1).SetAsInteger(-7);
    source_.Fields(2).SetAsInteger(12);
    source_.Fields(3).SetAsDateTime(40000.25);
    source_.Fields(4).SetAsBlob(memo);
    source_.Fields(5).SetAsBlob(std::string("\0\1\2", 3));
    source_.Fields(6).SetAsFloat(1.5);
    source_.Post();
    destination_.Fields(0).SetAsString("stale");
    for (int i = 0; i < 7; ++i)
        CopyFieldValue(source_.Fields(i), destination_.Fields(i));
    EXPECT_TRUE(destination_.Fields(0).IsNull()) << "a null text makes the destination null";
    EXPECT_EQ(destination_.Fields(1).AsInteger(), -7);
    EXPECT_EQ(destination_.Fields(2).AsInteger(), 12);
    EXPECT_DOUBLE_EQ(destination_.Fields(3).AsDateTime(), 40000.25);
    EXPECT_EQ(destination_.Fields(4).AsBlob(), memo);
    EXPECT_EQ(destination_.Fields(5).AsBlob(), std::string("\0\1\2", 3));
    EXPECT_DOUBLE_EQ(destination_.Fields(6).AsFloat(), 1.5);
    destination_.Post();
}

TEST_F(FieldCopy, DifferentTypesCopyNothing) {
    source_.Append();
    source_.Fields(1).SetAsInteger(99);
    source_.Fields(4).SetAsBlob("memo");
    source_.Post();
    CopyFieldValue(source_.Fields(1), destination_.Fields(2)); // integer into smallint
    CopyBlobValue(source_.Fields(4), destination_.Fields(5));  // memo into blob
    CopyBlobValue(source_.Fields(1), destination_.Fields(1));  // no blob
    EXPECT_TRUE(destination_.Fields(2).IsNull());
    EXPECT_TRUE(destination_.Fields(5).IsNull());
    EXPECT_TRUE(destination_.Fields(1).IsNull());
}

// An empty blob goes over as an empty one: it takes away what the row being
// inserted or edited held, a blob kept in the record or in the blob file.
TEST_F(FieldCopy, EmptyBlobsClearTheDestination) {
    const std::string large(3000, 'x'); // beyond the record: kept in the blob file
    source_.Append();
    source_.Post();
    source_.First();
    destination_.Fields(4).SetAsBlob("staged");
    destination_.Fields(5).SetAsBlob(large);
    CopyBlobValue(source_.Fields(4), destination_.Fields(4));
    CopyFieldValue(source_.Fields(5), destination_.Fields(5));
    EXPECT_TRUE(destination_.Fields(4).AsBlob().empty());
    EXPECT_TRUE(destination_.Fields(5).AsBlob().empty());
    destination_.Fields(4).SetAsBlob("kept");
    destination_.Fields(5).SetAsBlob(large);
    destination_.Post();

    destination_.First();
    destination_.Edit();
    CopyBlobValue(source_.Fields(4), destination_.Fields(4));
    CopyBlobValue(source_.Fields(5), destination_.Fields(5));
    destination_.Post();
    destination_.Close();
    destination_.Open();
    destination_.First();
    EXPECT_TRUE(destination_.Fields(4).IsNull());
    EXPECT_TRUE(destination_.Fields(5).IsNull());
}

// Ids walked in key order land on their rows, whether the table stands on
// the row before, on the row itself, past it, at its end, or elsewhere after
// a row was added between; an id without a row answers false.
TEST(Helpers, AttributeRowsAreFoundFromWhereverTheTableStands) {
    TScratchDir dir("dbup-attribs");
    static constexpr pdx::TFieldDefRec kFields[] = {{0, "ATTRIBID", pdx::ftInteger, 0, true},
                                                    {1, "ATTRSIZE", pdx::ftInteger, 0, false}};
    static constexpr pdx::TIndexDefRec kIndexes[] = {
        {"ATTRIBID", "ATTRIBID", pdx::ixPrimary | pdx::ixUnique}};
    pdx::TTable table;
    table.SetDatabaseName(dir.Path());
    table.SetTableName("ATTRIBS");
    pdx::CreateTableFromDefs(table, kFields, kIndexes);
    table.Open();
    for (const std::int32_t id : {2, 3, 5, 9}) {
        table.Insert();
        table.Fields(0).SetAsInteger(id);
        table.Fields(1).SetAsInteger(id * 10);
        table.Post();
    }
    TAttributeTable attribs(table);
    const auto size = [&] { return table.Fields(1).AsInteger(); };
    table.Last(); // where a walk starts after HighestAttributeId
    for (const std::int32_t id : {2, 3, 3, 5}) {
        ASSERT_TRUE(FindAttributeRow(attribs, id)) << id;
        EXPECT_EQ(size(), id * 10) << id;
    }
    EXPECT_FALSE(FindAttributeRow(attribs, 7)) << "no row between 5 and 9";
    EXPECT_TRUE(FindAttributeRow(attribs, 2)) << "an id before the place is searched";
    EXPECT_EQ(size(), 20);
    table.Insert(); // a row between 3 and 5, the table then on it
    table.Fields(0).SetAsInteger(4);
    table.Fields(1).SetAsInteger(4);
    table.Post();
    ASSERT_TRUE(FindAttributeRow(attribs, 3));
    EXPECT_EQ(size(), 30);
    ASSERT_TRUE(FindAttributeRow(attribs, 5)) << "the row added between is stepped over";
    EXPECT_EQ(size(), 50);
    ASSERT_TRUE(FindAttributeRow(attribs, 9));
    table.Next();
    ASSERT_TRUE(table.Eof());
    ASSERT_TRUE(FindAttributeRow(attribs, 9)) << "from the end";
    EXPECT_EQ(size(), 90);
}

// The engine's error code of what f raises; 0 when it raises nothing.
int EngineCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const pdx::EDBEngineError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// Integers go over by position, a blank one as 0, read through one view of
// the row; a table with fewer fields, a field that holds no integer, a value
// its field cannot take and a closed table fail as the field's own read or
// set does.
TEST(Helpers, IntegersGoOverByPositionAndFailAsTheFieldsDo) {
    TScratchDir dir("dbup-integers");
    const auto make = [&](pdx::TTable& table, const char* name,
                          std::span<const pdx::TFieldDefRec> fields) {
        CreateAndOpen(table, dir.Path(), name, fields);
    };
    static constexpr pdx::TFieldDefRec kNumbers[] = {{0, "L", pdx::ftInteger, 0, false},
                                                     {1, "H", pdx::ftSmallint, 0, false},
                                                     {2, "N", pdx::ftInteger, 0, false}};
    static constexpr pdx::TFieldDefRec kText[] = {{0, "S", pdx::ftString, 5, false}};
    pdx::TTable source, destination, text;
    make(source, "SRC", kNumbers);
    make(destination, "DST", kNumbers);
    make(text, "TXT", kText);
    source.Insert();
    source.Fields(0).SetAsInteger(-7);
    source.Fields(1).SetAsInteger(-32767);
    source.Post();
    text.Insert();
    text.Fields(0).SetAsString("abc");
    text.Post();

    source.First();
    const std::array<std::int32_t, 3> values = ReadIntegers<3>(source);
    EXPECT_EQ(values, (std::array<std::int32_t, 3>{-7, -32767, 0}));
    InsertIntegers(destination, values);
    destination.First();
    EXPECT_EQ(ReadIntegers<3>(destination), values);
    EXPECT_FALSE(destination.Fields(2).IsNull()) << "a blank integer goes over as 0";

    text.First();
    const int noInteger = EngineCode([&] { (void)text.Fields(0).AsInteger(); });
    ASSERT_NE(noInteger, 0);
    EXPECT_EQ(EngineCode([&] { (void)ReadIntegers<1>(text); }), noInteger);
    EXPECT_EQ(EngineCode([&] { (void)ReadIntegers<4>(source); }), pdx::errNoSuchField);
    const int tooLarge = EngineCode([&] {
        destination.Insert();
        destination.Fields(1).SetAsInteger(40000);
    });
    destination.Cancel();
    ASSERT_NE(tooLarge, 0);
    EXPECT_EQ(EngineCode([&] {
                  InsertIntegers(destination, std::array<std::int32_t, 2>{1, 40000});
              }),
              tooLarge);
    destination.Cancel();
    source.Close();
    const int closed = EngineCode([&] { (void)source.Fields(0).AsInteger(); });
    ASSERT_NE(closed, 0);
    EXPECT_EQ(EngineCode([&] { (void)ReadIntegers<1>(source); }), closed);
}

// Rows copied as integers in one append write what reading, changing and
// inserting them one by one writes, blanks and zeros among them, also into
// integers of another width; a source whose fields are not all integers goes
// the same way field by field.
TEST(Helpers, IntegerRowsGoOverAsReadAndInsertedOneByOne) {
    static constexpr pdx::TFieldDefRec kIntegers[] = {{0, "L", pdx::ftInteger, 0, false},
                                                      {1, "H", pdx::ftSmallint, 0, false},
                                                      {2, "N", pdx::ftInteger, 0, false}};
    static constexpr pdx::TFieldDefRec kWithFloat[] = {{0, "L", pdx::ftInteger, 0, false},
                                                       {1, "H", pdx::ftSmallint, 0, false},
                                                       {2, "N", pdx::ftFloat, 0, false}};
    // H and N of another integer type than the destination's.
    static constexpr pdx::TFieldDefRec kOtherWidths[] = {{0, "L", pdx::ftInteger, 0, false},
                                                         {1, "H", pdx::ftInteger, 0, false},
                                                         {2, "N", pdx::ftSmallint, 0, false}};
    for (const std::span<const pdx::TFieldDefRec> sourceFields :
         {std::span<const pdx::TFieldDefRec>(kIntegers),
          std::span<const pdx::TFieldDefRec>(kOtherWidths),
          std::span<const pdx::TFieldDefRec>(kWithFloat)}) {
        TScratchDir dir("dbup-integer-rows");
        const auto make = [&](pdx::TTable& table, const char* name,
                              std::span<const pdx::TFieldDefRec> fields) {
            CreateAndOpen(table, dir.Path(), name, fields);
        };
        pdx::TTable source, appended, inserted;
        make(source, "SRC", sourceFields);
        make(appended, "APP", kIntegers);
        make(inserted, "INS", kIntegers);
        for (int n = 0; n < 300; ++n) {
            source.Insert();
            if (n % 5 != 0)
                source.Fields(0).SetAsInteger(n - 150);
            if (n % 7 != 0)
                source.Fields(1).SetAsInteger(n % 100 - 50);
            if (n % 3 != 0)
                source.Fields(2).SetAsInteger(n * 3);
            source.Post();
        }
        const auto change = [](std::array<std::int32_t, 3>& row) {
            if (row[0] % 2 == 0)
                std::swap(row[1], row[2]);
        };
        int ticks = 0;
        CopyIntegerRows<3>(source, appended, change, [&] { ++ticks; });
        EXPECT_EQ(ticks, 300);
        for (source.First(); !source.Eof(); source.Next()) {
            std::array<std::int32_t, 3> row = ReadIntegers<3>(source);
            change(row);
            InsertIntegers(inserted, row);
        }
        ASSERT_EQ(appended.RecordCount(), 300);
        int zeros = 0;
        for (appended.First(), inserted.First(); !inserted.Eof();
             appended.Next(), inserted.Next()) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_FALSE(appended.Fields(i).IsNull()) << "a blank integer goes over as 0";
                EXPECT_EQ(appended.Fields(i).AsInteger(), inserted.Fields(i).AsInteger());
                zeros += appended.Fields(i).AsInteger() == 0 ? 1 : 0;
            }
        }
        EXPECT_GT(zeros, 100);
        // Three fields read, four written: the fourth starts at 0 and is
        // set from the others.
        static constexpr pdx::TFieldDefRec kWider[] = {{0, "L", pdx::ftInteger, 0, false},
                                                       {1, "H", pdx::ftSmallint, 0, false},
                                                       {2, "N", pdx::ftInteger, 0, false},
                                                       {3, "K", pdx::ftSmallint, 0, false}};
        pdx::TTable widened, widenedByRow;
        make(widened, "WID", kWider);
        make(widenedByRow, "WIR", kWider);
        const auto widen = [](std::array<std::int32_t, 4>& row) {
            row[3] += row[0] % 3 == 0 ? 0 : row[1] - row[2] / 3;
        };
        CopyIntegerRows<4, 3>(source, widened, widen, [] {});
        for (source.First(); !source.Eof(); source.Next()) {
            const std::array<std::int32_t, 3> read = ReadIntegers<3>(source);
            std::array<std::int32_t, 4> row{read[0], read[1], read[2], 0};
            widen(row);
            InsertIntegers(widenedByRow, row);
        }
        ASSERT_EQ(widened.RecordCount(), 300);
        for (widened.First(), widenedByRow.First(); !widenedByRow.Eof();
             widened.Next(), widenedByRow.Next())
            EXPECT_EQ(ReadIntegers<4>(widened), ReadIntegers<4>(widenedByRow));
    }
}

// The users of every record read in one walk answer what a look-up of each
// record answers, in the same order: records used by several elements, by
// one and by none, blank ids and 0, asked in ascending order as the walks
// ask and then out of order and again. So do the placements read in one
// walk: gaps, a blank geometry and keys with no row.
TEST(Helpers, UsersAndPlacementsReadInOneWalkAnswerAsLookUps) {
    TScratchDir dir("dbup-users");
    const auto make = [&](pdx::TTable& table, const char* name) {
        const TTableLayout* layout = LayoutAt(name, 1028);
        ASSERT_NE(layout, nullptr);
        CreateAndOpen(table, dir.Path(), name, layout->Fields, layout->Indexes);
    };
    pdx::TTable mapAttr, mapElm;
    make(mapAttr, "MAPATTR");
    make(mapElm, "MAPELM");
    for (std::int32_t model = 1; model <= 3; ++model)
        for (std::int32_t element = 1; element <= 40; element += model) {
            mapAttr.Insert();
            mapAttr.FieldByName("MAPID").SetAsInteger(model);
            mapAttr.FieldByName("ELMID").SetAsInteger(element);
            if (element % 7 != 0)
                mapAttr.FieldByName("ATTRIBID").SetAsInteger(element * model % 11);
            mapAttr.Post();
            mapElm.Insert();
            mapElm.FieldByName("MAPID").SetAsInteger(model);
            mapElm.FieldByName("ELMID").SetAsInteger(element);
            if (element % 5 != 0)
                mapElm.FieldByName("GEOID").SetAsInteger(element + 100 * model);
            mapElm.FieldByName("ELMTYPE").SetAsInteger(element * 10 + model);
            mapElm.Post();
        }
    using TPairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
    TLinkTable links(mapAttr);
    TAttributeUserList users(links);
    std::size_t listed = 0;
    std::vector<std::int32_t> asked;
    for (std::int32_t id = -1; id <= 12; ++id)
        asked.push_back(id);
    asked.insert(asked.end(), {12, 3, 3, 4, 2, 5, 5, 10, -1, 0, 6, 1, 9, 8, 7});
    for (const std::int32_t id : asked) {
        TPairs walked, looked;
        for (const TAttributeUser& user : users.Of(id))
            walked.emplace_back(user.MapId, user.ElmId);
        for (const TAttributeUser& user : AttributeUsers(links, id))
            looked.emplace_back(user.MapId, user.ElmId);
        EXPECT_EQ(walked, looked) << id;
        listed += walked.size();
    }
    EXPECT_GT(listed, 40U);
    TPlacementList placements(mapElm);
    const pdx::TField type = mapElm.FieldByName("ELMTYPE");
    const pdx::TField geoId = mapElm.FieldByName("GEOID");
    std::size_t found = 0;
    const auto check = [&](std::int32_t model, std::int32_t element) {
        const std::optional<TPlacementList::TPlacement> placement = placements.Find(model, element);
        const bool exists = mapElm.FindKey({model, element});
        ASSERT_EQ(placement.has_value(), exists) << model << " " << element;
        if (!exists)
            return;
        ++found;
        EXPECT_EQ(placement->Type, type.AsInteger());
        EXPECT_EQ(placement->GeoId, geoId.AsInteger());
    };
    // By model, then the models mixed as the walks ask, then backwards.
    for (std::int32_t model = 0; model <= 4; ++model)
        for (std::int32_t element = -1; element <= 42; ++element)
            check(model, element);
    for (std::int32_t element = -1; element <= 42; ++element)
        for (std::int32_t model : {2, 0, 3, 1, 4})
            check(model, element);
    for (std::int32_t element = 42; element >= -1; --element)
        for (std::int32_t model = 4; model >= 0; --model)
            check(model, element);
    EXPECT_GT(found, 60U);
}

// Attribute links read in one walk of each table answer as the join queries
// the steps asked before, with a progress tick per row of the join: elements
// of one id in several models, links to no element, blank attribute ids,
// types and methods.
TEST(Helpers, LinkedAttributesAnswerAsTheJoinQuery) {
    TScratchDir dir("dbup-links");
    const auto make = [&](pdx::TTable& table, const char* name) {
        const TTableLayout* layout = LayoutAt(name, 1019);
        ASSERT_NE(layout, nullptr);
        CreateAndOpen(table, dir.Path(), name, layout->Fields, layout->Indexes);
    };
    {
        pdx::TTable map, mapElm, mapAttr;
        make(map, "MAP");
        make(mapElm, "MAPELM");
        make(mapAttr, "MAPATTR");
        // Models 1 to 5: methods 514, 770, 514, blank, 258.
        const std::optional<std::int32_t> methods[] = {514, 770, 514, std::nullopt, 258};
        for (std::int32_t model = 1; model <= 5; ++model) {
            map.Insert();
            map.FieldByName("MAPID").SetAsInteger(model);
            if (const auto method = methods[model - 1])
                map.FieldByName("METHODID").SetAsInteger(*method);
            map.Post();
        }
        for (std::int32_t model = 1; model <= 5; ++model)
            for (std::int32_t element = 1; element <= 30; ++element) {
                // Elements 1 to 24 stand in some models; their type depends
                // on the element (one id has one type in every model but 3).
                if (element <= 24 && (element + model) % 3 != 0) {
                    mapElm.Insert();
                    mapElm.FieldByName("MAPID").SetAsInteger(model);
                    mapElm.FieldByName("ELMID").SetAsInteger(element);
                    const std::int32_t types[] = {1400, 800, 600, 1700, 0};
                    if (element % 11 != 0)
                        mapElm.FieldByName("ELMTYPE").SetAsInteger(model == 3 ? 1400
                                                                              : types[element % 5]);
                    mapElm.Post();
                }
                // Links to elements of any model, and to elements 25 to 30
                // no model holds.
                if ((element * model) % 4 != 1) {
                    mapAttr.Insert();
                    mapAttr.FieldByName("MAPID").SetAsInteger(model);
                    mapAttr.FieldByName("ELMID").SetAsInteger(element);
                    if (element % 7 != 0)
                        mapAttr.FieldByName("ATTRIBID").SetAsInteger(element * 10 + model % 2);
                    mapAttr.Post();
                }
            }
    }
    std::int64_t ticks = 0;
    const TTickClock previous = SetTickClock([&] { return ++ticks * 0; });
    const auto restoreClock = plat::OnScopeExit([&] { SetTickClock(previous); });
    struct TCase {
        TLinkedElements Which;
        std::vector<std::string> Query;
    };
    const std::string any = R"(SELECT D1.ATTRIBID FROM "MAPELM" D, "MAPATTR" D1 WHERE )";
    const std::string anyOfMethod =
        R"(SELECT D1.ATTRIBID FROM "MAPELM" D, "MAPATTR" D1, "MAP" D2 WHERE )"
        "(D2.MAPID = D1.MAPID) AND ";
    const std::string sameModel =
        R"(SELECT D2.ATTRIBID FROM "MAP" D, "MAPELM" D1, "MAPATTR" D2 WHERE )"
        "(D.MAPID = D1.MAPID) AND (D.MAPID = D2.MAPID) AND (D1.ELMID = D2.ELMID) AND ";
    const TCase cases[] = {
        {{800, false, std::nullopt}, {any + "(D.ELMID = D1.ELMID) AND (D.ELMTYPE = 800)"}},
        {{1400, false, std::nullopt}, {any + "(D.ELMID = D1.ELMID) AND (D.ELMTYPE = 1400)"}},
        {{1400, false, 514},
         {anyOfMethod + "(D.ELMID = D1.ELMID) AND (D2.METHODID = 514) AND (D.ELMTYPE = 1400)"}},
        {{1700, false, 770},
         {anyOfMethod + "(D.ELMID = D1.ELMID) AND (D2.METHODID = 770) AND (D.ELMTYPE = 1700)"}},
        {{1400, true, 514}, {sameModel + "(D.METHODID = 514) AND (D1.ELMTYPE = 1400)"}},
        {{600, true, 258}, {sameModel + "(D.METHODID = 258) AND (D1.ELMTYPE = 600)"}},
        {{900, false, std::nullopt}, {any + "(D.ELMID = D1.ELMID) AND (D.ELMTYPE = 900)"}},
    };
    std::vector<std::unordered_set<std::int32_t>> answers;
    std::int64_t joinRows = 0;
    for (const TCase& c : cases) {
        psql::TQuery query;
        query.SetDatabaseName(dir.Path());
        for (const std::string& line : c.Query)
            query.Add(line);
        std::unordered_set<std::int32_t> asked;
        std::int64_t rows = 0;
        for (query.Open(); !query.Eof(); query.Next()) {
            asked.insert(query.Fields(0).AsInteger());
            ++rows;
        }
        ticks = 0;
        EXPECT_EQ(LinkedAttributes(dir.Path(), std::span(&c.Which, 1))[0], asked) << c.Query[0];
        EXPECT_EQ(ticks, rows) << c.Query[0];
        answers.push_back(asked);
        joinRows += rows;
    }
    // The cases reach elements of one id in several models and blank ids.
    // All cases in one walk answer as each alone, with every tick.
    std::vector<TLinkedElements> all;
    for (const TCase& c : cases)
        all.push_back(c.Which);
    ticks = 0;
    const std::vector<std::unordered_set<std::int32_t>> together =
        LinkedAttributes(dir.Path(), all);
    EXPECT_EQ(ticks, joinRows);
    ASSERT_EQ(together.size(), all.size());
    for (std::size_t c = 0; c < all.size(); ++c)
        EXPECT_EQ(together[c], answers[c]) << c;
    // The cases reach elements of one id in several models and blank ids.
    EXPECT_GT(together[1].size(), 10U);
    EXPECT_TRUE(together[1].contains(0));

    // Ids by a filter come in key order with repeats, a blank id as 0; a
    // field that holds no integers raises.
    auto map = OpenBeside(dir.Path(), "MAP");
    EXPECT_EQ(IntegersWhere(*map, "MAPID", "METHODID", {770, 514}),
              (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_TRUE(IntegersWhere(*map, "MAPID", "METHODID", {0}).empty());
    try {
        IntegersWhere(*map, "MAPID", "DESC", {0});
        ADD_FAILURE() << "a text field was taken for integers";
    } catch (const pdx::EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), pdx::errInvalidRequest);
    }
    EXPECT_THROW(IntegersWhere(*map, "MAPID", "NOSUCH", {0}), pdx::EDBEngineError);
}

TEST(Helpers, MapInfoVersionIsWrittenOnlyUnderItsTag) {
    TScratchDir dir("dbup-mapinfo");
    const std::string tagged = std::string("MAPINFO\0\0\0\0", 11) + std::string(4, '\0') + "rest";
    WriteFileBytes(dir / "a.dat", tagged);
    EXPECT_TRUE(SetMapInfoVersion(dir / "a.dat", 1017));
    EXPECT_EQ(ReadFileBytes(dir / "a.dat"),
              std::string("MAPINFO\0\0\0\0", 11) + std::string("\xF9\x03\0\0", 4) + "rest");

    const std::string foreign = std::string("MAPINFOX\0\0\0", 11) + std::string(4, '\0');
    WriteFileBytes(dir / "b.dat", foreign);
    EXPECT_FALSE(SetMapInfoVersion(dir / "b.dat", 1017));
    EXPECT_EQ(ReadFileBytes(dir / "b.dat"), foreign);

    EXPECT_THROW(SetMapInfoVersion(dir / "missing.dat", 1017), plat::EFOpenError);
    EXPECT_EQ(MapInfoFile("/p", 0x1f), fs::path("/p/0000001F.MAP/MAPINFO.DAT"));
}

// A memory stream that hands over at most one byte a read, as a stream
// may: a fixed text must be read whole however its bytes arrive.
class TOneByteStream : public plat::TMemoryStream {
public:
    using plat::TMemoryStream::TMemoryStream;
    std::int64_t Read(void* buffer, std::int64_t count) override {
        return plat::TMemoryStream::Read(buffer, std::min<std::int64_t>(count, 1));
    }
};

TEST(Helpers, FixedStringEndsAtItsNulOrItsLengthAndSkipsItsField) {
    struct TCase {
        std::string Bytes;
        std::string Text; // read from a field of 4 characters and its NUL
        bool Raises;
    };
    const TCase cases[] = {
        {std::string("AB\0xyzQ", 8), "AB", false},
        {std::string("\0bcdeQ", 7), "", false},
        {"ABCDEFQ", "ABCD", false},                // no NUL: 4 characters, the 5th skipped
        {std::string("ABCD\0", 5), "ABCD", false}, // the stream ends with the field
        {std::string("AB\0", 3), "AB", false},     // ends after the NUL, inside the field
        {"ABCD", "", true},                        // ends before the byte after the text
        {"AB", "", true},
        {"", "", true},
    };
    for (const TCase& c : cases)
        for (const bool oneByte : {false, true}) {
            plat::TMemoryStream whole(c.Bytes);
            TOneByteStream dribbled(c.Bytes);
            plat::TStream& stream = oneByte ? static_cast<plat::TStream&>(dribbled) : whole;
            std::string text = "old";
            if (c.Raises) {
                EXPECT_THROW(ReadFixedString(stream, 4, text), plat::EReadError) << c.Bytes;
                continue;
            }
            ReadFixedString(stream, 4, text);
            EXPECT_EQ(text, c.Text) << c.Bytes << " one byte a read: " << oneByte;
            EXPECT_EQ(stream.GetPosition(), 5) << c.Bytes << " one byte a read: " << oneByte;
        }
}

TEST(Helpers, CounterAnswersHowOftenAKeyCameBefore) {
    TCompound_Counter counter;
    EXPECT_EQ(counter.Add(7), 0);
    EXPECT_EQ(counter.Add(7), 1);
    EXPECT_EQ(counter.Add(9), 0);
    EXPECT_EQ(counter.Add(7), 2);
    EXPECT_EQ(counter.GetCount(7), 3);
    EXPECT_EQ(counter.GetCount(8), 0);
}

TEST(RunLog, NotesAreKeptOnceAndAStepsNotesCanBeForgotten) {
    TRunLog log;
    log.Note("a");
    log.Note("b");
    log.Note("a");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"a", "b"}));
    log.Truncate(1);
    log.Note("b");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"a", "b"})) << "a forgotten line comes back";
}

TEST(RunLog, RunsAreAppendedWithWindowsLineEnds) {
    TScratchDir dir("dbup-runlog");
    std::tm started{};
    started.tm_year = 2026 - 1900;
    started.tm_mon = 11;
    started.tm_mday = 14;
    started.tm_hour = 14;
    started.tm_min = 5;
    started.tm_sec = 9;
    // A log copied from Windows in another letter case is the one appended to.
    WriteFileBytes(dir / "dbupdate.log", "earlier\r\n");
    WriteRunLog(dir.Path(), started, 1011, 1031, {"first note", "second note"});
    WriteRunLog(dir.Path(), started, 1030, 1030, {"third note"});
    WriteRunLog(dir.Path(), started, 1031, 1031, {});
    EXPECT_EQ(ReadFileBytes(dir / "dbupdate.log"),
              "earlier\r\n"
              "2026-12-14 14:05:09  data version 1011 -> 1031\r\n"
              "first note\r\n"
              "second note\r\n"
              "2026-12-14 14:05:09  data version 1030 -> 1030\r\n"
              "third note\r\n");
    EXPECT_FALSE(fs::exists(dir / "DBUPDATE.LOG"));

    TScratchDir fresh("dbup-runlog");
    WriteRunLog(fresh.Path(), started, 1014, 1031, {"note"});
    EXPECT_TRUE(fs::exists(fresh / "DBUPDATE.LOG")) << "a new log takes the system's spelling";
    EXPECT_THROW(WriteRunLog(fresh / "missing", started, 1014, 1031, {"note"}), plat::Exception);
}

TEST(Helpers, FolderListerFiltersByExtensionAndPrefix) {
    TScratchDir dir("dbup-dir");
    for (const char* name : {"ResSd.DB", "res.px", "TRANS.db", "re", ".hidden.db"})
        WriteFileBytes(dir / name, "x");
    fs::create_directory(dir / "00000001.MAP");
    TDirectoryReader reader;
    reader.ReadFolder(dir.Path());
    auto names = [](std::vector<fs::path> files) {
        std::vector<std::string> result;
        for (const fs::path& file : files)
            result.push_back(file.filename().string());
        std::sort(result.begin(), result.end());
        return result;
    };
    EXPECT_EQ(names(reader.GetFilesByExt(".db")),
              (std::vector<std::string>{"ResSd.DB", "TRANS.db"}));
    EXPECT_EQ(names(reader.GetFilesByPrefix("RES")),
              (std::vector<std::string>{"ResSd.DB", "res.px"}));
    EXPECT_EQ(names(reader.Folders()), std::vector<std::string>{"00000001.MAP"});
}

} // namespace
