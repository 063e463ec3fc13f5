/*
 * Defines the measurement table's layout: 46 fields numbered 0 to 45 in record order, one unique
 * primary index on MESID, and the names of its band columns in frequency order.
 */
#include "restables/MeasurementTable.h"

namespace restables {

using namespace pdx;

// Fields 9 to 35 are the 27 third-octave bands from F25 to F10000, each a small integer. MESID
// alone has the last flag set. The array size fixes the count: an initializer list shorter than 46
// would still compile and leave default records at the end.
const std::array<TFieldDefRec, 46> kMeasurementFieldDefs = {{
    {0, "MESID", ftInteger, 0, true},     {1, "SHNAME", ftString, 10, false},
    {2, "LGNAME", ftString, 45, false},   {3, "USER", ftString, 10, false},
    {4, "START", ftDateTime, 0, false},   {5, "STOP", ftDateTime, 0, false},
    {6, "VTYPE", ftSmallint, 0, false},   {7, "SPTYPE", ftSmallint, 0, false},
    {8, "VALUE", ftSmallint, 0, false},   {9, "F25", ftSmallint, 0, false},
    {10, "F31", ftSmallint, 0, false},    {11, "F40", ftSmallint, 0, false},
    {12, "F50", ftSmallint, 0, false},    {13, "F63", ftSmallint, 0, false},
    {14, "F80", ftSmallint, 0, false},    {15, "F100", ftSmallint, 0, false},
    {16, "F125", ftSmallint, 0, false},   {17, "F160", ftSmallint, 0, false},
    {18, "F200", ftSmallint, 0, false},   {19, "F250", ftSmallint, 0, false},
    {20, "F315", ftSmallint, 0, false},   {21, "F400", ftSmallint, 0, false},
    {22, "F500", ftSmallint, 0, false},   {23, "F630", ftSmallint, 0, false},
    {24, "F800", ftSmallint, 0, false},   {25, "F1000", ftSmallint, 0, false},
    {26, "F1250", ftSmallint, 0, false},  {27, "F1600", ftSmallint, 0, false},
    {28, "F2000", ftSmallint, 0, false},  {29, "F2500", ftSmallint, 0, false},
    {30, "F3150", ftSmallint, 0, false},  {31, "F4000", ftSmallint, 0, false},
    {32, "F5000", ftSmallint, 0, false},  {33, "F6300", ftSmallint, 0, false},
    {34, "F8000", ftSmallint, 0, false},  {35, "F10000", ftSmallint, 0, false},
    {36, "GPSFIL", ftSmallint, 0, false}, {37, "LATDEG", ftSmallint, 0, false},
    {38, "LATMIN", ftSmallint, 0, false}, {39, "LATSEC", ftFloat, 0, false},
    {40, "LATNS", ftString, 1, false},    {41, "LONDEG", ftSmallint, 0, false},
    {42, "LONMIN", ftSmallint, 0, false}, {43, "LONSEC", ftFloat, 0, false},
    {44, "LATEW", ftString, 1, false},    {45, "ALTITUDE", ftFloat, 0, false},
}};
// The only index, unique on MESID, so two measurements with one id cannot both be stored.
const std::array<TIndexDefRec, 1> kMeasurementIndexDefs = {{
    {"MEASRMNT", "MESID", ixPrimary | ixUnique},
}};
// Same order as fields 9 to 35 above, so kThirdOctaveFields[i] names field 9 + i.
const std::array<const char*, 27> kThirdOctaveFields = {
    "F25",   "F31",   "F40",   "F50",   "F63",   "F80",   "F100",  "F125",  "F160",
    "F200",  "F250",  "F315",  "F400",  "F500",  "F630",  "F800",  "F1000", "F1250",
    "F1600", "F2000", "F2500", "F3150", "F4000", "F5000", "F6300", "F8000", "F10000"};
// Every third name of kThirdOctaveFields from F31 on: positions 1, 4, 7 and so on up to 25.
const std::array<const char*, 9> kOctaveFields = {"F31",   "F63",   "F125",  "F250", "F500",
                                                  "F1000", "F2000", "F4000", "F8000"};

} // namespace restables
