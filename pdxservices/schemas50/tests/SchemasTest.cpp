/*
 * Checks the 5.0 schemas against the field counts and index names the tables have, and against the
 * engine's rules for a definition. The first test walks a fixed expectation list, looks each table
 * up by name, and checks the number of schemas and that an unknown name throws. The second walks
 * AllSchemas and checks field numbering, name lengths and uniqueness, sizes and index options. It
 * also checks that every key field exists and that the primary key leads the record.
 */
#include "schemas50/Schemas.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

using namespace db50;

// Field counts and index names as the 5.0 tables have them on disk.
TEST(Schemas, EveryTableHasItsFieldsAndIndexes) {
    struct Expected {
        const char* Table;
        std::size_t Fields;
        std::vector<std::string> Indexes;
    } expected[] = {
        {"DBID", 9, {}},
        {"OPENDB", 4, {"OPENDB"}},
        {"OPENMAP", 5, {"OPENMAP", "OPENMAPU"}},
        {"MAP", 11, {"MAPID", "MAPPARNT", "MAPMTYPE", "MAPORGID"}},
        {"GROUP", 8, {"GROUP"}},
        {"CATEGORY", 4, {"CATEGORY", "CATEGORO"}},
        {"MAPCAT", 2, {"MAPCAT", "MAPCATC"}},
        {"CONTROL", 10, {"CONTROL", "CONTROLG"}},
        {"ELEMENT", 6, {"ELEMENT", "ELEMENTO"}},
        {"MAPELM", 7, {"MAPELM", "MAPELME", "MAPELMG"}},
        {"GEO", 4, {"GEO"}},
        {"PNT", 6, {"PNT"}},
        {"MAPATTR", 3, {"MAPATTR", "MAPATTRI"}},
        {"ATTRIBS", 3, {"ATTRIBS"}},
        {"LINKS", 4, {"LINKS", "LINKBACK"}},
        {"MAPMET", 4, {"MAPID"}},
        {"TRANS", 12, {"TRANS", "TRANSSR"}},
        {"RESSD", 8, {"RESSD", "RESSDS"}},
        {"RESGD", 8, {"RESGD", "RESGDG"}},
        {"PERIOD", 8, {"PERIOD"}},
        {"MEASRMNT", 46, {"MEASRMNT"}},
        {"IDADM", 2, {"IDADM"}},
    };
    // Equal sizes catch a schema added to AllSchemas without an entry here.
    ASSERT_EQ(AllSchemas().size(), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.Table);
        const TTableSchema& schema = SchemaOf(e.Table);
        EXPECT_EQ(schema.Fields.size(), e.Fields);
        std::vector<std::string> names;
        for (const TIndexDefRec& index : schema.Indexes)
            names.emplace_back(index.Name);
        EXPECT_EQ(names, e.Indexes);
    }
    EXPECT_THROW(SchemaOf("NOSUCH"), std::out_of_range);
}

// The rules a table definition must keep for the engine to create it.
TEST(Schemas, DefinitionsAreWellFormed) {
    for (const TTableSchema& schema : AllSchemas()) {
        SCOPED_TRACE(schema.TableName);
        // Filled as the fields are walked, then used to check that each index key names a field of
        // this table.
        std::set<std::string> fieldNames;
        for (std::size_t i = 0; i < schema.Fields.size(); ++i) {
            const TFieldDefRec& field = schema.Fields[i];
            EXPECT_EQ(field.FieldNo, i);
            EXPECT_LE(std::string(field.Name).size(), 8u) << field.Name;
            EXPECT_TRUE(fieldNames.insert(field.Name).second) << field.Name;
            // Only string fields carry a size, with ATTRBLOB, sized 256, as the one exception.
            EXPECT_EQ(field.Size > 0,
                      field.DataType == pdx::ftString || field.Name == std::string("ATTRBLOB"))
                << field.Name;
        }
        for (std::size_t i = 0; i < schema.Indexes.size(); ++i) {
            const TIndexDefRec& index = schema.Indexes[i];
            EXPECT_LE(std::string(index.Name).size(), 8u);
            EXPECT_LE(std::string(index.Fields).size(), 40u);
            // Exactly the first index is primary and unique; every other index has no options.
            EXPECT_EQ(index.Options, i == 0 ? (pdx::ixPrimary | pdx::ixUnique) : 0) << index.Name;
            std::stringstream keys(index.Fields);
            for (std::string key; std::getline(keys, key, ';');)
                EXPECT_TRUE(fieldNames.count(key)) << index.Name << " names " << key;
        }
        // A primary key's fields lead the record, as the format requires.
        if (!schema.Indexes.empty()) {
            std::stringstream keys(schema.Indexes[0].Fields);
            std::size_t position = 0;
            // The n-th key field must be the n-th field of the record, e.g. RECID;SRCID on fields
            // 0 and 1.
            for (std::string key; std::getline(keys, key, ';'); ++position)
                EXPECT_EQ(key, schema.Fields[position].Name);
        }
    }
}
