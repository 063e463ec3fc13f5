// The checks of the layer table against the tree: each answers the faults
// it finds, one sentence each, and nothing when the tree keeps the table.
#pragma once

#include "CodeModel.h"
#include "LayerTable.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace layers {

struct TSourceTree {
    // Tree-relative path -> text, of every .h, .cpp and .inc file.
    std::map<std::string, std::string> Files;
};

// Every C++ file of the tree at root, build folders and hidden folders left out.
TSourceTree ReadSourceTree(const std::filesystem::path& root);

using TFaults = std::vector<std::string>;

// Tests, test plug-ins and the test scaffolding may also use every platform
// piece and testing/.
bool IsTest(const std::string& file);

// Whether file may include header, both tree-relative.
bool IncludeAllowed(const TLayerTable& table, const std::string& file, const std::string& header);

// Entries that name no row, and a cycle of the relation.
TFaults TableFaults(const TLayerTable& table);

// Files with code that lie in no row (benchmarks are not checked).
TFaults CoverageFaults(const TLayerTable& table, const TSourceTree& tree);

// Include names that name more than one header of the tree.
TFaults HeaderNameFaults(const TSourceTree& tree);

TFaults IncludeFaults(const TLayerTable& table, const TSourceTree& tree);

// Targets no row names or two rows name, link edges the table forbids (a
// contract linking a deliverable among them), and link exception lines the
// build no longer needs.
TFaults LinkFaults(const TLayerTable& table, const std::vector<TTarget>& targets);

// Libraries named for loading at run time without an exception line, and
// exception lines whose file no longer names the library.
TFaults LoadFaults(const TLayerTable& table, const TSourceTree& tree);

// Engine types, engine headers or code in contracts/.
TFaults ContractFaults(const TSourceTree& tree);

// Qt headers included outside the folders named ui, the program's window and
// its entry point (tests, the test scaffolding and benchmarks aside).
TFaults QtFaults(const TSourceTree& tree);

} // namespace layers
