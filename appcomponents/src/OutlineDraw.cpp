/*
 * Plans how one row of an outline tree is drawn, from each item's text and nesting level held in
 * parallel vectors. Tree relations come from the levels alone: an item's parent is the nearest
 * earlier item with a lower level, and its children are the later items one level deeper, found
 * before the level falls back. PlanOutlineItem uses these to choose the text, its position and the
 * connector lines, and leaves the drawing to the caller.
 */
#include "appc/OutlineDraw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace appc {

namespace {

constexpr std::size_t kMaxItemText = 255;

int LevelAt(const std::vector<int>& levels, int index) {
    return levels[static_cast<std::size_t>(index)];
}

bool IsLastChild(const std::vector<int>& levels, int index) {
    const int parent = OutlineParent(levels, index);
    return parent >= 0 && OutlineLastChild(levels, parent) == index;
}

std::string FitWithEllipsis(std::string text, int width, const TTextWidth& textWidth) {
    if (textWidth(text) <= width)
        return text;
    // Drops characters until the text plus the ellipsis fits; if nothing fits, only the ellipsis
    // is returned.
    while (!text.empty() && textWidth(text + "...") > width)
        text.pop_back();
    return text + "...";
}

} // namespace

int OutlineParent(const std::vector<int>& levels, int index) {
    if (index < 0 || index >= static_cast<int>(levels.size()))
        return -1;
    const int level = LevelAt(levels, index);
    for (int i = index - 1; i >= 0; --i)
        if (LevelAt(levels, i) < level)
            return i;
    return -1;
}

int OutlineLastChild(const std::vector<int>& levels, int index) {
    const int count = static_cast<int>(levels.size());
    // The last item can have no children, so it returns -1 at once.
    if (index < 0 || index >= count - 1)
        return -1;
    const int level = LevelAt(levels, index);
    int last = -1;
    for (int i = index + 1; i < count && LevelAt(levels, i) > level; ++i)
        if (LevelAt(levels, i) == level + 1)
            last = i;
    return last;
}

TOutlineItemPlan PlanOutlineItem(const std::vector<std::string>& texts,
                                 const std::vector<int>& levels, int index, int height,
                                 const TOutlineRect& rect, bool editPart,
                                 const TTextWidth& textWidth) {
    TOutlineItemPlan plan;
    const int count = static_cast<int>(std::min(texts.size(), levels.size()));
    if (index < 0 || index >= count)
        return plan;
    plan.Draw = true;
    plan.Text = texts[static_cast<std::size_t>(index)].substr(0, kMaxItemText);
    // About five sixths of the row height: height 18 gives 15, so the text is placed 3 units below
    // the row top.
    const int textOffset = static_cast<int>(std::lround(height * 100.0 / 120.0));
    plan.TextX = rect.Left;
    plan.TextY = rect.Top + height - textOffset;
    if (editPart) {
        plan.Text = FitWithEllipsis(plan.Text, rect.Right - rect.Left, textWidth);
        return plan;
    }
    if (rect.Bottom < 0)
        return plan;
    const int level = LevelAt(levels, index);
    const int half = height / 2;
    const int middle = rect.Top + half;
    // The ancestors' lines go through the whole row for each ancestor that
    // has a later sibling.
    int column = level - 2;
    // Each step goes one ancestor up and one column left; the loop stops before a top-level
    // ancestor, which gets no line.
    for (int ancestor = OutlineParent(levels, index);
         ancestor >= 0 && OutlineParent(levels, ancestor) >= 0;
         ancestor = OutlineParent(levels, ancestor), --column) {
        if (!IsLastChild(levels, ancestor)) {
            const int x = rect.Left + height * column + half;
            plan.Lines.push_back({x, rect.Top, x, rect.Bottom});
        }
    }
    if (level >= 1) {
        // For height 20, level 2 and Left 0 the item's own line is at x 30, its stub runs to 38
        // (textOffset 17 halved to 8), and the text starts at 40.
        const int x = rect.Left + height * (level - 1) + half;
        const int bottom = IsLastChild(levels, index) ? middle : rect.Bottom;
        plan.Lines.push_back({x, rect.Top, x, bottom});
        plan.Lines.push_back({x, middle, x + textOffset / 2, middle});
        plan.TextX = rect.Left + height * level;
    }
    return plan;
}

} // namespace appc
