// Exports that only the 5.1 element-definition library (ZTS_DEFS51.so) offers.
#pragma once

#include <defs/Defs.h>

ZT_DEFS_EXPORT bool ElementKidsGroundLevelsSaved(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool CanInputAsCircle(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool ItemHasGroundModelGeoInfo(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool ItemKnowsContours2D(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool MethodKnowsThirdOctave(std::uint32_t methodId);
