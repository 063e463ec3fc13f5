#include "db50/tb_abs.h"

#include <pdx/Errors.h>
#include <pdx/Table.h>

namespace db50 {

TZtTableAbstract::TZtTableAbstract(TDataTypesbaseAbstract* ADatabase) : Database_(ADatabase) {}

TZtTableAbstract::~TZtTableAbstract() {
    FreeKeyCounter();
}

bool TZtTableAbstract::OpenExclusiveTable(pdx::TTable& Table) {
    // The key counter would hold the table open shared.
    if (KeyCounter && KeyCounter->Active())
        FreeKeyCounter();
    Table.SetExclusive(true);
    try {
        Table.Open();
        return true;
    } catch (const pdx::EDBEngineError& error) {
        if (error.Category() == pdx::ecLockConflict)
            return false;
        throw;
    }
}

std::int32_t TZtTableAbstract::CountKeyRecords(pdx::TTable& SourceTable, std::int32_t Key,
                                               const std::string& IndexName) {
    if (!KeyCounter) {
        KeyCounter = std::make_unique<pdx::TTable>();
        KeyCounter->SetDatabaseName(SourceTable.DatabaseName());
    }
    if (KeyCounter->TableName() != SourceTable.TableName() || !KeyCounter->Active()) {
        KeyCounter->Close();
        KeyCounter->SetDatabaseName(SourceTable.DatabaseName());
        KeyCounter->SetTableName(SourceTable.TableName());
        KeyCounter->Open();
    }
    KeyCounter->SetIndexName(IndexName);
    KeyCounter->SetRange({Key}, {Key});
    const auto count = static_cast<std::int32_t>(KeyCounter->RecordCount());
    KeyCounter->CancelRange();
    return count;
}

void TZtTableAbstract::FreeKeyCounter() {
    if (KeyCounter)
        KeyCounter->Close();
    KeyCounter.reset();
}

} // namespace db50
