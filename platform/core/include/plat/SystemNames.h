// The names of the user and of the computer, as the operating system gives them.
#pragma once

#include <string>

namespace plat {

// Login name of the user running the process, looked up once in the process
// (its libraries share the answer); empty when the system has none.
std::string SystemUserName();
// Host name of this computer; empty when the system has none.
std::string SystemComputerName();

} // namespace plat
