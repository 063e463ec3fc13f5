/*
 * Exercises the map click code against a fake map view: MakeInputGeometry completing clicked nodes
 * into shapes, MeasureText, element picks, SetClickMode's switch between numbered modes and
 * DrawInputGeometry. SetClickMode is checked for its cursors, pens, status texts, end events,
 * actions and line editors. The fake view records what the code does in Log, Status, Cursor,
 * PenSettings and CanvasRecord, and most checks compare those records with an expected sequence.
 * The mode tests share one fixture view. TearDown frees the poly edit window, so a window shown by
 * one test does not carry over to the next.
 */
#include "appc/MapClick.h"

#include "FakeMapView.h"
#include "appc/PolyEdit.h"
#include "plat/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using appc::testing::TFakeMapView;
using morvane::TGeoInfo;
using morvane::TGeoLPoint;
using TNodes = std::vector<std::pair<double, double>>;
using TLog = std::vector<std::string>;

// Collects the metre coordinates of each node, so that whole geometries compare as one vector of
// pairs.
TNodes Nodes(const TGeoInfo& geo) {
    TNodes nodes;
    for (int i = 0; i < geo.Count(); ++i)
        nodes.emplace_back(geo.GetPoint(i).X, geo.GetPoint(i).Y);
    return nodes;
}

// Replaces the input with the given nodes. Every node gets ground level 3 and height 4, which the
// corner test below follows into the completed corners.
void SetInput(appc::TInputGeometry& input, std::uint8_t shape, std::uint8_t subKind,
              const TNodes& nodes) {
    input.Geometry.Clear();
    input.Geometry.ShapeType = shape;
    input.SubKind = subKind;
    for (const auto& [x, y] : nodes)
        input.Geometry.AddPoint({.X = x, .Y = y, .M = 3, .H = 4});
}

// Each case clicks nodes for a shape and sub kind, and shows when a shape is completed and when
// the clicks pass through unchanged. In the slanted case the first edge (0,0)-(3,4) has length 5
// and unit normal (-0.8,0.6). The third node (3,9) lies 3 along that normal, so the far corners
// are (3,4)+(-2.4,1.8) = (0.6,5.8) and (-2.4,1.8).
TEST(MakeInputGeometryTest, CompletesShapesWithinTheirNodeBounds) {
    struct TCase {
        const char* Name;
        std::uint8_t Shape;
        std::uint8_t SubKind;
        TNodes Input;
        std::uint8_t ExpectedShape;
        TNodes Expected;
    };
    // A rectangle needs a third node off a first edge of nonzero length: with only two nodes, or
    // with the first two together, nothing is completed. A clicked fourth node is replaced. Sub
    // kind 1 polygons become shape 3 only from three nodes. Two opposite corners of shape 6 give
    // an axis-aligned shape 3 box.
    const TCase cases[] = {
        {"rectangle from three",
         3,
         0,
         {{0, 0}, {10, 0}, {7, 5}},
         3,
         {{0, 0}, {10, 0}, {10, 5}, {0, 5}}},
        {"rectangle from four",
         3,
         0,
         {{0, 0}, {10, 0}, {7, 5}, {-3, 8}},
         3,
         {{0, 0}, {10, 0}, {10, 5}, {0, 5}}},
        {"slanted rectangle",
         3,
         0,
         {{0, 0}, {3, 4}, {3, 9}},
         3,
         {{0, 0}, {3, 4}, {0.6, 5.8}, {-2.4, 1.8}}},
        {"collinear third node: zero width",
         3,
         0,
         {{0, 0}, {10, 0}, {20, 0}},
         3,
         {{0, 0}, {10, 0}, {10, 0}, {0, 0}}},
        {"first two nodes together", 3, 0, {{5, 5}, {5, 5}, {9, 9}}, 3, {{5, 5}, {5, 5}, {9, 9}}},
        {"rectangle with two nodes", 3, 0, {{0, 0}, {10, 0}}, 3, {{0, 0}, {10, 0}}},
        {"polygon rectangle",
         5,
         1,
         {{0, 0}, {10, 0}, {7, 5}},
         3,
         {{0, 0}, {10, 0}, {10, 5}, {0, 5}}},
        {"polygon rectangle with five nodes",
         5,
         1,
         {{0, 0}, {10, 0}, {7, 5}, {1, 1}, {2, 2}},
         5,
         {{0, 0}, {10, 0}, {7, 5}, {1, 1}, {2, 2}}},
        {"circle below 1 m", 5, 2, {{0, 0}, {1, 0}}, 5, {{0, 0}, {1, 0}}},
        {"two corners", 6, 0, {{1, 2}, {5, 7}}, 3, {{1, 2}, {1, 7}, {5, 7}, {5, 2}}},
        {"two corners with three nodes",
         6,
         0,
         {{1, 2}, {5, 7}, {8, 8}},
         6,
         {{1, 2}, {5, 7}, {8, 8}}},
        {"free polygon", 5, 0, {{0, 0}, {10, 0}, {7, 5}}, 5, {{0, 0}, {10, 0}, {7, 5}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        appc::TInputGeometry input;
        SetInput(input, c.Shape, c.SubKind, c.Input);
        const auto geo = appc::MakeInputGeometry(input);
        EXPECT_EQ(geo->ShapeType, c.ExpectedShape);
        EXPECT_EQ(Nodes(*geo), c.Expected);
        // The input itself stays as clicked.
        EXPECT_EQ(Nodes(input.Geometry), c.Input);
    }
}

// In these expectations the long values are 100 times the metre values, so M 3 reads as 300. The
// derived fourth corner takes the ground level and height of the clicked nodes. Once a fourth node
// is clicked, its own long M 7 and H 8 are kept instead.
TEST(MakeInputGeometryTest, RectangleCornersKeepGroundLevelAndHeight) {
    appc::TInputGeometry input;
    SetInput(input, 3, 0, {{0, 0}, {10, 0}, {7, 5}});
    const auto three = appc::MakeInputGeometry(input);
    EXPECT_EQ(three->GetLPoint(3), (TGeoLPoint{.X = 0, .Y = 500, .M = 300, .H = 400}));
    input.Geometry.AddLPoint({.X = 0, .Y = 0, .M = 7, .H = 8});
    const auto four = appc::MakeInputGeometry(input);
    EXPECT_EQ(four->GetLPoint(3), (TGeoLPoint{.X = 0, .Y = 500, .M = 7, .H = 8}));
}

// The nodes (10,20) and (20,20) end a diameter, so the centre is (15,20) and the radius 5. Node 0
// lies on the second click, at long (2000,2000), and node 15, half way round the 30, lies on the
// first. The circle's nodes carry ground level and height 0.
TEST(MakeInputGeometryTest, CircleFromTwoNodesHasThirtyNodes) {
    appc::TInputGeometry input;
    SetInput(input, 5, 2, {{10, 20}, {20, 20}});
    const auto geo = appc::MakeInputGeometry(input);
    ASSERT_EQ(geo->Count(), 30);
    EXPECT_EQ(geo->ShapeType, 5);
    EXPECT_EQ(geo->GetLPoint(0), (TGeoLPoint{.X = 2000, .Y = 2000, .M = 0, .H = 0}));
    EXPECT_EQ(geo->GetLPoint(15), (TGeoLPoint{.X = 1000, .Y = 2000, .M = 0, .H = 0}));
    // 12 degrees apart on a radius of 5 m.
    const auto p = geo->GetPoint(1);
    EXPECT_NEAR(p.X, 15 + 5 * std::cos(std::numbers::pi / 15), 0.01);
    EXPECT_NEAR(p.Y, 20 + 5 * std::sin(std::numbers::pi / 15), 0.01);
}

// With no nodes the text is empty. Otherwise the measured distance sums the input's segments, and
// the segment length runs from the last node to the mouse. One node at (0,0) with the mouse at
// (3,8) gives sqrt(73) = 8.54. Nodes (0,0),(3,4) give 5.00, and 4.00 on to (3,8).
TEST(MeasureTextTest, DistanceUpToTheMouseAndTheLastSegment) {
    TFakeMapView view;
    SetInput(view.Input, 4, 0, {});
    view.MouseX = 3;
    view.MouseY = 8;
    EXPECT_EQ(appc::MeasureText(view), "");
    SetInput(view.Input, 4, 0, {{0, 0}});
    EXPECT_EQ(appc::MeasureText(view), "Measured distance = 0.00  Segment length = 8.54");
    SetInput(view.Input, 4, 0, {{0, 0}, {3, 4}});
    EXPECT_EQ(appc::MeasureText(view), "Measured distance = 5.00  Segment length = 4.00");
    // Measured over the completed input: a rectangle's four corners.
    SetInput(view.Input, 3, 0, {{0, 0}, {3, 0}, {3, 1}});
    // The completed corners (0,0),(3,0),(3,1),(0,1) give 3 + 1 + 3 = 7, and the mouse at (0,0) is
    // 1 from the last corner.
    view.MouseX = 0;
    view.MouseY = 0;
    EXPECT_EQ(appc::MeasureText(view), "Measured distance = 7.00  Segment length = 1.00");
}

class MapClickTest : public ::testing::Test {
protected:
    void TearDown() override { appc::FreePolyEditWindow(); }
    TFakeMapView view_;
};

TEST_F(MapClickTest, PickAcceptedOnlyFromIdleModesForATypeAndAKnownItem) {
    view_.AddLine(5, 200, {{0, 0}, {1, 1}});
    struct TCase {
        std::uint8_t Mode;
        bool Active;
        std::uint16_t Type;
        std::int32_t Id;
        bool Accepted;
    };
    const TCase cases[] = {
        {0, true, 200, 5, true},   {1, true, 200, 0, true},   {21, true, 200, 5, true},
        {2, true, 200, 5, false},  {13, true, 200, 5, false}, {0, true, 0, 5, false},
        {0, false, 200, 5, false}, {0, true, 200, 6, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Mode));
        view_.ClickMode = c.Mode;
        view_.Active = c.Active;
        // Reset here so that a refused case cannot pass on a pick type left by the previous
        // accepted case.
        view_.PickType = 0;
        view_.Status.clear();
        EXPECT_EQ(appc::StartElementPick(view_, c.Type, c.Id), c.Accepted);
        if (c.Accepted) {
            EXPECT_EQ(view_.ClickMode, 23);
            EXPECT_EQ(view_.PickType, c.Type);
            EXPECT_EQ(view_.PickId, c.Id);
            EXPECT_EQ(view_.Cursor, appc::kCursorPick);
            EXPECT_TRUE(view_.Status.empty());
        } else {
            EXPECT_EQ(view_.ClickMode, c.Mode);
            EXPECT_EQ(view_.PickType, 0);
        }
    }
}

// Mode 21 accepts picks elsewhere, but not while Switching is set.
TEST_F(MapClickTest, PickThatTheSwitchCannotTakeIsRefused) {
    view_.ClickMode = 21;
    view_.Switching = true;
    EXPECT_FALSE(appc::StartElementPick(view_, 200, 0));
    EXPECT_EQ(view_.ClickMode, 21);
}

// RequestElementPick refuses a null window and a window without a map view. Otherwise it starts
// the pick on that window's view.
TEST_F(MapClickTest, RequestGoesToTheWindowsMapView) {
    struct TWindow : appc::TMapWindow {
        appc::TMapViewAbstract* View = nullptr;
        appc::TMapViewAbstract* MapView() override { return View; }
    } window;
    EXPECT_FALSE(appc::RequestElementPick(nullptr, 200, 0));
    EXPECT_FALSE(appc::RequestElementPick(&window, 200, 0));
    window.View = &view_;
    EXPECT_TRUE(appc::RequestElementPick(&window, 200, 0));
    EXPECT_EQ(view_.ClickMode, 23);
}

// Every case starts in mode 17 with a custom pen and a drag offset, then checks what the new mode
// sets. That is one status text ("##" for mode 0), the mode's cursor, and either a black notXor
// pen of width 1, solid or dotted, or the pen left untouched. Each case also expects the drag
// offset reset, a final repaint and Switching cleared.
TEST_F(MapClickTest, ModeSetUp) {
    const appc::TMapPen solid{.Mode = appc::TPenMode::pmNotXor,
                              .Style = appc::TPenStyle::psSolid,
                              .Color = appc::clBlack,
                              .Width = 1};
    appc::TMapPen dotted = solid;
    dotted.Style = appc::TPenStyle::psDot;
    const appc::TMapPen untouched{.Mode = appc::TPenMode::pmCopy,
                                  .Style = appc::TPenStyle::psSolid,
                                  .Color = 0x123456,
                                  .Width = 3};
    struct TCase {
        std::uint8_t Mode;
        std::string Status;
        int Cursor;
        appc::TMapPen Pen;
    };
    const TCase cases[] = {
        {0, "##", appc::kCursorDefault, untouched},
        {1, "Click position of new node", appc::kCursorCross, solid},
        {3, "Drag and release the mouse button to reposition the item", -1000, dotted},
        {6, "Click node on selected line to be removed.", -1000, untouched},
        {13, "", appc::kCursorMeasure, solid},
        {15, "", appc::kCursorSelectionWindow, dotted},
        {16, "Click and drag mouse to pan model", appc::kCursorPan, untouched},
        {20, "Drag and release the mouse button to indicate the selection window",
         appc::kCursorSelectionWindow, dotted},
        {19, "", -1000, untouched},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Mode));
        TFakeMapView view;
        view.ClickMode = 17;
        view.PenSettings = untouched;
        view.DragOffset = {4, 5};
        appc::SetClickMode(view, c.Mode);
        EXPECT_EQ(view.ClickMode, c.Mode);
        EXPECT_EQ(view.Status, TLog{c.Status});
        EXPECT_EQ(view.Cursor, c.Cursor);
        EXPECT_EQ(view.PenSettings, c.Pen);
        EXPECT_EQ(view.DragOffset.X, 0);
        EXPECT_EQ(view.DragOffset.Y, 0);
        EXPECT_EQ(view.Log.back(), "repaint");
        EXPECT_FALSE(view.Switching);
    }
}

// Leaving modes 1, 5, 9, 13, 15 and 24 first logs that mode's event 5. The other listed modes are
// left with nothing logged but the repaint.
TEST_F(MapClickTest, LeavingAnEnteringModeSendsItsEndEvent) {
    for (const std::uint8_t mode : {1, 5, 9, 13, 15, 24}) {
        view_.ClickMode = mode;
        view_.Log.clear();
        appc::SetClickMode(view_, 0);
        EXPECT_EQ(view_.Log.front(), "event " + std::to_string(mode) + " 5");
    }
    for (const std::uint8_t mode : {0, 2, 3, 4, 14, 16, 20, 23}) {
        view_.ClickMode = mode;
        view_.Log.clear();
        appc::SetClickMode(view_, 0);
        EXPECT_EQ(view_.Log, TLog{"repaint"}) << static_cast<int>(mode);
    }
}

// A read-only view refuses modes 1, 2 and 4 and lands in mode 0 with its "##" status. Mode 24 also
// falls back to 0 until a TwoPointAction is set. After that it keeps mode 24 with input shape 2
// and the cross cursor.
TEST_F(MapClickTest, ReadOnlyViewAndMissingActionFallBackToModeZero) {
    view_.ReadOnly = true;
    for (const std::uint8_t mode : {1, 2, 4}) {
        appc::SetClickMode(view_, mode);
        EXPECT_EQ(view_.ClickMode, 0);
        EXPECT_EQ(view_.Status.back(), "##");
    }
    view_.ReadOnly = false;
    appc::SetClickMode(view_, 24);
    EXPECT_EQ(view_.ClickMode, 0);
    view_.TwoPointAction = [](qarn::TLongIntListCom&) {};
    appc::SetClickMode(view_, 24);
    EXPECT_EQ(view_.ClickMode, 24);
    EXPECT_EQ(appc::GetInputShape(view_), 2);
    EXPECT_EQ(view_.Cursor, appc::kCursorCross);
}

// Mode 14 runs SelectionAction on the view's selection, whose first id is 7, after the before
// action hook and before the selection is written back. Mode 21 runs ItemsAction with a reset
// before it, and messages and action done after it. Both end in mode 0, and each run adds status
// "" then "##".
TEST_F(MapClickTest, SelectionActionsRunAroundTheHubAndEndInModeZero) {
    view_.SelectionAction = [&](qarn::TLongIntListCom& selection) {
        view_.Log.push_back("action " + std::to_string(selection.Get(0)));
    };
    view_.ItemsAction = view_.SelectionAction;
    appc::SetClickMode(view_, 14);
    EXPECT_EQ(view_.Log,
              (TLog{"get selection", "before action", "action 7", "set selection 1", "repaint"}));
    EXPECT_EQ(view_.ClickMode, 0);
    view_.Log.clear();
    appc::SetClickMode(view_, 21);
    EXPECT_EQ(view_.Log, (TLog{"get selection", "reset", "action 7", "messages", "set selection 1",
                               "action done", "repaint"}));
    EXPECT_EQ(view_.ClickMode, 0);
    EXPECT_EQ(view_.Status, (TLog{"", "##", "", "##"}));
}

// A locked view refuses mode 16, and leaving mode 22 for 16 also falls back to 0. After each such
// early return, and after a switch made while Destroying, a following switch to 16 succeeds, which
// shows that Switching was cleared.
TEST_F(MapClickTest, SwitchWorksAgainAfterEveryEarlyReturn) {
    view_.Locked = true;
    appc::SetClickMode(view_, 16);
    EXPECT_EQ(view_.ClickMode, 0);
    view_.Locked = false;
    appc::SetClickMode(view_, 16);
    EXPECT_EQ(view_.ClickMode, 16);

    view_.Destroying = true;
    appc::SetClickMode(view_, 0);
    view_.Destroying = false;

    view_.ClickMode = 22;
    appc::SetClickMode(view_, 16);
    EXPECT_EQ(view_.ClickMode, 0);
    EXPECT_FALSE(view_.Switching);
    appc::SetClickMode(view_, 16);
    EXPECT_EQ(view_.ClickMode, 16);

    // A mode handler that fails leaves the switch usable too.
    view_.ClickMode = 5;
    // Leaving mode 5 sends its end event to this handler, so the exception escapes SetClickMode;
    // Switching is cleared all the same.
    view_.OnModeEvent = [](std::uint8_t, int) { throw plat::Exception("handler failed"); };
    EXPECT_THROW(appc::SetClickMode(view_, 16), plat::Exception);
    EXPECT_FALSE(view_.Switching);
    view_.OnModeEvent = nullptr;
    appc::SetClickMode(view_, 16);
    EXPECT_EQ(view_.ClickMode, 16);
}

// Leaving mode 5 calls the handler, whose nested switch to 20 is dropped while the outer switch to
// 16 completes.
TEST_F(MapClickTest, SwitchFromInsideAModeHandlerIsIgnored) {
    view_.ClickMode = 5;
    view_.OnModeEvent = [this](std::uint8_t, int) { appc::SetClickMode(view_, 20); };
    appc::SetClickMode(view_, 16);
    EXPECT_EQ(view_.ClickMode, 16);
}

TEST_F(MapClickTest, ConnectModeRunsTheEditorAndItsWindow) {
    view_.AddLine(1, 200, {{0, 0}, {10, 0}});
    view_.AddLine(2, 200, {{12, 2}, {20, 2}});
    view_.CurrentLine = 1;
    view_.LayoutValue = {.MainFormLeft = 100,
                         .MainFormTop = 50,
                         .ViewHeight = 600,
                         .ViewTop = 30,
                         .ControlHeight = 500};
    appc::SetClickMode(view_, 11);
    ASSERT_TRUE(view_.ConnectEditor);
    EXPECT_EQ(view_.ConnectEditor->Selected().Count(), 1);
    const appc::TfrmPolyEdit& window = appc::PolyEditWindow();
    EXPECT_TRUE(window.Visible());
    EXPECT_EQ(window.Left(), 102);
    EXPECT_EQ(window.Top(), 120);
    EXPECT_FALSE(window.Intersection());

    appc::PolyEditWindow().OptionClick(true);
    EXPECT_EQ(view_.ClickMode, 12);
    view_.Log.clear();
    // "Done" finishes the mode; its handler ends it with a switch.
    view_.OnModeEvent = [this](std::uint8_t, int event) {
        if (event == appc::kModeEventFinish)
            appc::SetClickMode(view_, 0);
    };
    appc::PolyEditWindow().btnDoneClick();
    EXPECT_EQ(view_.Log, (TLog{"event 12 6", "event 12 5", "repaint"}));
    EXPECT_EQ(view_.ClickMode, 0);
    EXPECT_FALSE(view_.ConnectEditor);
    EXPECT_FALSE(appc::PolyEditWindow().Visible());
    // The window no longer reaches the view.
    appc::PolyEditWindow().btnCancelClick();
    EXPECT_EQ(view_.Log.size(), 3u);
}

TEST_F(MapClickTest, EditorModesMakeTheirEditorOnTheCurrentLine) {
    view_.AddLine(1, 200, {{0, 0}, {10, 0}});
    view_.CurrentLine = 1;
    bool asked = false;
    view_.JoinPermission = [&asked](std::int32_t, std::int32_t) { return asked = true; };
    appc::SetClickMode(view_, 7);
    ASSERT_TRUE(view_.AddRemoveEditor);
    EXPECT_EQ(view_.AddRemoveEditor->Lines().Count(), 1);
    appc::SetClickMode(view_, 9);
    EXPECT_FALSE(view_.AddRemoveEditor);
    ASSERT_TRUE(view_.SplitEditor);
    EXPECT_EQ(view_.SplitEditor->LineId(), 1);
    appc::SetClickMode(view_, 10);
    ASSERT_TRUE(view_.JoinEditor);
    EXPECT_EQ(view_.JoinEditor->Selected().Count(), 1);
    view_.AddLine(2, 200, {{10, 0}, {20, 0}});
    EXPECT_TRUE(view_.JoinEditor->SelectLine(2));
    EXPECT_TRUE(asked);
    EXPECT_EQ(view_.Status.back(), "Polyline edit - selected line to be joined.");
}

// Each node is shifted by the drag offset (1,-1), so (0,0) becomes (1,-1). Shape 1's single node
// is drawn as a rectangle 2 units around its shifted point (11,9), which gives (9,7)-(13,11).
// Shapes 2 and 4 are drawn as polylines, and 3 and 5 as polygons, all with the view's pen.
TEST_F(MapClickTest, DrawInputGeometryByShapeWithTheDragOffset) {
    view_.PenSettings = {.Mode = appc::TPenMode::pmNotXor,
                         .Style = appc::TPenStyle::psDot,
                         .Color = appc::clBlack,
                         .Width = 1};
    view_.DragOffset = {1, -1};
    struct TCase {
        std::uint8_t Shape;
        TNodes Nodes;
        std::string Kind;
        std::vector<morvane::TIntPoint> Points;
    };
    const TCase cases[] = {
        {1, {{10, 10}}, "rectangle", {{9, 7}, {13, 11}}},
        {2, {{0, 0}, {5, 5}}, "polyline", {{1, -1}, {6, 4}}},
        {4, {{0, 0}, {5, 5}, {9, 0}}, "polyline", {{1, -1}, {6, 4}, {10, -1}}},
        {5, {{0, 0}, {5, 5}, {9, 0}}, "polygon", {{1, -1}, {6, 4}, {10, -1}}},
        {3, {{0, 0}, {5, 5}, {9, 0}}, "polygon", {{1, -1}, {6, 4}, {10, -1}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Shape));
        view_.CanvasRecord.Shapes.clear();
        view_.Dragged.Clear();
        view_.Dragged.ShapeType = c.Shape;
        for (const auto& [x, y] : c.Nodes)
            view_.Dragged.AddPoint({.X = x, .Y = y, .M = 0, .H = 0});
        appc::DrawInputGeometry(view_);
        ASSERT_EQ(view_.CanvasRecord.Shapes.size(), 1u);
        EXPECT_EQ(view_.CanvasRecord.Shapes[0].first, c.Kind);
        const auto& points = view_.CanvasRecord.Shapes[0].second;
        ASSERT_EQ(points.size(), c.Points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].X, c.Points[i].X);
            EXPECT_EQ(points[i].Y, c.Points[i].Y);
        }
        EXPECT_EQ(view_.CanvasRecord.Pen(), view_.PenSettings);
    }
}

} // namespace
