// A table made from its definition plus one required field that no writer of
// ours fills ("REFUSE"), so that every row posted to it is refused with the
// engine's "field value required": a write that fails, for tests of what a
// table does with a failed write.
#pragma once

#include <pdx/Table.h>
#include <pdx/TableDefs.h>

#include <span>
#include <vector>

inline void CreateRefusingTable(pdx::TTable& table, std::span<const pdx::TFieldDefRec> fields,
                                std::span<const pdx::TIndexDefRec> indexes) {
    std::vector<pdx::TFieldDefRec> refusing(fields.begin(), fields.end());
    refusing.push_back(
        {static_cast<std::uint16_t>(refusing.size()), "REFUSE", pdx::ftString, 8, true});
    pdx::CreateTableFromDefs(table, refusing, indexes);
}
