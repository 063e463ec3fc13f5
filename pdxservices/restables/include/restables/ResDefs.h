// Definition records of a model's result tables.
#pragma once

#include <pdx/TableDefs.h>

#include <array>
#include <span>

namespace restables {

enum class TResultTableKind { Trans, SourceResults, GroupResults };
inline constexpr std::array<TResultTableKind, 3> kResultTableKinds = {
    TResultTableKind::Trans, TResultTableKind::SourceResults, TResultTableKind::GroupResults};

// "TRANS", "RESSD" or "RESGD".
const char* ResultTableName(TResultTableKind kind);
std::span<const pdx::TFieldDefRec> ResultFieldDefs(TResultTableKind kind);
// The primary index, then the secondary index by the second key field.
std::span<const pdx::TIndexDefRec> ResultIndexDefs(TResultTableKind kind);

} // namespace restables
