// The 5.0 model header file ("MAPINFO.DAT") of model 1: decoded, and what it
// gave encoded again to the same model information. A refused image leaves
// the record as it was; an image cut short of its layout gives the fields
// before the cut and leaves the rest as they were.
#include "FuzzSupport.h"
#include "db50/MapMapTable.h"
#include "plat/Exceptions.h"

#include <cstdlib>

namespace {

void Check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string image(reinterpret_cast<const char*>(data), size);
    try {
        db50::TMapInfo info;
        const std::string untouched = db50::EncodeMapInfo(info, 1);
        const db50::TMapInfoRead read = db50::DecodeMapInfo(image, 1, info);
        Check((read.Fill == db50::THeaderFill::Short) == !read.FirstDefault.empty());
        if (read.Fill == db50::THeaderFill::Refused) {
            Check(db50::EncodeMapInfo(info, 1) == untouched);
            return 0;
        }
        // Memo lines are stored joined by CR LF, so empty last lines have no
        // stored form: everything else must come back as it was written.
        while (!info.MEMO.empty() && info.MEMO.back().empty())
            info.MEMO.pop_back();
        const std::string encoded = db50::EncodeMapInfo(info, 1);
        db50::TMapInfo reread;
        Check(db50::DecodeMapInfo(encoded, 1, reread).Fill == db50::THeaderFill::Whole);
        Check(db50::EncodeMapInfo(reread, 1) == encoded);
        // Without its last byte the image lacks only the calculation data.
        db50::TMapInfo cut;
        const db50::TMapInfoRead cutRead =
            db50::DecodeMapInfo(encoded.substr(0, encoded.size() - 1), 1, cut);
        Check(cutRead.Fill == db50::THeaderFill::Short && cutRead.FirstDefault == "CalcSpecData");
        cut.CalcSpecData->Data = info.CalcSpecData->Data;
        Check(db50::EncodeMapInfo(cut, 1) == encoded);
    } catch (const plat::Exception&) {
    }
    return 0;
}
