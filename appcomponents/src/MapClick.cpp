/*
 * Drives the map view's click modes and the input geometry drawn while clicking. SetClickMode is
 * the guarded way to switch: it ends the old mode's event and drops any polyline editors.
 * EnterMode then stores the mode and shows its status text, and SetUpMode sets the cursor, pen or
 * editor, falling back to mode 0 where a mode cannot start. MakeInputGeometry turns clicked nodes
 * into the final rectangle, circle or corner rectangle once their count fits the shape, and
 * MeasureText and DrawInputGeometry work from the view's input and dragged geometry.
 * StartElementPick enters pick mode 23 only from modes 0, 1 and 21.
 */
#include "appc/MapClick.h"

#include "appc/MapView.h"
#include "appc/PolyEdit.h"
#include "plat/ScopeExit.h"
#include "plat/Text.h"
#include "qarn/L_IdList.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace appc {

using morvane::TGeoInfo;
using morvane::TGeoLPoint;
using morvane::TGeoPoint;
using morvane::TIntPoint;

namespace {

// Shape type codes held in TGeoInfo::ShapeType; DrawInputGeometry masks off the top bit before
// matching them.
constexpr std::uint8_t kShapePoint = 1;
constexpr std::uint8_t kShapeTwoPoint = 2;
constexpr std::uint8_t kShapeRectangle = 3;
constexpr std::uint8_t kShapePolyline = 4;
constexpr std::uint8_t kShapePolygon = 5;
constexpr std::uint8_t kShapeTwoCorner = 6;

// Nodes in the polygon drawn for a circle, one every 12 degrees.
constexpr int kCircleNodes = 30;

// The rectangle from corners P0, P1 and a point P2 on the opposite side:
// node 2 moves square to P0-P1 and the fourth corner replaces node 3 or is
// appended.
void CompleteRectangle(TGeoInfo& geo) {
    const TGeoPoint p0 = geo.GetPoint(0);
    const TGeoPoint p1 = geo.GetPoint(1);
    TGeoPoint p2 = geo.GetPoint(2);
    const double dx = p1.X - p0.X;
    const double dy = p1.Y - p0.Y;
    const double length2 = dx * dx + dy * dy;
    // When P0 and P1 are nearly the same point there is no direction, so the nodes stay as
    // clicked.
    if (length2 < 0.0001)
        return;
    // (dy, -dx) is square to P0-P1 and t scales it to reach P2's side. For example P0 (0,0), P1
    // (10,0), P2 (7,5) give t = -0.5, so P2 becomes (10,5) and the fourth corner (0,5).
    const double t = (dy * (p2.X - p1.X) - dx * (p2.Y - p1.Y)) / length2;
    p2.X = p1.X + dy * t;
    p2.Y = p1.Y - dx * t;
    geo.SetPoint(2, p2);
    const double x3 = p0.X + dy * t;
    const double y3 = p0.Y - dx * t;
    if (geo.Count() == 4) {
        TGeoPoint p3 = geo.GetPoint(3);
        p3.X = x3;
        p3.Y = y3;
        geo.SetPoint(3, p3);
    } else {
        // The new corner takes M and H from node 2.
        geo.AddPoint({.X = x3, .Y = y3, .M = p2.M, .H = p2.H});
    }
}

// Treats nodes 0 and 1 as the ends of a diameter and replaces all nodes with kCircleNodes points
// on that circle, with M and H zero. For example (0,0) and (10,0) give centre (5,0), radius 5 and
// first node (10,0). A radius under 1 leaves the nodes as they are.
void CompleteCircle(TGeoInfo& geo) {
    const TGeoPoint p0 = geo.GetPoint(0);
    const TGeoPoint p1 = geo.GetPoint(1);
    const double cx = (p0.X + p1.X) / 2;
    const double cy = (p0.Y + p1.Y) / 2;
    const double radius = morvane::PointDistance(cx, cy, p0.X, p0.Y);
    if (radius < 1)
        return;
    geo.Clear();
    for (int i = 0; i < kCircleNodes; ++i) {
        const double angle = i * 2 * std::numbers::pi / kCircleNodes;
        geo.AddPoint({.X = cx + radius * std::cos(angle),
                      .Y = cy + radius * std::sin(angle),
                      .M = 0,
                      .H = 0});
    }
}

// From two opposite corners, builds the axis-aligned rectangle in the order A, (A.X,B.Y), B,
// (B.X,A.Y) and marks the shape a rectangle.
void CompleteTwoCorners(TGeoInfo& geo) {
    const TGeoLPoint a = geo.GetLPoint(0);
    const TGeoLPoint b = geo.GetLPoint(1);
    geo.Clear();
    geo.AddLPoint({.X = a.X, .Y = a.Y, .M = 0, .H = 0});
    geo.AddLPoint({.X = a.X, .Y = b.Y, .M = 0, .H = 0});
    geo.AddLPoint({.X = b.X, .Y = b.Y, .M = 0, .H = 0});
    geo.AddLPoint({.X = b.X, .Y = a.Y, .M = 0, .H = 0});
    geo.ShapeType = kShapeRectangle;
}

// Modes that receive kModeEventEnd from SetClickMode when they are left.
bool EndsWithEvent(std::uint8_t mode) {
    return mode == 1 || (mode >= 5 && mode <= 13) || mode == 15 || mode == 24;
}

// Modes without a case give empty text; mode 13 shows the live measurement.
std::string ModeText(const TMapViewAbstract& view, std::uint8_t mode) {
    switch (mode) {
    case 0:
        return "##";
    case 1:
        return GetInputShape(view) == kShapePoint ? "Click desired position of item"
                                                  : "Click position of new node";
    case 2:
        return "Drag and release the mouse button to reposition selected node";
    case 3:
        return "Drag and release the mouse button to reposition the item";
    case 4:
        return "Drag and release the mouse button to position the items";
    case 5:
    case 7:
        return "Click position to add or insert a new node.";
    case 6:
    case 8:
        return "Click node on selected line to be removed.";
    case 9:
        return "Polyline edit - click position to break line.";
    case 10:
        return "Polyline edit - selected line to be joined.";
    case 11:
    case 12:
        return "Polyline edit - click lines to be connected.";
    case 13:
        return MeasureText(view);
    case 16:
        return "Click and drag mouse to pan model";
    case 20:
        return "Drag and release the mouse button to indicate the selection window";
    default:
        return {};
    }
}

// Not-xor drawing restores the pixels when the same shape is drawn twice, so an outline can be
// erased by drawing it again.
TMapPen ModePen(TPenStyle style) {
    return {.Mode = TPenMode::pmNotXor, .Style = style, .Color = clBlack, .Width = 1};
}

// Declared ahead because RunSelectionAction and SetUpMode fall back to mode 0 through it.
void EnterMode(TMapViewAbstract& view, std::uint8_t mode);

// The corner of the map view where the editors' window goes.
void PlaceEditor(TMapViewAbstract& view, int& left, int& top) {
    const TMapLayout layout = view.Layout();
    // Left is 2 pixels in from the main form's left edge.
    left = layout.MainFormLeft + 2;
    top = layout.MainFormTop + layout.ViewHeight - layout.ViewTop - layout.ControlHeight;
}

void StartConnectEditor(TMapViewAbstract& view, std::uint8_t mode) {
    int left = 0;
    int top = 0;
    PlaceEditor(view, left, top);
    // Mode 11 opens the connect editor with kind 1, mode 12 with kind 2.
    view.ConnectEditor = std::make_unique<TConnectPolyEditer>(view, mode == 11 ? 1 : 2, top, left);
    TfrmPolyEdit& window = PolyEditWindow();
    // The shared edit window's handlers are replaced on each start, so they act for this view.
    window.OnFinish = [&view](bool done) {
        view.ModeEvent(view.ClickMode, done ? kModeEventFinish : kModeEventEnd);
    };
    // Toggling between 11 and 12 writes ClickMode directly, so the editor is kept rather than
    // rebuilt through SetClickMode; in other modes the option is ignored.
    window.OnOption = [&view](bool intersection) {
        if (view.ClickMode == 11 || view.ClickMode == 12)
            view.ClickMode = intersection ? 12 : 11;
    };
    // A current line id of 0 means none; otherwise the line is selected at once, with the flag
    // true only in mode 11.
    if (const std::int32_t line = view.CurrentLineId(); line != 0)
        view.ConnectEditor->SelectLine(line, mode == 11);
}

void StartOtherEditor(TMapViewAbstract& view, std::uint8_t mode) {
    int left = 0;
    int top = 0;
    PlaceEditor(view, left, top);
    const std::int32_t line = view.CurrentLineId();
    // Modes 7 and 8 share the add/remove editor and 9 splits; any other mode, 10 from SetUpMode,
    // joins under JoinPermission.
    if (mode == 7 || mode == 8) {
        view.AddRemoveEditor = std::make_unique<TAddRemovePolyEditer>(view, 0, top, left);
        view.AddRemoveEditor->SetLine(line);
    } else if (mode == 9) {
        view.SplitEditor = std::make_unique<TSplitPolyEditer>(view, 0, top, left);
        view.SplitEditor->SetLine(line);
    } else {
        view.JoinEditor =
            std::make_unique<TJoinPolyEditer>(view, 0, top, left, view.JoinPermission);
        if (line != 0)
            view.JoinEditor->SelectLine(line);
    }
}

// For mode 14 and 21: the action on the hub's selection, then back to mode 0.
void RunSelectionAction(TMapViewAbstract& view, std::uint8_t mode) {
    // Mode 14 runs SelectionAction and mode 21 runs ItemsAction; with no action set it goes
    // straight back to mode 0.
    const TItemAction& action = mode == 14 ? view.SelectionAction : view.ItemsAction;
    if (action) {
        const std::unique_ptr<qarn::TLongIntListCom> selection = view.GetSelectedItems();
        // Either way the selection, as the action left it, is written back to the view. Mode 21
        // also resets the item source first and processes messages before writing back.
        if (mode == 14) {
            view.NotifyBeforeItemsAction();
            action(*selection);
            view.SetSelectedItems(*selection);
        } else {
            view.ResetItemSource();
            action(*selection);
            view.ProcessMessages();
            view.SetSelectedItems(*selection);
            view.NotifyItemsActionDone();
        }
    }
    EnterMode(view, 0);
}

void SetUpMode(TMapViewAbstract& view, std::uint8_t mode) {
    switch (mode) {
    case 0:
        view.SetCursor(kCursorDefault);
        break;
    case 1:
        // A read-only view drops to mode 0, and the EnterMode there overwrites ClickMode.
        if (view.ReadOnly)
            return EnterMode(view, 0);
        view.ResetItemSource();
        view.SetCursor(kCursorCross);
        view.PenSettings = ModePen(TPenStyle::psSolid);
        break;
    case 2:
    case 3:
    case 4:
        if (view.ReadOnly)
            return EnterMode(view, 0);
        view.PenSettings = ModePen(TPenStyle::psDot);
        DrawInputGeometry(view);
        break;
    case 7:
    case 8:
    case 9:
    case 10:
        StartOtherEditor(view, mode);
        break;
    case 11:
    case 12:
        StartConnectEditor(view, mode);
        break;
    case 13:
        view.PenSettings = ModePen(TPenStyle::psSolid);
        view.SetCursor(kCursorMeasure);
        break;
    case 14:
    case 21:
        RunSelectionAction(view, mode);
        break;
    case 15:
        view.SetCursor(kCursorSelectionWindow);
        SetInputShape(view, kShapeTwoCorner);
        view.PenSettings = ModePen(TPenStyle::psDot);
        break;
    case 16:
        view.SetCursor(kCursorPan);
        break;
    case 20:
        view.SetCursor(kCursorSelectionWindow);
        view.PenSettings = ModePen(TPenStyle::psDot);
        break;
    case 23:
        view.SetCursor(kCursorPick);
        break;
    case 24:
        // Mode 24 needs TwoPointAction set, otherwise it falls back to mode 0.
        if (!view.TwoPointAction)
            return EnterMode(view, 0);
        view.SetCursor(kCursorCross);
        SetInputShape(view, kShapeTwoPoint);
        view.PenSettings = ModePen(TPenStyle::psSolid);
        break;
    default:
        break;
    }
}

void EnterMode(TMapViewAbstract& view, std::uint8_t mode) {
    view.ClickMode = mode;
    // Any drag offset from the old mode is dropped.
    view.DragOffset = {0, 0};
    // Pick mode 23 keeps whatever status text was already shown.
    if (mode != 23)
        view.ShowStatus(ModeText(view, mode));
    SetUpMode(view, mode);
}

} // namespace

void SetInputShape(TMapViewAbstract& view, std::uint8_t shape) {
    view.Input.Geometry.Clear();
    view.Input.Geometry.ShapeType = shape;
}

std::uint8_t GetInputShape(const TMapViewAbstract& view) {
    return view.Input.Geometry.ShapeType;
}

// Gives the least and most node counts for the input shape; a Most of -1 means no upper limit, and
// unknown shapes give {0,0}.
TNodeBounds InputNodeBounds(const TInputGeometry& input) {
    switch (input.Geometry.ShapeType) {
    case kShapePoint:
        return {1, 1};
    case kShapeTwoPoint:
    case kShapeTwoCorner:
        return {2, 2};
    case kShapeRectangle:
        return {3, 4};
    case kShapePolyline:
        return {2, -1};
    case kShapePolygon:
        if (input.SubKind == kPolygonRectangle)
            return {3, 4};
        if (input.SubKind == kPolygonCircle)
            return {2, 2};
        return {3, -1};
    default:
        return {0, 0};
    }
}

std::unique_ptr<TGeoInfo> MakeInputGeometry(const TInputGeometry& input) {
    auto geo = std::make_unique<TGeoInfo>();
    geo->Assign(&input.Geometry);
    const TNodeBounds bounds = InputNodeBounds(input);
    const int count = geo->Count();
    // Outside the bounds the copy comes back as clicked; for example a rectangle with 2 nodes is
    // not completed.
    if (count < bounds.Least || (bounds.Most >= 0 && count > bounds.Most))
        return geo;
    const std::uint8_t shape = geo->ShapeType;
    if (shape == kShapeRectangle ||
        (shape == kShapePolygon && input.SubKind == kPolygonRectangle)) {
        geo->ShapeType = kShapeRectangle;
        CompleteRectangle(*geo);
    } else if (shape == kShapePolygon && input.SubKind == kPolygonCircle) {
        CompleteCircle(*geo);
    } else if (shape == kShapeTwoCorner) {
        CompleteTwoCorners(*geo);
    }
    return geo;
}

void SetClickMode(TMapViewAbstract& view, std::uint8_t mode) {
    // A request made while a switch is running, or on a view being destroyed or locked, is ignored
    // and the mode stays as it was.
    if (view.Switching || view.Destroying || view.Locked)
        return;
    // The view's switch guard is held for one switch, given back on every way out.
    view.Switching = true;
    const auto switched = plat::OnScopeExit([&view] { view.Switching = false; });
    // Leaving mode 22 only returns to mode 0: the requested mode is not entered and there is no
    // repaint.
    if (view.ClickMode == 22) {
        view.ClickMode = 0;
        return;
    }
    if (EndsWithEvent(view.ClickMode))
        view.ModeEvent(view.ClickMode, kModeEventEnd);
    // The editors live as long as their mode.
    view.ConnectEditor.reset();
    view.JoinEditor.reset();
    view.AddRemoveEditor.reset();
    view.SplitEditor.reset();
    EnterMode(view, mode);
    // Repaint runs even when SetUpMode fell back to mode 0.
    view.Repaint();
}

std::string MeasureText(const TMapViewAbstract& view) {
    // The mouse position is added as a provisional last node, so the last segment runs to the
    // cursor.
    const std::unique_ptr<TGeoInfo> geo = MakeInputGeometry(view.Input);
    geo->AddPoint({.X = view.MouseX, .Y = view.MouseY, .M = 0, .H = 0});
    const int count = geo->Count();
    if (count < 2)
        return {};
    std::vector<double> lengths;
    for (int i = 0; i + 1 < count; ++i) {
        const TGeoPoint a = geo->GetPoint(i);
        const TGeoPoint b = geo->GetPoint(i + 1);
        lengths.push_back(morvane::PointDistance(a.X, a.Y, b.X, b.Y));
    }
    // Measured distance sums every segment but the last. For example nodes (0,0) and (3,4) with
    // the mouse at (3,10) give measured 5 and segment 6, both shown with two decimals.
    double measured = 0;
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i)
        measured += lengths[i];
    const auto fixed = [](double value) {
        return plat::FloatToStrF(value, plat::TFloatFormat::ffFixed, 12, 2);
    };
    return "Measured distance = " + fixed(measured) + "  Segment length = " + fixed(lengths.back());
}

void DrawInputGeometry(TMapViewAbstract& view) {
    // Draws the dragged geometry, not the input geometry, shifted by DragOffset in screen pixels.
    const TGeoInfo& geo = view.Dragged;
    if (geo.Count() == 0)
        return;
    std::vector<TIntPoint> points;
    for (int i = 0; i < geo.Count(); ++i) {
        const TIntPoint p = view.ToScreen(geo.GetLPoint(i));
        points.push_back({p.X + view.DragOffset.X, p.Y + view.DragOffset.Y});
    }
    TMapCanvas& canvas = view.Canvas();
    canvas.SetPen(view.PenSettings);
    // The top bit of the shape type is masked off. A point is drawn as a square 2 pixels each side
    // of it, and shape types without a case draw nothing.
    switch (geo.ShapeType & 0x7F) {
    case kShapePoint:
        canvas.Rectangle({points[0].X - 2, points[0].Y - 2}, {points[0].X + 2, points[0].Y + 2});
        break;
    case kShapeTwoPoint:
    case kShapePolyline:
        canvas.Polyline(points);
        break;
    case kShapeRectangle:
    case kShapePolygon:
        canvas.Polygon(points);
        break;
    default:
        break;
    }
    view.FlushTransform();
}

bool StartElementPick(TMapViewAbstract& view, std::uint16_t itemType, std::int32_t itemId) {
    const std::uint8_t mode = view.ClickMode;
    // Picking starts only from modes 0, 1 and 21, on an active view, for a nonzero item type.
    if ((mode != 0 && mode != 1 && mode != 21) || !view.Active || itemType == 0)
        return false;
    // An item id of 0 skips the check that the view holds the item.
    if (itemId != 0 && !view.HasItem(itemId))
        return false;
    // The pick target is stored even when the switch below does not happen.
    view.PickType = itemType;
    view.PickId = itemId;
    SetClickMode(view, 23);
    // A switch under way ignores the request: then the pick is not taken.
    return view.ClickMode == 23;
}

bool RequestElementPick(TMapWindow* window, std::uint16_t itemType, std::int32_t itemId) {
    // A null window, or a window without a map view, gives false.
    TMapViewAbstract* view = window ? window->MapView() : nullptr;
    return view != nullptr && StartElementPick(*view, itemType, itemId);
}

TMapViewAbstract::TMapViewAbstract() = default;
TMapViewAbstract::~TMapViewAbstract() = default;

// Both ends are turned into screen points and joined with the canvas's current pen.
void TMapViewAbstract::DrawSegment(const TGeoLPoint& from, const TGeoLPoint& to) {
    Canvas().Line(ToScreen(from), ToScreen(to));
}

} // namespace appc
