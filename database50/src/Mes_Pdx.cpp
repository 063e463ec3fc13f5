/*
 * Builds the table's core from the project path and registers that core's table with the database.
 */
#include "db50/Mes_Pdx.h"

#include "contracts/db50/db_abs.h"

namespace db50 {

TMesTable::TMesTable(TTableDatabase* database)
    : TZtTableBase(database), core_(database->ProjectPath()) {
    database->RegisterTable(&core_.Table());
}

} // namespace db50
