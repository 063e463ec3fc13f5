// Values every library of the process shares through its environment (each
// links its own copy of the platform, with its own globals), marked as set
// by this process image.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Names this process image, from the random bytes the system hands each
// program it starts: a value inherited in the environment from whoever
// started the process does not carry it, so it is never taken for one this
// process set. Empty when the system gave no such bytes.
const std::string& ProcessStamp();

// What text holds after this process image's stamp line; none when text
// (a variable's value, as it may have been inherited) does not carry it.
std::optional<std::string_view> StampedByThisProcess(const char* text);
// The value this process image set as variable (SetProcessValue); none
// when it set none, whatever the variable inherited holds.
std::optional<std::string> ProcessValue(const char* variable);
// Sets variable to value, stamped; nothing when there is no stamp.
void SetProcessValue(const char* variable, const std::string& value);

} // namespace plat
