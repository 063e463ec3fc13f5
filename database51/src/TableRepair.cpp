#include "db51/TableRepair.h"

#include <repair/ParadoxRepair.h>

namespace db51 {

bool TParadoxTableRepair::VerifyTableWithReference(pdx::TTable& table,
                                                   std::span<const pdx::TFieldDefRec> fieldDefs,
                                                   std::span<const pdx::TIndexDefRec> indexDefs) {
    // Tables whose indexes need more than the engine restores put them back
    // themselves after the verdict.
    return engine_.VerifyTableWithReference(table, fieldDefs, indexDefs, false);
}

} // namespace db51
