// The 5.1 model information records as the model blob table stores them: the
// first input byte chooses the record (model information, exchange id list,
// exchange information), the rest is its stored form. A record that reads is
// written again and read back.
#include "FuzzSupport.h"
#include "contracts/db51/ModelInfo.h"
#include "plat/Exceptions.h"
#include "plat/Stream.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return -1;
    plat::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    try {
        switch (data[0] % 3) {
        case 0: {
            db51::TMapInfo info;
            bool converted = false;
            if (info.LoadFromStream(stream, converted)) {
                plat::TMemoryStream again;
                info.SaveToStream(again);
                again.SetPosition(0);
                db51::TMapInfo reread;
                if (!reread.LoadFromStream(again, converted))
                    std::abort();
            }
            break;
        }
        case 1: {
            db51::TExchangeIDList list;
            if (list.LoadFromStream(stream)) {
                plat::TMemoryStream again;
                list.SaveToStream(again);
                again.SetPosition(0);
                db51::TExchangeIDList reread;
                if (!reread.LoadFromStream(again) || reread.Count() != list.Count())
                    std::abort();
            }
            break;
        }
        default: {
            db51::TExchangeInfo info;
            info.ReadBlock(stream);
            break;
        }
        }
    } catch (const plat::Exception&) {
    }
    return 0;
}
