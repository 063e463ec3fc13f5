// Drawing the items of a combo box or list box as an outline: each item has
// a level (0 = top) and is drawn with grey tree lines in front of its text.
// The plan of an item (its lines and where its text goes) is worked out
// here without a widget; the Qt list views paint it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace appc {

// The nearest earlier item with a smaller level; -1 when there is none.
int OutlineParent(const std::vector<int>& levels, int index);
// The last item one level deeper among those that follow index before the
// first item of its level or less; -1 when there is none.
int OutlineLastChild(const std::vector<int>& levels, int index);

struct TOutlineRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

struct TOutlineLine {
    int X1 = 0;
    int Y1 = 0;
    int X2 = 0;
    int Y2 = 0;
    bool operator==(const TOutlineLine&) const = default;
};

// The tree lines' colour ($C0C0C0).
inline constexpr unsigned kOutlineLineColour = 0xC0C0C0;

struct TOutlineItemPlan {
    bool Draw = false; // false: the item is past the list; nothing is drawn
    std::vector<TOutlineLine> Lines;
    std::string Text;
    int TextX = 0;
    int TextY = 0;
};

// The pixel width of a text as the control's font draws it.
using TTextWidth = std::function<int(const std::string&)>;

// The plan of item index drawn in rect, each item height high. In the edit
// part of a combo box (editPart) no tree is drawn and a text too wide for
// the rectangle is cut from its end until it fits with "...".
TOutlineItemPlan PlanOutlineItem(const std::vector<std::string>& texts,
                                 const std::vector<int>& levels, int index, int height,
                                 const TOutlineRect& rect, bool editPart,
                                 const TTextWidth& textWidth);

} // namespace appc
