/*
 * Reads the C++ files of a source tree into memory and checks them, and the build's targets,
 * against a layer table. Each public check walks the files or targets and collects one sentence
 * per fault into a TFaults list, which stays empty when nothing breaks the table. Header lookup is
 * shared: Headers maps each include name to the tree files it may name, and Resolve turns one
 * file's include into a tree path, or into nothing for a header outside the tree. IncludeAllowed
 * decides a single file-to-header edge for IncludeFaults, and Places gives each target a row
 * before LinkFaults compares its link edges.
 */
#include "LayerChecks.h"

#include "SourceScan.h"
#include <FileBytes.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

namespace layers {

namespace fs = std::filesystem;

namespace {

bool IsSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".inc";
}

// Both tests are prefix matches on the root-relative path. They catch folders directly under the
// root whose names start with build or a dot, such as build-debug, while a folder named build
// deeper down gives a path like src/build and does not match.
bool Skipped(const std::string& relative) {
    return relative.rfind("build", 0) == 0 || relative.rfind(".", 0) == 0;
}

// Benchmarks are exempt: whatever Under places in bench is skipped by the coverage, include, link,
// load and Qt checks.
bool Checked(const std::string& path) {
    return !Under(path, "bench");
}

// Puts the separator only between parts: {a, b, c} with ", " gives "a, b, c", and an empty list
// gives an empty string.
std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

// Rows are compared by address, so row must point into the same table that produced rows.
bool Contains(const std::vector<const TRow*>& rows, const TRow* row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// What a test may use beyond its row's "may use" cell.
bool TestMayUse(const TLayerTable& table, const TRow* other) {
    return Contains(RowsNamedBy(table, "platform"), other) ||
           Contains(RowsNamedBy(table, "testing"), other);
}

// Include name -> the files it may name: a header under an include/ folder
// by its path below that folder, the shared test scaffolding by file name.
std::map<std::string, std::set<std::string>> Headers(const TSourceTree& tree) {
    // Both indexes feed one map, so a header reached by its include-folder path and a scaffolding
    // file of the same name land in one set, and HeaderNameFaults reports such a set.
    std::map<std::string, std::set<std::string>> headers;
    for (const auto& [file, text] : tree.Files) {
        // "/include/" is nine characters long, so lib/include/lib/Lib.h is reached by the name
        // lib/Lib.h. Only the first /include/ of a path counts, and a folder must come before
        // include/ for the path to match.
        if (const auto include = file.find("/include/"); include != std::string::npos)
            headers[file.substr(include + 9)].insert(file);
        // Files under testing/support are also indexed by bare file name, so
        // testing/support/Scratch.h answers the include name Scratch.h.
        if (Under(file, "testing/support"))
            headers[fs::path(file).filename().string()].insert(file);
    }
    return headers;
}

// The tree file an include names: beside the including file first, then in
// the include folders; empty for a system or library header.
std::string Resolve(const TSourceTree& tree,
                    const std::map<std::string, std::set<std::string>>& headers,
                    const std::string& file, const std::string& name) {
    // The joined path is normalized, so a name like ../x.h from app/src resolves to app/x.h and
    // matches the tree's keys. A file found beside the includer wins over any include folder.
    const std::string beside =
        (fs::path(file).parent_path() / name).lexically_normal().generic_string();
    if (tree.Files.count(beside))
        return beside;
    const auto found = headers.find(name);
    // When several files share the name, the first of the sorted set, the lexically smallest path,
    // is taken.
    return found == headers.end() ? std::string() : *found->second.begin();
}

// Line numbers are 1-based and counted by getline, so they match the file's own lines only when
// the code passed in keeps the original newlines.
std::vector<std::size_t> LinesNaming(const std::string& code, const std::regex& name) {
    std::vector<std::size_t> lines;
    std::istringstream text(code);
    std::string line;
    for (std::size_t number = 1; std::getline(text, line); ++number)
        if (std::regex_search(line, name))
            lines.push_back(number);
    return lines;
}

// Where a target sits for the link check: its row, whether any of its sources is a test file, and
// whether its type is SHARED_LIBRARY.
struct TPlace {
    const TRow* Row;
    bool Test;
    // A shared library of the system: a deliverable.
    bool Deliverable;
};

// Folders that are Qt by nature besides the folders named ui (the UI platform
// piece, platform/ui, is one): the program's window and its entry point.
constexpr const char* kQtFolders[] = {"update/form", "update/app"};

// The parent folder is split into its components, so lib/ui/src/View.cpp qualifies through its ui
// component at any depth, while a folder such as myui does not.
bool MayIncludeQt(const std::string& file) {
    const fs::path folder = fs::path(file).parent_path();
    return IsTest(file) || std::find(folder.begin(), folder.end(), "ui") != folder.end() ||
           std::any_of(std::begin(kQtFolders), std::end(kQtFolders),
                       [&](const char* qtFolder) { return Under(file, qtFolder); });
}

// Both names must match exactly; the line covers one edge only.
bool Listed(const TLayerTable& table, const std::string& target, const std::string& linked) {
    return std::any_of(table.Links.begin(), table.Links.end(), [&](const TLinkException& line) {
        return line.Target == target && line.Linked == linked;
    });
}

// The row of every target: the row that names it; for a test, a custom
// target (which links nothing) or a target with no sources of its own (made
// by CMake or Qt for another), the row of its folder.
std::map<std::string, TPlace> Places(const TLayerTable& table, const std::vector<TTarget>& targets,
                                     TFaults& faults) {
    std::map<std::string, TPlace> places;
    for (const TTarget& target : targets) {
        // Targets in bench get no place, so LinkFaults skips them and any link made to them.
        if (!Checked(target.Folder))
            continue;
        const bool test = std::any_of(target.Sources.begin(), target.Sources.end(), IsTest);
        const std::vector<const TRow*> named = RowsNaming(table, target.Name);
        const TRow* row = named.size() == 1 ? named.front() : nullptr;
        // A target named by two rows is reported and left without a place, rather than being given
        // either row.
        if (named.size() > 1) {
            std::vector<std::string> folders;
            for (const TRow* each : named)
                folders.push_back(each->Folder);
            faults.push_back("target " + target.Name +
                             " is named by more than one row: " + Joined(folders, ", "));
            continue;
        }
        // The folder fallback applies only when no row names the target, so a test executable in
        // app/ takes app's row even though no row lists its name.
        if (!row && (test || target.Sources.empty() || target.Type == "UTILITY"))
            row = RowOf(table, target.Folder);
        if (!row) {
            faults.push_back("target " + target.Name + " (" + target.Folder +
                             ") is named by no row of the layer table");
            continue;
        }
        // A later target with the same name overwrites the earlier place.
        places[target.Name] = {row, test, target.Type == "SHARED_LIBRARY"};
    }
    return places;
}

} // namespace

TSourceTree ReadSourceTree(const fs::path& root) {
    TSourceTree tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // Keys use forward slashes on every platform, which the checks' matching on /include/,
        // /tests/ and ui relies on.
        const std::string relative = fs::relative(it->path(), root).generic_string();
        if (it->is_directory() && Skipped(relative)) {
            // Stops descent into the skipped folder; continue alone would still walk everything
            // inside it.
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && IsSource(it->path()))
            tree.Files[relative] = ReadFileBytes(it->path());
    }
    return tree;
}

bool IsTest(const std::string& file) {
    // Any path with a tests folder below its first component counts, for example
    // app/tests/StartTest.cpp, and so does anything Under places in testing.
    return file.find("/tests/") != std::string::npos || Under(file, "testing");
}

bool IncludeAllowed(const TLayerTable& table, const std::string& file, const std::string& header) {
    const TRow* own = RowOf(table, file);
    const TRow* other = RowOf(table, header);
    // A file or header that lies in no row is let through here and left to CoverageFaults. As a
    // result, a false answer always means both rows exist.
    if (!own || !other || own == other || MayUse(table, *own, *other))
        return true;
    // An exception needs the exact tree-relative file path, and it admits any row that its folder
    // entry names. With the exception for update/run/src/Run.cpp, that file may include a
    // platform/paradox header while Other.cpp beside it may not.
    for (const TIncludeException& line : table.Includes)
        if (line.File == file && Contains(RowsNamedBy(table, line.Folder), other))
            return true;
    return IsTest(file) && TestMayUse(table, other);
}

TFaults TableFaults(const TLayerTable& table) {
    TFaults faults;
    for (const TRow& row : table.Rows)
        for (const std::string& entry : row.MayUse)
            if (RowsNamedBy(table, entry).empty())
                faults.push_back("row " + row.Folder + " may use " + entry +
                                 ", which names no row");
    for (const TIncludeException& line : table.Includes)
        if (RowsNamedBy(table, line.Folder).empty())
            faults.push_back("the exception for " + line.File + " names " + line.Folder +
                             ", which names no row");
    // The cycle comes back as folder names joined by arrows, for example platform/core -> app ->
    // platform/core.
    if (const auto cycle = FindCycle(table))
        faults.push_back("the layer table has a cycle: " + Joined(*cycle, " -> "));
    return faults;
}

TFaults CoverageFaults(const TLayerTable& table, const TSourceTree& tree) {
    TFaults faults;
    for (const auto& [file, text] : tree.Files)
        if (Checked(file) && !RowOf(table, file))
            faults.push_back(file + " lies in no folder of the table");
    return faults;
}

TFaults HeaderNameFaults(const TSourceTree& tree) {
    TFaults faults;
    // Only names with two or more files are reported, and all of their files are listed in sorted
    // order.
    for (const auto& [name, files] : Headers(tree))
        if (files.size() > 1)
            faults.push_back(name + " names " + std::to_string(files.size()) + " headers: " +
                             Joined(std::vector<std::string>(files.begin(), files.end()), ", "));
    return faults;
}

TFaults IncludeFaults(const TLayerTable& table, const TSourceTree& tree) {
    const auto headers = Headers(tree);
    TFaults faults;
    for (const auto& [file, text] : tree.Files) {
        if (!Checked(file))
            continue;
        for (const std::string& name : IncludeNames(text)) {
            const std::string header = Resolve(tree, headers, file, name);
            // A header outside the tree resolves to empty and is not checked here; Qt headers are
            // left to QtFaults.
            if (!header.empty() && !IncludeAllowed(table, file, header))
                faults.push_back(file + " includes " + name + " (" + header +
                                 "): " + RowOf(table, file)->Folder + " may not use " +
                                 RowOf(table, header)->Folder);
        }
    }
    return faults;
}

TFaults LinkFaults(const TLayerTable& table, const std::vector<TTarget>& targets) {
    TFaults faults;
    // Places appends its own faults, for unnamed or doubly named targets, first, so they come
    // ahead of the edge faults.
    const std::map<std::string, TPlace> places = Places(table, targets, faults);
    for (const TTarget& target : targets) {
        const auto own = places.find(target.Name);
        if (own == places.end())
            continue;
        for (const std::string& link : target.Links) {
            const auto other = places.find(link);
            // An unplaced target is skipped at either end of an edge, whether it is unchecked,
            // unnamed or doubly named.
            if (other == places.end())
                continue;
            const TRow* from = own->second.Row;
            const TRow* to = other->second.Row;
            // This test comes before every allowance, so neither the table, an exception line nor
            // the test exemption lets a contract link a deliverable.
            if (Under(from->Folder, "contracts") && other->second.Deliverable) {
                faults.push_back(target.Name + " (" + from->Folder + ") links the deliverable " +
                                 link + ": a contract links no deliverable");
                continue;
            }
            // A test may run against a deliverable: its exports and contracts
            // are what every caller sees.
            if (from == to || MayUse(table, *from, *to) || Listed(table, target.Name, link) ||
                (own->second.Test && (TestMayUse(table, to) || other->second.Deliverable)))
                continue;
            faults.push_back(target.Name + " (" + from->Folder + ") links " + link + " (" +
                             to->Folder + "), which " + from->Folder + " may not use");
        }
    }
    // Stale lines are checked against all targets, benchmarks included, and only the named
    // target's own links count.
    for (const TLinkException& line : table.Links) {
        const auto target = std::find_if(targets.begin(), targets.end(), [&](const TTarget& each) {
            return each.Name == line.Target;
        });
        if (target == targets.end() || std::find(target->Links.begin(), target->Links.end(),
                                                 line.Linked) == target->Links.end())
            faults.push_back("the exception line \"- `" + line.Target + "` links `" + line.Linked +
                             "`\" is stale: " + line.Target + " does not link " + line.Linked);
    }
    return faults;
}

TFaults LoadFaults(const TLayerTable& table, const TSourceTree& tree) {
    // Both sides hold (file, library) pairs, so a library listed for one file does not cover
    // another file that names it.
    std::set<std::pair<std::string, std::string>> listed;
    for (const TLoadException& line : table.Loads)
        listed.insert({line.File, line.Module});
    std::set<std::pair<std::string, std::string>> found;
    for (const auto& [file, text] : tree.Files)
        if (Checked(file) && !IsTest(file))
            for (const std::string& module : NamedLibraries(SplitSource(text)))
                found.insert({file, module});
    TFaults faults;
    for (const auto& [file, module] : found)
        if (!listed.count({file, module}))
            faults.push_back(file + " names the library " + module +
                             " for loading at run time, and no exception line says \"- `" + file +
                             "` loads `" + module + "`\"");
    for (const auto& [file, module] : listed)
        if (!found.count({file, module}))
            faults.push_back("the exception line \"- `" + file + "` loads `" + module +
                             "`\" is stale: " + file + " names no library " + module);
    return faults;
}

TFaults ContractFaults(const TSourceTree& tree) {
    // The pattern needs pdx:: at the start of a line or after a non-word character, so mypdx::
    // does not match. It runs on SplitSource's code part, whose newlines the source-text test
    // keeps, so the reported numbers are the file's own lines, and a pdx:: inside a comment, as in
    // the made-up contract header, is not reported.
    static const std::regex engineName(R"((^|[^\w])pdx::)");
    const auto headers = Headers(tree);
    TFaults faults;
    for (const auto& [file, text] : tree.Files) {
        // Test files under contracts are exempt from all three rules.
        if (!Under(file, "contracts") || IsTest(file))
            continue;
        if (fs::path(file).extension() != ".h")
            faults.push_back(file + " is no header: a contract declares, its code lives elsewhere");
        std::vector<std::string> lines;
        for (std::size_t line : LinesNaming(SplitSource(text).Code, engineName))
            lines.push_back(std::to_string(line));
        if (!lines.empty())
            faults.push_back(file + " names pdx:: on line" + (lines.size() > 1 ? "s " : " ") +
                             Joined(lines, ", ") + ": a contract holds no engine type");
        for (const std::string& name : IncludeNames(text)) {
            const std::string header = Resolve(tree, headers, file, name);
            // This rule goes by resolved path, so an engine include that the table also forbids is
            // reported twice, once here and once by IncludeFaults, as the made-up tree's case
            // expects.
            if (Under(header, "platform/paradox"))
                faults.push_back(file + " includes " + name + ", an engine header (" + header +
                                 ")");
        }
    }
    return faults;
}

TFaults QtFaults(const TSourceTree& tree) {
    const auto headers = Headers(tree);
    TFaults faults;
    for (const auto& [file, text] : tree.Files) {
        // Tests, ui folders and the two listed folders may include anything; unchecked files are
        // skipped.
        if (!Checked(file) || MayIncludeQt(file))
            continue;
        for (const std::string& name : IncludeNames(text))
            if (name.rfind('Q', 0) == 0 && Resolve(tree, headers, file, name).empty())
                faults.push_back(file + " includes the Qt header " + name +
                                 ": Qt code lives in its folder's ui/ sub-folder");
    }
    return faults;
}

} // namespace layers
