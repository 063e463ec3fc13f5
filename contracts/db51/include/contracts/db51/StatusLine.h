// The host's status line as the 5.1 database library sees it. The program owns
// the object and lends it to the library, which borrows it for progress
// gauges, status texts and help requests; the class is the program's own.
#pragma once

#include "contracts/program/StatusLineIntf.h"

namespace db51 {

using morvane::TStatusLineAbstract;

} // namespace db51
