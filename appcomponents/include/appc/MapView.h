// What the map click handling and the polyline editors need of a map view:
// a canvas to draw the working geometry on, the world-to-screen transform,
// the view's items, its mode handlers and its state. The modelling
// application's map view implements it; tests use a fake.
#pragma once

#include <contracts/elements/GeoInfo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qarn {
class TLongIntListCom;
}

namespace appc {

class TAddRemovePolyEditer;
class TConnectPolyEditer;
class TJoinPolyEditer;
class TSplitPolyEditer;

enum class TPenMode : std::uint8_t { pmCopy, pmNotXor };
enum class TPenStyle : std::uint8_t { psSolid, psDot };

// A colour as 0x00BBGGRR.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;

struct TMapPen {
    TPenMode Mode = TPenMode::pmCopy;
    TPenStyle Style = TPenStyle::psSolid;
    TColor Color = clBlack;
    int Width = 1;
    friend bool operator==(const TMapPen&, const TMapPen&) = default;
};

// Cursors of the drawing control: the screen's cursors 1 to 5 (appc/ui/MapCursors.h)
// and the two standard ones the modes use.
inline constexpr int kCursorDefault = 0;
inline constexpr int kCursorCross = -3;
inline constexpr int kCursorPick = 1;
inline constexpr int kCursorSelectionWindow = 2;
inline constexpr int kCursorMeasure = 3;
inline constexpr int kCursorPan = 4;

// The drawing control's canvas, in screen pixels. Shapes are drawn unfilled.
class TMapCanvas {
public:
    virtual ~TMapCanvas() = default;
    virtual TMapPen Pen() const = 0;
    virtual void SetPen(const TMapPen& pen) = 0;
    virtual void Line(morvane::TIntPoint from, morvane::TIntPoint to) = 0;
    virtual void Polyline(const std::vector<morvane::TIntPoint>& points) = 0;
    virtual void Polygon(const std::vector<morvane::TIntPoint>& points) = 0;
    virtual void Rectangle(morvane::TIntPoint topLeft, morvane::TIntPoint bottomRight) = 0;
};

// Where the polyline editors' window goes: the main form's corner, the map
// view's height and top, and the drawing control's height.
struct TMapLayout {
    int MainFormLeft = 0;
    int MainFormTop = 0;
    int ViewHeight = 0;
    int ViewTop = 0;
    int ControlHeight = 0;
};

// The geometry the user enters by clicking, with the polygon's sub-kind.
struct TInputGeometry {
    morvane::TGeoInfo Geometry;
    std::uint8_t SubKind = 0;
};
inline constexpr std::uint8_t kPolygonRectangle = 1;
inline constexpr std::uint8_t kPolygonCircle = 2;

// Mode events: the mode ends or is cancelled, or it is finished.
inline constexpr int kModeEventEnd = 5;
inline constexpr int kModeEventFinish = 6;

using TItemAction = std::function<void(qarn::TLongIntListCom& selection)>;
using TJoinPermission = std::function<bool(std::int32_t id, std::int32_t firstId)>;

class TMapViewAbstract {
public:
    TMapViewAbstract();
    virtual ~TMapViewAbstract();
    TMapViewAbstract(const TMapViewAbstract&) = delete;
    TMapViewAbstract& operator=(const TMapViewAbstract&) = delete;

    // Drawing control.
    virtual TMapCanvas& Canvas() = 0;
    virtual void SetCursor(int cursor) = 0;
    virtual void Repaint() = 0;
    virtual TMapLayout Layout() const = 0;
    virtual void Beep() = 0;
    // Coordinate transformer: a world node to its screen point; Flush after
    // drawing.
    virtual morvane::TIntPoint ToScreen(const morvane::TGeoLPoint& node) const = 0;
    virtual void FlushTransform() = 0;
    // Item source: the geometry of an unknown id is null; the view keeps it.
    virtual bool HasItem(std::int32_t id) const = 0;
    virtual std::uint16_t ItemType(std::int32_t id) const = 0;
    virtual const morvane::TGeoInfo* ItemGeometry(std::int32_t id) const = 0;
    virtual void ResetItemSource() = 0;
    // The line the user has selected; 0 when none.
    virtual std::int32_t CurrentLineId() const = 0;
    // The handler of mode with event, at the last mouse position.
    virtual void ModeEvent(std::uint8_t mode, int event) = 0;
    virtual void ShowStatus(const std::string& text) = 0;
    // The hub's selection (the caller owns it), and the hub's notifications
    // around an action on the selected items.
    virtual std::unique_ptr<qarn::TLongIntListCom> GetSelectedItems() = 0;
    virtual void SetSelectedItems(qarn::TLongIntListCom& ids) = 0;
    virtual void NotifyBeforeItemsAction() = 0;
    virtual void NotifyItemsActionDone() = 0;
    virtual void ProcessMessages() = 0;

    // Segment drawing of the polyline editors, on the canvas as it is set.
    virtual void DrawSegment(const morvane::TGeoLPoint& from, const morvane::TGeoLPoint& to);
    // Marks the nodes of line (the add/remove editor's last line).
    virtual void DrawNodes(const morvane::TGeoInfo& line) = 0;

    bool ReadOnly = false;
    bool Active = true;
    bool Destroying = false;
    bool Locked = false;
    // True while a click-mode switch is under way.
    bool Switching = false;
    std::uint8_t ClickMode = 0;
    TInputGeometry Input;
    morvane::TGeoInfo Dragged;
    morvane::TIntPoint DragOffset{0, 0};
    // The mouse position last seen, in world metres.
    double MouseX = 0;
    double MouseY = 0;
    TMapPen PenSettings;
    std::uint16_t PickType = 0;
    std::int32_t PickId = 0;
    TJoinPermission JoinPermission;
    // The actions of modes 14, 21 and 24.
    TItemAction SelectionAction;
    TItemAction ItemsAction;
    TItemAction TwoPointAction;

    std::unique_ptr<TConnectPolyEditer> ConnectEditor;
    std::unique_ptr<TJoinPolyEditer> JoinEditor;
    std::unique_ptr<TAddRemovePolyEditer> AddRemoveEditor;
    std::unique_ptr<TSplitPolyEditer> SplitEditor;
};

} // namespace appc
