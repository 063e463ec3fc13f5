#include "qarn/C_Outln.h"

namespace qarn {

bool TOutlineComboModel::AddItem(const std::string& text, int level, const void* data) {
    if (!LevelFits(level))
        return false;
    items_.push_back({text, level, data});
    if (itemIndex_ < 0)
        itemIndex_ = 0;
    return true;
}

void TOutlineComboModel::Clear() {
    items_.clear();
    itemIndex_ = -1;
}

bool TOutlineComboModel::LevelFits(int level) const {
    if (level == 0)
        return true;
    if (level < 0)
        return false;
    int current = -1;
    for (int i = Count() - 1; i >= 0 && current < 0; --i)
        if (items_[i].Level == 0)
            current = i;
    while (current >= 0) {
        const int at = items_[current].Level;
        if (at == level || at == level - 1)
            return true;
        current = LastChild(current);
    }
    return false;
}

int TOutlineComboModel::Parent(int index) const {
    for (int i = index - 1; i >= 0; --i)
        if (items_[i].Level < items_[index].Level)
            return i;
    return -1;
}

int TOutlineComboModel::LastChild(int index) const {
    int last = -1;
    for (int i = index + 1; i < Count() && items_[i].Level > items_[index].Level; ++i)
        if (items_[i].Level == items_[index].Level + 1)
            last = i;
    return last;
}

TOutlineDrawing
TOutlineComboModel::DrawItem(int index, TItemRect rect, bool editPart,
                             const std::function<int(const std::string&)>& textWidth) const {
    TOutlineDrawing drawing;
    if (index < 0 || index >= Count())
        return drawing;
    const TItem& item = items_[index];
    if (editPart) {
        drawing.TextX = rect.Left + 2;
        drawing.Text = item.Text;
        const int room = rect.Right - drawing.TextX;
        if (textWidth(drawing.Text) > room) {
            std::string shortened = item.Text;
            while (!shortened.empty() && textWidth(shortened + "...") > room)
                shortened.pop_back();
            drawing.Text = shortened + "...";
        }
        return drawing;
    }
    const int w = rect.Height();
    // The vertical line of a level's children stands half an indentation in.
    auto childLineX = [&](int level) { return rect.Left + level * w + w / 2; };
    for (int ancestor = Parent(index); ancestor >= 0; ancestor = Parent(ancestor))
        if (LastChild(ancestor) > index)
            drawing.Lines.push_back({childLineX(items_[ancestor].Level), rect.Top,
                                     childLineX(items_[ancestor].Level), rect.Bottom});
    if (item.Level >= 1) {
        const int x = childLineX(item.Level - 1);
        const int parent = Parent(index);
        const bool lastChild = parent >= 0 && LastChild(parent) == index;
        const int middle = rect.Top + w / 2;
        drawing.Lines.push_back({x, rect.Top, x, lastChild ? middle : rect.Bottom});
        drawing.Lines.push_back({x, middle, x + w * 100 / 120 / 2, middle});
    }
    drawing.TextX = rect.Left + item.Level * w + 2;
    drawing.Text = item.Text;
    return drawing;
}

void TOutlineComboModel::SetReadOnly(bool value, const TqarnController* controller) {
    if (value && !readOnly_) {
        keptColor_ = Color;
        keptFontColor_ = FontColor;
        if (controller) {
            Color = controller->ReadOnlyColor;
            FontColor = controller->ReadOnlyFontColor;
        }
    } else if (!value && readOnly_) {
        Color = keptColor_;
        FontColor = keptFontColor_;
    }
    readOnly_ = value;
}

} // namespace qarn
