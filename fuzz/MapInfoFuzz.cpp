// The 5.0 model header file ("MAPINFO.DAT") of model 1: decoded, and when it
// decodes, encoded again to the same model information.
#include "FuzzSupport.h"
#include "db50/MapMapTable.h"
#include "plat/Exceptions.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string image(reinterpret_cast<const char*>(data), size);
    try {
        db50::TMapInfo info;
        if (!db50::DecodeMapInfo(image, 1, info))
            return 0;
        // Memo lines are stored joined by CR LF, so empty last lines have no
        // stored form: everything else must come back as it was written.
        while (!info.MEMO.empty() && info.MEMO.back().empty())
            info.MEMO.pop_back();
        const std::string encoded = db50::EncodeMapInfo(info, 1);
        db50::TMapInfo reread;
        if (!db50::DecodeMapInfo(encoded, 1, reread) || db50::EncodeMapInfo(reread, 1) != encoded)
            std::abort();
    } catch (const plat::Exception&) {
    }
    return 0;
}
