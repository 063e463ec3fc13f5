// The layout changes of MAPINFO.DAT that the version update makes at 1022,
// 1025, 1026 and 1027 on any file image: each either leaves the image as it
// was, refuses it with its own exception, or grows it by its block and stamps
// its version; a second run changes nothing. The file's tag, read as the
// version stamp reads it, is the text before the first NUL of its first ten
// bytes, and the read ends after eleven bytes or raises on a shorter file.
#include "FuzzSupport.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/MapInfo.h"
#include "plat/Exceptions.h"
#include "plat/Stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct TChange {
    bool (*Change)(std::string&);
    std::int32_t Version;
    std::size_t Growth; // the size of the block the change adds
};

void Check(const std::string& original, const TChange& change) {
    std::string image = original;
    try {
        if (!change.Change(image)) {
            if (image != original)
                std::abort();
            return;
        }
    } catch (const dbup50::EMapInfoDamaged&) {
        return;
    } catch (const dbup50::EInvalidArgument&) {
        return;
    }
    std::int32_t version = 0;
    std::memcpy(&version, image.data() + dbup50::kMapInfoVersionOffset, 4);
    if (version != change.Version ||
        (image.size() != original.size() && image.size() != original.size() + change.Growth))
        std::abort();
    const std::string changed = image;
    if (change.Change(image) || image != changed)
        std::abort();
}

void CheckTag(const std::string& image) {
    constexpr int kWidth = 10;
    const std::size_t nul = image.find('\0');
    const std::size_t length = std::min<std::size_t>(nul, kWidth);
    // The bytes of the text and the one after it.
    const bool readable = std::min<std::size_t>(length + 1, kWidth + 1) <= image.size();
    plat::TMemoryStream stream(image);
    std::string tag;
    try {
        dbup50::ReadFixedString(stream, kWidth, tag);
    } catch (const plat::EReadError&) {
        if (readable)
            std::abort();
        return;
    }
    if (!readable || tag != image.substr(0, length) || stream.GetPosition() != kWidth + 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string image(reinterpret_cast<const char*>(data), size);
    const TChange changes[] = {
        {dbup50::ExtendMapInfoImage1022, 1022, 14},
        {dbup50::InsertMapInfoFieldImage, 1025, 4},
        {dbup50::InsertMapInfoVersionTextImage, 1026, 10},
        {dbup50::ConvertSizeCalculationBlock, 1027, 106},
    };
    for (const TChange& change : changes)
        Check(image, change);
    CheckTag(image);
    return 0;
}
