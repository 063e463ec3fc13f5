#include "RegisterTable.h"

#include "plat/Text.h"

#include <chrono>
#include <thread>

namespace db51 {

void OpenRegisterTable(pdx::TTable& table, std::span<const pdx::TFieldDefRec> fields,
                       std::span<const pdx::TIndexDefRec> indexes) {
    if (table.Active())
        return;
    // Only the file is looked for: opening it here would meet the lock of
    // the session that holds it before the tries below.
    if (!table.Exists())
        pdx::CreateTableFromDefs(table, fields, indexes);
    table.SetExclusive(true);
    for (int attempt = 1;; ++attempt) {
        try {
            table.Open();
            return;
        } catch (pdx::EDBEngineError& e) {
            if (e.Category() != pdx::ecLockConflict)
                throw;
            if (attempt >= kRegisterOpenTries) {
                e.Push(pdx::errTableLocked,
                       "The table " + table.TableName() + " stays in use by another session");
                throw;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRegisterOpenPauseMs));
    }
}

void FlushRegisterTable(pdx::TTable& table) {
    if (table.Active())
        table.FlushBuffers();
}

void CloseRegisterTable(pdx::TTable& table) {
    FlushRegisterTable(table);
    table.Close();
}

void RefreshRegisterTable(pdx::TTable& table) {
    if (table.Active())
        table.Refresh();
}

void DeleteRegisterTable(pdx::TTable& table) {
    CloseRegisterTable(table);
    if (table.Exists())
        table.DeleteTable();
}

std::string RegisterText(const std::string& utf8, std::size_t length) {
    return plat::Utf8ToCp1252(utf8).substr(0, length);
}

} // namespace db51
