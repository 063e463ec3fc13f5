#include "db51/BlobData.h"

namespace db51 {

void TBlobData::Clear() {
    Stream = std::make_unique<plat::TMemoryStream>();
    Id = 0;
}

} // namespace db51
