// A ground-model file ("GROUNDINFO.DAT"): the first input byte chooses the
// format (5.0 or 5.1), the rest is the file. A file that reads is written
// again and must read back.
#include "FuzzSupport.h"
#include "contracts/db50/GenInfo.h"
#include "contracts/db51/GroundInfo.h"
#include "plat/Exceptions.h"
#include "plat/Stream.h"

#include <cstdlib>

namespace {

template <typename TInfo> void ReadWriteRead(plat::TMemoryStream& stream) {
    TInfo info(1);
    if (!info.LoadFromStream(stream))
        return;
    plat::TMemoryStream again;
    if (!info.SaveToStream(again))
        return;
    again.SetPosition(0);
    TInfo reread(1);
    if (!reread.LoadFromStream(again))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return -1;
    plat::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    try {
        if (data[0] % 2 == 0)
            ReadWriteRead<db50::TGroundInfo>(stream);
        else
            ReadWriteRead<db51::TGroundInfo>(stream);
    } catch (const plat::Exception&) {
    }
    return 0;
}
