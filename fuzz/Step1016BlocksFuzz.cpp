// The stored bytes the step to data version 1016 reads: a road-surface list
// of 1015 (the INFO blob of MAPMET), a road block with its surface reference,
// and the industrial-site and building blocks, each under its own stated
// size and under the size of the input.
#include "dbup/AttributeBlocks1016.h"
#include "dbup/RoadSurfaces1016.h"

#include <cstdlib>
#include <string>

namespace {

void Check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFF)
        return -1;
    const std::string input(reinterpret_cast<const char*>(data), size);

    dbup50::TOldRoadSurfaceInfo old;
    old.LoadFromBytes(input);
    dbup50::TNewRoadSurfaceInfo converted;
    converted.ConvertOldSurfaces(old);
    Check(converted.Bytes().size() == converted.Count() * dbup50::kRoadSurfaceSize);
    Check(converted.Count() >= static_cast<std::size_t>(dbup50::kBuiltInSurfaceCount) &&
          converted.Count() <= dbup50::kBuiltInSurfaceCount + old.Count());

    const auto inputSize = static_cast<std::int32_t>(size);
    for (std::int32_t stated : {static_cast<std::int32_t>(dbup50::kRoadBlockSize), inputSize}) {
        std::string block = input;
        dbup50::RenumberRoadSurface(stated, block);
        Check(block.size() == input.size());
    }
    for (std::int32_t stated : {72, 81, inputSize}) {
        Check(dbup50::IndustrialSiteBlock1016(stated, input).Bytes.size() == 80);
        for (std::int32_t method : {dbup50::kMethod258, dbup50::kMethod259})
            Check(dbup50::BuildingBlock1016(stated, input, method).Bytes.size() == 81);
    }
    return 0;
}
