// The map view's click modes: switching between them (status text, cursor,
// pen and the editor each mode needs), drawing the geometry being entered,
// completing the clicked nodes into an item's geometry, measuring and
// accepting pick requests of other windows.
#pragma once

#include <contracts/elements/GeoInfo.h>

#include <cstdint>
#include <memory>
#include <string>

namespace appc {

class TMapViewAbstract;
struct TInputGeometry;

// Clears the input nodes and sets their shape type.
void SetInputShape(TMapViewAbstract& view, std::uint8_t shape);
std::uint8_t GetInputShape(const TMapViewAbstract& view);

// The fewest and most nodes the input may have for its shape (and polygon
// sub-kind); -1 for no limit.
struct TNodeBounds {
    int Least;
    int Most;
};
TNodeBounds InputNodeBounds(const TInputGeometry& input);

// A copy of the input geometry, completed when its node count lies within
// its bounds: the rectangle from three corners, the circle from two nodes,
// the two-corner rectangle as four corners.
std::unique_ptr<morvane::TGeoInfo> MakeInputGeometry(const TInputGeometry& input);

// Switches the view to the click mode that mode names.
void SetClickMode(TMapViewAbstract& view, std::uint8_t mode);

// The status text of the measuring mode: the distance along the input up to
// the mouse and the length of the last segment.
std::string MeasureText(const TMapViewAbstract& view);

// Draws the dragged geometry with the view's pen and drag offset.
void DrawInputGeometry(TMapViewAbstract& view);

// Asks the view to let the user pick an item of itemType for item itemId (0:
// a new item); True when the view took the request.
bool StartElementPick(TMapViewAbstract& view, std::uint16_t itemType, std::int32_t itemId);

// A window that may show a map view.
class TMapWindow {
public:
    virtual ~TMapWindow() = default;
    // Null when the window has no map view.
    virtual TMapViewAbstract* MapView() = 0;
};
bool RequestElementPick(TMapWindow* window, std::uint16_t itemType, std::int32_t itemId);

} // namespace appc
