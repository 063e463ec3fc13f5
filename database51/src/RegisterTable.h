// What the two register tables (open projects, open models) share: each is
// opened exclusively for one short use, made from its definition when it is
// missing, and written out when closed.
#pragma once

#include <pdx/Table.h>
#include <pdx/TableDefs.h>

#include <span>

namespace db51 {

// How long an open waits for a register that another session holds: tries,
// and the pause between them.
inline constexpr int kRegisterOpenTries = 10;
inline constexpr int kRegisterOpenPauseMs = 100;

// Creates the table from its definition when it does not exist, then opens it
// exclusively. A lock conflict is tried again kRegisterOpenTries times, after
// which the engine's error is raised with a line naming the busy table.
void OpenRegisterTable(pdx::TTable& table, std::span<const pdx::TFieldDefRec> fields,
                       std::span<const pdx::TIndexDefRec> indexes);
// Writes the table's buffers when it is open.
void FlushRegisterTable(pdx::TTable& table);
void CloseRegisterTable(pdx::TTable& table);
// Reads what other processes wrote.
void RefreshRegisterTable(pdx::TTable& table);
void DeleteRegisterTable(pdx::TTable& table);

// Text of a register field: stored bytes cut to length characters.
std::string RegisterText(const std::string& utf8, std::size_t length);

} // namespace db51
