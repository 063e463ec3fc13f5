// The step from data version 1025 to 1026: slope edges become height lines
// with ground level and height of their nodes exchanged, GEO.COUNT and
// PNT.NUMBER become 32-bit, and every MAPINFO.DAT gets the text "Pre ZT5.0".
#pragma once

#include "dbup/Db_upd.h"

#include <filesystem>

namespace dbup50 {

void UpdateTo1026(const std::filesystem::path& folder, TTableList& tables);

// MAPELM into newMapElm (type 1000 becoming 3200) and PNT into newPnt (M and
// H exchanged on the nodes of slope-edge geometries).
void ConvertElements1026(TTableList& tables, pdx::TTable& newMapElm, pdx::TTable& newPnt);
void CopyGeometries1026(TTableList& tables, pdx::TTable& newGeo);

} // namespace dbup50
