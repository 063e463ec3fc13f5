#include "db51/PdxDefs.h"

namespace db51 {

using namespace pdx;

const std::array<TFieldDefRec, 9> kDbidFieldDefs = {{
    {0, "NAME", ftString, 45, true},
    {1, "CREADATE", ftDateTime, 0, false},
    {2, "CREABY", ftString, 10, false},
    {3, "DBSRT", ftString, 4, false},
    {4, "DBVRS", ftInteger, 0, false},
    {5, "LASTID", ftInteger, 0, false},
    {6, "DBASEID", ftInteger, 0, false},
    {7, "DBTYPE", ftInteger, 0, false},
    {8, "ARCHIVE", ftString, 255, false},
}};

const std::array<TFieldDefRec, 4> kOpenDbFieldDefs = {{
    {0, "USERNAME", ftString, 10, true},
    {1, "MACHINE", ftString, 10, true},
    {2, "DATETIME", ftDateTime, 0, true},
    {3, "PATH", ftString, 255, true},
}};
const std::array<TIndexDefRec, 1> kOpenDbIndexDefs = {{
    {"OPENDB", "USERNAME;MACHINE", ixPrimary | ixUnique},
}};

const std::array<TFieldDefRec, 4> kOpenMapFieldDefs = {{
    {0, "MAPID", ftInteger, 0, true},
    {1, "USERNAME", ftString, 10, true},
    {2, "MACHINE", ftString, 10, true},
    {3, "DATETIME", ftDateTime, 0, true},
}};
const std::array<TIndexDefRec, 1> kOpenMapIndexDefs = {{
    {"OPENMAP", "MAPID", ixPrimary | ixUnique},
}};

} // namespace db51
