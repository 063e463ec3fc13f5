// The table layouts of the old data versions: one per table and version,
// every one made and read back through the engine, and every table the
// driver locks at a version present in it.
#include <ScratchDir.h>
#include <dbup/Catalogue.h>
#include <dbup/Db_upd.h>
#include <pdx/Table.h>
#include <qarn/DataVersions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace dbup50;

TEST(Catalogue, EveryTableHasOneLayoutPerVersion) {
    // The key pairs the name with the scope, because one table name may have separate layouts in
    // the project folder and in the model folders. A second layout covering a version already
    // taken makes insert return false.
    std::map<std::pair<std::string, TTableScope>, std::set<std::int32_t>> versions;
    for (const TTableLayout& layout : AllLayouts()) {
        EXPECT_LE(layout.FirstVersion, layout.LastVersion) << layout.TableName;
        EXPECT_GE(layout.FirstVersion, qarn::kFirstUpdatableDataVersion);
        EXPECT_LE(layout.LastVersion, qarn::kLastDataVersion50);
        for (std::int32_t v = layout.FirstVersion; v <= layout.LastVersion; ++v)
            EXPECT_TRUE(versions[std::make_pair(std::string(layout.TableName), layout.Scope)]
                            .insert(v)
                            .second)
                << layout.TableName << " has two layouts at " << v;
    }
}

TEST(Catalogue, LockedTablesOfEveryVersionArePresent) {
    // Checks every updatable version: DBID must have a layout at each one, and so must every table
    // named in that version's lock plan, except the four result tables from 1012 to 1014.
    for (std::int32_t version = qarn::kFirstUpdatableDataVersion;
         version <= qarn::kLastDataVersion50; ++version) {
        const std::vector<std::string> tables = TablesAt(version);
        EXPECT_NE(LayoutAt("DBID", version), nullptr) << version;
        for (const std::string& name : LockPlanTables(version)) {
            // The step to 1012 drops the result tables; the step to 1015 makes
            // them anew.
            const bool dropped =
                version >= 1012 && version <= 1014 &&
                (name == "RESSD" || name == "RESGD" || name == "RESSO" || name == "RESGO");
            EXPECT_EQ(LayoutAt(name, version) != nullptr, !dropped) << name << " at " << version;
        }
    }
}

TEST(Catalogue, LayoutsAreNamedByTheStepsThatChangeThem) {
    // Field counts change at the step boundaries: MAP has 27 fields at 1011 and 32 at 1012, DBID
    // goes from 7 to 9 between 1012 and 1013, and MEASRMNT goes from 14 to 46 between 1013 and
    // 1014.
    EXPECT_EQ(LayoutAt("MAP", 1011)->Fields.size(), 27u);
    EXPECT_EQ(LayoutAt("MAP", 1012)->Fields.size(), 32u);
    EXPECT_EQ(LayoutAt("DBID", 1012)->Fields.size(), 7u);
    EXPECT_EQ(LayoutAt("DBID", 1013)->Fields.size(), 9u);
    EXPECT_EQ(LayoutAt("MEASRMNT", 1013)->Fields.size(), 14u);
    EXPECT_EQ(LayoutAt("MEASRMNT", 1014)->Fields.size(), 46u);
    EXPECT_EQ(LayoutAt("ALLTRANS", 1015), nullptr);
    EXPECT_EQ(LayoutAt("CALCSPEC", 1012), nullptr);
    EXPECT_EQ(LayoutAt("MAPELM", 1016)->Fields.size(), 8u);
    EXPECT_EQ(LayoutAt("MAP", 1017)->Fields.size(), 10u);
    EXPECT_EQ(LayoutAt("MAP", 1031)->Fields.size(), 11u);
    EXPECT_EQ(LayoutAt("TRANS", 1017), nullptr) << "results moved into the model folders";
    // The default scope finds no TRANS at 1017, while the ModelFolder scope does. GROUP behaves
    // the same way from 1019.
    EXPECT_NE(LayoutAt("TRANS", 1017, TTableScope::ModelFolder), nullptr);
    EXPECT_EQ(LayoutAt("GROUP", 1019), nullptr);
    EXPECT_NE(LayoutAt("GROUP", 1019, TTableScope::ModelFolder), nullptr);
    // Field 5 of PNT widens from a small integer to an integer at 1018, and field 2 of GEO does
    // the same at 1026.
    EXPECT_EQ(LayoutAt("PNT", 1017)->Fields[5].DataType, pdx::ftSmallint);
    EXPECT_EQ(LayoutAt("PNT", 1018)->Fields[5].DataType, pdx::ftInteger);
    EXPECT_EQ(LayoutAt("GEO", 1025)->Fields[2].DataType, pdx::ftSmallint);
    EXPECT_EQ(LayoutAt("GEO", 1026)->Fields[2].DataType, pdx::ftInteger);
    EXPECT_EQ(LayoutAt("ATTRIBS", 1021)->Fields.size(), 3u);
    EXPECT_EQ(LayoutAt("DBID", 1031)->Fields[5].Name, std::string("EMPTY"));
    EXPECT_EQ(LayoutAt("DBID", 1032), nullptr);
    // Only the 1011 MAP layout carries an Assumption; from 1012 on it is null.
    EXPECT_NE(LayoutAt("MAP", 1011)->Assumption, nullptr);
    EXPECT_EQ(LayoutAt("MAP", 1012)->Assumption, nullptr);
}

TEST(Catalogue, EveryLayoutIsMadeAndReadBackByTheEngine) {
    // Each layout is created in its own scratch folder and opened again. Its fields are then
    // compared by position, by name and type through FieldDefFromRec, and its indexes are compared
    // by their field strings in declaration order.
    for (const TTableLayout& layout : AllLayouts()) {
        TScratchDir dir("dbup-layout");
        pdx::TTable table;
        table.SetDatabaseName(dir.Path());
        table.SetTableName(layout.TableName);
        pdx::CreateTableFromDefs(table, layout.Fields, layout.Indexes);
        table.Open();
        // ASSERT ends the whole test on a count mismatch, before the loop can index past the
        // fields the engine opened.
        ASSERT_EQ(table.FieldCount(), static_cast<int>(layout.Fields.size())) << layout.TableName;
        for (std::size_t i = 0; i < layout.Fields.size(); ++i) {
            const pdx::TFieldDef expected = pdx::FieldDefFromRec(layout.Fields[i]);
            pdx::TField field = table.Fields(static_cast<int>(i));
            EXPECT_EQ(field.FieldName(), expected.Name) << layout.TableName;
            EXPECT_EQ(field.DataType(), expected.Type) << layout.TableName << "." << expected.Name;
        }
        std::vector<std::string> indexes;
        for (const pdx::TIndexDef& index : table.IndexDefinitions())
            indexes.push_back(index.Fields);
        std::vector<std::string> expected;
        for (const pdx::TIndexDefRec& index : layout.Indexes)
            expected.push_back(index.Fields);
        EXPECT_EQ(indexes, expected) << layout.TableName << " " << layout.FirstVersion;
    }
}

} // namespace
