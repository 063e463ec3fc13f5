// The libraries and the conversion that the update form binds in the program.
#pragma once

#include "morvane/F_DBMorvane.h"

#include <memory>

namespace morvane {

// The program's binding of the 5.0 and 5.1 client layers and the model
// conversion behind the update run.
std::unique_ptr<TUpdateLibraries> MakeProgramLibraries();

} // namespace morvane
