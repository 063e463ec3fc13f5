// What the steps that rewrite attribute records share: the record of an
// ATTRIBS row as its ATTRSIZE bytes, the elements that use a record, one
// stored record converted for each of its users (users whose conversions
// differ get copies of their own), little-endian values inside a record,
// the length of an element's polyline and the deletion of result files.
#pragma once

#include <pdx/Table.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace dbup50 {

// ---- tables ----------------------------------------------------------------

// The tables the helpers walk, each with the fields they read and set, found
// by name at their first use and by number after: a walk makes one for each
// table it uses, so that no row costs a search by name.

// An ATTRIBS table.
struct TAttributeTable {
    explicit TAttributeTable(pdx::TTable& table) : Table(table) {}
    pdx::TTable& Table;
    pdx::TFieldRef Id{"ATTRIBID"};
    pdx::TFieldRef Size{"ATTRSIZE"};
    pdx::TFieldRef Block{"ATTRBLOB"};
};

// A MAPATTR table: which record each element uses.
struct TLinkTable {
    explicit TLinkTable(pdx::TTable& table) : Table(table) {}
    pdx::TTable& Table;
    pdx::TFieldRef MapId{"MAPID"};
    pdx::TFieldRef ElmId{"ELMID"};
    pdx::TFieldRef AttribId{"ATTRIBID"};
};

// A PNT table: the nodes of each geometry.
struct TNodeTable {
    explicit TNodeTable(pdx::TTable& table) : Table(table) {}
    pdx::TTable& Table;
    pdx::TFieldRef GeoId{"GEOID"};
    pdx::TFieldRef Number{"NUMBER"};
    pdx::TFieldRef X{"X"};
    pdx::TFieldRef Y{"Y"};
    pdx::TFieldRef M{"M"};
    pdx::TFieldRef H{"H"};
};

// ---- records -------------------------------------------------------------

// The record of the current ATTRIBS row: ATTRSIZE bytes of ATTRBLOB (a null
// or negative size is an empty record); bytes the blob does not hold are zero.
std::string ReadAttributeRecord(TAttributeTable& attribs);
// Appends the row (id, size of bytes, bytes) to ATTRIBS.
void AppendAttributeRecord(TAttributeTable& attribs, std::int32_t id, const std::string& bytes);
// Replaces size and bytes of the current ATTRIBS row.
void ReplaceAttributeRecord(TAttributeTable& attribs, const std::string& bytes);
// The highest ATTRIBID of the table, 0 when it is empty.
std::int32_t HighestAttributeId(TAttributeTable& attribs);
// The ATTRIBID of every row from the first in the table's current order (a
// blank one as 0), read in one pass over the stored rows.
std::vector<std::int32_t> AttributeIds(TAttributeTable& attribs);
// Places the table (in key order, no range) on the row of id and answers
// true, as FindKey({id}) does; false when there is none, the place then
// being that row's neighbour or unchanged. For walks over ids in key order:
// the row of the next id is found one step on, a search only when rows were
// added or left out between.
bool FindAttributeRow(TAttributeTable& attribs, std::int32_t id);

// Little-endian values at offset of a record; reads past its end give 0 for
// the missing bytes, writes past its end are refused by the caller's layout.
std::int16_t GetInt16(const std::string& record, std::size_t offset);
std::int32_t GetInt32(const std::string& record, std::size_t offset);
double GetDouble(const std::string& record, std::size_t offset);
std::uint8_t GetByte(const std::string& record, std::size_t offset);
void PutInt16(std::string& record, std::size_t offset, std::int16_t value);
void PutInt32(std::string& record, std::size_t offset, std::int32_t value);
void PutDouble(std::string& record, std::size_t offset, double value);
// Bytes [offset, offset + count) of record, zero where it is shorter.
std::string GetBytes(const std::string& record, std::size_t offset, std::size_t count);

// V rounded to the nearest integer, halves to the even neighbour, as its low
// 16 bits.
std::int16_t RoundToInt16(double value);
// V limited to the range of a 16-bit integer.
std::int16_t ClampToInt16(std::int64_t value);

// ---- users of a record -----------------------------------------------------

struct TAttributeUser {
    std::int32_t MapId = 0;
    std::int32_t ElmId = 0;
};

// Every MAPATTR row that names attribId, in "MAPATTRI" order. The table keeps
// the index "MAPATTRI" afterwards, with no range, on the row after the last
// user (or where the look-up ended when there is none).
std::vector<TAttributeUser> AttributeUsers(TLinkTable& mapAttr, std::int32_t attribId);

// The users of every record, read in one walk of a MAPATTR table in
// "MAPATTRI" order at the first request: for walks that ask for the users
// of many records while the table does not change. The table keeps the
// index "MAPATTRI" from then on, with no range.
class TAttributeUserList {
public:
    explicit TAttributeUserList(TLinkTable& mapAttr) : mapAttr_(mapAttr) {}
    // What AttributeUsers(mapAttr, attribId) answers, in the same order,
    // without a look-up in the table. A walk asks for ids in ascending
    // order: the run after the last one answered is tried before a search.
    std::span<const TAttributeUser> Of(std::int32_t attribId);

private:
    void Read();

    TLinkTable& mapAttr_;
    bool read_ = false;
    // The rows that name one record, one after another in the index.
    struct TRun {
        std::int32_t AttribId;
        std::size_t First;
        std::size_t Count;
    };
    std::vector<TAttributeUser> users_; // in index order
    std::vector<TRun> runs_;            // by AttribId, the first run of an id first
    // The last run answered, always the first run of its id.
    std::size_t last_ = 0;
};

// The type and geometry of each placement of a MAPELM table, by model and
// element, read in one walk in key order at the first request: for walks
// that look up the placement of each user of many records while the table
// does not change. A table keyed otherwise than on MAPID and ELMID is
// asked row by row.
class TPlacementList {
public:
    struct TPlacement {
        std::int32_t Type = 0;
        std::int32_t GeoId = 0;
    };
    explicit TPlacementList(pdx::TTable& mapElm) : mapElm_(mapElm) {}
    // The ELMTYPE and GEOID (blank as 0) of the row FindKey({mapId, elmId})
    // finds in key order; none where it finds none. Moves the table only
    // where it is asked row by row. Walks ask for the elements of a model
    // in ascending order, the models mixed: the placement after the last
    // one found in the model is tried before a search.
    std::optional<TPlacement> Find(std::int32_t mapId, std::int32_t elmId);

private:
    // The placements of one model: [First, End) of elements_, and the one
    // tried first at the next question.
    struct TModelRun {
        std::int32_t MapId = 0;
        std::size_t First = 0;
        std::size_t End = 0;
        std::size_t Next = 0;
    };
    void Read();

    pdx::TTable& mapElm_;
    pdx::TFieldRef type_{"ELMTYPE"};
    pdx::TFieldRef geoId_{"GEOID"};
    bool read_ = false;
    bool listed_ = false;
    std::vector<TModelRun> models_; // by MapId, ascending
    std::size_t lastModel_ = 0;     // the run answered last
    // By model and element, ascending: the element ids apart from the
    // placements, so that a search reads no more than it compares.
    std::vector<std::int32_t> elements_;
    std::vector<TPlacement> placements_;
};

// The record of each user after its conversion.
struct TUserRecord {
    TAttributeUser User;
    std::string Bytes;
};

// One stored record converted by each of its users: the result of the first
// user keeps AttribId, every other distinct result gets the next id from
// NextId (counting up); an id beyond the 32-bit range fails the step. Users
// with equal results share one record.
struct TSplitRecord {
    std::int32_t AttribId = 0;
    std::string Bytes;
    std::vector<TAttributeUser> Users;
};
std::vector<TSplitRecord>
SplitByResult(std::int32_t attribId, const std::vector<TUserRecord>& results, std::int64_t& nextId);

// Writes the records of split into attribs (the first one in place of the
// current row when replaceCurrent, else appended) and points the MAPATTR
// rows of the users of every copy at it.
void StoreSplitRecords(const std::vector<TSplitRecord>& split, TAttributeTable& attribs,
                       TLinkTable& newMapAttr, bool replaceCurrent);

// ---- geometry and result files ---------------------------------------------

// The length in metres of the polyline through the nodes of geoId in PNT
// (co-ordinates in hundredths), 0 for fewer than two nodes.
double GeometryLength(TNodeTable& nodes, std::int32_t geoId);

// Deletes in folder every file whose name begins with "RES" or "TRANS" and
// every file with the extension ".BGR", without regard to case; a file that
// cannot be deleted stays.
void DeleteResultFilesIn(const std::filesystem::path& folder);
// The folder of model mapId in the project folder.
std::filesystem::path ModelFolderOf(const std::filesystem::path& project, std::int32_t mapId);

// The METHODID of every model of MAP (0 when it has none), -1 for a model
// that is not there.
class TMethodList {
public:
    explicit TMethodList(pdx::TTable& map);
    std::int32_t MethodOf(std::int32_t mapId) const;
    bool Has(std::int32_t mapId) const;

private:
    const std::pair<std::int32_t, std::int32_t>* Find(std::int32_t mapId) const;

    std::vector<std::pair<std::int32_t, std::int32_t>> methods_; // sorted by model
    // The model found last: walks ask for the models of neighbouring rows.
    mutable std::size_t last_ = 0;
};

} // namespace dbup50
