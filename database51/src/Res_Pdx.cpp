#include "db51/Res_Pdx.h"

#include "contracts/db51/tb_abs.h"
#include "db51/ModelFolder.h"
#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "qarn/L_FileUtils.h"

namespace fs = std::filesystem;

namespace db51 {

TResTable::TResTable(TTableDatabase& database) : database_(database) {}

TResTable::~TResTable() = default;

fs::path TResTable::ModelFolder(std::int32_t mapId) const {
    return db51::ModelFolder(ProjectFolder(), mapId);
}

bool TResTable::OpenMap(std::int32_t mapId) {
    return OpenModel(mapId, true);
}

} // namespace db51
