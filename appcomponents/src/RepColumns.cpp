/*
 * Splits report columns over as many pages as a character width needs and renders fixed-width
 * title, group and row lines for each page. AddColumn records the columns and groups the
 * non-repeated ones by GroupId. Any change marks the layout stale, and PageCount or PageForLines
 * runs Layout again only when needed. Layout starts every page with the repeated columns, places
 * each group, and then spreads the spare width as gaps. PageForLines copies a page's gaps into the
 * column objects that all pages share, so a column's Gap holds the value of the last page asked
 * for.
 */
#include "appc/RepColumns.h"

#include "plat/Exceptions.h"

#include <algorithm>

namespace appc {

namespace {

// Counts widths only; the spaces between columns are added by the callers.
std::int32_t SumOfWidths(const std::vector<TRepColumn*>& columns) {
    std::int32_t sum = 0;
    for (const TRepColumn* column : columns)
        sum += column->Width;
    return sum;
}

std::int32_t Length(const std::string& text) {
    return static_cast<std::int32_t>(text.size());
}

// Cuts text or fills it with spaces to length characters.
void FitTo(std::string& text, std::int32_t length) {
    text.resize(static_cast<std::size_t>(std::max(length, 0)), ' ');
}

} // namespace

// Counts each column's width plus one space per column; for example, widths 5 and 8 give 15.
std::int32_t TRepPage::UsedWidth() const {
    return SumOfWidths(Columns) + static_cast<std::int32_t>(Columns.size());
}

// Keeps Gaps index-aligned with Columns; the gap stays 0 until SpreadSpareWidth sets it.
void TRepPage::Append(TRepColumn* column) {
    Columns.push_back(column);
    Gaps.push_back(0);
}

// Alignment 1 pads on the left, 2 splits the padding with the odd space on the right, and any
// other value pads on the right. For example, "abc" with width 6, gap 2 and alignment 2 gives
// missing 3, then " abc  ", then two leading spaces for the gap, giving "   abc  ". This assumes
// kMaxCellLength is at least 8.
std::string RenderCell(const std::string& text, std::int32_t width, std::int32_t gap,
                       std::uint8_t alignment) {
    width = std::max(width, 0);
    std::string cell = text.substr(0, static_cast<std::size_t>(width));
    // Padding never goes past kMaxCellLength, so a column wider than that gives a shorter cell
    // than its width.
    const std::int32_t missing = std::min(width, kMaxCellLength) - Length(cell);
    if (missing > 0) {
        const auto spaces = [](std::int32_t n) {
            return std::string(static_cast<std::size_t>(n), ' ');
        };
        if (alignment == 1)
            cell = spaces(missing) + cell;
        else if (alignment == 2)
            cell = spaces(missing / 2) + cell + spaces(missing - missing / 2);
        else
            cell += spaces(missing);
    }
    // The gap is put in front of the cell as leading spaces, and the whole cell, gap included, is
    // capped at kMaxCellLength.
    const std::int32_t target = std::min(width + std::max(gap, 0), kMaxCellLength);
    if (Length(cell) < target)
        cell.insert(0, static_cast<std::size_t>(target - Length(cell)), ' ');
    return cell;
}

// Index is the column's position in columns_, and RowLine uses it to pick the column's value.
// Repeated columns join no group because every page gets them.
void TReportColumns::AddColumn(const TRepColumnDef& definition) {
    needsLayout_ = true;
    auto column = std::make_unique<TRepColumn>();
    column->Index = ColumnCount();
    column->Title = definition.Title.substr(0, kMaxColumnTitle);
    column->GroupTitle = definition.GroupTitle.substr(0, kMaxColumnTitle);
    column->ShortTitle = definition.ShortTitle.substr(0, kMaxShortTitle);
    column->Repeated = definition.Repeated;
    column->Alignment = definition.Alignment;
    column->Width = definition.Width;
    column->GroupId = definition.GroupId;
    if (!column->Repeated) {
        // Groups are kept in the order their GroupId first appears. Each list is created holding
        // one column, so front() always exists.
        const auto group = std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) {
            return g.front()->GroupId == column->GroupId;
        });
        if (group == groups_.end())
            groups_.push_back({column.get()});
        else
            group->push_back(column.get());
    }
    columns_.push_back(std::move(column));
}

// A width of 0 means there is no limit, and everything goes on one page.
void TReportColumns::SetPageWidth(std::int32_t characters) {
    needsLayout_ = true;
    pageWidth_ = characters;
}

// With no width limit and at least one column, the answer is 1 without a layout. Without columns,
// Layout leaves no pages and the result is 0.
std::int32_t TReportColumns::PageCount() {
    if (pageWidth_ == 0 && !columns_.empty())
        return 1;
    LayoutWhenNeeded();
    return static_cast<std::int32_t>(pages_.size());
}

// Pads a short list with empty strings, so every column index has a value; a longer list is kept
// whole.
void TReportColumns::SetRowValues(const std::vector<std::string>& values) {
    rowValues_ = values;
    if (rowValues_.size() < columns_.size())
        rowValues_.resize(columns_.size());
}

void TReportColumns::LayoutWhenNeeded() {
    if (needsLayout_)
        Layout();
}

// Each page starts as a copy of the repeated columns. The returned reference is valid only until
// the next NewPage.
TRepPage& TReportColumns::NewPage() {
    pages_.push_back(basePage_);
    return pages_.back();
}

// Rebuilds every page from scratch, so calling it again after a change gives a fresh layout.
void TReportColumns::Layout() {
    needsLayout_ = false;
    basePage_ = {};
    pages_.clear();
    if (columns_.empty())
        return;
    for (const auto& column : columns_)
        if (column->Repeated)
            basePage_.Append(column.get());
    // base is the width taken by the repeated columns and their spaces on every page.
    const std::int32_t base = NewPage().UsedWidth();
    const bool unlimited = pageWidth_ == 0;
    for (const std::vector<TRepColumn*>& group : groups_) {
        // Counts one space between the group's columns but none after the last. For example,
        // widths 20 and 25 give 46.
        const std::int32_t groupWidth =
            SumOfWidths(group) + static_cast<std::int32_t>(group.size()) - 1;
        const std::int32_t used = pages_.back().UsedWidth();
        // Keeps the group whole on the current page when it fits. For example, width 80 with 30
        // used and a group of 46 fits, because 80 >= 76.
        if (unlimited || pageWidth_ >= used + groupWidth) {
            for (TRepColumn* column : group)
                pages_.back().Append(column);
        } else if (pageWidth_ < groupWidth + base) {
            // The group does not fit even on a fresh page: column by column.
            for (TRepColumn* column : group) {
                TRepPage* page = &pages_.back();
                // Tells whether the column alone fits beside the repeated columns on an empty
                // page.
                const bool fitsFreshPage = pageWidth_ - base >= column->Width;
                // Tells whether the page holds more than the repeated columns.
                const bool pageHasOwnColumns = page->Columns.size() > basePage_.Columns.size();
                // A column wider than a fresh page gets a page of its own
                // rather than crowding the columns before it.
                if ((fitsFreshPage && pageWidth_ < page->UsedWidth() + column->Width) ||
                    (!fitsFreshPage && pageHasOwnColumns))
                    page = &NewPage();
                // A column that fits no page still lands somewhere and overfills it.
                page->Append(column);
            }
        } else {
            // The group fits a fresh page but not the rest of this one, so it moves whole to a new
            // page.
            TRepPage& page = NewPage();
            for (TRepColumn* column : group)
                page.Append(column);
        }
    }
    // Gaps are set only after every page has all its columns.
    for (TRepPage& page : pages_)
        SpreadSpareWidth(page);
}

// Gaps[i] is the space before column i, and Gaps[0] stays 0. For example, width 80 and three
// columns of 20 give spare 20 and gaps of 10. A spare of 21 gives 11 then 10. Once the even share
// reaches kMaxColumnGap, every gap is capped and the rest of the width stays unused.
void TReportColumns::SpreadSpareWidth(TRepPage& page) const {
    const auto n = static_cast<std::int32_t>(page.Columns.size());
    if (n < 2)
        return;
    // Without a width limit the columns are one space apart; a page that a
    // too wide column overfills gets no gaps rather than negative ones.
    const std::int32_t spare =
        pageWidth_ == 0 ? n - 1 : std::max(pageWidth_ - SumOfWidths(page.Columns), 0);
    const std::int32_t gap = spare / (n - 1);
    const std::int32_t rest = spare % (n - 1);
    for (std::int32_t i = 1; i < n; ++i)
        page.Gaps[static_cast<std::size_t>(i)] =
            gap >= kMaxColumnGap ? kMaxColumnGap : gap + (i <= rest ? 1 : 0);
}

// Pages are numbered from 1, and any other number throws.
TRepPage& TReportColumns::PageForLines(std::int32_t page) {
    LayoutWhenNeeded();
    if (page < 1 || page > static_cast<std::int32_t>(pages_.size()))
        throw plat::Exception("Report column page " + std::to_string(page) + " does not exist");
    TRepPage& result = pages_[static_cast<std::size_t>(page - 1)];
    for (std::size_t i = 0; i < result.Columns.size(); ++i)
        result.Columns[i]->Gap = result.Gaps[i];
    return result;
}

// Each group title starts where the gap before its group's first column starts, so it lines up
// over the column titles.
void TReportColumns::RenderTitles(std::int32_t page, std::string& titleLine,
                                  std::string& groupLine) {
    const TRepPage& columns = PageForLines(page);
    titleLine.clear();
    groupLine.clear();
    const TRepColumn* previous = nullptr;
    for (const TRepColumn* column : columns.Columns) {
        if (!previous) {
            groupLine = column->GroupTitle;
        } else if (column->GroupId != previous->GroupId) {
            // Cuts an overlong previous group title, or pads a short one, so the next group title
            // starts at its column.
            FitTo(groupLine, Length(titleLine));
            groupLine += std::string(static_cast<std::size_t>(std::max(column->Gap, 0)), ' ') +
                         column->GroupTitle;
        }
        // Uses ShortTitle only when the column is narrower than its full title.
        const std::string& title =
            column->Width < Length(column->Title) ? column->ShortTitle : column->Title;
        titleLine += RenderCell(title, column->Width, column->Gap, column->Alignment);
        previous = column;
    }
    // Leaves both lines the same length.
    FitTo(groupLine, Length(titleLine));
}

// Renders both lines and returns one; GroupLine does the same pass again.
std::string TReportColumns::TitleLine(std::int32_t page) {
    std::string titleLine;
    std::string groupLine;
    RenderTitles(page, titleLine, groupLine);
    return titleLine;
}

std::string TReportColumns::GroupLine(std::int32_t page) {
    std::string titleLine;
    std::string groupLine;
    RenderTitles(page, titleLine, groupLine);
    return groupLine;
}

std::string TReportColumns::RowLine(std::int32_t page) {
    const TRepPage& columns = PageForLines(page);
    std::string line;
    for (const TRepColumn* column : columns.Columns) {
        const auto index = static_cast<std::size_t>(column->Index);
        // A column beyond the supplied values renders as an empty cell.
        const std::string& value = index < rowValues_.size() ? rowValues_[index] : std::string();
        line += RenderCell(value, column->Width, column->Gap, column->Alignment);
    }
    return line;
}

} // namespace appc
