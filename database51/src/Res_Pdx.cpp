#include "db51/Res_Pdx.h"

#include "db51/tb_abs.h"

namespace fs = std::filesystem;

namespace db51 {

TResTable::TResTable(TTableDatabase& database) : TForwarder(nullptr), database_(database) {}

TResTable::~TResTable() = default;

fs::path TResTable::ModelFolder(std::int32_t mapId) const {
    return db51::ModelFolder(ProjectFolder(), mapId);
}

bool TResTable::OpenMap(std::int32_t mapId) {
    return OpenModel(mapId, true);
}

} // namespace db51
