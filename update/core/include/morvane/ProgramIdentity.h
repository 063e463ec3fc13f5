// The identity values the update program reports as its own.
#pragma once

namespace morvane {

// The program's version text: new model records made by the program say
// "ZT-V5.00".
inline constexpr const char* kProgramVersionText = "V5.00";

// Sets the program's identity (product "Zantor", short form "ZT", number 1,
// version "V5.00"). The program calls it once at start-up, after every unit
// that sets identity values of its own.
void SetProgramIdentity();

} // namespace morvane
