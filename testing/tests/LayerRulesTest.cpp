// The layer table of docs/architecture.md, enforced: every #include that
// reaches into another folder of the tree must reach a folder that the
// including folder may use, or be one of the named exceptions listed there.
// Tests may also use the shared test scaffolding (testing/) and every
// platform piece; benchmarks are not checked.
#include <gtest/gtest.h>

#include <algorithm>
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

const fs::path kRoot = ZT_SOURCE_DIR;

struct TLayer {
    std::string Folder;
    std::vector<std::string> MayUse;
};

struct TRules {
    std::vector<TLayer> Layers;
    // file -> folders it may include beyond its layer's
    std::map<std::string, std::vector<std::string>> Exceptions;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Backticked(const std::string& cell) {
    static const std::regex quoted("`([^`]+)`");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), quoted);
         it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

// The rows of the layer table ("| `folder` | targets | prefix | namespace |
// may use |") and the exception lines ("- `file` may include `folder`").
TRules ReadRules() {
    TRules rules;
    std::istringstream doc(ReadText(kRoot / "docs/architecture.md"));
    static const std::regex exception(R"(^- `([^`]+)` may include `([^`]+)`)");
    std::string line;
    while (std::getline(doc, line)) {
        std::smatch match;
        if (std::regex_search(line, match, exception)) {
            rules.Exceptions[match[1]].push_back(match[2]);
            continue;
        }
        if (line.rfind("| `", 0) != 0)
            continue;
        std::vector<std::string> cells;
        std::istringstream row(line.substr(1));
        std::string cell;
        while (std::getline(row, cell, '|'))
            cells.push_back(cell);
        if (cells.size() < 5)
            continue;
        const std::vector<std::string> folder = Backticked(cells[0]);
        if (folder.size() != 1)
            continue;
        rules.Layers.push_back({folder[0], Backticked(cells[4])});
    }
    return rules;
}

bool Under(const std::string& path, const std::string& folder) {
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

// The layer a file belongs to: the longest folder of the table it lies in.
const TLayer* LayerOf(const TRules& rules, const std::string& file) {
    const TLayer* best = nullptr;
    for (const TLayer& layer : rules.Layers)
        if (Under(file, layer.Folder) && (!best || layer.Folder.size() > best->Folder.size()))
            best = &layer;
    return best;
}

bool IsSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".cpp";
}

bool Skipped(const std::string& relative) {
    return relative.rfind("build", 0) == 0 || relative.rfind(".", 0) == 0;
}

struct TTree {
    std::vector<std::string> Files;
    // include name -> the files it may name
    std::map<std::string, std::set<std::string>> Headers;
};

TTree ReadTree() {
    TTree tree;
    for (auto it = fs::recursive_directory_iterator(kRoot);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), kRoot).generic_string();
        if (it->is_directory() && Skipped(relative)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !IsSource(it->path()))
            continue;
        tree.Files.push_back(relative);
        const auto include = relative.find("/include/");
        if (include != std::string::npos)
            tree.Headers[relative.substr(include + 9)].insert(relative);
        if (Under(relative, "testing/support"))
            tree.Headers[it->path().filename().string()].insert(relative);
    }
    std::sort(tree.Files.begin(), tree.Files.end());
    return tree;
}

// The tree file an include names: beside the including file first, then in
// the include folders; empty for a system or library header.
std::string Resolve(const TTree& tree, const std::string& file, const std::string& name) {
    const fs::path beside = (fs::path(file).parent_path() / name).lexically_normal();
    if (fs::is_regular_file(kRoot / beside))
        return beside.generic_string();
    const auto found = tree.Headers.find(name);
    if (found == tree.Headers.end())
        return {};
    return *found->second.begin();
}

std::vector<std::string> Includes(const std::string& file) {
    static const std::regex include(R"re(^\s*#\s*include\s*[<"]([^>"]+)[>"])re");
    std::vector<std::string> names;
    std::istringstream text(ReadText(kRoot / file));
    std::string line;
    while (std::getline(text, line)) {
        std::smatch match;
        if (std::regex_search(line, match, include))
            names.push_back(match[1]);
    }
    return names;
}

bool IsTest(const std::string& file) {
    return file.find("/tests/") != std::string::npos || Under(file, "testing");
}

bool Allowed(const TRules& rules, const std::string& file, const std::string& target) {
    const TLayer* own = LayerOf(rules, file);
    const TLayer* other = LayerOf(rules, target);
    if (!own || !other || own == other)
        return true;
    for (const std::string& folder : own->MayUse)
        if (Under(target, folder))
            return true;
    if (const auto named = rules.Exceptions.find(file); named != rules.Exceptions.end())
        for (const std::string& folder : named->second)
            if (Under(target, folder))
                return true;
    return IsTest(file) && (Under(target, "testing") || Under(target, "platform"));
}

TEST(LayerRules, TheTableCoversEveryFolderWithCode) {
    const TRules rules = ReadRules();
    ASSERT_GT(rules.Layers.size(), 20u) << "the layer table of docs/architecture.md was not found";
    for (const std::string& file : ReadTree().Files)
        if (!Under(file, "bench")) {
            EXPECT_NE(LayerOf(rules, file), nullptr) << file << " lies in no folder of the table";
        }
}

TEST(LayerRules, EveryIncludeReachesOnlyWhatItsLayerMayUse) {
    const TRules rules = ReadRules();
    const TTree tree = ReadTree();
    for (const std::string& file : tree.Files) {
        if (Under(file, "bench"))
            continue;
        for (const std::string& name : Includes(file)) {
            const std::string target = Resolve(tree, file, name);
            if (!target.empty()) {
                EXPECT_TRUE(Allowed(rules, file, target))
                    << file << " includes " << name << " (" << target << ")";
            }
        }
    }
}

TEST(LayerRules, EveryIncludeNameNamesOneHeader) {
    for (const auto& [name, files] : ReadTree().Headers)
        EXPECT_EQ(files.size(), 1u) << name << " names " << files.size() << " headers";
}

// The checker itself, on a made-up table: a layer that may not use another
// is refused, a named exception and test scaffolding are let through.
TEST(LayerRules, TheCheckRefusesWhatTheTableForbids) {
    TRules rules;
    rules.Layers = {{"platform/core", {}},
                    {"platform/paradox", {"platform/core"}},
                    {"update/run", {"platform/core"}},
                    {"testing", {"platform", "update"}}};
    rules.Exceptions["update/run/src/Run.cpp"] = {"platform/paradox"};
    EXPECT_TRUE(Allowed(rules, "platform/paradox/src/T.cpp", "platform/core/include/plat/S.h"));
    EXPECT_FALSE(Allowed(rules, "platform/core/src/S.cpp", "platform/paradox/include/pdx/T.h"));
    EXPECT_FALSE(Allowed(rules, "update/run/src/Other.cpp", "platform/paradox/include/pdx/T.h"));
    EXPECT_TRUE(Allowed(rules, "update/run/src/Run.cpp", "platform/paradox/include/pdx/T.h"));
    EXPECT_TRUE(Allowed(rules, "update/run/tests/RunTest.cpp", "testing/support/ScratchDir.h"));
    EXPECT_FALSE(Allowed(rules, "platform/core/src/S.cpp", "testing/support/ScratchDir.h"));
}

} // namespace
