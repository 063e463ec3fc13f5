// The identity of the running deliverable (product, version, user, computer)
// and the tables of shared names. Each deliverable links its own copy of this
// unit, so each keeps its own identity values: its start-up unit
// (src/Module.cpp) calls SetProductIdentity from a static initialiser, so
// the values are set as soon as the library is loaded, and the user and
// computer names are filled on first use. The deliverables test
// (testing/tests, IdentityProbe.cpp) loads each start-up unit with a probe
// and reads the values every deliverable keeps.
#pragma once

#include "plat/ui/UiHost.h"

#include <array>
#include <cstdint>
#include <string>

namespace qarn {

struct TIdentity {
    std::string ProductName;
    std::string ProductShortName; // at most 7 characters
    std::string ProductTitle;     // at most 47 characters
    std::string VersionText;      // at most 7 characters
    std::int32_t ProductNumber = 65535;
    // The application whose main window this deliverable's dialogs and window
    // locks act on; null stands for the deliverable's own UI host.
    plat::ui::TUiHost* HostApplication = nullptr;
    std::string UserName;     // at most 45 characters
    std::string ComputerName; // at most 45 characters
};

// The deliverable's identity record. Its first use fills the user and computer
// names and leaves the product values empty (ProductNumber 65535) until
// SetProductIdentity runs.
TIdentity& Identity();

// The host application's UI host: HostApplication, or the deliverable's own.
plat::ui::TUiHost& HostApplicationHost();

// Sets the product values; each deliverable calls it once at load time with
// its own version text.
void SetProductIdentity(const std::string& versionText);

// Longest user or computer name the identity keeps; longer ones are not cut.
inline constexpr std::size_t kMaxSystemNameLength = 45;

// Answers name as the system gave it when it has 1..45 characters, else "Unknown".
std::string FitSystemName(const std::string& name);
std::string GetLogonUserName();
std::string GetLocalComputerName();

inline constexpr std::array<const char*, 9> kOctaveBandNames = {
    "31 Hz", "63 Hz", "125 Hz", "250 Hz", "500 Hz", "1 kHz", "2 kHz", "4 kHz", "8 kHz"};
inline constexpr std::array<const char*, 4> kVehicleCategoryShortNames = {"MC", "LV", "LT", "HT"};
inline constexpr std::array<const char*, 4> kVehicleCategoryNames = {
    "Motorcycles", "Light vehicles", "Light Trucks", "Heavy Trucks"};
inline constexpr std::array<const char*, 5> kPeriodShortNames = {"(24H)", "(D)", "(E)", "(N)",
                                                                 "(P4)"};
inline constexpr std::array<const char*, 5> kPeriodNames = {"(24 Hour)", "(Day)", "(Evening)",
                                                            "(Night)", "(Period4)"};
inline constexpr std::array<const char*, 10> kRailConstructionNames = {
    "0 - (User defined)",
    "1 - Concrete sleepers",
    "2 - Wooden sleepers",
    "3 - Not joined rail",
    "4 - Concrete blocks",
    "5 - Concrete blocks with ballast",
    "6 - Adjustable railfasteners",
    "7 - Adjustable railfasteners with ballast",
    "8 - Embedded rail",
    "9 - Direct rail on concrete for light rail"};
inline constexpr std::array<const char*, 4> kRailJointNames = {
    "1 - Joined rail", "2 - Not joined rail", "3 - Switches and crossings, 2 per 100m",
    "4 - Switches, >=2 per 100m"};

// Value of every character from '0' to 'f', indexed by its code minus '0':
// digits and hexadecimal letters of either case give their value, the rest 0.
inline constexpr std::array<std::uint8_t, 'f' - '0' + 1> kHexDigitValues = [] {
    std::array<std::uint8_t, 'f' - '0' + 1> values{};
    for (int c = '0'; c <= '9'; ++c)
        values[c - '0'] = static_cast<std::uint8_t>(c - '0');
    for (int c = 0; c < 6; ++c) {
        values['A' + c - '0'] = static_cast<std::uint8_t>(10 + c);
        values['a' + c - '0'] = static_cast<std::uint8_t>(10 + c);
    }
    return values;
}();

} // namespace qarn
