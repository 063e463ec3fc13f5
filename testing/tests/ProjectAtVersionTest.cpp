// Projects at older data versions: made from the catalogue, read back through
// the engine with the catalogue's layout, and lockable by the update driver.
#include <ScratchDir.h>
#include <dbup/Catalogue.h>
#include <dbup/Db_upd.h>
#include <pdx/Table.h>
#include <schemas50/Schemas.h>
#include <testing/ProjectAtVersion.h>
#include <testing/TableRows.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Each catalogued version from 1011 to 1031 is built with two variants of methods 514 and 1282.
// Each project table's field count and names must then match the catalogue's layout for that
// version.
TEST(ProjectAtVersion, EveryCataloguedVersionReadsBackWithItsLayout) {
    for (std::int32_t version = 1011; version <= 1031; ++version) {
        TScratchDir dir("zt-at-version");
        const testing50::TVersionProject made =
            testing50::MakeProjectAtVersion(dir.Path(), version, {{514, 1282}});
        for (const std::string& name : dbup50::TablesAt(version)) {
            const dbup50::TTableLayout* layout = dbup50::LayoutAt(name, version);
            pdx::TTable table;
            table.SetDatabaseName(dir.Path());
            table.SetTableName(name);
            // Tables are opened read-only, so checking them cannot alter the project before the
            // lock test.
            table.SetReadOnly(true);
            table.Open();
            ASSERT_EQ(table.FieldCount(), static_cast<int>(layout->Fields.size()))
                << name << " at " << version;
            for (std::size_t i = 0; i < layout->Fields.size(); ++i)
                EXPECT_EQ(table.Fields(static_cast<int>(i)).FieldName(), layout->Fields[i].Name);
        }

        dbup50::TZantorDatabase database;
        // SetProjectPath must report the stamped version. LockTables must succeed on a freshly
        // built project, and FreeTableList then releases the table list it took.
        dbup50::SetProjectPath(database, dir.Path());
        EXPECT_EQ(database.Version, version);
        EXPECT_TRUE(dbup50::LockTables(database)) << version;
        dbup50::FreeTableList(database);

        pdx::TTable map;
        map.SetDatabaseName(dir.Path());
        map.SetTableName("MAP");
        map.SetReadOnly(true);
        map.Open();
        // There are four rows: the area, the version and the two variants, matching the four
        // models the end-to-end test finds.
        EXPECT_EQ(map.RecordCount(), 4);
        ASSERT_TRUE(map.FindKey({made.VariantIds[1]}));
        EXPECT_EQ(map.FieldByName("PARENTID").AsInteger(), made.VersionId);
        EXPECT_EQ(map.FieldByName("MAPTYPE").AsInteger(), 2);
        // METHODID is only checked from 1012 on, because at 1011 a variant's method comes from its
        // elements' attribute links instead.
        if (version >= 1012) {
            EXPECT_EQ(map.FieldByName("METHODID").AsInteger(), 1282);
        }
        // The model folder named 00000004.MAP must exist, and each model-folder table in it must
        // have the field count of its catalogued layout.
        EXPECT_TRUE(fs::is_directory(dir / "00000004.MAP"));
        for (const std::string& name :
             dbup50::TablesAt(version, dbup50::TTableScope::ModelFolder)) {
            pdx::TTable table;
            table.SetDatabaseName(dir / "00000004.MAP");
            table.SetTableName(name);
            table.SetReadOnly(true);
            table.Open();
            EXPECT_EQ(
                table.FieldCount(),
                static_cast<int>(dbup50::LayoutAt(name, version, dbup50::TTableScope::ModelFolder)
                                     ->Fields.size()));
        }
    }
}

// The layouts of the last version are those the 5.0 library makes and reads.
TEST(ProjectAtVersion, LastVersionLayoutsAreTheLibrarys) {
    // Every table the 5.0 library defines is checked against the catalogue at 1031, field by field
    // and index by index.
    for (const db50::TTableSchema& schema : db50::AllSchemas()) {
        const std::string name = schema.TableName;
        // IDADM is the library's scratch table; its GROUP is the model folder's.
        if (name == "IDADM")
            continue;
        // These four tables live in each model folder, so their layouts are looked up in that
        // scope rather than the project's.
        const auto scope = name == "GROUP" || name == "TRANS" || name == "RESSD" || name == "RESGD"
                               ? dbup50::TTableScope::ModelFolder
                               : dbup50::TTableScope::Project;
        const dbup50::TTableLayout* layout = dbup50::LayoutAt(name, 1031, scope);
        ASSERT_NE(layout, nullptr) << name;
        ASSERT_EQ(layout->Fields.size(), schema.Fields.size()) << name;
        for (std::size_t i = 0; i < schema.Fields.size(); ++i) {
            const std::string field = schema.Fields[i].Name;
            // The model groups' description column is named DESCR where the
            // update makes the table.
            if (name == "GROUP" && field == "DESC")
                continue;
            EXPECT_EQ(layout->Fields[i].Name, field) << name;
            EXPECT_EQ(layout->Fields[i].DataType, schema.Fields[i].DataType)
                << name << "." << field;
            EXPECT_EQ(layout->Fields[i].Required, schema.Fields[i].Required)
                << name << "." << field;
        }
        // The index lists must have equal length, and each index's field string must be identical.
        ASSERT_EQ(layout->Indexes.size(), schema.Indexes.size()) << name;
        for (std::size_t i = 0; i < schema.Indexes.size(); ++i)
            EXPECT_EQ(std::string(layout->Indexes[i].Fields), schema.Indexes[i].Fields) << name;
    }
}

TEST(ProjectAtVersion, VersionOutsideTheCatalogueIsRefused) {
    TScratchDir dir("zt-at-version");
    // 1010 and 1032 lie one step outside the catalogued range of 1011 to 1031 on each side.
    EXPECT_THROW(testing50::MakeProjectAtVersion(dir.Path(), 1032), std::invalid_argument);
    EXPECT_THROW(testing50::MakeProjectAtVersion(dir.Path(), 1010), std::invalid_argument);
}

// Rows by field name: every value kind lands in its field, unnamed fields
// stay null, and a field the table lacks is refused with nothing added.
TEST(TableRows, WritesAndReadsBackByFieldName) {
    TScratchDir dir("zt-rows");
    testing50::MakeProjectAtVersion(dir.Path(), 1031);
    // The new 1031 project already holds one DBID row, so the appended row is at index 1 and the
    // count becomes 2.
    testing50::AppendRows(dir.Path(), "DBID",
                          {{{"NAME", std::string("Second")},
                            {"CREADATE", 2.75},
                            {"DBVRS", 1031},
                            {"ARCHIVE", std::string("a.zip")}}});
    const std::vector<testing50::TRowText> rows = testing50::ReadRows(dir.Path(), "DBID");
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[1].at("NAME"), "Second");
    EXPECT_EQ(rows[1].at("DBVRS"), "1031");
    EXPECT_EQ(rows[1].at("ARCHIVE"), "a.zip");
    // DBASEID is named in no appended value, so it stays null and reads back as an empty string.
    EXPECT_EQ(rows[1].at("DBASEID"), "");

    pdx::TTable dbid;
    dbid.SetDatabaseName(dir.Path());
    dbid.SetTableName("DBID");
    dbid.Open();
    dbid.Last();
    // CREADATE is compared as a date-time double, since the text read above does not show the 2.75
    // exactly.
    EXPECT_DOUBLE_EQ(dbid.FieldByName("CREADATE").AsDateTime(), 2.75);
    // An unknown field name throws. The unchanged count of 2 shows that no partial row was
    // written.
    EXPECT_THROW(testing50::AppendRow(dbid, {{"NOSUCH", 1}}), std::invalid_argument);
    EXPECT_EQ(dbid.RecordCount(), 2);
}

} // namespace
