// The field and index definition records of every Paradox table of a 5.0
// project at its last data version, as data: the 5.0 library creates and
// verifies its tables from them, and the version update makes the tables of
// its last step from the same records, so both always agree.
#pragma once

#include <pdx/TableDefs.h>

#include <cstdint>

namespace db50::defs {

// The records read as the definitions they are (the type codes, ftString,
// and index options of the engine).
using namespace pdx;

// The options of every primary index below; every secondary index has options 0, and the schema
// test requires exactly this split.
inline constexpr std::uint8_t kPrimaryUnique = ixPrimary | ixUnique;

// Project identity: one record, no index.
inline constexpr TFieldDefRec kDbidFields[] = {
    {0, "NAME", ftString, 45, true},      {1, "CREADATE", ftDateTime, 0, false},
    {2, "CREABY", ftString, 10, false},   {3, "DBSRT", ftString, 4, false},
    {4, "DBVRS", ftInteger, 0, false},    {5, "EMPTY", ftInteger, 0, false},
    {6, "DBASEID", ftInteger, 0, false},  {7, "DBTYPE", ftInteger, 0, false},
    {8, "ARCHIVE", ftString, 255, false},
};

// Each record gives field number, name, type, size and a flag. Field numbers run from 0 in order,
// and size is nonzero only for strings and ATTRBLOB.
inline constexpr TFieldDefRec kOpendbFields[] = {
    {0, "USERNAME", ftString, 10, true},
    {1, "MACHINE", ftString, 10, true},
    {2, "DATETIME", ftDateTime, 0, true},
    {3, "PATH", ftString, 255, true},
};
// Key fields are names joined by semicolons; this primary key is the first two fields, and primary
// key fields must lead the record.
inline constexpr TIndexDefRec kOpendbIndexes[] = {{"OPENDB", "USERNAME;MACHINE", kPrimaryUnique}};

inline constexpr TFieldDefRec kOpenmapFields[] = {
    {0, "MAPID", ftInteger, 0, true},    {1, "USERNAME", ftString, 10, true},
    {2, "MACHINE", ftString, 10, true},  {3, "DATETIME", ftDateTime, 0, true},
    {4, "OPENTYPE", ftInteger, 0, true},
};
// The primary key spans all five fields, and its key string is exactly 40 characters (5+8+7+8+8
// for the names plus 4 semicolons), the longest the schema test allows.
inline constexpr TIndexDefRec kOpenmapIndexes[] = {
    {"OPENMAP", "MAPID;USERNAME;MACHINE;DATETIME;OPENTYPE", kPrimaryUnique},
    {"OPENMAPU", "USERNAME;MACHINE", 0},
};

inline constexpr TFieldDefRec kMapFields[] = {
    {0, "MAPID", ftInteger, 0, true},     {1, "METHODID", ftInteger, 0, false},
    {2, "DESC", ftString, 45, false},     {3, "PARENTID", ftInteger, 0, false},
    {4, "MAPTYPE", ftSmallint, 0, false}, {5, "LOCKED", ftSmallint, 0, false},
    {6, "DBASEID", ftInteger, 0, false},  {7, "ORGMAPID", ftInteger, 0, false},
    {8, "IMPDATE", ftDateTime, 0, false}, {9, "IMPORIG", ftSmallint, 0, false},
    {10, "LASTKID", ftInteger, 0, false},
};
// The primary index is named MAPID, not after its table; MAPMET's primary index has the same name.
inline constexpr TIndexDefRec kMapIndexes[] = {
    {"MAPID", "MAPID", kPrimaryUnique},
    {"MAPPARNT", "PARENTID;MAPID", 0},
    {"MAPMTYPE", "MAPTYPE;MAPID", 0},
    {"MAPORGID", "DBASEID;ORGMAPID", 0},
};

// MEMO has size 0, as every non-string field except ATTRBLOB must.
inline constexpr TFieldDefRec kGroupFields[] = {
    {0, "GROUPID", ftInteger, 0, true}, {1, "PARENTID", ftInteger, 0, false},
    {2, "D1", ftInteger, 0, false},     {3, "D2", ftInteger, 0, false},
    {4, "D3", ftInteger, 0, false},     {5, "D4", ftInteger, 0, false},
    {6, "DESC", ftString, 45, false},   {7, "MEMO", ftMemo, 0, false},
};
inline constexpr TIndexDefRec kGroupIndexes[] = {{"GROUP", "GROUPID", kPrimaryUnique}};

inline constexpr TFieldDefRec kCategoryFields[] = {
    {0, "CATID", ftInteger, 0, true},
    {1, "DESC", ftString, 45, false},
    {2, "DBASEID", ftInteger, 0, false},
    {3, "ORGCATID", ftInteger, 0, false},
};
// CATEGORO keys on DBASEID then ORGCATID, as MAPORGID and ELEMENTO do for their own tables.
inline constexpr TIndexDefRec kCategoryIndexes[] = {
    {"CATEGORY", "CATID", kPrimaryUnique},
    {"CATEGORO", "DBASEID;ORGCATID", 0},
};

// MAPID comes first because it leads the primary key MAPCAT.
inline constexpr TFieldDefRec kMapcatFields[] = {
    {0, "MAPID", ftInteger, 0, false},
    {1, "CATID", ftInteger, 0, true},
};
// MAPCATC holds the same two fields in reverse order, so rows can be reached by CATID first.
inline constexpr TIndexDefRec kMapcatIndexes[] = {
    {"MAPCAT", "MAPID;CATID", kPrimaryUnique},
    {"MAPCATC", "CATID;MAPID", 0},
};

inline constexpr TFieldDefRec kControlFields[] = {
    {0, "MAPID", ftInteger, 0, true},   {1, "CATID", ftInteger, 0, true},
    {2, "GRPID", ftInteger, 0, true},   {3, "ELMID", ftInteger, 0, true},
    {4, "DESC", ftMemo, 0, false},      {5, "DBA_0", ftSmallint, 0, false},
    {6, "DBA_1", ftSmallint, 0, false}, {7, "DBA_2", ftSmallint, 0, false},
    {8, "DBA_3", ftSmallint, 0, false}, {9, "DBA_4", ftSmallint, 0, false},
};
// CONTROLG is the primary key with CATID and GRPID swapped.
inline constexpr TIndexDefRec kControlIndexes[] = {
    {"CONTROL", "MAPID;CATID;GRPID;ELMID", kPrimaryUnique},
    {"CONTROLG", "MAPID;GRPID;CATID;ELMID", 0},
};

// ELMID alone is the primary key; SHNAME and LGNAME use 10 and 45, the two string widths most
// tables here use.
inline constexpr TFieldDefRec kElementFields[] = {
    {0, "ELMID", ftInteger, 0, true},    {1, "SHNAME", ftString, 10, false},
    {2, "LGNAME", ftString, 45, false},  {3, "EXTERNAL", ftString, 10, false},
    {4, "DBASEID", ftInteger, 0, false}, {5, "ORGELMID", ftInteger, 0, false},
};
inline constexpr TIndexDefRec kElementIndexes[] = {
    {"ELEMENT", "ELMID", kPrimaryUnique},
    {"ELEMENTO", "DBASEID;ORGELMID", 0},
};

inline constexpr TFieldDefRec kMapelmFields[] = {
    {0, "MAPID", ftInteger, 0, true},     {1, "ELMID", ftInteger, 0, true},
    {2, "GEOID", ftInteger, 0, false},    {3, "GROUPID", ftInteger, 0, false},
    {4, "ELMTYPE", ftSmallint, 0, false}, {5, "FIRSTKID", ftInteger, 0, false},
    {6, "KIDCNT", ftInteger, 0, false},
};
// MAPELME is the primary key reversed, and each secondary index ends with MAPID.
inline constexpr TIndexDefRec kMapelmIndexes[] = {
    {"MAPELM", "MAPID;ELMID", kPrimaryUnique},
    {"MAPELME", "ELMID;MAPID", 0},
    {"MAPELMG", "GEOID;MAPID", 0},
};

// GEOID is the whole primary key here and also the first key field of PNT and of MAPELMG.
inline constexpr TFieldDefRec kGeoFields[] = {
    {0, "GEOID", ftInteger, 0, true},
    {1, "SHAPE", ftSmallint, 0, false},
    {2, "COUNT", ftInteger, 0, false},
    {3, "ZDEF", ftSmallint, 0, false},
};
inline constexpr TIndexDefRec kGeoIndexes[] = {{"GEO", "GEOID", kPrimaryUnique}};

// GEOID and NUMBER lead the record because together they form the primary key PNT.
inline constexpr TFieldDefRec kPntFields[] = {
    {0, "GEOID", ftInteger, 0, true}, {1, "NUMBER", ftInteger, 0, true},
    {2, "X", ftInteger, 0, false},    {3, "Y", ftInteger, 0, false},
    {4, "M", ftInteger, 0, false},    {5, "H", ftInteger, 0, false},
};
inline constexpr TIndexDefRec kPntIndexes[] = {{"PNT", "GEOID;NUMBER", kPrimaryUnique}};

// MAPATTR's key is MAPID and ELMID, the same pair as MAPELM's primary key.
inline constexpr TFieldDefRec kMapattrFields[] = {
    {0, "MAPID", ftInteger, 0, true},
    {1, "ELMID", ftInteger, 0, true},
    {2, "ATTRIBID", ftInteger, 0, false},
};
inline constexpr TIndexDefRec kMapattrIndexes[] = {
    {"MAPATTR", "MAPID;ELMID", kPrimaryUnique},
    {"MAPATTRI", "ATTRIBID;MAPID;ELMID", 0},
};

// ATTRBLOB is the one non-string field with a size, 256, and the schema test names it as the
// exception.
inline constexpr TFieldDefRec kAttribsFields[] = {
    {0, "ATTRIBID", ftInteger, 0, true},
    {1, "ATTRSIZE", ftSmallint, 0, false},
    {2, "ATTRBLOB", ftBlob, 256, false},
};
inline constexpr TIndexDefRec kAttribsIndexes[] = {{"ATTRIBS", "ATTRIBID", kPrimaryUnique}};

inline constexpr TFieldDefRec kLinksFields[] = {
    {0, "MAPID", ftInteger, 0, true},
    {1, "ELMID", ftInteger, 0, false},
    {2, "INDEX", ftInteger, 0, false},
    {3, "LINKID", ftInteger, 0, false},
};
// The primary key is the first three fields; LINKBACK skips ELMID to key on MAPID and LINKID.
inline constexpr TIndexDefRec kLinksIndexes[] = {
    {"LINKS", "MAPID;ELMID;INDEX", kPrimaryUnique},
    {"LINKBACK", "MAPID;LINKID", 0},
};

// MAPID and TYPEID form the key, and INFO is a blob of size 0.
inline constexpr TFieldDefRec kMapmetFields[] = {
    {0, "MAPID", ftInteger, 0, true},
    {1, "TYPEID", ftSmallint, 0, true},
    {2, "SIZE", ftSmallint, 0, false},
    {3, "INFO", ftBlob, 0, false},
};
// Named MAPID like the MAP table's primary index; index names are only checked within each table.
inline constexpr TIndexDefRec kMapmetIndexes[] = {{"MAPID", "MAPID;TYPEID", kPrimaryUnique}};

// Twelve fields: the two key fields, nine smallint F columns and CORRECT.
inline constexpr TFieldDefRec kTransFields[] = {
    {0, "RECID", ftInteger, 0, true},    {1, "SRCID", ftInteger, 0, true},
    {2, "F31", ftSmallint, 0, false},    {3, "F63", ftSmallint, 0, false},
    {4, "F125", ftSmallint, 0, false},   {5, "F250", ftSmallint, 0, false},
    {6, "F500", ftSmallint, 0, false},   {7, "F1000", ftSmallint, 0, false},
    {8, "F2000", ftSmallint, 0, false},  {9, "F4000", ftSmallint, 0, false},
    {10, "F8000", ftSmallint, 0, false}, {11, "CORRECT", ftSmallint, 0, false},
};
// TRANSSR reverses the primary key, as RESSDS and RESGDG do for their tables.
inline constexpr TIndexDefRec kTransIndexes[] = {
    {"TRANS", "RECID;SRCID", kPrimaryUnique},
    {"TRANSSR", "SRCID;RECID", 0},
};

// LI0 to LI4 and CORR follow the key; RESGD below has the same shape, with GRPID in place of
// SRCID.
inline constexpr TFieldDefRec kRessdFields[] = {
    {0, "RECID", ftInteger, 0, true}, {1, "SRCID", ftInteger, 0, true},
    {2, "LI0", ftSmallint, 0, false}, {3, "LI1", ftSmallint, 0, false},
    {4, "LI2", ftSmallint, 0, false}, {5, "LI3", ftSmallint, 0, false},
    {6, "LI4", ftSmallint, 0, false}, {7, "CORR", ftSmallint, 0, false},
};
inline constexpr TIndexDefRec kRessdIndexes[] = {
    {"RESSD", "RECID;SRCID", kPrimaryUnique},
    {"RESSDS", "SRCID;RECID", 0},
};

inline constexpr TFieldDefRec kResgdFields[] = {
    {0, "RECID", ftInteger, 0, true}, {1, "GRPID", ftInteger, 0, true},
    {2, "LP0", ftSmallint, 0, false}, {3, "LP1", ftSmallint, 0, false},
    {4, "LP2", ftSmallint, 0, false}, {5, "LP3", ftSmallint, 0, false},
    {6, "LP4", ftSmallint, 0, false}, {7, "LI", ftSmallint, 0, false},
};
inline constexpr TIndexDefRec kResgdIndexes[] = {
    {"RESGD", "RECID;GRPID", kPrimaryUnique},
    {"RESGDG", "GRPID;RECID", 0},
};

// MAPID and INDEX form the primary key and so lead the record.
inline constexpr TFieldDefRec kPeriodFields[] = {
    {0, "MAPID", ftInteger, 0, true},     {1, "INDEX", ftSmallint, 0, true},
    {2, "LONGNAME", ftString, 45, false}, {3, "SHRTNAME", ftString, 10, false},
    {4, "START", ftSmallint, 0, false},   {5, "STOP", ftSmallint, 0, false},
    {6, "OFFSET", ftInteger, 0, false},   {7, "CALCTYPE", ftInteger, 0, false},
};
inline constexpr TIndexDefRec kPeriodIndexes[] = {{"PERIOD", "MAPID;INDEX", kPrimaryUnique}};

// Id translation of an import or export (a scratch table).
inline constexpr TFieldDefRec kIdadmFields[] = {
    {0, "ORGID", ftInteger, 0, true},
    {1, "NEWID", ftInteger, 0, false},
};
// The primary key is ORGID alone; NEWID is not indexed.
inline constexpr TIndexDefRec kIdadmIndexes[] = {{"IDADM", "ORGID", kPrimaryUnique}};

} // namespace db50::defs
