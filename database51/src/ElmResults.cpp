#include "db51/ElmResults.h"

#include "db51/Res_Pdx.h"

namespace db51 {

std::unique_ptr<TElementResults> CreateElementResults(TTableDatabase& database) {
    return std::make_unique<TResTable>(database);
}

} // namespace db51
