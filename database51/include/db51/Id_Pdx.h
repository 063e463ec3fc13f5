// The identity table DBID: the one record that makes a folder a 5.1 project
// (kind mark, data version, name, creator, random project id, how the project
// is stored) and the project-wide counter from which every item id is drawn.
//
// Ids are reserved in blocks of 200: the table's LASTID is the highest id
// reserved by anyone; an object hands out its block without touching the
// table and gives the unused rest back when it goes, unless someone reserved
// after it. The table is open only inside an operation; in a folder whose
// files are synced once, whole, by the one who builds it (a new project in its
// staging folder, seen by nobody until it is moved into place) the counter's
// table stays open from the first block reserved until Close, so that the
// blocks of a whole run reach the file in one write.
#pragma once

#include "db51/TableDatabase.h"
#include <pdx/Table.h>

#include <cstdint>
#include <string>

namespace db51 {

class TDataTypesbaseInterface;
class TTableRepair;

inline constexpr std::int32_t kIdBlockSize = 200;

// Project types (DBTYPE).
inline constexpr std::int32_t kProjectNormal = 1;
inline constexpr std::int32_t kProjectCompressed = 2;
inline constexpr std::int32_t kProjectWorkingCopy = 3;

class TIdTable : public TIdCounter {
public:
    // The owning project object is database, borrowed; the table lies in its
    // project folder. Takes the counter from a valid table.
    explicit TIdTable(TDataTypesbaseInterface* database);
    // Gives the unused reserved ids back; errors are dropped.
    ~TIdTable() override;
    TIdTable(const TIdTable&) = delete;
    TIdTable& operator=(const TIdTable&) = delete;

    // True when the folder holds one identity record of kind "ZT01" with a
    // data version this library knows. A missing table answers False; other
    // engine errors are raised.
    bool IsValid();
    // Creates (replacing) the table with its one record for a new project.
    void CreateTable(const std::string& description);
    void Open();
    // Writes pending changes (also the blocks reserved while the table was
    // kept open) and closes; raises when they cannot be written.
    void Close();

    // Reading operations answer their neutral value on any error.
    std::string GetName();
    std::int32_t GetDatabaseId();
    std::int32_t GetDatabaseVersion();
    std::int32_t GetDatabaseType();

    // Sets DBTYPE; kind 1 clears ARCHIVE, kind 2 points it at the project's
    // "DBID.ZAN".
    void SetProjectKind(std::int32_t kind);
    // Takes name, project id and the higher data version from other; a
    // working copy also records other's folder as its archive.
    void CopyIdentity(TIdTable& other);

    std::int32_t GetNextId() override;
    // Makes every later id lie above id, reserving in one step what it needs.
    void UpdateLastId(std::int32_t id) override;
    // Gives the ids reserved but not handed out back to the table when nobody
    // has reserved since.
    void ReturnUnusedIds();

    TIdMark Mark() const { return {lastGiven_, reservedTop_}; }
    // Hands out the ids drawn since mark once more, and gives the blocks
    // reserved since back to the table when nobody has reserved after this
    // object. Only for ids that nothing stored keeps any more.
    void ReturnIdsSince(const TIdMark& mark);

    // Verifies and repairs the table through repair; answers whether it is usable.
    bool Repair(TTableRepair& repair);

    std::int32_t ReservedTop() const { return reservedTop_; }
    std::int32_t LastGiven() const { return lastGiven_; }

private:
    // Runs read on the open table and answers its value, or fallback on any error.
    template <class T, class F> T ReadOr(T fallback, F read);
    // Raises LASTID on the open table by one block and takes that block.
    void ReserveBlock(pdx::TTable& table);
    // The table kept open for a run in a folder whose syncs are deferred
    // (opened on first use); null elsewhere.
    pdx::TTable* KeptOpenTable();

    TDataTypesbaseInterface* database_;
    pdx::TTable table_;
    // A second open of the same table: the operations' own opens and closes
    // of table_ leave it open.
    pdx::TTable keptOpen_;
    std::int32_t reservedTop_ = 0;
    std::int32_t lastGiven_ = 0;
};

// A new random project id: the current time as a 32-bit file time stamp XOR
// the milliseconds since the system started.
std::int32_t NewDatabaseId();

} // namespace db51
