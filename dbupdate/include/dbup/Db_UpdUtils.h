// What every version step shares: the rebuild of tables under a temporary
// name (build beside the old table, fill, drop the old one, rename the new
// one into place and hand it to the open-table list), tables made from
// definition records, field copies between tables, the open-table list, the
// version stamp of a model's MAPINFO.DAT and the disk-space check.
//
// The step frame (RunStepFrame) does a real disk-space check (the files of
// the replaced tables against what statvfs reports) before anything is
// written, makes the new tables under "N" names, stamps the model files'
// version (a model without its "MAPINFO.DAT" fails the step; through the MAP
// of the open-table list when the step's plan locks it, as a second
// exclusive open is refused), drops and renames, and stamps DBVRS last (a
// rebuilt DBID is renamed into place after every other table), so a step
// that fails leaves the project at its version. A rename that would land on
// an existing file fails the step. A failure before the first drop deletes
// the new tables; from the first drop on they hold the only copy of the
// dropped tables' rows and stay, renamed into place or not, and a stop asked
// meanwhile waits for the step's end (TStopHold). Steps make their new tables with NewTableAt from
// the catalogue; what walks of old tables in key order answer (ids, a filter, a join on ids) is
// read from them directly (OpenBeside); other queries of the old tables go through platform/sql,
// whose row fields copy into a table with the query forms of CopyFieldValue and CopyBlobValue.
#pragma once

#include "dbup/Db_upd.h"
#include <pdx/DataFile.h>
#include <pdx/RowAppend.h>
#include <pdx/Table.h>
#include <pdx/TableDefs.h>
#include <psql/Query.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plat {
class TStream;
}

namespace dbup50 {

// "N" + name, cut to 8 characters.
std::string TempTableName(const std::string& name);
// The part of name up to its first ".".
std::string StripExtension(const std::string& name);
// A table object of the running update's project folder, exclusive, closed.
std::unique_ptr<pdx::TTable> OpenExclusiveTable(const std::string& name);
// The project's MAP, closed; its open joins an open of MAP that the running
// update holds already (the lock plans of several versions hold it).
std::unique_ptr<pdx::TTable> OpenMapTable();
// The first table of the list whose name before its first "." equals name
// without regard to ASCII letter case; null when there is none.
pdx::TTable* FindOpenTable(TTableList& tables, const std::string& name);
// Closes, deletes (with every companion file) and removes the table name.
void DropTable(TTableList& tables, const std::string& name);
// The extensions (with their dot) of every file folder/tableName.*, letter case
// of the name ignored.
std::vector<std::string> ListTableFiles(const std::filesystem::path& folder,
                                        const std::string& tableName);

// Room the files need and room the disk of Folder has, in bytes.
struct TDiskSpace {
    std::uint64_t Required = 0;
    std::uint64_t Available = 0;
};
// Required: the size of every file of tables in folder (the step writes each
// of them once more before it drops the old one). Available: what statvfs
// reports for unprivileged use.
TDiskSpace MeasureDiskSpace(const std::filesystem::path& folder,
                            std::span<const std::string> tables);
bool HasDiskSpace(const TDiskSpace& space);
// What the disk has free; tests install their own answer.
using TFreeSpaceProbe = std::function<std::uint64_t(const std::filesystem::path&)>;
TFreeSpaceProbe SetFreeSpaceProbe(TFreeSpaceProbe probe);

// Tables are made from definition records with pdx::CreateTableFromDefs.
// Copies one value between fields of the same type (null stays null); fields
// of different types are left alone.
void CopyFieldValue(pdx::TField source, pdx::TField destination);
// The blob form of CopyFieldValue, through a 1024-byte buffer.
void CopyBlobValue(pdx::TField source, pdx::TField destination);
// The same from a field of a query's current row.
void CopyFieldValue(const psql::TQueryField& source, pdx::TField destination);
void CopyBlobValue(const psql::TQueryField& source, pdx::TField destination);

// A field of an old table and its namesake in a new one, each found by name
// at its first use in a walk and by number after.
struct TFieldPair {
    explicit TFieldPair(const char* name) : Old(name), New(name) {}
    pdx::TFieldRef Old;
    pdx::TFieldRef New;
};
// CopyFieldValue of each pair, from old's current row into target's.
void CopyValues(std::span<TFieldPair> fields, pdx::TTable& old, pdx::TTable& target);

// A zero-terminated text field of maxLength + 1 bytes.
void ReadFixedString(plat::TStream& stream, int maxLength, std::string& text);
// Writes version at offset 11 of a file tagged "MAPINFO"; false, writing
// nothing, for any other tag. A missing file raises.
bool SetMapInfoVersion(const std::filesystem::path& fileName, std::int32_t version);
// The MAPINFO.DAT of model mapId in the project folder.
std::filesystem::path MapInfoFile(const std::filesystem::path& folder, std::int32_t mapId);
// SetMapInfoVersion on the MAPINFO.DAT of every model of the open table
// map (walked from its first row); a file under another tag is noted in the
// run log. A model without the file raises: the 5.0 library could not open
// that model afterwards. The models in stamped (when given) are passed over:
// their file was just written whole with version by a change of its layout,
// so it is not opened again for the same four bytes.
void StampMapInfoFiles(const std::filesystem::path& folder, pdx::TTable& map, std::int32_t version,
                       const std::unordered_set<std::int32_t>* stamped = nullptr);
// Deletes the files of the result tables RESGD, RESGO, RESSD and RESSO of
// model mapId (data, index and blob files), whatever the letter case of
// their names; a file that cannot be deleted stays.
void DeleteModelResults(const std::filesystem::path& folder, std::int32_t mapId);

struct TAttributeTable; // dbup/AttributeRecords.h

// The attribute block of the current row of an ATTRIBS table: ATTRSIZE
// bytes of ATTRBLOB, zero bytes standing in for what the blob lacks.
std::string ReadAttributeBlock(TAttributeTable& attribs);
// Writes block as ATTRBLOB and its length as ATTRSIZE of the row being
// edited; a block longer than ATTRSIZE can count raises.
void WriteAttributeBlock(TAttributeTable& attribs, const std::string& block);
// As WriteAttributeBlock, into the row a row append's change sets (ATTRSIZE
// its field sizeField, ATTRBLOB blockField).
void WriteAttributeBlock(pdx::TRowEdit& row, int sizeField, int blockField,
                         const std::string& block);
// Raises, as WriteAttributeBlock does, where block is longer than ATTRSIZE
// can count.
void CheckAttributeBlockSize(const std::string& block);

// One table a step builds: its final name and the builder that defines and
// creates the table named TempTableName(FinalName) in the slot object.
struct TNewTable {
    std::string FinalName;
    std::function<void(pdx::TTable& slot)> Build;
};

// Appends to the new identity table the row of the old one (fields 0 to 4
// and 6 to 8 copied), with EMPTY (field 5) 0 and DBVRS (field 4) version.
void CarryIdentityRow(pdx::TTable& oldDbid, pdx::TTable& newDbid, std::int32_t version);

// The integer an integer field (short, long or auto-increment) of record
// holds into value; false, value untouched, when the field is blank. Walks
// read it where a row's bytes lie.
inline bool StoredInteger(const pdx::TFieldDesc& field, const std::uint8_t* record,
                          std::int32_t& value) {
    if (field.Type == pdx::TFieldType::Long)
        return pdx::DecodeLong(record + field.Offset, value);
    if (field.Type == pdx::TFieldType::Short) {
        std::int16_t shortValue = 0;
        if (!pdx::DecodeShort(record + field.Offset, shortValue))
            return false;
        value = shortValue;
        return true;
    }
    if (pdx::FieldIsNull(field, record))
        return false;
    value = pdx::FieldInteger(field, record);
    return true;
}
// Table name of folder, open for reading beside the update's own opens of
// it: it sees what they posted, as a query of the folder does, and walks
// without moving their cursors.
std::unique_ptr<pdx::TTable> OpenBeside(const std::filesystem::path& folder,
                                        const std::string& name);
// The field of table (open) named so, which must be a short, long or
// auto-increment integer, else it raises.
const pdx::TFieldDesc& IntegerField(pdx::TTable& table, std::string_view name);
// Each row of table (open) from its first in its current order whose test
// field (IntegerField) holds one of values, handed to take(record) with the
// row's bytes where they lie; a blank field holds none.
template <class TTake>
void ScanWhere(pdx::TTable& table, const pdx::TFieldDesc& test,
               std::initializer_list<std::int32_t> values, TTake take) {
    table.First();
    if (table.Eof())
        return;
    table.Scan([&](const std::uint8_t* record) {
        std::int32_t value = 0;
        if (StoredInteger(test, record, value) &&
            std::find(values.begin(), values.end(), value) != values.end())
            take(record);
        return true;
    });
}
// The value of field in each row of table (open), from its first in its
// current order, whose test field holds one of values (a blank one holds
// none), with repeats; a blank field read is 0, as a query reads it. One
// pass over the stored rows, the fields found once; both must be short,
// long or auto-increment integers, else it raises.
std::vector<std::int32_t> IntegersWhere(pdx::TTable& table, std::string_view field,
                                        std::string_view test,
                                        std::initializer_list<std::int32_t> values);
// Deletes the rows of MAPELM of folder whose ELMTYPE or GEOID is 0, as
// "DELETE FROM MAPELM WHERE (ELMTYPE = 0) OR (GEOID = 0)" does (the query
// runs when a walk of the table finds such a row, or cannot tell).
void DeleteUnplacedElements(const std::filesystem::path& folder);
// Which elements an attribute link must name to count.
struct TLinkedElements {
    std::int32_t ElementType = 0; // MAPELM's ELMTYPE
    // The link's model (MAPID) holds the element too; otherwise any model's
    // element of that id counts.
    bool SameModel = false;
    // The link's model is of this method in MAP.
    std::optional<std::int32_t> Method;
};
// For each case, the ATTRIBID (a blank one as 0) of each MAPATTR row of
// folder that links an element as the case says: what a join of MAPELM,
// MAPATTR (and MAP) on those columns answers, with one progress tick for
// each row of that join. One walk of each table in key order serves every
// case.
std::vector<std::unordered_set<std::int32_t>>
LinkedAttributes(const std::filesystem::path& folder, std::span<const TLinkedElements> cases);

// Project files a step renames or copies (print files that follow their
// model to a new id): the step's work plans them, the frame carries them out
// once the new tables are in place and undoes them when the step fails after.
class TFileMoves {
public:
    void Rename(std::filesystem::path from, std::filesystem::path to);
    void Copy(std::filesystem::path from, std::filesystem::path to);
    // Carries out the plan in its order. A target that exists in any letter
    // case, or a rename or copy that fails, raises after undoing the rest.
    void Apply();
    // Takes back what Apply did, last first; what cannot be taken back stays.
    void Undo() noexcept;

private:
    struct TMove {
        std::filesystem::path From;
        std::filesystem::path To;
        bool KeepSource = false;
    };
    void ApplyOne(const TMove& move);

    std::vector<TMove> planned_;
    std::size_t applied_ = 0;
};

// What a step does inside the frame.
struct TStepPlan {
    std::int32_t TargetVersion = 0;
    std::vector<TNewTable> NewTables;       // slot order
    std::vector<std::string> DroppedTables; // in drop order
    // Convert and copy rows into the slot tables (opened).
    std::function<void(TTableList& tables, std::span<pdx::TTable* const> slots)> Work;
    // Stamp every model's MAPINFO.DAT with the target version.
    bool StampMapInfo = false;
    // The models whose MAPINFO.DAT Work wrote with the target version (not
    // owned; none when null): the stamp passes them over.
    const std::unordered_set<std::int32_t>* MapInfoStamped = nullptr;
    // The step's file moves, planned by Work (not owned; none when null).
    TFileMoves* FileMoves = nullptr;
};

// A new table made with the catalogue's layout of finalName at version.
TNewTable NewTableAt(const std::string& finalName, std::int32_t version);

// Runs the frame around plan: disk-space check, slots built and opened, the
// work, the DBVRS stamp (in the slot DBID when the step rebuilds it), the
// drops, the renames (each checked), the file moves, the new tables into the
// list, closed under their final names (LockTables or RequireTable opens
// them for a later use). On failure the file moves are undone, the new
// tables are deleted unless an old table was dropped, and the exception
// passes on. From the first drop to its end a stop waits.
void RunStepFrame(const std::filesystem::path& folder, TTableList& tables, const TStepPlan& plan);

// Counts how often each key was added.
class TCompound_Counter {
public:
    // The number of times key was added before.
    std::int32_t Add(std::int32_t key);
    std::int32_t GetCount(std::int32_t key) const;

private:
    std::unordered_map<std::int32_t, std::int32_t> counts_;
};

} // namespace dbup50
