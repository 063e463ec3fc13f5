/*
 * Exercises the polyline editors (connect, join, add/remove and split) against TFakeMapView. Each
 * test checks the geometry an editor leaves in its working, drawn, selected or result lists, and
 * what remains inverted on the fake canvas. Nodes and Line convert between TGeoInfo and plain (x,
 * y) lists so expectations can be written inline. Segments turns a line list into the same kind of
 * segment set the canvas records. The fixture frees the shared edit window after every test,
 * because the editors show that window while they live.
 */
#include "appc/PolyEdit.h"

#include "FakeMapView.h"

#include <gtest/gtest.h>

namespace {

using appc::testing::MakeSegment;
using appc::testing::TFakeMapView;
using appc::testing::TSegment;
using morvane::TGeoInfo;
using TNodes = std::vector<std::pair<double, double>>;

// Reads X and Y of each point in index order and drops M and H, so only the plan coordinates are
// compared.
TNodes Nodes(const TGeoInfo& geo) {
    TNodes nodes;
    for (int i = 0; i < geo.Count(); ++i)
        nodes.emplace_back(geo.GetPoint(i).X, geo.GetPoint(i).Y);
    return nodes;
}

// Appends to whatever points geo already holds, with M and H set to zero, and returns geo so a
// call can be used inline.
TGeoInfo& Line(TGeoInfo& geo, const TNodes& nodes) {
    for (const auto& [x, y] : nodes)
        geo.AddPoint({.X = x, .Y = y, .M = 0, .H = 0});
    return geo;
}

// The segments of the lines on the one-pixel-per-metre fake screen.
std::set<TSegment> Segments(const appc::TPolyLineList& lines) {
    std::set<TSegment> segments;
    for (int i = 0; i < lines.Count(); ++i) {
        const TGeoInfo& line = lines.Line(i);
        // A line with fewer than two points adds no segment, and because the result is a set, a
        // segment shared by two lines is kept once.
        for (int j = 0; j + 1 < line.Count(); ++j) {
            const auto a = line.GetLPoint(j);
            const auto b = line.GetLPoint(j + 1);
            // Dividing the GetLPoint coordinates by 100 brings them to the fake screen's pixels,
            // so the set can be compared with CanvasRecord.Inverted.
            segments.insert(MakeSegment({a.X / 100, a.Y / 100}, {b.X / 100, b.Y / 100}));
        }
    }
    return segments;
}

class PolyEditTest : public ::testing::Test {
protected:
    // PolyEditWindow is one window shared by all editors, so it is freed after each test and no
    // state from it reaches the next test.
    void TearDown() override { appc::FreePolyEditWindow(); }
    TFakeMapView view_;
};

// ClosestEnds names the nearest pair of ends: 1 is A's first with B's first, 2 is A's first with
// B's last, 3 is A's last with B's first, and 4 is A's last with B's last. In the tie case (5,
// 1)-(5, -1) all four distances are the square root of 26, and 4 wins.
TEST(ClosestEndsTest, NearestPairOfEnds) {
    struct TCase {
        TNodes B;
        int Expected;
    };
    // A runs from (0, 0) to (10, 0).
    const TCase cases[] = {
        {{{-1, 0}, {-5, 0}}, 1},
        {{{-5, 0}, {-1, 0}}, 2},
        {{{11, 0}, {15, 0}}, 3},
        {{{15, 0}, {11, 0}}, 4},
        // Ties fall to the later pair.
        {{{5, 1}, {5, -1}}, 4},
        {{{0, 3}, {10, 3}}, 4},
        {{{10, 3}, {0, 3}}, 3},
    };
    for (const TCase& c : cases) {
        TGeoInfo a;
        TGeoInfo b;
        Line(a, {{0, 0}, {10, 0}});
        Line(b, c.B);
        // The first node of B is streamed so that a failing case can be told apart.
        EXPECT_EQ(appc::ClosestEnds(a, b), c.Expected) << c.B[0].first << "," << c.B[0].second;
    }
}

TEST_F(PolyEditTest, ConnectByAverageMovesBothEndsAndKeepsTheDrawingInStep) {
    view_.AddLine(1, 200, {{0, 0}, {10, 0}});
    view_.AddLine(2, 200, {{12, 2}, {20, 2}});
    appc::TConnectPolyEditer editer(view_, 1, 0, 0);
    ASSERT_TRUE(editer.SelectLine(1, true));
    ASSERT_TRUE(editer.SelectLine(2, true));

    EXPECT_EQ(Nodes(*editer.Working().Find(1)), (TNodes{{0, 0}, {11, 1}}));
    EXPECT_EQ(Nodes(*editer.Working().Find(2)), (TNodes{{11, 1}, {20, 2}}));
    EXPECT_EQ(Nodes(*editer.Drawn().Find(1)), (TNodes{{0, 0}, {11, 1}}));
    EXPECT_EQ(Nodes(*editer.Selected().Find(1)), (TNodes{{0, 0}, {10, 0}}));
    // The moved end keeps its ground level and height.
    EXPECT_EQ(editer.Working().Find(2)->GetLPoint(0).M, 100);
    EXPECT_EQ(editer.Working().Find(2)->GetLPoint(0).H, 200);
    // Only the lines as drawn now are left inverted on the canvas, and the
    // canvas got its pen back.
    EXPECT_EQ(view_.CanvasRecord.Inverted, Segments(editer.Drawn()));
    EXPECT_EQ(view_.CanvasRecord.Pen(), appc::TMapPen{});
    // Every pen set on the canvas during the edit was dotted.
    for (const appc::TMapPen& pen : view_.CanvasRecord.Pens)
        EXPECT_EQ(pen.Style, appc::TPenStyle::psDot);
}

TEST_F(PolyEditTest, ConnectByIntersectionMovesBothEndsToTheCrossing) {
    view_.AddLine(1, 200, {{0, 0}, {10, 0}});
    view_.AddLine(2, 200, {{12, 2}, {12, 10}});
    view_.AddLine(3, 200, {{20, 15}, {12, 15}});
    appc::TConnectPolyEditer editer(view_, 2, 0, 0);
    ASSERT_TRUE(editer.SelectLine(1, false));
    ASSERT_TRUE(editer.SelectLine(2, false));
    // The third line connects to the second, whose first end already moved.
    ASSERT_TRUE(editer.SelectLine(3, false));

    EXPECT_EQ(Nodes(*editer.Working().Find(1)), (TNodes{{0, 0}, {12, 0}}));
    EXPECT_EQ(Nodes(*editer.Working().Find(2)), (TNodes{{12, 0}, {12, 15}}));
    EXPECT_EQ(Nodes(*editer.Working().Find(3)), (TNodes{{20, 15}, {12, 15}}));
    EXPECT_EQ(view_.CanvasRecord.Inverted, Segments(editer.Drawn()));
}

TEST_F(PolyEditTest, ConnectRefusesParallelLinesRepeatsAndOtherTypes) {
    view_.AddLine(1, 200, {{0, 0}, {10, 0}});
    view_.AddLine(2, 200, {{12, 2}, {20, 2}});
    view_.AddLine(3, 300, {{12, 5}, {20, 9}});
    appc::TConnectPolyEditer editer(view_, 2, 0, 0);
    ASSERT_TRUE(editer.SelectLine(1, false));
    // The canvas as it is after the first selection, used to show that the refused selections draw
    // nothing.
    const auto inverted = view_.CanvasRecord.Inverted;

    // Both lines are horizontal, so they have no crossing; the refusal sets one status message and
    // beeps once.
    EXPECT_FALSE(editer.SelectLine(2, false));
    EXPECT_EQ(view_.Status,
              (std::vector<std::string>{"Lines cannot be connected - lines parallel"}));
    EXPECT_EQ(view_.Log, (std::vector<std::string>{"beep"}));
    EXPECT_FALSE(editer.SelectLine(1, true));
    EXPECT_FALSE(editer.SelectLine(3, true));
    EXPECT_FALSE(editer.SelectLine(99, true));

    EXPECT_EQ(editer.Working().Count(), 1);
    EXPECT_EQ(Nodes(*editer.Working().Find(1)), (TNodes{{0, 0}, {10, 0}}));
    EXPECT_EQ(view_.CanvasRecord.Inverted, inverted);
    // The later refusals added no status message of their own.
    EXPECT_EQ(view_.Status.size(), 1u);
}

TEST_F(PolyEditTest, JoinAddsTheLineAtTheNearestEnd) {
    struct TCase {
        TNodes Added;
        TNodes Expected;
    };
    const TCase cases[] = {
        {{{-1, 0}, {-5, 0}}, {{-5, 0}, {-1, 0}, {0, 0}, {10, 0}}},
        {{{-5, 0}, {-1, 0}}, {{-5, 0}, {-1, 0}, {0, 0}, {10, 0}}},
        {{{11, 0}, {15, 0}}, {{0, 0}, {10, 0}, {11, 0}, {15, 0}}},
        {{{15, 0}, {11, 0}}, {{0, 0}, {10, 0}, {11, 0}, {15, 0}}},
        // A shared end node is kept once.
        {{{10, 0}, {15, 0}}, {{0, 0}, {10, 0}, {15, 0}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Added[0].first);
        // A fresh view for each case keeps the canvas records of the cases apart.
        TFakeMapView view;
        view.AddLine(1, 200, {{0, 0}, {10, 0}});
        view.AddLine(2, 200, c.Added);
        std::vector<std::pair<int, int>> asked;
        appc::TJoinPolyEditer editer(view, 0, 0, 0, [&](std::int32_t id, std::int32_t first) {
            asked.emplace_back(id, first);
            return true;
        });
        ASSERT_TRUE(editer.SelectLine(1));
        ASSERT_TRUE(editer.SelectLine(2));
        EXPECT_EQ(Nodes(editer.Results().Last()), c.Expected);
        EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{2, 1}}));
        // Only the joined line is left drawn.
        appc::TPolyLineList last;
        // Segments reads only geometry, so the id under which the result is put does not matter.
        last.Put(2, appc::CopyGeoInfo(editer.Results().Last()));
        EXPECT_EQ(view.CanvasRecord.Inverted, Segments(last));
    }
}

TEST_F(PolyEditTest, JoinRefusedWithoutPermission) {
    view_.AddLine(1, 200, {{0, 0}, {10, 0}});
    view_.AddLine(2, 200, {{11, 0}, {15, 0}});
    for (const bool withHandler : {false, true}) {
        // view_ is shared by both passes, so its status is cleared before each one.
        view_.Status.clear();
        // An empty TJoinPermission is refused in the same way as a handler that answers false.
        appc::TJoinPolyEditer editer(
            view_, 0, 0, 0,
            withHandler ? appc::TJoinPermission([](std::int32_t, std::int32_t) { return false; })
                        : appc::TJoinPermission());
        ASSERT_TRUE(editer.SelectLine(1));
        EXPECT_FALSE(editer.SelectLine(2));
        EXPECT_EQ(view_.Status, (std::vector<std::string>{
                                    "Lines cannot be joined - line properties are not equal"}));
        EXPECT_EQ(Nodes(editer.Results().Last()), (TNodes{{0, 0}, {10, 0}}));
        EXPECT_FALSE(editer.Selected().Contains(2));
    }
}

// The three nodes give three segments, the last one closing (10, 10) back to (0, 0), and the view
// is told of 3 nodes.
TEST_F(PolyEditTest, AddRemoveDrawsThePolygonClosedAndMarksItsNodes) {
    view_.AddLine(1, 200, {{0, 0}, {10, 0}, {10, 10}}, 5);
    appc::TAddRemovePolyEditer editer(view_, 0, 0, 0);
    editer.SetLine(1);
    EXPECT_EQ(view_.CanvasRecord.Inverted,
              (std::set<TSegment>{MakeSegment({0, 0}, {10, 0}), MakeSegment({10, 0}, {10, 10}),
                                  MakeSegment({10, 10}, {0, 0})}));
    EXPECT_EQ(view_.Log, (std::vector<std::string>{"nodes 3"}));
}

TEST_F(PolyEditTest, SplitTakesTheLineAndDropsOldPieces) {
    view_.AddLine(1, 200, {{0, 0}, {10, 0}});
    view_.AddLine(2, 200, {{0, 5}, {3, 5}, {9, 5}});
    appc::TSplitPolyEditer editer(view_, 0, 0, 0);
    editer.SetLine(1);
    editer.AddPiece(appc::CopyGeoInfo(*view_.ItemGeometry(1)));
    editer.SetLine(2);
    EXPECT_EQ(editer.LineId(), 2);
    EXPECT_EQ(Nodes(*editer.Line()), (TNodes{{0, 5}, {3, 5}, {9, 5}}));
    EXPECT_TRUE(editer.Pieces().empty());
}

TEST_F(PolyEditTest, EditorsShowTheWindowWithTheirOptionWhileTheyLive) {
    // Logs each call the window makes on its view, so the order of those calls can be checked.
    struct TView : appc::TPolyEditWindowView {
        void SetVisible(bool visible) override { Log.push_back(visible ? "show" : "hide"); }
        void MoveTo(int left, int top) override {
            Log.push_back("move " + std::to_string(left) + " " + std::to_string(top));
        }
        void SetOptionVisible(bool visible) override {
            Log.push_back(visible ? "options" : "no options");
        }
        void SetIntersection(bool intersection) override {
            Log.push_back(intersection ? "intersection" : "average");
        }
        std::vector<std::string>& Log;
        explicit TView(std::vector<std::string>& log) : Log(log) {}
    };
    std::vector<std::string> log;
    // The factory captures log by reference, so it is removed at the end, before log goes out of
    // scope.
    appc::SetPolyEditViewFactory([&log] { return std::make_unique<TView>(log); });
    {
        // The last two arguments reach the view as "move 30 40", so 40 lands as top and 30 as
        // left.
        appc::TConnectPolyEditer editer(view_, 2, 40, 30);
        const appc::TfrmPolyEdit& window = appc::PolyEditWindow();
        EXPECT_TRUE(window.Visible());
        EXPECT_TRUE(window.OptionVisible());
        EXPECT_TRUE(window.Intersection());
    }
    EXPECT_FALSE(appc::PolyEditWindow().Visible());
    {
        appc::TSplitPolyEditer editer(view_, 0, 0, 0);
        EXPECT_FALSE(appc::PolyEditWindow().OptionVisible());
    }
    // On construction each editor moves the window, sets option visibility and the intersection
    // flag, then shows it; on destruction it hides it. The split editor hides the option but still
    // logs intersection.
    EXPECT_EQ(log,
              (std::vector<std::string>{"move 30 40", "options", "intersection", "show", "hide",
                                        "move 0 0", "no options", "intersection", "show", "hide"}));
    // An editor that outlives the window does not make it again.
    {
        appc::TSplitPolyEditer editer(view_, 0, 0, 0);
        // The window is freed while the editor lives, and the empty log shows that the editor's
        // destructor then makes no window just to hide it.
        appc::FreePolyEditWindow();
        log.clear();
    }
    EXPECT_TRUE(log.empty());
    appc::SetPolyEditViewFactory(nullptr);
}

} // namespace
