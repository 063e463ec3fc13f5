// Exports that only the 5.0 element-definition library (ZTS_DEFS50.so) offers,
// with the default-period record it fills.
#pragma once

#include <defs/Defs.h>

// One default period, laid out as a row of the 5.0 period table.
#pragma pack(push, 1)
struct TDefaultPeriodEntry {
    std::uint8_t ShortName[11]; // length byte + at most 10 characters
    std::uint8_t LongName[46];  // length byte + at most 45 characters
    std::uint8_t Start;         // first hour
    std::uint8_t Stop;          // last hour
    std::uint8_t Reserved1[5];
    double Offset;
    std::uint8_t CalcType;
    std::uint8_t Reserved2[7];
};
struct TDefaultPeriodInfo {
    TDefaultPeriodEntry Entries[5];
};
#pragma pack(pop)
static_assert(sizeof(TDefaultPeriodEntry) == 80);
static_assert(offsetof(TDefaultPeriodEntry, LongName) == 11);
static_assert(offsetof(TDefaultPeriodEntry, Start) == 57);
static_assert(offsetof(TDefaultPeriodEntry, Stop) == 58);
static_assert(offsetof(TDefaultPeriodEntry, Offset) == 64);
static_assert(offsetof(TDefaultPeriodEntry, CalcType) == 72);
static_assert(sizeof(TDefaultPeriodInfo) == 400);

ZT_DEFS_EXPORT void GetOrgElementName(TElementNameBuffer& name, std::uint32_t typeCode);
ZT_DEFS_EXPORT std::uint8_t GetGISShapeType(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool HasSamePosAsKid(std::uint32_t typeCode);
ZT_DEFS_EXPORT bool HasSamePosAsParent(std::uint32_t typeCode);
// The second argument is part of the calling contract but is not read.
ZT_DEFS_EXPORT void GetDefaultPeriodInfo(TDefaultPeriodInfo& info, std::uint32_t unused);
