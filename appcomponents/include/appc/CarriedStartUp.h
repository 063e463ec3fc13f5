// Start-up and shut-down of the main application's components that the
// program carries, and the few of their routines that run in it: the server
// settings from the settings store (appc/Server_Types.h), the program-wide id
// list and the splash status. The program runs them when it is composed
// (morvane/Program.h); the map cursors are loaded from the Qt resources of
// morvane_appcomponents_ui once the application exists (appc/ui/MapCursors.h).
//
// The other carried components are libraries of their own beside this one,
// none with widgets: the period values and the application's additions to
// the 5.1 model records (appc/Period.h, appc/ModelInfo.h), the reports
// (appc/Report.h), the map click modes and polyline editors (appc/MapClick.h,
// appc/PolyEdit.h); their Qt side is in ui/ (appc/ui/), and the components
// over the program's client layer are in results/.
#pragma once

#include <array>
#include <string>

namespace plat {
class TSettings;
}
namespace qarn {
class TLongIntListCom;
}

namespace appc {

// Band names of the results components, a decimal point written as "_".
inline constexpr std::array<const char*, 27> kThirdOctaveBandNames = {
    "25Hz",   "31_5Hz", "40Hz",   "50Hz",    "63Hz",  "80Hz",  "100Hz",  "125Hz", "160Hz",
    "200Hz",  "250Hz",  "315Hz",  "400Hz",   "500Hz", "630Hz", "800Hz",  "1kHz",  "1_25kHz",
    "1_6kHz", "2kHz",   "2_5kHz", "3_15kHz", "4kHz",  "5kHz",  "6_3kHz", "8kHz",  "10kHz"};
inline constexpr std::array<const char*, 9> kOctaveBandNames = {
    "31_5Hz", "63Hz", "125Hz", "250Hz", "500Hz", "1kHz", "2kHz", "4kHz", "8kHz"};

// The program-wide id list of the components; null outside start-up and
// shut-down.
extern qarn::TLongIntListCom* ProgramIdList;

// The status label of the main application's splash form.
class TSplashForm {
public:
    virtual ~TSplashForm() = default;
    virtual void SetStatusCaption(const std::string& text) = 0;
};

// Installs the splash form (not owned; null: none) and answers the one before.
// The update program has none.
TSplashForm* SetSplashForm(TSplashForm* form);

// With a splash form: shows text as its status and handles pending window
// events. Without one: nothing.
void ShowSplashStatus(const std::string& text);

// Runs the components' start-up in the order the units start (the server
// settings from store, then the id list); shut-down in the reverse order.
void StartUpCarriedComponents(plat::TSettings& store);
void ShutDownCarriedComponents();

} // namespace appc
