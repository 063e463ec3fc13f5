// The layer table of docs/architecture.md as data: its rows ("| `folder` |
// targets | include prefix | namespace | may use |") and the named exception
// lines after it, and the "may use" relation they make between rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace layers {

struct TRow {
    std::string Folder;
    // Target names; a name may end in "*" for every target it begins.
    std::vector<std::string> Targets;
    // Rows by folder, or groups of rows by a folder that is no row itself.
    std::vector<std::string> MayUse;
};

// "- `file` may include `folder`"
struct TIncludeException {
    std::string File;
    std::string Folder;
};

// "- `file` loads `MODULE`": the file names the library MODULE by its file
// name, for loading it at run time.
struct TLoadException {
    std::string File;
    std::string Module;
};

// "- `target` links `target`": a link edge across rows that no include
// follows (the program linking a deliverable it reaches only through
// contracts, a target whose named files may include an engine header).
struct TLinkException {
    std::string Target;
    std::string Linked;
};

struct TLayerTable {
    std::vector<TRow> Rows;
    std::vector<TIncludeException> Includes;
    std::vector<TLoadException> Loads;
    std::vector<TLinkException> Links;
};

TLayerTable ReadLayerTable(const std::string& document);

// Whether path is folder or lies in it.
bool Under(const std::string& path, const std::string& folder);

// The row a file or folder belongs to: the longest row folder it lies in.
const TRow* RowOf(const TLayerTable& table, const std::string& path);

// The rows whose targets column names target.
std::vector<const TRow*> RowsNaming(const TLayerTable& table, const std::string& target);

// The rows an entry of a "may use" cell (or of an exception line) names: the
// row of that folder alone, not the rows in its sub-folders, which are named
// on their own; an entry that is no row names every row under it.
std::vector<const TRow*> RowsNamedBy(const TLayerTable& table, const std::string& entry);

// Whether row may use other by its "may use" cell.
bool MayUse(const TLayerTable& table, const TRow& row, const TRow& other);

// The rows of a cycle in the relation that the "may use" cells and the
// exception lines make, in order, the first row repeated at the end; none
// when the relation has no cycle.
std::optional<std::vector<std::string>> FindCycle(const TLayerTable& table);

} // namespace layers
