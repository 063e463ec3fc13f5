// A map view for the click-mode and polyline-editor tests: items from a
// table, a canvas that records what is drawn and keeps inverting-pen
// segments as a set (a segment drawn twice is gone again), and a log of the
// view's calls.
#pragma once

#include "appc/MapView.h"
#include "qarn/L_IdList.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace appc::testing {

using TSegment = std::pair<std::pair<int, int>, std::pair<int, int>>;

// Orders the endpoints, so a segment and its reverse compare equal.
inline TSegment MakeSegment(morvane::TIntPoint a, morvane::TIntPoint b) {
    std::pair<int, int> p{a.X, a.Y};
    std::pair<int, int> q{b.X, b.Y};
    return p < q ? TSegment{p, q} : TSegment{q, p};
}

// Records pen changes, lines and shapes without drawing anything.
class TRecordingCanvas : public TMapCanvas {
public:
    TMapPen Pen() const override { return pen_; }
    void SetPen(const TMapPen& pen) override { pen_ = pen; }
    void Line(morvane::TIntPoint from, morvane::TIntPoint to) override {
        Pens.push_back(pen_);
        const TSegment segment = MakeSegment(from, to);
        // erase returns 0 when the segment is absent, and only then is it inserted, so the same
        // inverting line drawn twice leaves nothing.
        if (pen_.Mode == TPenMode::pmNotXor && !Inverted.erase(segment))
            Inverted.insert(segment);
    }
    void Polyline(const std::vector<morvane::TIntPoint>& points) override {
        Shapes.push_back({"polyline", points});
    }
    void Polygon(const std::vector<morvane::TIntPoint>& points) override {
        Shapes.push_back({"polygon", points});
    }
    void Rectangle(morvane::TIntPoint topLeft, morvane::TIntPoint bottomRight) override {
        Shapes.push_back({"rectangle", {topLeft, bottomRight}});
    }

    // The segments the inverting pen has left on the canvas.
    std::set<TSegment> Inverted;
    // The pen of every line drawn.
    std::vector<TMapPen> Pens;
    // The kind name and points of each polyline, polygon or rectangle; a rectangle is stored as
    // its two corners.
    std::vector<std::pair<std::string, std::vector<morvane::TIntPoint>>> Shapes;

private:
    TMapPen pen_;
};

class TFakeMapView : public TMapViewAbstract {
public:
    TFakeMapView() = default;
    ~TFakeMapView() override = default;

    // Adds an item of type with nodes (X, Y) in metres, each with M and H
    // given.
    morvane::TGeoInfo& AddLine(std::int32_t id, std::uint16_t type,
                               const std::vector<std::pair<double, double>>& nodes,
                               std::uint8_t shape = 4) {
        // operator[] creates a missing item, so a repeated id adds nodes to the item already
        // there.
        auto& item = items_[id];
        item.Type = type;
        item.Geometry.ShapeType = shape;
        for (const auto& [x, y] : nodes)
            item.Geometry.AddPoint({.X = x, .Y = y, .M = 1, .H = 2});
        return item.Geometry;
    }

    TMapCanvas& Canvas() override { return CanvasRecord; }
    void SetCursor(int cursor) override { Cursor = cursor; }
    void Repaint() override { Log.push_back("repaint"); }
    TMapLayout Layout() const override { return LayoutValue; }
    void Beep() override { Log.push_back("beep"); }
    // One pixel per metre.
    morvane::TIntPoint ToScreen(const morvane::TGeoLPoint& node) const override {
        return {node.X / 100, node.Y / 100};
    }
    void FlushTransform() override { Log.push_back("flush"); }
    bool HasItem(std::int32_t id) const override { return items_.contains(id); }
    std::uint16_t ItemType(std::int32_t id) const override {
        const auto found = items_.find(id);
        // An unknown id reads as type 0.
        return found == items_.end() ? 0 : found->second.Type;
    }
    const morvane::TGeoInfo* ItemGeometry(std::int32_t id) const override {
        const auto found = items_.find(id);
        // An unknown id gives a null geometry.
        return found == items_.end() ? nullptr : &found->second.Geometry;
    }
    void ResetItemSource() override { Log.push_back("reset"); }
    std::int32_t CurrentLineId() const override { return CurrentLine; }
    void ModeEvent(std::uint8_t mode, int event) override {
        // Logs the event before passing it to the test hook.
        Log.push_back("event " + std::to_string(mode) + " " + std::to_string(event));
        if (OnModeEvent)
            OnModeEvent(mode, event);
    }
    void ShowStatus(const std::string& text) override { Status.push_back(text); }
    // Always logs the call and returns a list holding id 7.
    std::unique_ptr<qarn::TLongIntListCom> GetSelectedItems() override {
        Log.push_back("get selection");
        auto list = std::make_unique<qarn::TLongIntListCom>();
        list->Add(7);
        return list;
    }
    void SetSelectedItems(qarn::TLongIntListCom& ids) override {
        // Logs only how many ids were set.
        Log.push_back("set selection " + std::to_string(ids.Count()));
    }
    void NotifyBeforeItemsAction() override { Log.push_back("before action"); }
    void NotifyItemsActionDone() override { Log.push_back("action done"); }
    void ProcessMessages() override { Log.push_back("messages"); }
    void DrawNodes(const morvane::TGeoInfo& line) override {
        Log.push_back("nodes " + std::to_string(line.Count()));
    }

    TRecordingCanvas CanvasRecord;
    // -1000 marks that SetCursor has never been called.
    int Cursor = -1000;
    TMapLayout LayoutValue;
    std::int32_t CurrentLine = 0;
    std::vector<std::string> Log;
    std::vector<std::string> Status;
    // Lets a test react to mode events after they are logged.
    std::function<void(std::uint8_t, int)> OnModeEvent;

private:
    struct TItem {
        std::uint16_t Type = 0;
        morvane::TGeoInfo Geometry;
    };
    // Items are stored by id in a map, so each id has at most one item.
    std::map<std::int32_t, TItem> items_;
};

} // namespace appc::testing
