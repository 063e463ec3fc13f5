// The layer table of docs/architecture.md, enforced: the table itself is
// acyclic and names only rows; every #include keeps to it. Tests may also
// use the shared test scaffolding (testing/) and every platform piece;
// benchmarks are not checked.
#include "LayerChecks.h"
#include "LayerTable.h"
#include <FileBytes.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace layers;

const fs::path kRoot = ZT_SOURCE_DIR;

const TLayerTable& Table() {
    static const TLayerTable table = ReadLayerTable(ReadFileBytes(kRoot / "docs/architecture.md"));
    return table;
}

const TSourceTree& Tree() {
    static const TSourceTree tree = ReadSourceTree(kRoot);
    return tree;
}

void ExpectNoFaults(const TFaults& faults) {
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

TEST(LayerRules, TheTableNamesOnlyRowsAndHasNoCycle) {
    ASSERT_GT(Table().Rows.size(), 20u) << "the layer table of docs/architecture.md was not found";
    ExpectNoFaults(TableFaults(Table()));
}

TEST(LayerRules, TheTableCoversEveryFolderWithCode) {
    ExpectNoFaults(CoverageFaults(Table(), Tree()));
}

TEST(LayerRules, EveryIncludeReachesOnlyWhatItsLayerMayUse) {
    ExpectNoFaults(IncludeFaults(Table(), Tree()));
}

TEST(LayerRules, EveryIncludeNameNamesOneHeader) {
    ExpectNoFaults(HeaderNameFaults(Tree()));
}

// The include check on a made-up table: a layer that may not use another is
// refused, a named exception and test scaffolding are let through.
TEST(LayerRules, TheCheckRefusesWhatTheTableForbids) {
    TLayerTable table;
    table.Rows = {{"platform/core", {}, {}},
                  {"platform/paradox", {}, {"platform/core"}},
                  {"update/run", {}, {"platform/core"}},
                  {"testing", {}, {"platform", "update"}}};
    table.Includes = {{"update/run/src/Run.cpp", "platform/paradox"}};
    EXPECT_TRUE(
        IncludeAllowed(table, "platform/paradox/src/T.cpp", "platform/core/include/plat/S.h"));
    EXPECT_FALSE(
        IncludeAllowed(table, "platform/core/src/S.cpp", "platform/paradox/include/pdx/T.h"));
    EXPECT_FALSE(
        IncludeAllowed(table, "update/run/src/Other.cpp", "platform/paradox/include/pdx/T.h"));
    EXPECT_TRUE(
        IncludeAllowed(table, "update/run/src/Run.cpp", "platform/paradox/include/pdx/T.h"));
    EXPECT_TRUE(
        IncludeAllowed(table, "update/run/tests/RunTest.cpp", "testing/support/ScratchDir.h"));
    EXPECT_FALSE(IncludeAllowed(table, "platform/core/src/S.cpp", "testing/support/ScratchDir.h"));
}

// A small tree that keeps its table; each case below plants one fault in it.
struct TMadeUpTree {
    std::string Document = R"(
| folder | targets | include prefix | namespace | may use |
|---|---|---|---|---|
| `platform/core` | `platform_core` | `plat/` | `plat` | — |
| `platform/paradox` | `platform_paradox` | `pdx/` | `pdx` | `platform/core` |
| `contracts` | `app_interfaces` | `app/` | `app` | `platform/core` |
| `lib` | `ZTS_LIB`, `lib_core` | `lib/` | `lib` | `platform`, `contracts` |
| `lib/sub` | `lib_sub` | `lib/` | `lib` | `platform/core`, `lib` |
| `app` | `app_*` | `app/` | `app` | `platform/core`, `contracts`, `lib` |
| `testing` | `zt_testing` | flat | — | `platform`, `lib` |

- `app/src/Open.cpp` may include `platform/paradox`
)";
    TSourceTree Tree{{
        {"platform/core/include/plat/Text.h", "#pragma once\n"},
        {"platform/paradox/include/pdx/Table.h",
         "#include <plat/Text.h>\nnamespace pdx {\nclass TTable;\n}\n"},
        {"contracts/include/app/Intf.h", "#include <plat/Text.h>\n/* not a pdx::TTable,\n"
                                         "   a comment */\nstruct TIntf {\n};\n"},
        {"lib/include/lib/Lib.h", "#include <app/Intf.h>\n#include <pdx/Table.h>\n"},
        {"lib/src/Lib.cpp", "#include \"lib/Lib.h\"\n"},
        {"lib/sub/include/lib/Sub.h", "#include <lib/Lib.h>\n"},
        {"app/src/Start.cpp", "#include <lib/Lib.h>\n"},
        {"app/src/Open.cpp", "#include <pdx/Table.h>\n"},
        {"app/tests/StartTest.cpp", "#include <pdx/Table.h>\n#include <Scratch.h>\n"},
        {"testing/support/Scratch.h", "#include <lib/Lib.h>\n"},
    }};

    void Replace(const std::string& from, const std::string& to) {
        const auto at = Document.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        Document.replace(at, from.size(), to);
    }

    TFaults Faults() const {
        const TLayerTable table = ReadLayerTable(Document);
        TFaults faults;
        for (const TFaults& some : {TableFaults(table), CoverageFaults(table, Tree),
                                    HeaderNameFaults(Tree), IncludeFaults(table, Tree)})
            faults.insert(faults.end(), some.begin(), some.end());
        return faults;
    }
};

TEST(LayerRules, TheChecksFindEachPlantedFault) {
    const struct {
        const char* What;
        std::function<void(TMadeUpTree&)> Plant;
        TFaults Expected;
    } cases[] = {
        {"nothing", [](TMadeUpTree&) {}, {}},
        {"a cycle",
         [](TMadeUpTree& tree) { tree.Replace("| `plat` | — |", "| `plat` | `app` |"); },
         {"the layer table has a cycle: platform/core -> app -> platform/core"}},
        {"a may-use entry with no row",
         [](TMadeUpTree& tree) {
             tree.Replace("`platform/core`, `contracts`, `lib` |",
                          "`platform/core`, `contract`, `lib` |");
         },
         {"row app may use contract, which names no row"}},
        {"a sub-folder row swallowed by its parent",
         [](TMadeUpTree& tree) {
             tree.Tree.Files["app/src/Start.cpp"] += "#include <lib/Sub.h>\n";
         },
         {"app/src/Start.cpp includes lib/Sub.h (lib/sub/include/lib/Sub.h): app may not use "
          "lib/sub"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TMadeUpTree tree;
        c.Plant(tree);
        EXPECT_EQ(tree.Faults(), c.Expected);
    }
}

} // namespace
