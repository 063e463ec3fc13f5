#include "db50/Mes_Pdx.h"

#include "db50/db_abs.h"

namespace db50 {

TMesTable::TMesTable(TDataTypesbaseAbstract* ADatabase)
    : TMesTableInterface(ADatabase), Core(ADatabase->ProjectPath()) {
    ADatabase->RegisterTable(&Core.Table());
}

} // namespace db50
