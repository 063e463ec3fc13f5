// The outline combo box without a toolkit: items with outline levels, the
// rule which level may follow, and where the outline of an item is drawn.
#pragma once

#include "qarn/C_QARN.h"

#include <functional>
#include <string>
#include <vector>

namespace qarn {

// An item's rectangle by its edges (the dialogs' TRect is by its size).
struct TItemRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

struct TOutlineLine {
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool operator==(const TOutlineLine&) const = default;
};

// What the drawing of one item shows: lines in silver, then the text at TextX.
struct TOutlineDrawing {
    std::vector<TOutlineLine> Lines;
    int TextX = 0;
    std::string Text;
};

inline constexpr TColor kOutlineLineColor = 0xC0C0C0;

class TOutlineComboModel {
public:
    struct TItem {
        std::string Text;
        int Level = 0;
        const void* Data = nullptr;
    };

    // Appends the item when its level fits; selects item 0 when nothing is
    // selected. Answers whether it was added.
    bool AddItem(const std::string& text, int level, const void* data = nullptr);
    void Clear();
    bool LevelFits(int level) const;
    int Count() const { return static_cast<int>(items_.size()); }
    const TItem& Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index) { itemIndex_ = index; }

    // The nearest item before index with a lower level, or -1.
    int Parent(int index) const;
    // The last following item one level deeper before an item of the same or a
    // lower level, or -1.
    int LastChild(int index) const;

    // Item index drawn into rect: in the edit part the text is shortened to the
    // width with "..."; in the list each level indents by the item height.
    TOutlineDrawing DrawItem(int index, TItemRect rect, bool editPart,
                             const std::function<int(const std::string&)>& textWidth) const;

    // Read-only: disabled, skipped by tabbing, in the controller's read-only
    // colours; leaving read-only puts back the colours it had.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value, const TqarnController* controller);
    bool Enabled() const { return !readOnly_; }
    TColor Color = clWindow;
    TColor FontColor = clWindowText;

private:
    std::vector<TItem> items_;
    int itemIndex_ = -1;
    bool readOnly_ = false;
    TColor keptColor_ = clWindow;
    TColor keptFontColor_ = clWindowText;
};

} // namespace qarn
