// The Qt widget of the polyline editors' tool window ("Polyline edit").
#pragma once

namespace appc {

// Installs the Qt tool window as the widget of the polyline editors' window;
// needs the Qt application.
void InstallPolyEditWindow();

} // namespace appc
