// The stored blocks the version steps to 1019 and 1021 convert: a
// road-surface list of MAPMET (loaded, converted, searched and extended by
// the standard surfaces), a road's attribute block with its spectra computed
// on that list and on the standard surfaces, its level blob, and the same
// bytes as a grid, source and road block. Input: three parts (list, block,
// level blob); every conversion keeps the lengths it promises.
#include "FuzzSupport.h"
#include "dbup/Data1019.h"
#include "dbup/UpdateTo1019.h"
#include "dbup/UpdateTo1021.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<fuzzsupport::TPart> parts = fuzzsupport::SplitInput(data, size, 3);
    const std::string& list = parts[0].Bytes;
    const std::string& block = parts[1].Bytes;
    const std::string& levels = parts[2].Bytes;

    plat::TMemoryStream stored(list);
    dbup50::T1019RoadSurfaceInfo surfaces;
    surfaces.LoadFromStream(stored);
    dbup50::ConvertRoadSurfaces1019(surfaces);
    if (surfaces.Data().size() != list.size())
        std::abort();

    std::string onList = block;
    dbup50::ComputeRoadSpectra(surfaces, onList, true);
    const std::string standard = dbup50::ConvertRoadAttribute(block, false);
    if (onList.size() != block.size() || standard.size() != block.size())
        std::abort();
    const std::string converted = dbup50::ConvertRoadLevels(levels, standard);
    if (converted.size() != (levels.empty() ? 0u : 178u))
        std::abort();

    if (dbup50::ConvertGridAttribute(block).size() != 21)
        std::abort();
    for (const bool isLineSource : {false, true}) {
        const std::size_t kept = isLineSource && block.size() == 72 ? 59 : block.size();
        if (dbup50::WidenSourceBlock(block, levels, isLineSource).size() != kept + 48)
            std::abort();
    }
    if (dbup50::WidenRoadBlock514(block).size() != block.size() + 33)
        std::abort();

    const std::int32_t before = surfaces.Count();
    dbup50::FillStandardSurfaces(surfaces);
    if (surfaces.Count() != before + 12)
        std::abort();
    return 0;
}
