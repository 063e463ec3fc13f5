// The reason of a failed system call as the program tells it: in Dutch, like
// the program's own messages. The errors a run over project folders meets
// (rights, a read-only or full disk, a missing or taken name) have Dutch
// words; any other keeps the system's own text.
#pragma once

#include <string>
#include <system_error>

namespace plat {

std::string SystemErrorText(int errorNumber);
// The text of error; an error outside the system's numbers keeps its message.
std::string SystemErrorText(const std::error_code& error);

} // namespace plat
