// What the shipped libraries show of themselves: each its own identity values,
// also while all of them are loaded in one process, and exports limited to the
// names they are meant to export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The identity probes are each deliverable's own start-up unit linked with the
// common library and an export that reads the identity back; the shipped
// libraries carry no such export.
TEST(Deliverables, EachReportsItsOwnIdentity) {
    const struct {
        const char* Deliverable;
        const char* Version;
    } cases[] = {{"ZTS_DB50", "V5.05"},
                 {"ZTS_DB51", "V5.22"},
                 {"ZTS_DBUP50", "V5.05"},
                 {"ZTS_DEFS50", "V5.05"},
                 {"ZTS_DEFS51", "V5.22"}};
    std::vector<void*> handles;
    for (const auto& c : cases) {
        const fs::path path =
            fs::path(ZT_IDENTITY_PROBE_DIR) / (std::string(c.Deliverable) + ".so");
        handles.push_back(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
        ASSERT_NE(handles.back(), nullptr) << dlerror();
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
        using TText = const char* (*)();
        using TNumber = int (*)();
        auto versionText = reinterpret_cast<TText>(dlsym(handles[i], "QarnProbeVersionText"));
        auto productNumber = reinterpret_cast<TNumber>(dlsym(handles[i], "QarnProbeProductNumber"));
        ASSERT_NE(versionText, nullptr) << cases[i].Deliverable;
        ASSERT_NE(productNumber, nullptr) << cases[i].Deliverable;
        EXPECT_STREQ(versionText(), cases[i].Version) << cases[i].Deliverable;
        EXPECT_EQ(productNumber(), 1) << cases[i].Deliverable;
    }
    for (void* handle : handles)
        dlclose(handle);
}

// The plain (extern "C") functions a shared library exports, as the dynamic
// symbol table lists them, without symbol versions. C++ names are left out:
// the standard library's template instances are exported as weak symbols.
std::set<std::string> ExportedFunctions(const fs::path& library) {
    const std::string command = "nm -D --defined-only --format=posix '" + library.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::set<std::string> names;
    if (!pipe)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string name, type;
        fields >> name >> type;
        if ((type == "T" || type == "W") && name.rfind("_Z", 0) != 0)
            names.insert(name.substr(0, name.find('@')));
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return names;
}

// The names a linker version script makes global.
std::set<std::string> ScriptNames(const fs::path& script) {
    std::ifstream in(script);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = std::regex_replace(text.str(), std::regex(R"(/\*[\s\S]*?\*/)"), "");
    const auto global = body.find("global:");
    const auto end = body.find_first_of("}", global);
    const auto local = body.find("local:", global);
    body = body.substr(global + 7, std::min(end, local) - global - 7);
    std::set<std::string> names;
    static const std::regex name(R"([A-Za-z_][A-Za-z0-9_]*)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), name);
         it != std::sregex_iterator(); ++it)
        names.insert(it->str());
    return names;
}

TEST(Deliverables, ExportOnlyTheirOwnNames) {
    const fs::path bin = ZT_BIN_DIR;
    const fs::path source = ZT_SOURCE_DIR;
    EXPECT_EQ(ExportedFunctions(bin / "ZTS_DEFS50.so"),
              ScriptNames(source / "definitions/defs50/ZTS_DEFS50.map"));
    EXPECT_EQ(ExportedFunctions(bin / "ZTS_DEFS51.so"),
              ScriptNames(source / "definitions/defs51/ZTS_DEFS51.map"));
    EXPECT_EQ(ExportedFunctions(bin / "ZTS_DB50.so"),
              ScriptNames(source / "database50/ZTS_DB50.map"));
    EXPECT_EQ(ExportedFunctions(bin / "ZTS_DB51.so"),
              (std::set<std::string>{"GetZantorDatabase", "SetApplication", "SetStatusLine"}));
    EXPECT_EQ(ExportedFunctions(bin / "ZTS_DBUP50.so"),
              ScriptNames(source / "dbupdate/ZTS_DBUP50.map"));
}

// The definition functions a binary takes from a shared library, with the
// symbol version each is bound to (name -> version).
std::map<std::string, std::string> DefinitionBindings(const fs::path& binary) {
    const std::string command = "objdump -T '" + binary.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::map<std::string, std::string> bindings;
    if (!pipe)
        return bindings;
    char line[1024];
    static const std::regex binding(R"(\*UND\*\s+\S+\s+\((ZTS_DEFS5[01])\)\s+(\S+))");
    while (std::fgets(line, sizeof line, pipe)) {
        std::cmatch match;
        if (std::regex_search(line, match, binding))
            bindings[match[2].str()] = match[1].str();
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return bindings;
}

// The program is a 5.1 program: it links only the 5.1 definitions library,
// so every definition name that both libraries offer is bound to the 5.1
// answers.
TEST(Deliverables, TheProgramTakesTheSharedDefinitionsFromThe51Library) {
    const fs::path source = ZT_SOURCE_DIR;
    const std::set<std::string> defs50 = ScriptNames(source / "definitions/defs50/ZTS_DEFS50.map");
    const std::set<std::string> defs51 = ScriptNames(source / "definitions/defs51/ZTS_DEFS51.map");
    const auto bindings = DefinitionBindings(fs::path(ZT_BIN_DIR) / "Morvane");
    ASSERT_FALSE(bindings.empty());
    for (const auto& [name, version] : bindings)
        if (defs50.count(name) && defs51.count(name)) {
            EXPECT_EQ(version, "ZTS_DEFS51") << name;
        }
}

} // namespace
