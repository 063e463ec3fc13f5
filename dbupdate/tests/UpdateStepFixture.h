// A project folder on which one registered step runs as the driver runs it:
// the tables of the source version's lock plan opened exclusively, the step
// entry from the step table, the tables given back afterwards.
#pragma once

#include <ScratchDir.h>
#include <dbup/Catalogue.h>
#include <dbup/Db_upd.h>
#include <pdx/Table.h>
#include <pdx/TableDefs.h>
#include <plat/Files.h>
#include <plat/ScopeExit.h>
#include <plat/ui/Headless.h>
#include <testing/TableRows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dbup50::testing {

class UpdateStepTest : public ::testing::Test {
protected:
    static constexpr const char* kProductName = "ZantorNoise50";

    // Runs the step from version; whatever it raises passes on after the
    // tables are given back.
    void RunStep(std::int32_t version) {
        SetProjectPath(database_, dir_.Path());
        database_.ProductName = kProductName;
        ASSERT_EQ(database_.Version, version);
        ASSERT_TRUE(LockTables(database_));
        const TStepEntry step = StepForVersion(version);
        ASSERT_TRUE(step) << "no step from " << version;
        const auto freeTables = plat::OnScopeExit([this] { FreeTableList(database_); });
        step(dir_.Path(), *database_.TableList);
    }

    std::vector<testing50::TRowText> Rows(const std::string& table) const {
        return testing50::ReadRows(dir_.Path(), table);
    }

    std::unique_ptr<pdx::TTable> OpenRead(const std::string& name) const {
        auto table = std::make_unique<pdx::TTable>();
        table->SetDatabaseName(dir_.Path());
        table->SetTableName(name);
        table->SetReadOnly(true);
        table->Open();
        return table;
    }

    std::int32_t DataVersion() const {
        auto dbid = OpenRead("DBID");
        dbid->First();
        return dbid->FieldByName("DBVRS").AsInteger();
    }

    bool TableExists(const std::string& name) const {
        return plat::ResolveExisting(dir_.Path() / (name + ".DB")).has_value();
    }

    // The project folder's file names that begin with prefix (any case).
    std::vector<std::string> FilesStartingWith(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const auto& entry : plat::ListFolder(dir_.Path(), prefix + "*"))
            if (!entry.Directory)
                names.push_back(entry.Name);
        return names;
    }

    // The table's fields and indexes are the catalogue's at version.
    void ExpectLayout(const std::string& name, std::int32_t version) const {
        const TTableLayout* layout = LayoutAt(name, version);
        ASSERT_NE(layout, nullptr) << name;
        auto table = OpenRead(name);
        ASSERT_EQ(table->FieldCount(), static_cast<int>(layout->Fields.size())) << name;
        for (std::size_t i = 0; i < layout->Fields.size(); ++i) {
            const pdx::TFieldDef def = pdx::FieldDefFromRec(layout->Fields[i]);
            const pdx::TField field = table->Fields(static_cast<int>(i));
            EXPECT_EQ(field.FieldName(), def.Name) << name;
            EXPECT_EQ(field.DataType(), def.Type) << name << "." << def.Name;
        }
        std::vector<std::string> indexes;
        for (const pdx::TIndexDef& index : table->IndexDefinitions())
            indexes.push_back(index.Fields);
        std::vector<std::string> expected;
        for (const pdx::TIndexDefRec& index : layout->Indexes)
            expected.emplace_back(index.Fields);
        EXPECT_EQ(indexes, expected) << name;
    }

    TScratchDir dir_{"dbup-step"};
    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter installed_{presenter_};
    TZantorDatabase database_;
    TRunningUpdate running_{database_};
};

} // namespace dbup50::testing
