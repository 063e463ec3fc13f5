#include "db51/ProjectLevelTable.h"

#include <contracts/db51/tb_abs.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace db51;

namespace {

// A project-level table that implements the table operations only, noting
// each call, and keeps the model operations' defaults.
class TProjectTable : public TProjectLevelTable<TZtTableAbstract> {
public:
    void CreateTable() override { Calls.push_back("CreateTable"); }
    void OpenTable() override { Calls.push_back("OpenTable"); }
    void CloseTable() override { Calls.push_back("CloseTable"); }
    void FlushTable() override { Calls.push_back("FlushTable"); }
    void RefreshTable() override { Calls.push_back("RefreshTable"); }
    void DeleteTable() override { Calls.push_back("DeleteTable"); }

    std::vector<std::string> Calls;
};

} // namespace

// Through the base, as the database object calls every table: no model is
// opened on a table that keeps nothing per model, and the other model
// operations leave the table alone.
TEST(ProjectLevelTableTest, ModelOperationsKeepTheirDefaults) {
    TProjectTable project;
    TZtTableAbstract& table = project;
    EXPECT_FALSE(table.OpenMap(5));
    table.CloseMap(5);
    table.CreateMap(5);
    table.CopyMap(5, 6);
    table.DeleteMap(5);
    EXPECT_TRUE(project.Calls.empty());
}
