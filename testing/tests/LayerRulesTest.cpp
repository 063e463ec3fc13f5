// The layer table of docs/architecture.md, enforced: the table itself is
// acyclic and names only rows; every #include, every link edge of the build
// and every library loaded by name at run time keeps to it; contracts name
// no engine type; Qt headers are included only in the ui/ folders, the
// program's window and its entry point. Tests may also use the shared test
// scaffolding (testing/) and every platform piece; benchmarks are not checked.
#include "CodeModel.h"
#include "LayerChecks.h"
#include "LayerTable.h"
#include "SourceScan.h"
#include <FileBytes.h>
#include <ScratchDir.h>

#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace layers;

// Both roots come from macros that the build defines; the tree scan reads the first root and the
// code model reads the second.
const fs::path kRoot = ZT_SOURCE_DIR;
const fs::path kBuild = ZT_BUILD_DIR;

// Parsed on first use and kept for the whole test program, so every test that checks the real tree
// sees the same table and the document is read once.
const TLayerTable& Table() {
    static const TLayerTable table = ReadLayerTable(ReadFileBytes(kRoot / "docs/architecture.md"));
    return table;
}

// Scanned once on first use and shared the same way by every test of the real tree.
const TSourceTree& Tree() {
    static const TSourceTree tree = ReadSourceTree(kRoot);
    return tree;
}

// Each fault becomes its own non-fatal failure, so one run lists every fault instead of stopping
// at the first.
void ExpectNoFaults(const TFaults& faults) {
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

TEST(LayerRules, TheTableNamesOnlyRowsAndHasNoCycle) {
    // An unread or empty table would make every later check report nothing, so a table of 20 rows
    // or fewer fails here first.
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

TEST(LayerRules, EveryLinkReachesOnlyWhatItsLayerMayUse) {
    const std::vector<TTarget> targets = ReadCodeModel(kBuild);
    // An empty code model would pass the link check with no faults, so the program target must be
    // present before the check counts.
    ASSERT_TRUE(std::any_of(targets.begin(), targets.end(),
                            [](const TTarget& target) { return target.Name == "Morvane"; }))
        << "the code model of " << kBuild << " has no program";
    ExpectNoFaults(LinkFaults(Table(), targets));
}

TEST(LayerRules, EveryLibraryLoadedByNameIsANamedException) {
    ExpectNoFaults(LoadFaults(Table(), Tree()));
}

TEST(LayerRules, NoContractNamesTheEngine) {
    ExpectNoFaults(ContractFaults(Tree()));
}

TEST(LayerRules, OnlyTheUiFoldersIncludeQt) {
    ExpectNoFaults(QtFaults(Tree()));
}

// The include check on a made-up table: a layer that may not use another is
// refused, a named exception and test scaffolding are let through.
TEST(LayerRules, TheCheckRefusesWhatTheTableForbids) {
    TLayerTable table;
    // Each row gives its folder and its may-use entries; the testing row may use every platform
    // and update row.
    table.Rows = {{"platform/core", {}, {}},
                  {"platform/paradox", {}, {"platform/core"}},
                  {"update/run", {}, {"platform/core"}},
                  {"testing", {}, {"platform", "update"}}};
    table.Includes = {{"update/run/src/Run.cpp", "platform/paradox"}};
    // Allowed by the table, because platform/paradox may use platform/core.
    EXPECT_TRUE(
        IncludeAllowed(table, "platform/paradox/src/T.cpp", "platform/core/include/plat/S.h"));
    // Refused, because platform/core lists nothing it may use.
    EXPECT_FALSE(
        IncludeAllowed(table, "platform/core/src/S.cpp", "platform/paradox/include/pdx/T.h"));
    EXPECT_FALSE(
        IncludeAllowed(table, "update/run/src/Other.cpp", "platform/paradox/include/pdx/T.h"));
    // Allowed only by the exception line, which names exactly this file.
    EXPECT_TRUE(
        IncludeAllowed(table, "update/run/src/Run.cpp", "platform/paradox/include/pdx/T.h"));
    // Allowed because the file lies under /tests/ and a test may use the testing row, whatever
    // update/run itself may use.
    EXPECT_TRUE(
        IncludeAllowed(table, "update/run/tests/RunTest.cpp", "testing/support/ScratchDir.h"));
    // The same header is refused to a file that is not a test.
    EXPECT_FALSE(IncludeAllowed(table, "platform/core/src/S.cpp", "testing/support/ScratchDir.h"));
}

// A small tree that keeps its table; each case below plants one fault in it.
struct TMadeUpTree {
    // Parsed afresh by ReadLayerTable on each Faults call, so edits made with Replace take effect;
    // each case's search text must occur in the document.
    std::string Document = R"(
| folder | targets | include prefix | namespace | may use |
|---|---|---|---|---|
| `platform/core` | `platform_core` | `plat/` | `plat` | — |
| `platform/paradox` | `platform_paradox` | `pdx/` | `pdx` | `platform/core` |
| `contracts` | `contract_app` | `app/` | `app` | `platform/core` |
| `lib` | `ZTS_LIB`, `lib_core` | `lib/` | `lib` | `platform`, `contracts` |
| `lib/sub` | `lib_sub` | `lib/` | `lib` | `platform/core`, `lib` |
| `app` | `app_*` | `app/` | `app` | `platform/core`, `contracts`, `lib` |
| `testing` | `zt_testing` | flat | — | `platform`, `lib` |

- `app/src/Open.cpp` may include `platform/paradox`
- `app/src/Start.cpp` loads `ZTS_LIB`
- `app_main` links `ZTS_LIB`
)";
    // Each file exercises a rule that the table lets pass. Open.cpp relies on its exception line
    // and Start.cpp on its load line, and StartTest.cpp relies on the test exemptions for paradox,
    // Scratch.h, Qt and its library literal. View.cpp relies on its ui folder, and the comment in
    // Intf.h must not count as naming pdx::.
    TSourceTree Tree{{
        {"platform/core/include/plat/Text.h", "#pragma once\n"},
        {"platform/paradox/include/pdx/Table.h",
         "#include <plat/Text.h>\nnamespace pdx {\nclass TTable;\n}\n"},
        {"contracts/include/app/Intf.h", "#include <plat/Text.h>\n/* not a pdx::TTable,\n"
                                         "   a comment */\nstruct TIntf {\n};\n"},
        {"lib/include/lib/Lib.h", "#include <app/Intf.h>\n#include <pdx/Table.h>\n"},
        {"lib/src/Lib.cpp", "#include \"lib/Lib.h\"\nint kCount = 1'000;\n"},
        {"lib/sub/include/lib/Sub.h", "#include <lib/Lib.h>\n"},
        {"lib/ui/src/View.cpp", "#include <lib/Lib.h>\n#include <QWidget>\n"},
        {"app/src/Start.cpp", "#include <lib/Lib.h>\nconst char* kLibrary = \"ZTS_LIB.so\";\n"},
        {"app/src/Open.cpp", "#include <pdx/Table.h>\n"},
        {"app/tests/StartTest.cpp", "#include <pdx/Table.h>\n#include <Scratch.h>\n"
                                    "#include <QApplication>\n"
                                    "const char* kLibrary = \"ZTS_LIB.so\";\n"},
        {"testing/support/Scratch.h", "#include <lib/Lib.h>\n"},
    }};
    // Fields run name, type, folder, sources, links. qrc_app has no sources and start_tests has
    // only test sources, so both fall back to their folder's row. bench_app lies in bench, so its
    // link is never examined, and app_main really links ZTS_LIB, so that exception line is not
    // stale.
    std::vector<TTarget> Targets{
        {"platform_core", "STATIC_LIBRARY", "platform/core", {"platform/core/src/Text.cpp"}, {}},
        {"platform_paradox",
         "STATIC_LIBRARY",
         "platform/paradox",
         {"platform/paradox/src/T.cpp"},
         {"platform_core"}},
        {"lib_core", "STATIC_LIBRARY", "lib", {"lib/src/Lib.cpp"}, {"platform_paradox"}},
        {"ZTS_LIB", "SHARED_LIBRARY", "lib", {"lib/src/Exports.cpp"}, {"lib_core"}},
        {"lib_sub", "STATIC_LIBRARY", "lib/sub", {"lib/sub/src/Sub.cpp"}, {"lib_core"}},
        {"qrc_app", "OBJECT_LIBRARY", "app", {}, {}},
        {"app_main",
         "EXECUTABLE",
         "app",
         {"app/src/Start.cpp", "app/src/Open.cpp"},
         {"lib_core", "qrc_app", "ZTS_LIB"}},
        {"start_tests",
         "EXECUTABLE",
         "app",
         {"app/tests/StartTest.cpp"},
         {"app_main", "platform_paradox", "zt_testing", "ZTS_LIB"}},
        {"zt_testing", "STATIC_LIBRARY", "testing", {"testing/src/Make.cpp"}, {"lib_core"}},
        {"bench_app", "EXECUTABLE", "bench", {"bench/AppBench.cpp"}, {"app_main"}},
    };

    void Replace(const std::string& from, const std::string& to) {
        const auto at = Document.find(from);
        // Text missing from the document fails the case and names that text; the document is then
        // left unchanged.
        ASSERT_NE(at, std::string::npos) << from;
        Document.replace(at, from.size(), to);
    }
    // The name must be one of Targets, because the result is dereferenced without a test for end.
    TTarget& Target(const std::string& name) {
        return *std::find_if(Targets.begin(), Targets.end(),
                             [&](const TTarget& target) { return target.Name == name; });
    }

    // Runs every check in a fixed order and joins their faults, so a case expecting two faults
    // must list them in that order, for example an include fault before a link fault or a contract
    // fault.
    TFaults Faults() const {
        const TLayerTable table = ReadLayerTable(Document);
        TFaults faults;
        for (const TFaults& some :
             {TableFaults(table), CoverageFaults(table, Tree), HeaderNameFaults(Tree),
              IncludeFaults(table, Tree), LinkFaults(table, Targets), LoadFaults(table, Tree),
              ContractFaults(Tree), QtFaults(Tree)})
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
             // The misspelt entry names no row. Only the entry fault is expected, because nothing
             // under app includes or links a contracts file directly.
             tree.Replace("`platform/core`, `contracts`, `lib` |",
                          "`platform/core`, `contract`, `lib` |");
         },
         {"row app may use contract, which names no row"}},
        {"a link edge",
         [](TMadeUpTree& tree) { tree.Target("app_main").Links.push_back("platform_paradox"); },
         {"app_main (app) links platform_paradox (platform/paradox), which app may not use"}},
        {"a target in no row",
         [](TMadeUpTree& tree) {
             // This target lies in app, but no row names it and it is neither a test, sourceless
             // nor a utility, so it gets no place.
             tree.Targets.push_back({"stray", "STATIC_LIBRARY", "app", {"app/src/Stray.cpp"}, {}});
         },
         {"target stray (app) is named by no row of the layer table"}},
        {"a sub-folder row swallowed by its parent",
         [](TMadeUpTree& tree) {
             // lib/sub is a row of its own, so app may use lib but not lib/sub, and both the
             // include and the link are refused.
             tree.Tree.Files["app/src/Start.cpp"] += "#include <lib/Sub.h>\n";
             tree.Target("app_main").Links.push_back("lib_sub");
         },
         {"app/src/Start.cpp includes lib/Sub.h (lib/sub/include/lib/Sub.h): app may not use "
          "lib/sub",
          "app_main (app) links lib_sub (lib/sub), which app may not use"}},
        {"an engine type in a contract",
         [](TMadeUpTree& tree) {
             tree.Tree.Files["contracts/include/app/Intf.h"] += "void Open(pdx::TTable& table);\n";
         },
         {"contracts/include/app/Intf.h names pdx:: on line 6: a contract holds no engine type"}},
        {"an engine header in a contract",
         [](TMadeUpTree& tree) {
             // One include trips two checks: IncludeFaults, since contracts may use only
             // platform/core, and the engine-header rule of ContractFaults, in the order Faults
             // runs them.
             tree.Tree.Files["contracts/include/app/Intf.h"] += "#include <pdx/Table.h>\n";
         },
         {"contracts/include/app/Intf.h includes pdx/Table.h (platform/paradox/include/pdx/"
          "Table.h): contracts may not use platform/paradox",
          "contracts/include/app/Intf.h includes pdx/Table.h, an engine header "
          "(platform/paradox/include/pdx/Table.h)"}},
        {"an unlisted load",
         [](TMadeUpTree& tree) {
             // The expected fault names the library ZTS_TRNS, in line with the S_DBUP.DLL case of
             // the library-name test below; Lib.cpp has no load line for it.
             tree.Tree.Files["lib/src/Lib.cpp"] += "auto kName = ShortName() + \"S_TRNS.DLL\";\n";
         },
         {"lib/src/Lib.cpp names the library ZTS_TRNS for loading at run time, and no exception "
          "line says \"- `lib/src/Lib.cpp` loads `ZTS_TRNS`\""}},
        {"a stale link line",
         [](TMadeUpTree& tree) { tree.Target("app_main").Links.pop_back(); },
         {"the exception line \"- `app_main` links `ZTS_LIB`\" is stale: app_main does not link "
          "ZTS_LIB"}},
        {"a contract linking a deliverable",
         [](TMadeUpTree& tree) {
             // A sourceless interface library in contracts; the deliverable rule reports it before
             // any allowance is considered.
             tree.Targets.push_back(
                 {"contract_app", "INTERFACE_LIBRARY", "contracts", {}, {"ZTS_LIB"}});
         },
         {"contract_app (contracts) links the deliverable ZTS_LIB: a contract links no "
          "deliverable"}},
        {"code in a contract",
         [](TMadeUpTree& tree) { tree.Tree.Files["contracts/src/Intf.cpp"] = "int kValue = 1;\n"; },
         {"contracts/src/Intf.cpp is no header: a contract declares, its code lives elsewhere"}},
        {"a Qt header outside a ui folder",
         [](TMadeUpTree& tree) {
             // Lib.h lies under lib/include/lib, a path with no ui component, so the Qt include is
             // reported.
             tree.Tree.Files["lib/include/lib/Lib.h"] += "#include <QString>\n";
         },
         {"lib/include/lib/Lib.h includes the Qt header QString: Qt code lives in its folder's "
          "ui/ sub-folder"}},
        {"a stale load line",
         [](TMadeUpTree& tree) { tree.Tree.Files["app/src/Start.cpp"] = "#include <lib/Lib.h>\n"; },
         {"the exception line \"- `app/src/Start.cpp` loads `ZTS_LIB`\" is stale: "
          "app/src/Start.cpp names no library ZTS_LIB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh tree for each case, so each case sees only its own planted fault on top of a
        // tree that otherwise reports nothing.
        TMadeUpTree tree;
        c.Plant(tree);
        EXPECT_EQ(tree.Faults(), c.Expected);
    }
}

TEST(LayerRules, SourceTextKeepsLiteralsOutOfCommentsAndLines) {
    const struct {
        const char* Text;
        std::vector<std::string> Literals;
    } cases[] = {
        {"f(\"a\"); // \"b\"\n", {"a"}}, {"/* \"a\"\n */ f(\"b\");", {"b"}},
        {R"(f("a\"b");)", {R"(a\"b)"}},  {R"(c = '"'; f("a");)", {"a"}},
        {"n = 1'000; f(\"a\");", {"a"}}, {"f(R\"x(a \")\" b)x\");", {"a \")\" b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const TSourceText source = SplitSource(c.Text);
        EXPECT_EQ(source.Literals, c.Literals);
        // Code must keep every newline of the text, which ContractFaults relies on for its line
        // numbers. The cases show that literals are taken only outside comments, and that a digit
        // separator or a quoted quote character starts no string.
        EXPECT_EQ(std::count(source.Code.begin(), source.Code.end(), '\n'),
                  std::count(c.Text, c.Text + std::char_traits<char>::length(c.Text), '\n'));
    }
}

TEST(LayerRules, LiteralsNameLibrariesByTheirFileNames) {
    const struct {
        const char* Literal;
        std::set<std::string> Modules;
    } cases[] = {
        {"ZTS_DB50.so", {"ZTS_DB50"}},
        {"ZTS_DBUP50.DLL", {"ZTS_DBUP50"}},
        {"S_DBUP.DLL", {"ZTS_DBUP"}},
        {"M*.DLL", {"ZTM*"}},
        {"ZTS_DB50.so does not export %s", {"ZTS_DB50"}},
        {"ZTS_DEFS50", {}},
        {"Demo50.zip", {}},
        {"libXS_A.so", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NamedLibraries(TSourceText{"", {c.Literal}}), c.Modules) << c.Literal;
}

// Links the library of this test program that holds symbol into folder of
// the build, under the name the loader found it by.
void PlaceLibraryOf(const void* symbol, const fs::path& folder) {
    Dl_info library{};
    // dladdr fills dli_fname with the path of the loaded object that holds symbol; a zero return
    // fails the test.
    ASSERT_NE(dladdr(symbol, &library), 0);
    fs::create_directories(folder);
    // canonical follows any symlink chain to the real file, while the link keeps the file name the
    // loader used, for example libc.so.6.
    fs::create_symlink(fs::canonical(library.dli_fname),
                       folder / fs::path(library.dli_fname).filename());
}

// A reply of eleven targets made from the CMake file below: App names Lib and
// Base in one command, Lib links Base and Util itself, Rec and LibcProbe come
// in through an interface library of that command; App puts the file of Defs
// on its link line in a link option and depends on it for the build order,
// names the file of Shared among its libraries, and that of Plug as CMake
// writes a library file without a soname (its folder and -lPlug); its built
// file (this test program) needs the files of Qt (the Qt core library) and of
// Libc (the C library), whose file name LibcProbe builds too.
TEST(LayerRules, TheCodeModelKeepsTheLinksATargetNames) {
    TScratchDir build;
    const fs::path reply = build / ".cmake/api/v1/reply";
    fs::create_directories(reply);
    // The reply folder is still empty, so reading the model must throw.
    EXPECT_THROW(ReadCodeModel(build.Path()), std::runtime_error);
    // The Qt core and C libraries go into lib, and the C library again into probe, matching the
    // artifact paths of Qt, Libc and LibcProbe written below.
    PlaceLibraryOf(reinterpret_cast<const void*>(&qVersion), build / "lib");
    PlaceLibraryOf(reinterpret_cast<const void*>(&std::fclose), build / "lib");
    PlaceLibraryOf(reinterpret_cast<const void*>(&std::fclose), build / "probe");
    WriteFileBytes(build / "CMakeLists.txt", "add_executable(App A.cpp)\n"
                                             "target_link_libraries(App PRIVATE Lib recs\n"
                                             "  Base)\n"
                                             "target_link_libraries(Lib PUBLIC Base Util)\n"
                                             "add_dependencies(App Defs)\n");
    WriteFileBytes(reply / "index-1.json",
                   R"({"reply": {"codemodel-v2": {"jsonFile": "model.json"}}})");
    // The source path is the scratch folder, where the CMakeLists.txt above lives.
    WriteFileBytes(reply / "model.json", R"({"paths": {"source": ")" + build.Path().string() +
                                             R"("}, "configurations": [{"targets": [
        {"jsonFile": "app.json"}, {"jsonFile": "lib.json"}, {"jsonFile": "base.json"},
        {"jsonFile": "util.json"}, {"jsonFile": "rec.json"}, {"jsonFile": "defs.json"},
        {"jsonFile": "shared.json"}, {"jsonFile": "qt.json"}, {"jsonFile": "libc.json"},
        {"jsonFile": "probe.json"}, {"jsonFile": "plug.json"}]}]})");
    const auto library = [](const std::string& name, const std::string& more) {
        return R"({"id": ")" + name + R"(", "name": ")" + name +
               R"(", "type": "STATIC_LIBRARY", "paths": {"source": "."})" + more + "}";
    };
    const auto graph = [](int line) {
        return R"(, "backtraceGraph": {"commands": ["target_link_libraries",
            "add_dependencies"], "files": ["CMakeLists.txt"], "nodes": [{"file": 0},
            {"command": 0, "file": 0, "line": )" +
               std::to_string(line) + R"(, "parent": 0},
            {"command": 1, "file": 0, "line": 5, "parent": 0}]})";
    };
    WriteFileBytes(reply / "base.json", library("Base", ""));
    WriteFileBytes(reply / "util.json",
                   library("Util", R"(, "artifacts": [{"path": "libUtil.a"}])"));
    WriteFileBytes(reply / "rec.json", library("Rec", ""));
    WriteFileBytes(reply / "defs.json",
                   library("Defs", R"(, "artifacts": [{"path": "bin/Defs.so"}])"));
    WriteFileBytes(reply / "plug.json",
                   library("Plug", R"(, "artifacts": [{"path": "bin/Plug.so"}])"));
    WriteFileBytes(reply / "shared.json",
                   library("Shared", R"(, "artifacts": [{"path": "bin/Shared.so"}])"));
    const auto shared = [](const std::string& name, const std::string& file) {
        return R"({"id": ")" + name + R"(", "name": ")" + name +
               R"(", "type": "SHARED_LIBRARY", "paths": {"source": "."}, "artifacts": [{"path": ")" +
               file + R"("}]})";
    };
    WriteFileBytes(reply / "qt.json", shared("Qt", "lib/libQt6Core.so.6"));
    WriteFileBytes(reply / "libc.json", shared("Libc", "lib/libc.so.6"));
    WriteFileBytes(reply / "probe.json", shared("LibcProbe", "probe/libc.so.6"));
    WriteFileBytes(
        reply / "lib.json", library("Lib", R"(, "dependencies": [{"id": "Base", "backtrace": 1},
        {"id": "Util", "backtrace": 1}])" + graph(4)));
    // App's link line mixes flags, a library path with -lPlug, Defs passed inside a linker flag,
    // static archives and a quoted Shared path. Util appears among App's dependencies and on its
    // link line, yet it is not among the links expected for App.
    WriteFileBytes(reply / "app.json", R"({"id": "App", "name": "App", "type": "EXECUTABLE",
        "paths": {"source": "."}, "artifacts": [{"path": "bin/App"}], "sources": [{"path": "A.cpp"},
        {"path": "build/qrc.cpp", "isGenerated": true}],
        "dependencies": [{"id": "Lib", "backtrace": 1}, {"id": "Base", "backtrace": 1},
        {"id": "Util", "backtrace": 1}, {"id": "Rec", "backtrace": 1},
        {"id": "LibcProbe", "backtrace": 1}, {"id": "Defs", "backtrace": 2}],
        "link": {"commandFragments": [{"fragment": "-Wl,--no-as-needed", "role": "flags"},
        {"fragment": "-L)" + (build / "bin").string() +
                                           R"(", "role": "libraryPath"},
        {"fragment": "-lPlug", "role": "libraries"},
        {"fragment": "-Wl,)" + (build / "bin/Defs.so").string() +
                                           R"(", "role": "flags"},
        {"fragment": "libLib.a", "role": "libraries"}, {"fragment": "libUtil.a",
        "role": "libraries"}, {"fragment": "\")" +
                                           (build / "bin/Shared.so").string() +
                                           R"(\"", "role": "libraries"}]})" + graph(2) + "}");
    // The built file of App is missing: its links cannot be read.
    EXPECT_THROW(ReadCodeModel(build.Path()), std::runtime_error);
    fs::create_directories(build / "bin");
    // App's built file is this test program, so the shared libraries it needs are found as the Qt
    // core and C libraries placed above.
    fs::create_symlink(fs::canonical("/proc/self/exe"), build / "bin/App");
    const std::vector<TTarget> targets = ReadCodeModel(build.Path());
    // All eleven targets come back. App at index 0 and Lib at index 3 show they are ordered by
    // name: App, Base, Defs, Lib.
    ASSERT_EQ(targets.size(), 11u);
    EXPECT_EQ(targets[0].Name, "App");
    // The generated build/qrc.cpp is left out of App's sources.
    EXPECT_EQ(targets[0].Sources, std::vector<std::string>{"A.cpp"});
    // Links come back sorted by name.
    EXPECT_EQ(targets[0].Links, (std::vector<std::string>{"Base", "Defs", "Lib", "LibcProbe",
                                                          "Plug", "Qt", "Rec", "Shared"}));
    EXPECT_EQ(targets[3].Name, "Lib");
    EXPECT_EQ(targets[3].Links, (std::vector<std::string>{"Base", "Util"}));
}

} // namespace
