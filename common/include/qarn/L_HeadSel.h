// Selection of whole rows and columns by their headings, shared by the
// maker's table and the enhanced string grid: a plain click selects one
// heading, Ctrl toggles one, Shift selects the span from the start heading,
// and dragging spreads the start heading's state over the headings passed.
#pragma once

#include <vector>

namespace qarn {

enum class THeadingKind { Row, Column };

class THeadingSelection {
public:
    bool IsSelected(THeadingKind kind, int index) const;
    // The selected numbers, ascending.
    const std::vector<int>& Selected(THeadingKind kind) const {
        return kind == THeadingKind::Row ? rows_ : cols_;
    }
    bool Any() const { return !rows_.empty() || !cols_.empty(); }
    // Clears the other kind, then adds (on) or removes index.
    void Select(THeadingKind kind, int index, bool on);
    void Clear();

    // A click on a heading; answers whether the start heading changed (the
    // caller then moves its current cell into that row or column). A plain
    // click makes the clicked heading the start; shift and ctrl keep the start
    // of an earlier click unless headings of the other kind were selected.
    bool Click(THeadingKind kind, int index, bool shift, bool ctrl);
    // The mouse, still down, is over heading index of the clicked kind: the
    // headings from the start (a Ctrl click: the clicked one) to index take
    // its state, the others the drag passed go back to their state at the click.
    void Drag(int index);
    // The button went up: the drag ends.
    void Release() { dragging_ = false; }
    bool Dragging() const { return dragging_; }
    // The kind of the start heading.
    THeadingKind StartKind() const { return startKind_; }

private:
    std::vector<int>& List(THeadingKind kind) { return kind == THeadingKind::Row ? rows_ : cols_; }
    static bool Contains(const std::vector<int>& list, int index);
    static void Set(std::vector<int>& list, int index, bool on);

    std::vector<int> rows_;
    std::vector<int> cols_;
    // The start heading of the current or last click.
    THeadingKind startKind_ = THeadingKind::Row;
    int start_ = -1;
    // While the button is down: the list of the clicked kind as it was at the
    // click, whether Shift was held then, and the span the drag has covered.
    bool dragging_ = false;
    std::vector<int> atClick_;
    bool shiftAtClick_ = false;
    int dragOrigin_ = -1;
    int dragLow_ = 0;
    int dragHigh_ = 0;
};

} // namespace qarn
