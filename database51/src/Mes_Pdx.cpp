#include "db51/Mes_Pdx.h"

#include "contracts/db51/db_intf.h"

namespace db51 {

TMesTable::TMesTable(TDataTypesbaseInterface* database) : core_(database->GetProjectPath()) {}

} // namespace db51
