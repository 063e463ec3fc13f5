/*
 * Tracks which row and column headings of a grid are selected, as two sorted lists. After any
 * Select or Click, at most one of the lists is non-empty. It applies clicks with Shift and Ctrl,
 * and the drags that follow them. Click fixes a start heading and keeps a copy of the list as it
 * was. Drag rebuilds the list from that copy over the span swept so far.
 */
#include "qarn/L_HeadSel.h"

#include <algorithm>
#include <utility>

namespace qarn {

bool THeadingSelection::Contains(const std::vector<int>& list, int index) {
    return std::binary_search(list.begin(), list.end(), index);
}

void THeadingSelection::Set(std::vector<int>& list, int index, bool on) {
    // lower_bound keeps the list sorted and free of duplicates. For example, setting 4 in {2,5}
    // inserts it before 5.
    const auto at = std::lower_bound(list.begin(), list.end(), index);
    const bool present = at != list.end() && *at == index;
    if (on && !present)
        list.insert(at, index);
    else if (!on && present)
        list.erase(at);
}

bool THeadingSelection::IsSelected(THeadingKind kind, int index) const {
    return Contains(Selected(kind), index);
}

void THeadingSelection::Select(THeadingKind kind, int index, bool on) {
    // Selecting headings of one kind clears the other kind.
    List(kind == THeadingKind::Row ? THeadingKind::Column : THeadingKind::Row).clear();
    Set(List(kind), index, on);
}

void THeadingSelection::Clear() {
    rows_.clear();
    cols_.clear();
}

bool THeadingSelection::Click(THeadingKind kind, int index, bool shift, bool ctrl) {
    std::vector<int>& other =
        List(kind == THeadingKind::Row ? THeadingKind::Column : THeadingKind::Row);
    const bool otherWasSelected = !other.empty();
    other.clear();
    std::vector<int>& list = List(kind);
    atClick_ = list;
    shiftAtClick_ = shift;
    // Shift spans from the start heading and Ctrl adds to a selection: both
    // keep the start of an earlier click on headings of this kind.
    const bool keepStart =
        (shift || ctrl) && !otherWasSelected && startKind_ == kind && start_ >= 0;
    // This is returned so the caller can tell whether the start heading moved.
    const bool startChanged = !keepStart && (startKind_ != kind || start_ != index);
    if (!keepStart) {
        startKind_ = kind;
        start_ = index;
    }
    if (shift) {
        list.clear();
        for (int i = std::min(start_, index); i <= std::max(start_, index); ++i)
            list.push_back(i);
    } else if (ctrl) {
        Set(list, index, !Contains(list, index));
    } else {
        list.assign(1, index);
    }
    dragging_ = true;
    // A Ctrl click drags from the heading it toggled, not from a kept start.
    dragOrigin_ = ctrl && !shift ? index : start_;
    dragLow_ = dragHigh_ = index;
    return startChanged;
}

void THeadingSelection::Drag(int index) {
    if (!dragging_ || dragOrigin_ < 0)
        return;
    // dragLow_ and dragHigh_ only widen, so headings passed over and then left again can be
    // restored from atClick_.
    dragLow_ = std::min({dragLow_, index, dragOrigin_});
    dragHigh_ = std::max({dragHigh_, index, dragOrigin_});
    // Rebuilt in one pass, so that a drag over many headings stays linear.
    std::vector<int>& list = List(startKind_);
    // The whole current span takes the origin's present state. After a Ctrl click that cleared the
    // origin, the drag clears the span.
    const bool startState = Contains(list, dragOrigin_);
    const int low = std::min(dragOrigin_, index);
    const int high = std::max(dragOrigin_, index);
    std::vector<int> rebuilt;
    rebuilt.reserve(list.size());
    for (const int i : list)
        if (i < dragLow_)
            rebuilt.push_back(i);
    // Headings inside the swept range but outside the current span get back their state at the
    // click. After a Shift click they stay cleared.
    if (!shiftAtClick_)
        for (const int i : atClick_)
            if (i >= dragLow_ && i < low)
                rebuilt.push_back(i);
    if (startState)
        for (int i = low; i <= high; ++i)
            rebuilt.push_back(i);
    if (!shiftAtClick_)
        for (const int i : atClick_)
            if (i > high && i <= dragHigh_)
                rebuilt.push_back(i);
    // Headings beyond the swept range keep their current state.
    for (const int i : list)
        if (i > dragHigh_)
            rebuilt.push_back(i);
    list = std::move(rebuilt);
}

} // namespace qarn
