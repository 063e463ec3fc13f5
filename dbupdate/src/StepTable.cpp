// The step table: each step registers here with its source version as it is
// built. A version without an entry cannot be updated: the driver refuses it
// with the "not supported" message before any step runs.
#include "StepTable.h"

#include "dbup/UpdateTo1012.h"
#include "dbup/UpdateTo1013.h"
#include "dbup/UpdateTo1014.h"
#include "dbup/UpdateTo1015.h"
#include "dbup/UpdateTo1016.h"
#include "dbup/UpdateTo1017.h"
#include "dbup/UpdateTo1018.h"
#include "dbup/UpdateTo1019.h"
#include "dbup/UpdateTo1020.h"
#include "dbup/UpdateTo1021.h"
#include "dbup/UpdateTo1022.h"
#include "dbup/UpdateTo1023.h"
#include "dbup/UpdateTo1024.h"
#include "dbup/UpdateTo1025.h"
#include "dbup/UpdateTo1026.h"
#include "dbup/UpdateTo1027.h"
#include "dbup/UpdateTo1028.h"
#include "dbup/UpdateTo1029.h"
#include "dbup/UpdateTo1030.h"
#include "dbup/UpdateTo1031.h"

namespace dbup50 {

std::map<std::int32_t, TStepEntry> BuiltInSteps() {
    return {
        {1011, UpdateTo1012}, {1012, UpdateTo1013}, {1013, UpdateTo1014}, {1014, UpdateTo1015},
        {1015, UpdateTo1016}, {1016, UpdateTo1017}, {1017, UpdateTo1018}, {1018, UpdateTo1019},
        {1019, UpdateTo1020}, {1020, UpdateTo1021}, {1021, UpdateTo1022}, {1022, UpdateTo1023},
        {1023, UpdateTo1024}, {1024, UpdateTo1025}, {1025, UpdateTo1026}, {1026, UpdateTo1027},
        {1027, UpdateTo1028}, {1028, UpdateTo1029}, {1029, UpdateTo1030}, {1030, UpdateTo1031},
    };
}

} // namespace dbup50
