/*
 * Gives each result table kind its name, its field definitions and its index definitions, which
 * table creation, the repair checks and RestoreIndexesByRebuild take as the reference layout. Each
 * table has a two-integer primary key led by RECID, and a secondary index on the same fields in
 * reverse order, so rows can be found by receiver or by the second id.
 */
#include "restables/ResDefs.h"

namespace restables {

using namespace pdx;

namespace {

// Nine band columns in the order of kBandFields in MapResTable.cpp, then the correction; only the
// two key fields have the last flag set.
const std::array<TFieldDefRec, 12> kTransFields = {{
    {0, "RECID", ftInteger, 0, true},
    {1, "SRCID", ftInteger, 0, true},
    {2, "F31", ftSmallint, 0, false},
    {3, "F63", ftSmallint, 0, false},
    {4, "F125", ftSmallint, 0, false},
    {5, "F250", ftSmallint, 0, false},
    {6, "F500", ftSmallint, 0, false},
    {7, "F1000", ftSmallint, 0, false},
    {8, "F2000", ftSmallint, 0, false},
    {9, "F4000", ftSmallint, 0, false},
    {10, "F8000", ftSmallint, 0, false},
    {11, "CORRECT", ftSmallint, 0, false},
}};
// The primary index takes the table's own name; TRANSSR reverses the key so
// DeleteSourceTransmissions can take a range by source.
const std::array<TIndexDefRec, 2> kTransIndexes = {{
    {"TRANS", "RECID;SRCID", ixPrimary | ixUnique},
    {"TRANSSR", "SRCID;RECID", 0},
}};

const std::array<TFieldDefRec, 8> kSourceFields = {{
    {0, "RECID", ftInteger, 0, true},
    {1, "SRCID", ftInteger, 0, true},
    {2, "LI0", ftSmallint, 0, false},
    {3, "LI1", ftSmallint, 0, false},
    {4, "LI2", ftSmallint, 0, false},
    {5, "LI3", ftSmallint, 0, false},
    {6, "LI4", ftSmallint, 0, false},
    {7, "CORR", ftSmallint, 0, false},
}};
// RESSDS, keyed SRCID first, is what DeleteSourceResults ranges over.
const std::array<TIndexDefRec, 2> kSourceIndexes = {{
    {"RESSD", "RECID;SRCID", ixPrimary | ixUnique},
    {"RESSDS", "SRCID;RECID", 0},
}};

// LP0..LP4 hold the five periods and LI a sixth level.
const std::array<TFieldDefRec, 8> kGroupFields = {{
    {0, "RECID", ftInteger, 0, true},
    {1, "GRPID", ftInteger, 0, true},
    {2, "LP0", ftSmallint, 0, false},
    {3, "LP1", ftSmallint, 0, false},
    {4, "LP2", ftSmallint, 0, false},
    {5, "LP3", ftSmallint, 0, false},
    {6, "LP4", ftSmallint, 0, false},
    {7, "LI", ftSmallint, 0, false},
}};
// RESGDG, keyed GRPID first, serves DeleteGroupResults.
const std::array<TIndexDefRec, 2> kGroupIndexes = {{
    {"RESGD", "RECID;GRPID", ixPrimary | ixUnique},
    {"RESGDG", "GRPID;RECID", 0},
}};

} // namespace

// A value outside the three kinds gets an empty name here and an empty span from the two functions
// below.
const char* ResultTableName(TResultTableKind kind) {
    switch (kind) {
    case TResultTableKind::Trans:
        return "TRANS";
    case TResultTableKind::SourceResults:
        return "RESSD";
    case TResultTableKind::GroupResults:
        return "RESGD";
    }
    return "";
}

std::span<const TFieldDefRec> ResultFieldDefs(TResultTableKind kind) {
    switch (kind) {
    case TResultTableKind::Trans:
        return kTransFields;
    case TResultTableKind::SourceResults:
        return kSourceFields;
    case TResultTableKind::GroupResults:
        return kGroupFields;
    }
    return {};
}

std::span<const TIndexDefRec> ResultIndexDefs(TResultTableKind kind) {
    switch (kind) {
    case TResultTableKind::Trans:
        return kTransIndexes;
    case TResultTableKind::SourceResults:
        return kSourceIndexes;
    case TResultTableKind::GroupResults:
        return kGroupIndexes;
    }
    return {};
}

} // namespace restables
