/*
 * Base class for tables kept in Paradox-style files. It holds the database pointer and a lazily
 * made second cursor, the key counter. The key counter counts a table's rows that have one key
 * value. OpenExclusiveTable closes that counter first, and the destructor frees it.
 */
#include "db50/TableBase.h"

#include "db50/PdxTools.h"
#include <pdx/Errors.h>
#include <pdx/Table.h>

namespace db50 {

TZtTableBase::TZtTableBase(TTableDatabase* database) : database_(database) {}

TZtTableBase::~TZtTableBase() {
    FreeKeyCounter();
}

// Returns false when the engine reports a lock conflict. Any other engine error propagates to the
// caller.
bool TZtTableBase::OpenExclusiveTable(pdx::TTable& table) {
    // The key counter would hold the table open shared.
    if (keyCounter_ && keyCounter_->Active())
        FreeKeyCounter();
    table.SetExclusive(true);
    try {
        table.Open();
        return true;
    } catch (const pdx::EDBEngineError& error) {
        if (error.Category() == pdx::ecLockConflict)
            return false;
        throw;
    }
}

std::int32_t TZtTableBase::CountKeyRecords(pdx::TTable& sourceTable, std::int32_t key,
                                           const std::string& indexName) {
    // The counter is created on first use. It is reopened whenever it is closed or is pointed at a
    // different table than sourceTable.
    if (!keyCounter_) {
        keyCounter_ = std::make_unique<pdx::TTable>();
        keyCounter_->SetDatabaseName(sourceTable.DatabaseName());
    }
    if (keyCounter_->TableName() != sourceTable.TableName() || !keyCounter_->Active()) {
        keyCounter_->Close();
        keyCounter_->SetDatabaseName(sourceTable.DatabaseName());
        keyCounter_->SetTableName(sourceTable.TableName());
        // Beside this object's own exclusive open (packing purges rows that
        // no other row refers to) the counter reads through that open.
        keyCounter_->SetJoinProcessOpen(sourceTable.Active() && sourceTable.Exclusive());
        keyCounter_->Open();
    }
    // The range covers a single key value, so RecordCount gives only that key's rows. Cancelling
    // the range afterwards leaves the counter ready for the next key.
    SelectIndex(*keyCounter_, indexName);
    keyCounter_->SetRange({key}, {key});
    const auto count = static_cast<std::int32_t>(keyCounter_->RecordCount());
    keyCounter_->CancelRange();
    return count;
}

void TZtTableBase::FreeKeyCounter() {
    // The cursor is closed before it is destroyed.
    if (keyCounter_)
        keyCounter_->Close();
    keyCounter_.reset();
}

} // namespace db50
