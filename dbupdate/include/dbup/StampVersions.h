// What the steps that rebuild the identity table share: the new DBID made
// from the catalogue, its one row copied from the old one, and a walk over
// the project's models.
#pragma once

#include "dbup/Db_UpdUtils.h"

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace dbup50 {

// The DBID slot of the step to version, made from the catalogue's layout.
TNewTable NewIdentityTable(std::int32_t version);

// Appends to newDbid the row of the old DBID with the fields at the given
// positions copied (CopyFieldValue); the frame stamps DBVRS afterwards. An
// old DBID that is missing or holds no row raises.
void StampVersions(TTableList& tables, pdx::TTable& newDbid, std::initializer_list<int> fields);

// Calls visit with the id and the calculation method of every model of the
// project's MAP, in key order.
void ForEachModel(const std::function<void(std::int32_t mapId, std::int32_t methodId)>& visit);

} // namespace dbup50
