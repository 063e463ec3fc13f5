// The step table: each step registers here with its source version as it is
// built. A version without an entry cannot be updated: the driver refuses it
// with the "not supported" message before any step runs.
#include "StepTable.h"

#include "dbup/UpdateTo1019.h"
#include "dbup/UpdateTo1020.h"
#include "dbup/UpdateTo1021.h"
#include "dbup/UpdateTo1023.h"

namespace dbup50 {

std::map<std::int32_t, TStepEntry> BuiltInSteps() {
    return {
        {1018, UpdateTo1019},
        {1019, UpdateTo1020},
        {1020, UpdateTo1021},
        {1022, UpdateTo1023},
    };
}

} // namespace dbup50
