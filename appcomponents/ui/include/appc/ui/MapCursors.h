// The map view's cursors: loaded from the program's resources at start-up as
// the screen's cursors 1 to 5 (pick, selection window, measure, pan, place).
#pragma once

#include <QCursor>

#include <optional>

namespace appc {

// Resource numbers 200 to 204 become screen cursors 1 to 5.
inline constexpr int kFirstMapCursorResource = 200;
inline constexpr int kMapCursorCount = 5;

// Loads the five cursors; needs the Qt application. Raises plat::Exception
// when a cursor resource is missing or damaged.
void LoadMapCursors();
// Screen cursor id; nothing when none has been loaded under it.
std::optional<QCursor> ScreenCursor(int id);

} // namespace appc
