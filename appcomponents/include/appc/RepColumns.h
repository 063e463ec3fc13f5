// The column layout of a report table printed as lines of fixed-pitch text:
// the column definitions, their distribution over as many column pages as the
// printable width in characters needs (repeated identification columns on
// every page, groups kept together when they fit), the spare width spread
// between the columns of a page, and the title, group and row lines of a page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace appc {

// How a caller defines one column.
struct TRepColumnDef {
    std::string Title;          // at most 45 characters
    std::string GroupTitle;     // at most 45 characters, above the group's first column
    std::string ShortTitle;     // at most 10 characters, used when Title is wider than the column
    bool Repeated = false;      // printed at the left of every column page
    std::uint8_t Alignment = 0; // 0 left, 1 right, 2 centred
    std::int32_t Width = 0;     // in characters
    std::int32_t GroupId = 0;   // equal ids form a group kept on one page when possible
};

inline constexpr std::size_t kMaxColumnTitle = 45;
inline constexpr std::size_t kMaxShortTitle = 10;
// A rendered cell never grows beyond this length by padding.
inline constexpr std::int32_t kMaxCellLength = 255;
// The widest gap put between two columns of a page.
inline constexpr std::int32_t kMaxColumnGap = 10;

struct TRepColumn {
    std::int32_t Index = 0; // position in the master list
    std::string Title;
    std::string GroupTitle;
    std::string ShortTitle;
    bool Repeated = false;
    std::uint8_t Alignment = 0;
    std::int32_t Width = 0;
    std::int32_t GroupId = 0;
    // Spaces in front of the column on the page being rendered.
    std::int32_t Gap = 0;
};

// One column page: its columns and, per column, its leading spaces there (a
// repeated column lies on several pages with different gaps).
struct TRepPage {
    std::vector<TRepColumn*> Columns;
    std::vector<std::int32_t> Gaps;

    // Sum of the widths plus one separator per column.
    std::int32_t UsedWidth() const;
    void Append(TRepColumn* column);
};

class TReportColumns {
public:
    TReportColumns() = default;
    TReportColumns(const TReportColumns&) = delete;
    TReportColumns& operator=(const TReportColumns&) = delete;

    void AddColumn(const TRepColumnDef& definition);
    // Printable width in characters; 0: no limit.
    void SetPageWidth(std::int32_t characters);
    // 0 without columns; 1 without a page width (no layout is made).
    std::int32_t PageCount();
    // The values of the row to render, by master index; missing ones are empty.
    void SetRowValues(const std::vector<std::string>& values);

    // Lines of the column page numbered page (from 1).
    std::string TitleLine(std::int32_t page);
    std::string GroupLine(std::int32_t page);
    std::string RowLine(std::int32_t page);

    std::int32_t ColumnCount() const { return static_cast<std::int32_t>(columns_.size()); }

private:
    void LayoutWhenNeeded();
    void Layout();
    TRepPage& NewPage();
    void SpreadSpareWidth(TRepPage& page) const;
    // The page, its gaps copied into its columns; raises for a page outside 1 .. PageCount.
    TRepPage& PageForLines(std::int32_t page);
    // Builds the title line and the group line together.
    void RenderTitles(std::int32_t page, std::string& titleLine, std::string& groupLine);

    std::vector<std::unique_ptr<TRepColumn>> columns_;
    std::vector<std::vector<TRepColumn*>> groups_; // not repeated columns, by first appearance
    TRepPage basePage_;
    std::vector<TRepPage> pages_;
    std::vector<std::string> rowValues_;
    std::int32_t pageWidth_ = 0;
    bool needsLayout_ = false;
};

// The cell: text cut to width characters, aligned within them and given gap
// leading spaces; padding stops at kMaxCellLength.
std::string RenderCell(const std::string& text, std::int32_t width, std::int32_t gap,
                       std::uint8_t alignment);

} // namespace appc
