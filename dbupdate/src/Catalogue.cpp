/*
 * Catalogues the layout of every stored table over the versions the update spans. Each entry in
 * kLayouts names a table, the first and last version that layout holds for, its field and index
 * definitions, whether the table lives at project level or in each model folder, and, for a layout
 * older than the step that reads it, a note on how that step reads it. Entries for one table and
 * scope never overlap in version range, and a gap means the table does not exist then. LayoutAt
 * and TablesAt answer every question by a linear scan of that one array, so adding a version means
 * editing kLayouts only.
 */
#include "dbup/Catalogue.h"

#include <restables/MeasurementTable.h>
#include <schemas50/SchemaDefs.h>

namespace dbup50 {

namespace {

using namespace pdx;
// The layouts of the last version are the 5.0 library's own; older layouts
// that equal them are those records too.
namespace last = db50::defs;

// Primary and unique as one flag set. Some arrays below spell out ixPrimary | ixUnique instead,
// which is the same value. The project-level RESSD, RESSO, RESGD and RESGO keys carry ixPrimary
// alone.
constexpr std::uint8_t kPrimaryUnique = ixPrimary | ixUnique;
// Short names for the two scopes, so each kLayouts entry stays on one line where it can.
constexpr TTableScope kProject = TTableScope::Project;
constexpr TTableScope kModel = TTableScope::ModelFolder;

// ---- DBID ------------------------------------------------------------------

// The steps read the identity row of 1011 and 1012 by position 0 to 6 into
// the first seven fields of the 1013 layout, same types required for a value
// to arrive; DBVRS is field 4.
constexpr TFieldDefRec kDbid1011Fields[] = {
    {0, "NAME", ftString, 45, true},     {1, "CREADATE", ftDateTime, 0, false},
    {2, "CREABY", ftString, 10, false},  {3, "DBSRT", ftString, 4, false},
    {4, "DBVRS", ftInteger, 0, false},   {5, "LASTCOMP", ftInteger, 0, false},
    {6, "DBASEID", ftInteger, 0, false},
};
// The 1011 layout's seven fields recur here unchanged in name, type and position, followed by
// DBTYPE at 7 and ARCHIVE at 8. That is why copying positions 0 to 6 carries every old value over.
// This layout holds from 1013 to 1020.
constexpr TFieldDefRec kDbid1013Fields[] = {
    {0, "NAME", ftString, 45, true},      {1, "CREADATE", ftDateTime, 0, false},
    {2, "CREABY", ftString, 10, false},   {3, "DBSRT", ftString, 4, false},
    {4, "DBVRS", ftInteger, 0, false},    {5, "LASTCOMP", ftInteger, 0, false},
    {6, "DBASEID", ftInteger, 0, false},  {7, "DBTYPE", ftInteger, 0, false},
    {8, "ARCHIVE", ftString, 255, false},
};

// ---- registers ---------------------------------------------------------------

constexpr TFieldDefRec kOpenmap1011Fields[] = {
    {0, "MAPID", ftInteger, 0, true},     {1, "METHODID", ftInteger, 0, true},
    {2, "USERNAME", ftString, 10, true},  {3, "MACHINE", ftString, 10, true},
    {4, "DATETIME", ftDateTime, 0, true}, {5, "OPENTYPE", ftInteger, 0, true},
};
// The primary key spans all six columns, so two rows are duplicates only if they agree in every
// one of them, down to DATETIME and OPENTYPE. OPENMAPU is non-unique and looks up rows by user and
// machine.
constexpr TIndexDefRec kOpenmap1011Indexes[] = {
    {"OPENMAP", "MAPID;METHODID;USERNAME;MACHINE;DATETIME;OPENTYPE", kPrimaryUnique},
    {"OPENMAPU", "USERNAME;MACHINE", 0},
};

// ---- models ------------------------------------------------------------------

// The models of 1011 carry no method and no calculation specification; the
// step to 1012 reads them by name, so the 1012 layout without METHODID,
// SIZE, ATTRIB, GRPID and CLCGRD, with the same indexes.
constexpr TFieldDefRec kMap1011Fields[] = {
    {0, "MAPID", ftInteger, 0, true},       {1, "X1", ftInteger, 0, false},
    {2, "Y1", ftInteger, 0, false},         {3, "X2", ftInteger, 0, false},
    {4, "Y2", ftInteger, 0, false},         {5, "DESC", ftString, 45, false},
    {6, "MEMO", ftMemo, 0, false},          {7, "PARENTID", ftInteger, 0, false},
    {8, "MAPTYPE", ftSmallint, 0, false},   {9, "LOCKED", ftSmallint, 0, false},
    {10, "CREADATE", ftDateTime, 0, false}, {11, "CREABY", ftString, 10, false},
    {12, "CHADATE", ftDateTime, 0, false},  {13, "CHABY", ftString, 10, false},
    {14, "LOCKDATE", ftDateTime, 0, false}, {15, "LOCKBY", ftString, 10, false},
    {16, "LOCKRS", ftString, 45, false},    {17, "RESPONS", ftString, 45, false},
    {18, "DBASEID", ftInteger, 0, false},   {19, "DBNAME", ftString, 45, false},
    {20, "ORGMAPID", ftInteger, 0, false},  {21, "ORGDESC", ftString, 45, false},
    {22, "IMPDATE", ftDateTime, 0, false},  {23, "IMPBY", ftString, 10, false},
    {24, "IMPORIG", ftSmallint, 0, false},  {25, "IMPBLOBS", ftSmallint, 0, false},
    {26, "IMPBLOBI", ftBlob, 0, false},
};
// METHODID at position 1 moves every 1011 column up by one, so DESC goes from 5 to 6. SIZE,
// ATTRIB, GRPID and CLCGRD sit at 28 to 31. The shift is harmless only because the step to 1012
// reads the old columns by name. This layout holds from 1012 to 1016.
constexpr TFieldDefRec kMap1012Fields[] = {
    {0, "MAPID", ftInteger, 0, true},       {1, "METHODID", ftInteger, 0, false},
    {2, "X1", ftInteger, 0, false},         {3, "Y1", ftInteger, 0, false},
    {4, "X2", ftInteger, 0, false},         {5, "Y2", ftInteger, 0, false},
    {6, "DESC", ftString, 45, false},       {7, "MEMO", ftMemo, 0, false},
    {8, "PARENTID", ftInteger, 0, false},   {9, "MAPTYPE", ftSmallint, 0, false},
    {10, "LOCKED", ftSmallint, 0, false},   {11, "CREADATE", ftDateTime, 0, false},
    {12, "CREABY", ftString, 10, false},    {13, "CHADATE", ftDateTime, 0, false},
    {14, "CHABY", ftString, 10, false},     {15, "LOCKDATE", ftDateTime, 0, false},
    {16, "LOCKBY", ftString, 10, false},    {17, "LOCKRS", ftString, 45, false},
    {18, "RESPONS", ftString, 45, false},   {19, "DBASEID", ftInteger, 0, false},
    {20, "DBNAME", ftString, 45, false},    {21, "ORGMAPID", ftInteger, 0, false},
    {22, "ORGDESC", ftString, 45, false},   {23, "IMPDATE", ftDateTime, 0, false},
    {24, "IMPBY", ftString, 10, false},     {25, "IMPORIG", ftSmallint, 0, false},
    {26, "IMPBLOBS", ftSmallint, 0, false}, {27, "IMPBLOBI", ftBlob, 0, false},
    {28, "SIZE", ftSmallint, 0, false},     {29, "ATTRIB", ftBlob, 0, false},
    {30, "GRPID", ftInteger, 0, false},     {31, "CLCGRD", ftSmallint, 0, false},
};

// One calculation specification per model and method; the step to 1012
// reads SIZE and ATTRIB by name through an index CLCMAP on model and method.
constexpr TFieldDefRec kCalcspecFields[] = {
    {0, "MAPID", ftInteger, 0, true},
    {1, "METHODID", ftInteger, 0, true},
    {2, "SIZE", ftSmallint, 0, false},
    {3, "ATTRIB", ftBlob, 0, false},
};
// Both indexes cover MAPID;METHODID: CALCSPEC as the primary unique key and CLCMAP as the
// non-unique index the step to 1012 selects by name. Appears only in the 1011 entry.
constexpr TIndexDefRec kCalcspecIndexes[] = {
    {"CALCSPEC", "MAPID;METHODID", kPrimaryUnique},
    {"CLCMAP", "MAPID;METHODID", 0},
};

// ---- groups, categories, control values ----------------------------------------

// The project-level groups: the step to 1019 reads the group id from the first
// column (the key) and the description from the second.
constexpr TFieldDefRec kGroupFields[] = {
    {0, "GROUPID", ftInteger, 0, true},
    {1, "DESC", ftString, 45, false},
    {2, "MEMO", ftMemo, 0, false},
};

// Shared by the 1011 and the 1012 to 1018 entries, so the step to 1012 finds each column under the
// same name and type. Required MAPID and GROUPID form the key.
constexpr TFieldDefRec kMapgrpFields[] = {
    {0, "MAPID", ftInteger, 0, true},     {1, "GROUPID", ftInteger, 0, true},
    {2, "PARENTID", ftInteger, 0, false}, {3, "MEMO", ftMemo, 0, false},
    {4, "D0", ftInteger, 0, false},       {5, "D1", ftInteger, 0, false},
    {6, "D2", ftInteger, 0, false},       {7, "D3", ftInteger, 0, false},
    {8, "D4", ftInteger, 0, false},
};
// Three orderings: by model and group (unique), by model and parent then group, and by group then
// model.
constexpr TIndexDefRec kMapgrpIndexes[] = {
    {"MAPGRP", "MAPID;GROUPID", kPrimaryUnique},
    {"MAPGRPP", "MAPID;PARENTID;GROUPID", 0},
    {"MAPGRPG", "GROUPID;MAPID", 0},
};

// ---- elements ------------------------------------------------------------------

// Before 1016 an element has no ORGELMID: the step to 1016 copies the old
// columns by position into the first five.
constexpr TFieldDefRec kElement1011Fields[] = {
    {0, "ELMID", ftInteger, 0, true},    {1, "SHNAME", ftString, 10, false},
    {2, "LGNAME", ftString, 45, false},  {3, "EXTERNAL", ftString, 10, false},
    {4, "DBASEID", ftInteger, 0, false},
};
// One primary unique index on ELMID. The 1016 layout's ORGELMID index is absent because the column
// is absent.
constexpr TIndexDefRec kElement1011Indexes[] = {{"ELEMENT", "ELMID", kPrimaryUnique}};

// Used unchanged by the 1011 and the 1012 to 1015 entries.
constexpr TFieldDefRec kMapelm1011Fields[] = {
    {0, "MAPID", ftInteger, 0, true},   {1, "ELMID", ftInteger, 0, true},
    {2, "GEOID", ftInteger, 0, false},  {3, "GROUPID", ftInteger, 0, false},
    {4, "COMPID", ftInteger, 0, false}, {5, "ELMTYPE", ftSmallint, 0, false},
};
// Adds COMPCNT and COMPTOT at 6 and 7 while positions 0 to 5 keep the 1011 names and types. Holds
// from 1016 to 1020.
constexpr TFieldDefRec kMapelm1016Fields[] = {
    {0, "MAPID", ftInteger, 0, true},    {1, "ELMID", ftInteger, 0, true},
    {2, "GEOID", ftInteger, 0, false},   {3, "GROUPID", ftInteger, 0, false},
    {4, "COMPID", ftInteger, 0, false},  {5, "ELMTYPE", ftSmallint, 0, false},
    {6, "COMPCNT", ftInteger, 0, false}, {7, "COMPTOT", ftInteger, 0, false},
};
// Shared by every project-level MAPELM layout up to 1020. The unnamed primary index is
// MAPID;ELMID, which is the order a scan with an empty index name walks. MAPELMET groups a model's
// elements by type.
constexpr TIndexDefRec kMapelmIndexes[] = {
    {"MAPELM", "MAPID;ELMID", ixPrimary | ixUnique},
    {"MAPELME", "ELMID;MAPID", 0},
    {"MAPELMG", "GEOID;MAPID", 0},
    {"MAPELMGR", "MAPID;GROUPID;ELMTYPE", 0},
    {"MAPELMC", "MAPID;COMPID", 0},
    {"MAPELMET", "MAPID;ELMTYPE", 0},
};

// SHAPE and COUNT are looked up by name, so the building conversion's writes to them do not depend
// on their positions. This layout holds from 1011 to 1023.
constexpr TFieldDefRec kGeoFields[] = {
    {0, "GEOID", ftInteger, 0, true},
    {1, "SHAPE", ftSmallint, 0, false},
    {2, "COUNT", ftSmallint, 0, false},
};
// H is ftSmallint here; kPnt1018Fields widens it to ftInteger. GEOID and NUMBER are the two
// required fields.
constexpr TFieldDefRec kPnt1011Fields[] = {
    {0, "GEOID", ftInteger, 0, true}, {1, "NUMBER", ftSmallint, 0, true},
    {2, "X", ftInteger, 0, false},    {3, "Y", ftInteger, 0, false},
    {4, "M", ftInteger, 0, false},    {5, "H", ftSmallint, 0, false},
};

// At 1011 an attribute link also names its method; the step to 1012 reads
// MAPID, ELMID, METHODID and ATTRIBID by name.
constexpr TFieldDefRec kMapattr1011Fields[] = {
    {0, "MAPID", ftInteger, 0, true},
    {1, "ELMID", ftInteger, 0, true},
    {2, "METHODID", ftInteger, 0, true},
    {3, "ATTRIBID", ftInteger, 0, false},
};
// METHODID in the primary unique key allows one attribute link per model, element and method.
// MAPATTRI puts ATTRIBID first, so every link to one attribute record is found together.
constexpr TIndexDefRec kMapattr1011Indexes[] = {
    {"MAPATTR", "MAPID;ELMID;METHODID", kPrimaryUnique},
    {"MAPATTRI", "ATTRIBID;MAPID;ELMID", 0},
};

// The attributes of 1011, read by position: the levels per octave band, per
// hour and the five correction values as 16-bit integers.
constexpr TFieldDefRec kAttribs1011Fields[] = {
    {0, "ATTRIBID", ftInteger, 0, true},   {1, "DESC", ftMemo, 0, false},
    {2, "ATTRSIZE", ftSmallint, 0, false}, {3, "ATTRBLOB", ftBlob, 256, false},
    {4, "F31", ftSmallint, 0, false},      {5, "F63", ftSmallint, 0, false},
    {6, "F125", ftSmallint, 0, false},     {7, "F250", ftSmallint, 0, false},
    {8, "F500", ftSmallint, 0, false},     {9, "F1000", ftSmallint, 0, false},
    {10, "F2000", ftSmallint, 0, false},   {11, "F4000", ftSmallint, 0, false},
    {12, "F8000", ftSmallint, 0, false},   {13, "HOUR01", ftSmallint, 0, false},
    {14, "HOUR02", ftSmallint, 0, false},  {15, "HOUR03", ftSmallint, 0, false},
    {16, "HOUR04", ftSmallint, 0, false},  {17, "HOUR05", ftSmallint, 0, false},
    {18, "HOUR06", ftSmallint, 0, false},  {19, "HOUR07", ftSmallint, 0, false},
    {20, "HOUR08", ftSmallint, 0, false},  {21, "HOUR09", ftSmallint, 0, false},
    {22, "HOUR10", ftSmallint, 0, false},  {23, "HOUR11", ftSmallint, 0, false},
    {24, "HOUR12", ftSmallint, 0, false},  {25, "HOUR13", ftSmallint, 0, false},
    {26, "HOUR14", ftSmallint, 0, false},  {27, "HOUR15", ftSmallint, 0, false},
    {28, "HOUR16", ftSmallint, 0, false},  {29, "HOUR17", ftSmallint, 0, false},
    {30, "HOUR18", ftSmallint, 0, false},  {31, "HOUR19", ftSmallint, 0, false},
    {32, "HOUR20", ftSmallint, 0, false},  {33, "HOUR21", ftSmallint, 0, false},
    {34, "HOUR22", ftSmallint, 0, false},  {35, "HOUR23", ftSmallint, 0, false},
    {36, "HOUR24", ftSmallint, 0, false},  {37, "CB0", ftSmallint, 0, false},
    {38, "CB1", ftSmallint, 0, false},     {39, "CB2", ftSmallint, 0, false},
    {40, "CB3", ftSmallint, 0, false},     {41, "CB4", ftSmallint, 0, false},
};
// Holds from 1012 to 1020. The 38 band, hour and correction columns at 4 to 41 of the 1011 layout
// are gone; LWBLOB (178 bytes) takes position 4, and ATTRBLOB keeps its 256 bytes.
constexpr TFieldDefRec kAttribsFields[] = {
    {0, "ATTRIBID", ftInteger, 0, true},   {1, "DESC", ftMemo, 0, false},
    {2, "ATTRSIZE", ftSmallint, 0, false}, {3, "ATTRBLOB", ftBlob, 256, false},
    {4, "LWBLOB", ftBlob, 178, false},
};

// Links, transmissions and the transmission markers of 1011 name their
// method after the model (read by name by the step to 1012).
constexpr TFieldDefRec kLinks1011Fields[] = {
    {0, "MAPID", ftInteger, 0, true},   {1, "METHODID", ftInteger, 0, true},
    {2, "ELMID", ftInteger, 0, false},  {3, "INDEX", ftInteger, 0, false},
    {4, "LINKID", ftInteger, 0, false},
};
// METHODID is part of the primary key. LINKBACK, on MAPID;LINKID, is non-unique.
constexpr TIndexDefRec kLinks1011Indexes[] = {
    {"LINKS", "MAPID;METHODID;ELMID;INDEX", kPrimaryUnique},
    {"LINKBACK", "MAPID;LINKID", 0},
};

// ---- results ---------------------------------------------------------------------

constexpr TFieldDefRec kTrans1011Fields[] = {
    {0, "MAPID", ftInteger, 0, true},    {1, "METHODID", ftInteger, 0, true},
    {2, "RECID", ftInteger, 0, true},    {3, "SRCID", ftInteger, 0, true},
    {4, "F31", ftSmallint, 0, false},    {5, "F63", ftSmallint, 0, false},
    {6, "F125", ftSmallint, 0, false},   {7, "F250", ftSmallint, 0, false},
    {8, "F500", ftSmallint, 0, false},   {9, "F1000", ftSmallint, 0, false},
    {10, "F2000", ftSmallint, 0, false}, {11, "F4000", ftSmallint, 0, false},
    {12, "F8000", ftSmallint, 0, false}, {13, "CORRECT", ftSmallint, 0, false},
};
// TRANSSR holds the same four key columns with SRCID before RECID, for walking a model's rows by
// source.
constexpr TIndexDefRec kTrans1011Indexes[] = {
    {"TRANS", "MAPID;METHODID;RECID;SRCID", kPrimaryUnique},
    {"TRANSSR", "MAPID;METHODID;SRCID;RECID", 0},
};
// Dropping METHODID moves each later column down one position: RECID goes from 2 to 1, F31 from 4
// to 3 and CORRECT from 13 to 12. Holds from 1012 to 1016.
constexpr TFieldDefRec kTransFields[] = {
    {0, "MAPID", ftInteger, 0, true},      {1, "RECID", ftInteger, 0, true},
    {2, "SRCID", ftInteger, 0, true},      {3, "F31", ftSmallint, 0, false},
    {4, "F63", ftSmallint, 0, false},      {5, "F125", ftSmallint, 0, false},
    {6, "F250", ftSmallint, 0, false},     {7, "F500", ftSmallint, 0, false},
    {8, "F1000", ftSmallint, 0, false},    {9, "F2000", ftSmallint, 0, false},
    {10, "F4000", ftSmallint, 0, false},   {11, "F8000", ftSmallint, 0, false},
    {12, "CORRECT", ftSmallint, 0, false},
};
// The 1011 keys without METHODID.
constexpr TIndexDefRec kTransIndexes[] = {
    {"TRANS", "MAPID;RECID;SRCID", ixPrimary | ixUnique},
    {"TRANSSR", "MAPID;SRCID;RECID", 0},
};

// Both columns are required and together form the whole key, so a row only records that a model
// and method pair is present.
constexpr TFieldDefRec kNotrans1011Fields[] = {
    {0, "MAPID", ftInteger, 0, true},
    {1, "METHODID", ftInteger, 0, true},
};
// Key on both columns, primary and unique.
constexpr TIndexDefRec kNotrans1011Indexes[] = {{"NOTRANS", "MAPID;METHODID", kPrimaryUnique}};
// From 1012 MAPID alone is the row and its key, so each model can have at most one row.
constexpr TFieldDefRec kNotransFields[] = {{0, "MAPID", ftInteger, 0, true}};
constexpr TIndexDefRec kNotransIndexes[] = {{"NOTRANS", "MAPID", kPrimaryUnique}};

// ALLTRANS is part of the key, so one model and method can hold a row per ALLTRANS value.
constexpr TFieldDefRec kAlltrans1011Fields[] = {
    {0, "MAPID", ftInteger, 0, true},
    {1, "METHODID", ftInteger, 0, true},
    {2, "ALLTRANS", ftSmallint, 0, true},
};
// The key covers every column.
constexpr TIndexDefRec kAlltrans1011Indexes[] = {
    {"ALLTRANS", "MAPID;METHODID;ALLTRANS", kPrimaryUnique}};
// The 1011 layout without METHODID. Holds from 1012 to 1014.
constexpr TFieldDefRec kAlltransFields[] = {
    {0, "MAPID", ftInteger, 0, true},
    {1, "ALLTRANS", ftSmallint, 0, true},
};
// Key on both columns, primary and unique.
constexpr TIndexDefRec kAlltransIndexes[] = {{"ALLTRANS", "MAPID;ALLTRANS", kPrimaryUnique}};

// Shared by the 1011 and the 1015 to 1016 entries. Five LI values and CORR per model, receiver and
// source.
constexpr TFieldDefRec kRessdFields[] = {
    {0, "MAPID", ftInteger, 0, true},  {1, "RECID", ftInteger, 0, true},
    {2, "SRCID", ftInteger, 0, true},  {3, "LI0", ftSmallint, 0, false},
    {4, "LI1", ftSmallint, 0, false},  {5, "LI2", ftSmallint, 0, false},
    {6, "LI3", ftSmallint, 0, false},  {7, "LI4", ftSmallint, 0, false},
    {8, "CORR", ftSmallint, 0, false},
};
// The primary key has no unique flag. RESSDS leaves out RECID.
constexpr TIndexDefRec kRessdIndexes[] = {
    {"RESSD", "MAPID;RECID;SRCID", ixPrimary},
    {"RESSDS", "MAPID;SRCID", 0},
};
// RES holds 122 bytes here; the model-folder RESSO drops MAPID and holds 90.
constexpr TFieldDefRec kRessoFields[] = {
    {0, "MAPID", ftInteger, 0, true},  {1, "RECID", ftInteger, 0, true},
    {2, "SRCID", ftInteger, 0, true},  {3, "RES", ftBlob, 122, false},
    {4, "CORR", ftSmallint, 0, false},
};
// Primary without the unique flag. RESSOS covers model and source only.
constexpr TIndexDefRec kRessoIndexes[] = {
    {"RESSO", "MAPID;RECID;SRCID", ixPrimary},
    {"RESSOS", "MAPID;SRCID", 0},
};
// Five LP values and an LI per model, receiver and group.
constexpr TFieldDefRec kResgdFields[] = {
    {0, "MAPID", ftInteger, 0, true}, {1, "RECID", ftInteger, 0, true},
    {2, "GRPID", ftInteger, 0, true}, {3, "LP0", ftSmallint, 0, false},
    {4, "LP1", ftSmallint, 0, false}, {5, "LP2", ftSmallint, 0, false},
    {6, "LP3", ftSmallint, 0, false}, {7, "LP4", ftSmallint, 0, false},
    {8, "LI", ftSmallint, 0, false},
};
// Primary without the unique flag. RESGDG covers model and group.
constexpr TIndexDefRec kResgdIndexes[] = {
    {"RESGD", "MAPID;RECID;GRPID", ixPrimary},
    {"RESGDG", "MAPID;GRPID", 0},
};
// RES holds 120 bytes here; the model-folder RESGO holds 108.
constexpr TFieldDefRec kResgoFields[] = {
    {0, "MAPID", ftInteger, 0, true},
    {1, "RECID", ftInteger, 0, true},
    {2, "GRPID", ftInteger, 0, true},
    {3, "RES", ftBlob, 120, false},
};
// Primary without the unique flag. RESGOG covers model and group.
constexpr TIndexDefRec kResgoIndexes[] = {
    {"RESGO", "MAPID;RECID;GRPID", ixPrimary},
    {"RESGOG", "MAPID;GRPID", 0},
};

// ---- measurements ------------------------------------------------------------------

constexpr TFieldDefRec kMeasrmnt1011Fields[] = {
    {0, "MESID", ftInteger, 0, true},    {1, "MAPID", ftInteger, 0, false},
    {2, "START", ftDateTime, 0, false},  {3, "STOP", ftDateTime, 0, false},
    {4, "DESC", ftString, 45, false},    {5, "F31", ftSmallint, 0, false},
    {6, "F63", ftSmallint, 0, false},    {7, "F125", ftSmallint, 0, false},
    {8, "F250", ftSmallint, 0, false},   {9, "F500", ftSmallint, 0, false},
    {10, "F1000", ftSmallint, 0, false}, {11, "F2000", ftSmallint, 0, false},
    {12, "F4000", ftSmallint, 0, false}, {13, "F8000", ftSmallint, 0, false},
};
// Shared by the 1011 and the 1012 to 1013 entries. The key puts MESID before MAPID, and MEASRMNM
// reverses them to list one model's measurements.
constexpr TIndexDefRec kMeasrmnt1011Indexes[] = {
    {"MEASRMNT", "MESID;MAPID", kPrimaryUnique},
    {"MEASRMNM", "MAPID;MESID", 0},
};

// ---- layouts from 1017 on ------------------------------------------------------

// From 1017 on everything else about a model is in its MAPINFO.DAT.
constexpr TFieldDefRec kMap1017Fields[] = {
    {0, "MAPID", ftInteger, 0, true},     {1, "METHODID", ftInteger, 0, false},
    {2, "DESC", ftString, 45, false},     {3, "PARENTID", ftInteger, 0, false},
    {4, "MAPTYPE", ftSmallint, 0, false}, {5, "LOCKED", ftSmallint, 0, false},
    {6, "DBASEID", ftInteger, 0, false},  {7, "ORGMAPID", ftInteger, 0, false},
    {8, "IMPDATE", ftDateTime, 0, false}, {9, "IMPORIG", ftSmallint, 0, false},
};

// Positions 0 to 2 as in kGeoFields, plus ZDEF at 3. Holds from 1024 to 1025.
constexpr TFieldDefRec kGeo1024Fields[] = {
    {0, "GEOID", ftInteger, 0, true},
    {1, "SHAPE", ftSmallint, 0, false},
    {2, "COUNT", ftSmallint, 0, false},
    {3, "ZDEF", ftSmallint, 0, false},
};

// Identical to kPnt1011Fields except that H is ftInteger. Holds from 1018 to 1025.
constexpr TFieldDefRec kPnt1018Fields[] = {
    {0, "GEOID", ftInteger, 0, true}, {1, "NUMBER", ftSmallint, 0, true},
    {2, "X", ftInteger, 0, false},    {3, "Y", ftInteger, 0, false},
    {4, "M", ftInteger, 0, false},    {5, "H", ftInteger, 0, false},
};

// Tables of a model folder: no MAPID, the folder tells the model.
constexpr TFieldDefRec kModelRessoFields[] = {
    {0, "RECID", ftInteger, 0, true},
    {1, "SRCID", ftInteger, 0, true},
    {2, "RES", ftBlob, 90, false},
    {3, "CORR", ftSmallint, 0, false},
};
// Unlike the project-level RESSO, the key here is primary and unique. RESSOS holds the same two
// columns in reverse order.
constexpr TIndexDefRec kModelRessoIndexes[] = {
    {"RESSO", "RECID;SRCID", kPrimaryUnique},
    {"RESSOS", "SRCID;RECID", 0},
};
// RECID and GRPID form the key, and RES shrinks to 108 bytes.
constexpr TFieldDefRec kModelResgoFields[] = {
    {0, "RECID", ftInteger, 0, true},
    {1, "GRPID", ftInteger, 0, true},
    {2, "RES", ftBlob, 108, false},
};
// Primary unique on receiver then group, with RESGOG the reverse.
constexpr TIndexDefRec kModelResgoIndexes[] = {
    {"RESGO", "RECID;GRPID", kPrimaryUnique},
    {"RESGOG", "GRPID;RECID", 0},
};
// Groups per model folder from 1019. The description is DESCR here, where the project GROUP used
// DESC, and the D columns run from D1, where MAPGRP had D0 to D4.
constexpr TFieldDefRec kModelGroupFields[] = {
    {0, "GROUPID", ftInteger, 0, true}, {1, "PARENTID", ftInteger, 0, false},
    {2, "D1", ftInteger, 0, false},     {3, "D2", ftInteger, 0, false},
    {4, "D3", ftInteger, 0, false},     {5, "D4", ftInteger, 0, false},
    {6, "DESCR", ftString, 45, false},  {7, "MEMO", ftMemo, 0, false},
};

// Every layout, table by table, oldest first.
constexpr TTableLayout kLayouts[] = {
    {"DBID",
     1011,
     1012,
     kDbid1011Fields,
     {},
     kProject,
     "the first seven fields of the 1013 layout, which the step to 1013 copies by position"},
    {"DBID", 1013, 1020, kDbid1013Fields, {}, kProject, nullptr},
    {"DBID", 1021, 1031, last::kDbidFields, {}, kProject, nullptr},
    {"OPENDB", 1011, 1031, last::kOpendbFields, last::kOpendbIndexes, kProject,
     "the layout of 1031: no step rebuilds the register of open projects"},
    {"OPENMAP", 1011, 1011, kOpenmap1011Fields, kOpenmap1011Indexes, kProject,
     "the 1012 layout with METHODID after MAPID and in the key (read by name)"},
    {"OPENMAP", 1012, 1031, last::kOpenmapFields, last::kOpenmapIndexes, kProject, nullptr},
    {"MAP", 1011, 1011, kMap1011Fields, last::kMapIndexes, kProject,
     "the columns the step to 1012 names, with the 1012 types and indexes"},
    {"MAP", 1012, 1016, kMap1012Fields, last::kMapIndexes, kProject, nullptr},
    {"MAP", 1017, 1020, kMap1017Fields, last::kMapIndexes, kProject, nullptr},
    {"MAP", 1021, 1031, last::kMapFields, last::kMapIndexes, kProject, nullptr},
    {"CALCSPEC", 1011, 1011, kCalcspecFields, kCalcspecIndexes, kProject,
     "model and method as key, SIZE and ATTRIB read by name, index CLCMAP on both"},
    {"PERIOD", 1011, 1011, last::kPeriodFields, last::kPeriodIndexes, kProject,
     "the 1012 layout: the step to 1012 reads every column by name"},
    {"PERIOD", 1012, 1031, last::kPeriodFields, last::kPeriodIndexes, kProject, nullptr},
    {"MAPMET", 1011, 1015, last::kMapmetFields, last::kMapmetIndexes, kProject,
     "the 1016 layout, into which the step to 1016 copies the columns by position"},
    {"MAPMET", 1016, 1031, last::kMapmetFields, last::kMapmetIndexes, kProject, nullptr},
    {"GROUP", 1011, 1018, kGroupFields, last::kGroupIndexes, kProject,
     "the group id as key in the first column and the description in the second, as the "
     "step to 1019 reads them"},
    {"MAPGRP", 1011, 1011, kMapgrpFields, kMapgrpIndexes, kProject,
     "the 1012 layout: the step to 1012 copies every column by name"},
    {"MAPGRP", 1012, 1018, kMapgrpFields, kMapgrpIndexes, kProject, nullptr},
    {"CATEGORY", 1011, 1031, last::kCategoryFields, last::kCategoryIndexes, kProject,
     "the layout of 1031: no step rebuilds the categories"},
    {"MAPCAT", 1011, 1011, last::kMapcatFields, last::kMapcatIndexes, kProject,
     "the 1012 layout: the step to 1012 copies every column by name"},
    {"MAPCAT", 1012, 1031, last::kMapcatFields, last::kMapcatIndexes, kProject, nullptr},
    {"CONTROL", 1011, 1011, last::kControlFields, last::kControlIndexes, kProject,
     "the 1012 layout: the step to 1012 copies every column by name"},
    {"CONTROL", 1012, 1031, last::kControlFields, last::kControlIndexes, kProject, nullptr},
    {"ELEMENT", 1011, 1015, kElement1011Fields, kElement1011Indexes, kProject,
     "the 1016 layout without ORGELMID and its index (columns copied by position)"},
    {"ELEMENT", 1016, 1031, last::kElementFields, last::kElementIndexes, kProject, nullptr},
    {"MAPELM", 1011, 1011, kMapelm1011Fields, kMapelmIndexes, kProject,
     "the 1012 layout: the step to 1012 copies every column by name"},
    {"MAPELM", 1012, 1015, kMapelm1011Fields, kMapelmIndexes, kProject, nullptr},
    {"MAPELM", 1016, 1020, kMapelm1016Fields, kMapelmIndexes, kProject, nullptr},
    {"MAPELM", 1021, 1031, last::kMapelmFields, last::kMapelmIndexes, kProject, nullptr},
    {"GEO", 1011, 1015, kGeoFields, last::kGeoIndexes, kProject,
     "the 1016 layout, into which the step to 1016 copies the columns by position"},
    {"GEO", 1016, 1023, kGeoFields, last::kGeoIndexes, kProject, nullptr},
    {"GEO", 1024, 1025, kGeo1024Fields, last::kGeoIndexes, kProject, nullptr},
    {"GEO", 1026, 1031, last::kGeoFields, last::kGeoIndexes, kProject, nullptr},
    {"PNT", 1011, 1015, kPnt1011Fields, last::kPntIndexes, kProject,
     "the 1016 layout, into which the step to 1016 copies the columns by position"},
    {"PNT", 1016, 1017, kPnt1011Fields, last::kPntIndexes, kProject, nullptr},
    {"PNT", 1018, 1025, kPnt1018Fields, last::kPntIndexes, kProject, nullptr},
    {"PNT", 1026, 1031, last::kPntFields, last::kPntIndexes, kProject, nullptr},
    {"MAPATTR", 1011, 1011, kMapattr1011Fields, kMapattr1011Indexes, kProject,
     "the columns MAPID, ELMID, METHODID, ATTRIBID; the method in the key"},
    {"MAPATTR", 1012, 1031, last::kMapattrFields, last::kMapattrIndexes, kProject, nullptr},
    {"ATTRIBS", 1011, 1011, kAttribs1011Fields, last::kAttribsIndexes, kProject,
     "the 42 columns the step to 1012 reads by position; ATTRBLOB keeps 256 bytes as later"},
    {"ATTRIBS", 1012, 1020, kAttribsFields, last::kAttribsIndexes, kProject, nullptr},
    {"ATTRIBS", 1021, 1031, last::kAttribsFields, last::kAttribsIndexes, kProject, nullptr},
    {"LINKS", 1011, 1011, kLinks1011Fields, kLinks1011Indexes, kProject,
     "the 1012 layout with METHODID after MAPID and in the key (read by name)"},
    {"LINKS", 1012, 1031, last::kLinksFields, last::kLinksIndexes, kProject, nullptr},
    // Project-level results: gone from 1017 on, when every model folder gets
    // its own result tables.
    {"TRANS", 1011, 1011, kTrans1011Fields, kTrans1011Indexes, kProject,
     "the 1012 layout with METHODID after MAPID and in the keys (read by name)"},
    {"TRANS", 1012, 1016, kTransFields, kTransIndexes, kProject, nullptr},
    {"NOTRANS", 1011, 1011, kNotrans1011Fields, kNotrans1011Indexes, kProject,
     "MAPID and METHODID as key (read by name)"},
    {"NOTRANS", 1012, 1016, kNotransFields, kNotransIndexes, kProject, nullptr},
    {"ALLTRANS", 1011, 1011, kAlltrans1011Fields, kAlltrans1011Indexes, kProject,
     "the 1012 layout with METHODID after MAPID and in the key (read by name)"},
    {"ALLTRANS", 1012, 1014, kAlltransFields, kAlltransIndexes, kProject, nullptr},
    // The result tables of 1011 are deleted by the update's first pass before
    // any step reads them; from 1012 to 1014 there are none (the step to 1012
    // drops them, the step to 1015 makes them anew).
    {"RESSD", 1011, 1011, kRessdFields, kRessdIndexes, kProject,
     "the 1015 layout: no step reads the table, the update deletes its files first"},
    {"RESSD", 1015, 1016, kRessdFields, kRessdIndexes, kProject, nullptr},
    {"RESSO", 1011, 1011, kRessoFields, kRessoIndexes, kProject,
     "the 1015 layout: no step reads the table, the update deletes its files first"},
    {"RESSO", 1015, 1016, kRessoFields, kRessoIndexes, kProject, nullptr},
    {"RESGD", 1011, 1011, kResgdFields, kResgdIndexes, kProject,
     "the 1015 layout: no step reads the table, the update deletes its files first"},
    {"RESGD", 1015, 1016, kResgdFields, kResgdIndexes, kProject, nullptr},
    {"RESGO", 1011, 1011, kResgoFields, kResgoIndexes, kProject,
     "the 1015 layout: no step reads the table, the update deletes its files first"},
    {"RESGO", 1015, 1016, kResgoFields, kResgoIndexes, kProject, nullptr},
    {"MEASRMNT", 1011, 1011, kMeasrmnt1011Fields, kMeasrmnt1011Indexes, kProject,
     "the 1012 layout: the step to 1012 copies every column by name"},
    {"MEASRMNT", 1012, 1013, kMeasrmnt1011Fields, kMeasrmnt1011Indexes, kProject, nullptr},
    {"MEASRMNT", 1014, 1031, restables::kMeasurementFieldDefs, restables::kMeasurementIndexDefs,
     kProject, nullptr},
    // The tables of every model folder.
    {"TRANS", 1017, 1031, last::kTransFields, last::kTransIndexes, kModel, nullptr},
    {"RESSD", 1017, 1031, last::kRessdFields, last::kRessdIndexes, kModel, nullptr},
    {"RESSO", 1017, 1031, kModelRessoFields, kModelRessoIndexes, kModel, nullptr},
    {"RESGD", 1017, 1031, last::kResgdFields, last::kResgdIndexes, kModel, nullptr},
    {"RESGO", 1017, 1031, kModelResgoFields, kModelResgoIndexes, kModel, nullptr},
    {"GROUP", 1019, 1031, kModelGroupFields, last::kGroupIndexes, kModel, nullptr},
};

} // namespace

// Exposes the whole catalogue in declaration order: per table oldest first, project tables before
// model-folder tables. The span views a namespace-scope array, so it stays valid for the life of
// the program.
std::span<const TTableLayout> AllLayouts() {
    return kLayouts;
}

// Finds the one layout that table has at version within scope, or nullptr. For example, ("GEO",
// 1024, Project) yields the kGeo1024Fields entry with ZDEF. ("GROUP", 1019, Project) yields
// nullptr, while the same call with ModelFolder yields kModelGroupFields.
const TTableLayout* LayoutAt(std::string_view table, std::int32_t version, TTableScope scope) {
    // Name, scope and inclusive version bounds must all match. Returning the first hit is exact
    // because no two entries of a table and scope share a version.
    for (const TTableLayout& layout : kLayouts)
        if (table == layout.TableName && layout.Scope == scope && version >= layout.FirstVersion &&
            version <= layout.LastVersion)
            return &layout;
    // Reached inside a gap or outside every range. For example, ("RESSD", 1013, Project) falls
    // between 1011 and 1015, and ("TRANS", 1020, Project) lies past the project table's last
    // version 1016.
    return nullptr;
}

// Lists the names of the tables that exist at version in scope. For example, at (1017,
// ModelFolder) it gives TRANS, RESSD, RESSO, RESGD and RESGO, and GROUP joins them from 1019.
std::vector<std::string> TablesAt(std::int32_t version, TTableScope scope) {
    std::vector<std::string> tables;
    // Because ranges of one table and scope never overlap, each name is added at most once per
    // call.
    for (const TTableLayout& layout : kLayouts)
        if (layout.Scope == scope && version >= layout.FirstVersion &&
            version <= layout.LastVersion)
            tables.emplace_back(layout.TableName);
    // Empty when no entry of that scope covers the version, such as any model-folder version below
    // 1017.
    return tables;
}

} // namespace dbup50
