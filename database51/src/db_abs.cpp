#include "db51/db_abs.h"

namespace db51 {

void TDataTypesbaseAbstract::Release() {
    delete this;
}

} // namespace db51
