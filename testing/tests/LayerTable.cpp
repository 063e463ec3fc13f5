/*
 * Parses the layer table document into rows and three kinds of exception lines, then answers
 * questions about it: which row a path belongs to, which rows a target name or a "may use" entry
 * names, and whether the relation has a cycle. ReadLayerTable comes first, and every other
 * function takes the table it returns. Those functions hand out pointers into its Rows vector,
 * which stay valid only while that vector is unchanged. Edges merges the "may use" cells with the
 * exception lines into one relation, and TCycleSearch walks it depth first.
 */
#include "LayerTable.h"

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace layers {

namespace {

// Collects each backtick-quoted span in order; empty quotes are not matched, so they add no name.
std::vector<std::string> Backticked(const std::string& cell) {
    static const std::regex quoted("`([^`]+)`");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), quoted);
         it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

std::optional<TRow> ReadRow(const std::string& line) {
    // Only lines opening with "| `" are rows, which skips the header and separator lines.
    if (line.rfind("| `", 0) != 0)
        return std::nullopt;
    std::vector<std::string> cells;
    // Dropping the leading bar makes cells[0] the folder, cells[1] the targets and cells[4] the
    // "may use" cell.
    std::istringstream row(line.substr(1));
    std::string cell;
    while (std::getline(row, cell, '|'))
        cells.push_back(cell);
    if (cells.size() < 5)
        return std::nullopt;
    const std::vector<std::string> folder = Backticked(cells[0]);
    // A folder cell must quote exactly one name, or the line is not taken as a row.
    if (folder.size() != 1)
        return std::nullopt;
    return TRow{folder[0], Backticked(cells[1]), Backticked(cells[4])};
}

bool Names(const std::string& pattern, const std::string& target) {
    // A trailing "*" makes a prefix match: "core*" names "core" and "core_io", and a bare "*"
    // names every target.
    if (!pattern.empty() && pattern.back() == '*')
        return target.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
    return pattern == target;
}

// Every edge of the relation, from a row to the rows it may use.
std::map<const TRow*, std::vector<const TRow*>> Edges(const TLayerTable& table) {
    std::map<const TRow*, std::vector<const TRow*>> edges;
    // A null source, from a file that lies in no row, adds nothing. Entries are appended, so the
    // same edge may appear twice.
    const auto add = [&](const TRow* from, const std::vector<const TRow*>& to) {
        if (from)
            edges[from].insert(edges[from].end(), to.begin(), to.end());
    };
    for (const TRow& row : table.Rows)
        for (const std::string& entry : row.MayUse)
            add(&row, RowsNamedBy(table, entry));
    for (const TIncludeException& line : table.Includes)
        add(RowOf(table, line.File), RowsNamedBy(table, line.Folder));
    for (const TLoadException& line : table.Loads)
        add(RowOf(table, line.File), RowsNaming(table, line.Module));
    // A link line joins every row naming Target to every row naming Linked.
    for (const TLinkException& line : table.Links)
        for (const TRow* from : RowsNaming(table, line.Target))
            add(from, RowsNaming(table, line.Linked));
    return edges;
}

// Depth first: a row met again while it is still on the path closes a cycle.
class TCycleSearch {
public:
    explicit TCycleSearch(const TLayerTable& table) : edges_(Edges(table)) {}

    std::optional<std::vector<std::string>> From(const TRow* row) {
        // Rows in done_ were fully searched without finding a cycle, so they are skipped.
        if (done_.count(row))
            return std::nullopt;
        // Meeting a row still on the path closes a cycle. For path a,b,c and row b, the result is
        // b,c,b.
        if (const auto open = std::find(path_.begin(), path_.end(), row); open != path_.end()) {
            std::vector<std::string> cycle;
            for (auto it = open; it != path_.end(); ++it)
                cycle.push_back((*it)->Folder);
            cycle.push_back(row->Folder);
            return cycle;
        }
        path_.push_back(row);
        // Self edges are skipped, so a row that may use itself is no cycle.
        for (const TRow* next : edges_[row])
            if (next != row)
                if (auto cycle = From(next))
                    return cycle;
        path_.pop_back();
        done_.insert(row);
        return std::nullopt;
    }

private:
    std::map<const TRow*, std::vector<const TRow*>> edges_;
    std::vector<const TRow*> path_;
    std::set<const TRow*> done_;
};

} // namespace

TLayerTable ReadLayerTable(const std::string& document) {
    // Exception lines are tried before rows, and the include form is checked first.
    static const std::regex include(R"(^- `([^`]+)` may include `([^`]+)`)");
    static const std::regex load(R"(^- `([^`]+)` loads `([^`]+)`)");
    static const std::regex link(R"(^- `([^`]+)` links `([^`]+)`)");
    TLayerTable table;
    std::istringstream text(document);
    std::string line;
    while (std::getline(text, line)) {
        std::smatch match;
        if (std::regex_search(line, match, include))
            table.Includes.push_back({match[1], match[2]});
        else if (std::regex_search(line, match, load))
            table.Loads.push_back({match[1], match[2]});
        else if (std::regex_search(line, match, link))
            table.Links.push_back({match[1], match[2]});
        else if (std::optional<TRow> row = ReadRow(line))
            table.Rows.push_back(std::move(*row));
    }
    return table;
}

bool Under(const std::string& path, const std::string& folder) {
    // The "/" keeps sibling prefixes apart: "core2/x" is not under "core".
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

const TRow* RowOf(const TLayerTable& table, const std::string& path) {
    const TRow* best = nullptr;
    // The longest folder wins: with rows "a" and "a/b", "a/b/c.h" belongs to "a/b". The result is
    // null when no row holds the path.
    for (const TRow& row : table.Rows)
        if (Under(path, row.Folder) && (!best || row.Folder.size() > best->Folder.size()))
            best = &row;
    return best;
}

std::vector<const TRow*> RowsNaming(const TLayerTable& table, const std::string& target) {
    std::vector<const TRow*> rows;
    for (const TRow& row : table.Rows)
        if (std::any_of(row.Targets.begin(), row.Targets.end(),
                        [&](const std::string& pattern) { return Names(pattern, target); }))
            rows.push_back(&row);
    return rows;
}

std::vector<const TRow*> RowsNamedBy(const TLayerTable& table, const std::string& entry) {
    std::vector<const TRow*> rows;
    // An exact row is returned alone. Otherwise every row below entry is returned, e.g. "libs"
    // gives "libs/x" and "libs/y", or nothing at all.
    for (const TRow& row : table.Rows)
        if (row.Folder == entry)
            return {&row};
    for (const TRow& row : table.Rows)
        if (Under(row.Folder, entry))
            rows.push_back(&row);
    return rows;
}

bool MayUse(const TLayerTable& table, const TRow& row, const TRow& other) {
    // Only the row's own cell counts; exception lines are not consulted here.
    for (const std::string& entry : row.MayUse) {
        const std::vector<const TRow*> named = RowsNamedBy(table, entry);
        if (std::find(named.begin(), named.end(), &other) != named.end())
            return true;
    }
    return false;
}

std::optional<std::vector<std::string>> FindCycle(const TLayerTable& table) {
    // One search serves all start rows, so its done_ set lets each row be explored once.
    TCycleSearch search(table);
    for (const TRow& row : table.Rows)
        if (auto cycle = search.From(&row))
            return cycle;
    return std::nullopt;
}

} // namespace layers
