/*
 * Runs interactive editing of map polylines: connecting lines at a shared node, joining them into
 * one, and holding lines for node editing and splitting. One tool window, made lazily through an
 * installable view factory and kept in a static slot, is placed and shown by each editor's base
 * constructor and hidden when the editor is destroyed; its Done, Cancel and option clicks reach
 * the editor through OnFinish and OnOption. Editors copy the view's geometries into TPolyLineList
 * lists keyed by item id and draw them with an inverting dotted pen, so drawing the same lines
 * again erases them; each change is drawn once to erase the old picture and once after the update.
 */
#include "appc/PolyEdit.h"

#include "appc/MapView.h"

#include <algorithm>
#include <utility>

namespace appc {

using morvane::TGeoInfo;
using morvane::TGeoPoint;

// --- The tool window ----------------------------------------------------------

TfrmPolyEdit::TfrmPolyEdit(std::unique_ptr<TPolyEditWindowView> view) : view_(std::move(view)) {}

void TfrmPolyEdit::Show() {
    visible_ = true;
    if (view_)
        view_->SetVisible(true);
}

void TfrmPolyEdit::Hide() {
    visible_ = false;
    if (view_)
        view_->SetVisible(false);
}

void TfrmPolyEdit::Place(int left, int top) {
    left_ = left;
    top_ = top;
    if (view_)
        view_->MoveTo(left, top);
}

void TfrmPolyEdit::ShowOption(int option) {
    // Options 1 and 2 show the choice and set it, 2 meaning intersection; any other value hides it
    // and keeps the last choice.
    optionVisible_ = option == 1 || option == 2;
    if (optionVisible_)
        intersection_ = option == 2;
    if (view_) {
        view_->SetOptionVisible(optionVisible_);
        view_->SetIntersection(intersection_);
    }
}

// The handlers are called through copies: a handler may end the editor,
// which takes them off the window.
void TfrmPolyEdit::btnDoneClick() {
    if (const auto handler = OnFinish)
        handler(true);
}

void TfrmPolyEdit::btnCancelClick() {
    if (const auto handler = OnFinish)
        handler(false);
}

void TfrmPolyEdit::OptionClick(bool intersection) {
    intersection_ = intersection;
    if (const auto handler = OnOption)
        handler(intersection);
}

namespace {

TPolyEditViewFactory& ViewFactory() {
    static TPolyEditViewFactory factory;
    return factory;
}

std::unique_ptr<TfrmPolyEdit>& WindowSlot() {
    static std::unique_ptr<TfrmPolyEdit> window;
    return window;
}

} // namespace

void SetPolyEditViewFactory(TPolyEditViewFactory factory) {
    ViewFactory() = std::move(factory);
}

TfrmPolyEdit& PolyEditWindow() {
    if (!WindowSlot())
        WindowSlot() = std::make_unique<TfrmPolyEdit>(ViewFactory() ? ViewFactory()() : nullptr);
    return *WindowSlot();
}

void FreePolyEditWindow() {
    WindowSlot().reset();
}

// --- Geometry helpers ---------------------------------------------------------

namespace {

double NodeDistance(const TGeoInfo& a, int i, const TGeoInfo& b, int j) {
    const TGeoPoint p = a.GetPoint(i);
    const TGeoPoint q = b.GetPoint(j);
    return morvane::PointDistance(p.X, p.Y, q.X, q.Y);
}

// Moves node index of line to x, y; its M and H stay.
void MoveNode(TGeoInfo& line, int index, double x, double y) {
    TGeoPoint point = line.GetPoint(index);
    point.X = x;
    point.Y = y;
    line.SetPoint(index, point);
}

// The crossing of the lines through the end segments (node End and its
// neighbour) of a and b; False when they are parallel or a line has no end
// segment.
bool EndSegmentCrossing(const TGeoInfo& a, int endA, const TGeoInfo& b, int endB, double& x,
                        double& y) {
    if (a.Count() < 2 || b.Count() < 2)
        return false;
    const TGeoPoint p = a.GetPoint(endA);
    const TGeoPoint pn = a.GetPoint(endA == 0 ? 1 : endA - 1);
    const TGeoPoint q = b.GetPoint(endB);
    const TGeoPoint qn = b.GetPoint(endB == 0 ? 1 : endB - 1);
    const double rx = p.X - pn.X, ry = p.Y - pn.Y;
    const double sx = q.X - qn.X, sy = q.Y - qn.Y;
    const double cross = rx * sy - ry * sx;
    if (cross == 0)
        return false;
    // t is the distance along a's end segment from its end node to the crossing: a from (0,0) to
    // (1,0) with end 1, and b ending at (3,1) with neighbour (3,2), give cross -1, t 2 and the
    // point (3,0).
    const double t = ((q.X - p.X) * sy - (q.Y - p.Y) * sx) / cross;
    x = p.X + t * rx;
    y = p.Y + t * ry;
    return true;
}

} // namespace

// Returns 1 for first-first, 2 for a's first and b's last, 3 for a's last and b's first, and 4 for
// last-last nodes; ties fall to the later case. Both geometries must have at least one node.
int ClosestEnds(const TGeoInfo& a, const TGeoInfo& b) {
    const int lastA = a.Count() - 1;
    const int lastB = b.Count() - 1;
    const double da = NodeDistance(a, 0, b, 0);
    const double db = NodeDistance(a, 0, b, lastB);
    const double dc = NodeDistance(a, lastA, b, 0);
    const double dd = NodeDistance(a, lastA, b, lastB);
    if (da < db && da < dc && da < dd)
        return 1;
    if (db < dc && db < dd)
        return 2;
    if (dc < dd)
        return 3;
    return 4;
}

TGeoInfoPtr CopyGeoInfo(const TGeoInfo& geometry) {
    auto copy = std::make_unique<TGeoInfo>();
    copy->Assign(&geometry);
    return copy;
}

// Keeps insertion order; an id already present has its geometry replaced in place, so it keeps its
// position.
void TPolyLineList::Put(std::int32_t id, TGeoInfoPtr geometry) {
    const auto found = std::find_if(lines_.begin(), lines_.end(),
                                    [id](const auto& line) { return line.first == id; });
    if (found != lines_.end())
        found->second = std::move(geometry);
    else
        lines_.emplace_back(id, std::move(geometry));
}

const TGeoInfo* TPolyLineList::Find(std::int32_t id) const {
    const auto found = std::find_if(lines_.begin(), lines_.end(),
                                    [id](const auto& line) { return line.first == id; });
    return found == lines_.end() ? nullptr : found->second.get();
}

// --- Base editor --------------------------------------------------------------

TBasePolyEditer::TBasePolyEditer(TMapViewAbstract& view, int option, int top, int left)
    : OnStatusText([&view](const std::string& text) { view.ShowStatus(text); }), view_(view) {
    TfrmPolyEdit& window = PolyEditWindow();
    window.Place(left, top);
    window.ShowOption(option);
    window.Show();
}

// A window freed already (at shut-down) is not made again.
TBasePolyEditer::~TBasePolyEditer() {
    if (TfrmPolyEdit* window = WindowSlot().get()) {
        // Clearing the handlers leaves the window with nothing from this editor to call.
        window->OnFinish = nullptr;
        window->OnOption = nullptr;
        window->Hide();
    }
}

void TBasePolyEditer::StatusText(const std::string& text) {
    if (OnStatusText)
        OnStatusText(text);
}

void TBasePolyEditer::DrawLines(const std::vector<const TGeoInfo*>& lines, bool closed) {
    TMapCanvas& canvas = view_.Canvas();
    const TMapPen saved = canvas.Pen();
    canvas.SetPen({.Mode = TPenMode::pmNotXor,
                   .Style = TPenStyle::psDot,
                   .Color = clBlack,
                   .Width = saved.Width});
    for (const TGeoInfo* line : lines) {
        for (int i = 0; i + 1 < line->Count(); ++i)
            view_.DrawSegment(line->GetLPoint(i), line->GetLPoint(i + 1));
        // Only shapes of type 5 with more than two nodes have their last node joined back to the
        // first.
        if (closed && line->ShapeType == 5 && line->Count() > 2)
            view_.DrawSegment(line->GetLPoint(line->Count() - 1), line->GetLPoint(0));
    }
    canvas.SetPen(saved);
}

void TBasePolyEditer::DrawList(const TPolyLineList& list, bool closed) {
    std::vector<const TGeoInfo*> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(&list.Line(i));
    DrawLines(lines, closed);
}

// --- Connecting ---------------------------------------------------------------

bool TConnectPolyEditer::SelectLine(std::int32_t id, bool average) {
    const TGeoInfo* line = view_.ItemGeometry(id);
    if (line == nullptr || line->Count() == 0)
        return false;
    // The first line only starts the chain; selected_ keeps the untouched geometry, working_ the
    // edited one and drawn_ what is on screen.
    if (selected_.Count() == 0) {
        selected_.Put(id, CopyGeoInfo(*line));
        working_.Put(id, CopyGeoInfo(*line));
        drawn_.Put(id, CopyGeoInfo(*line));
        DrawList(drawn_, false);
        return true;
    }
    // Later lines must be of the first line's item type and not chosen before.
    if (view_.ItemType(id) != view_.ItemType(selected_.Id(0)) || selected_.Contains(id))
        return false;

    // The new line is connected to the line selected last, at their nearest ends.
    const std::int32_t lastId = working_.Id(working_.Count() - 1);
    TGeoInfoPtr g = CopyGeoInfo(working_.Last());
    TGeoInfoPtr l = CopyGeoInfo(*line);
    const int k = ClosestEnds(*g, *l);
    // Cases 1 and 2 use the start of the last line and 3 and 4 its end; cases 1 and 3 use the
    // start of the new line.
    const int endG = k <= 2 ? 0 : g->Count() - 1;
    const int endL = (k == 1 || k == 3) ? 0 : l->Count() - 1;
    double x = 0;
    double y = 0;
    // Both ends move either to their midpoint or to where the lines through their end segments
    // cross.
    if (average) {
        const TGeoPoint p = g->GetPoint(endG);
        const TGeoPoint q = l->GetPoint(endL);
        x = (p.X + q.X) / 2;
        y = (p.Y + q.Y) / 2;
    } else if (!EndSegmentCrossing(*g, endG, *l, endL, x, y)) {
        view_.Beep();
        StatusText("Lines cannot be connected - lines parallel");
        return false;
    }
    MoveNode(*g, endG, x, y);
    MoveNode(*l, endL, x, y);

    // Drawing drawn_ now erases the old picture; after the updates it is drawn again with both
    // moved ends.
    DrawList(drawn_, false);
    selected_.Put(id, CopyGeoInfo(*line));
    // Put replaces the earlier line's entry, so its moved end carries into the next connection.
    working_.Put(lastId, CopyGeoInfo(*g));
    drawn_.Put(lastId, std::move(g));
    working_.Put(id, CopyGeoInfo(*l));
    drawn_.Put(id, std::move(l));
    DrawList(drawn_, false);
    return true;
}

// --- Joining ------------------------------------------------------------------

TJoinPolyEditer::TJoinPolyEditer(TMapViewAbstract& view, int option, int top, int left,
                                 std::function<bool(std::int32_t, std::int32_t)> permission)
    : TBasePolyEditer(view, option, top, left), permission_(std::move(permission)) {}

bool TJoinPolyEditer::SelectLine(std::int32_t id) {
    const TGeoInfo* line = view_.ItemGeometry(id);
    if (line == nullptr || line->Count() == 0)
        return false;
    if (selected_.Count() == 0) {
        selected_.Put(id, CopyGeoInfo(*line));
        results_.Put(id, CopyGeoInfo(*line));
        DrawLines({&results_.Last()}, false);
        return true;
    }
    const std::int32_t firstId = selected_.Id(0);
    if (view_.ItemType(id) != view_.ItemType(firstId) || selected_.Contains(id))
        return false;
    // With no permission function, no second line can be joined.
    if (!permission_ || !permission_(id, firstId)) {
        view_.Beep();
        StatusText("Lines cannot be joined - line properties are not equal");
        return false;
    }
    DrawLines({&results_.Last()}, false);
    TGeoInfoPtr g = CopyGeoInfo(results_.Last());
    // The nearest ends meet: the line goes in front of the result's first
    // node or after its last, turned where its other end is nearer.
    static constexpr int kAddMode[] = {3, 2, 0, 1};
    g->AddGeoInfo(*line, kAddMode[ClosestEnds(*g, *line) - 1]);
    g->RemoveDuplicatePoints();
    selected_.Put(id, CopyGeoInfo(*line));
    // Put appends the new id, so Last is now the grown line, which the next selection extends
    // further.
    results_.Put(id, std::move(g));
    DrawLines({&results_.Last()}, false);
    return true;
}

// --- Adding and removing nodes, splitting -------------------------------------

void TAddRemovePolyEditer::SetLine(std::int32_t id) {
    const TGeoInfo* line = view_.ItemGeometry(id);
    // An id without geometry is ignored.
    if (line == nullptr)
        return;
    lines_.Put(id, CopyGeoInfo(*line));
    DrawList(lines_, true);
    view_.DrawNodes(lines_.Last());
}

void TSplitPolyEditer::SetLine(std::int32_t id) {
    pieces_.clear();
    lineId_ = id;
    const TGeoInfo* line = view_.ItemGeometry(id);
    // The id is kept even when the view has no geometry for it; line_ is then null.
    line_ = line ? CopyGeoInfo(*line) : nullptr;
}

void TSplitPolyEditer::AddPiece(TGeoInfoPtr piece) {
    pieces_.push_back(std::move(piece));
}

} // namespace appc
