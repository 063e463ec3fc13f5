/*
 * Recognises engine errors that mean table damage, and retries an open once after a successful
 * repair.
 */
#include "repair/DamagedTable.h"

namespace repair {

bool IsDamagedTableError(const pdx::EDBEngineError& error) {
    return error.Category() == pdx::ecIntegrity || error.Category() == pdx::ecDataCorrupt ||
           error.ErrorCode() == pdx::errIndexOutOfDate;
}

void OpenWithRepair(const std::function<void()>& open, const std::function<bool()>& repair) {
    try {
        open();
        return;
    } catch (const pdx::EDBEngineError& e) {
        // Any other error, or a repair that answers false, rethrows the first error unchanged.
        if (!IsDamagedTableError(e) || !repair())
            throw;
    }
    open();
}

} // namespace repair
