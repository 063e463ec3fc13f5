// The element topology of a 5.0 project: ELEMENT (one row per element of the
// project: id, names, origin) and MAPELM (one row per element and model that
// contains it: geometry id, group, type and kid range). Kids have no rows: kid
// ids FIRSTKID, FIRSTKID - 1, ... belong to their container's row. A MAPELM
// row with GEOID 0 is no element of the model.
#pragma once

#include "contracts/db50/ElmTopRec.h"
#include "contracts/db50/Top_Intf.h"
#include "db50/PdxTools.h"
#include "db50/TableBase.h"
#include <pdx/Table.h>
#include <plat/ObjectArena.h>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qarn {
class TLongIntListCom;
}
namespace repair {
class TParadoxRepair;
}

namespace db50 {

class TTopTable : public TTopTableInterface, public TZtTableBase {
public:
    explicit TTopTable(TTableDatabase* database);
    ~TTopTable() override;

    void CreateTable() override;
    void OpenTable() override;
    bool OpenExclusive() override;
    void CloseTable() override;
    void FlushTable() override;
    void RefreshTable() override;
    void DeleteTable() override;
    bool OpenMap(std::int32_t mapId, int mode) override;
    void CloseMap(std::int32_t mapId) override;
    void CreateMap(std::int32_t mapId) override;
    void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) override;
    void DeleteMap(std::int32_t mapId) override;
    void ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t reserved,
                   TDataTypesbaseAbstract* targetDatabase) override;

    void SaveElementRow(const TElmTopRec& rec) override;
    void ReadElementRow(std::int32_t mapId, std::int32_t elmId, TElmTopRec& rec) override;
    bool RowExists(std::int32_t mapId, std::int32_t elmId) override;
    std::int32_t AddElementInfo(const TElementRec& rec) override;
    void SaveElementInfo(std::int32_t elmId, const TElementRec& rec) override;
    void ReadElementInfo(std::int32_t elmId, TElementRec& rec) override;
    void GetOrigin(std::int32_t elmId, std::int32_t& databaseId, std::int32_t& orgElmId) override;
    void SetOrigin(std::int32_t elmId, std::int32_t databaseId, std::int32_t orgElmId) override;
    std::int32_t GetElementCount(std::int32_t mapId) override;
    qarn::TLongIntListCom* GetKidIds(std::int32_t mapId, std::int32_t elmId) override;
    std::int32_t FindKidParent(std::int32_t mapId, std::int32_t kidId) override;
    std::int32_t FirstElement(std::int32_t mapId) override;
    bool NextElement(TElmTopRec& rec) override;
    void EndElements() override {}

    // The model's rows as FirstElement and NextElement give them, read in
    // one pass on a cursor of their own rather than searched one by one. A
    // row that a search by its key finds (the first row of its key, with an
    // id above 0) is answered as read; any other is read by key as
    // NextElement reads it, when the walk reaches it.
    class TRowWalk {
    public:
        // Starts as FirstElement does (the count, the model's kid ranges)
        // and ends the element iteration as reading it to the end does. The
        // one pass that counts the rows also keeps them for the walk, so
        // that the table is not read a second time.
        TRowWalk(TTopTable& top, std::int32_t mapId);
        std::int32_t Count() const { return static_cast<std::int32_t>(rows_.size()); }
        // The next row; keyed tells whether it is the row its key finds.
        bool Next(TElmTopRec& rec, bool& keyed);
        // The rows in the walk's order: as read, and whether each is the row
        // its key finds. Given is the place of the row Next gave last.
        std::size_t Size() const { return rows_.size(); }
        const TElmTopRec& Row(std::size_t i) const { return rows_[i]; }
        bool Keyed(std::size_t i) const { return keyed_[i]; }
        std::size_t Given() const { return next_ - 1; }

    private:
        TTopTable& top_;
        std::int32_t mapId_;
        // The model's rows with GEOID not 0 in key order, and of each
        // whether it is the row its key finds.
        std::vector<TElmTopRec> rows_;
        std::vector<bool> keyed_;
        std::size_t next_ = 0;
    };

    // The short and long names of the elements elmIds (ascending, without
    // repeats) as ReadElementInfo reads them, into shortNames and longNames
    // at the same places, from walk (a walk of ELEMENT, see NameWalk): blank
    // for an element without a row.
    void ReadElementNames(TKeyWalk& walk, std::span<const std::int32_t> elmIds,
                          std::span<std::string> shortNames,
                          std::span<plat::TArenaString> longNames);
    TKeyWalk NameWalk() { return TKeyWalk(elementTable_); }

    // The MAPELM row (mapId, elmId) goes (kids and all).
    void DeleteElementRow(std::int32_t mapId, std::int32_t elmId);
    bool ElementInfoExists(std::int32_t elmId);
    // Removes the ELEMENT row elmId (nothing when it is missing).
    void DeleteElementInfo(std::int32_t elmId);
    // How many MAPELM rows use the geometry.
    std::int32_t GeoRefCount(std::int32_t geoId);
    // A new list of the models holding the element, in ascending order.
    qarn::TLongIntListCom* GetElementMaps(std::int32_t elmId);
    // A new list of the model's elements in groupId.
    qarn::TLongIntListCom* GetGroupElements(std::int32_t mapId, std::int32_t groupId);
    void MoveGroupElements(std::int32_t mapId, std::int32_t fromGroup, std::int32_t toGroup);
    void SetRowGroup(std::int32_t mapId, std::int32_t elmId, std::int32_t groupId);
    // The element of this project that came from orgElmId of databaseId;
    // ownDatabaseId is this project's own id. 0 when none.
    std::int32_t LocalIdOf(std::int32_t ownDatabaseId, std::int32_t databaseId,
                           std::int32_t orgElmId);
    // Gives the model's containers kid ranges from -1 downwards, directly
    // below each other in element order; answers the lowest id used (0 when
    // none).
    std::int32_t RenumberKids(std::int32_t mapId);
    // Whether the model's kid ranges lie at or above lastKid, below 0 and
    // apart from each other.
    bool CheckKidNumbering(std::int32_t mapId, std::int32_t lastKid);
    // Deletes every ELEMENT row that no model refers to.
    void Purge();
    bool Verify(repair::TParadoxRepair& repair);
    bool Regenerate(repair::TParadoxRepair& repair);

private:
    // One container's kid ids: Low < id <= High.
    struct TKidRange {
        std::int32_t Low;
        std::int32_t High;
        std::int32_t ElmId;
    };
    // The kid ranges of one model: in element order, and, when none overlaps
    // another, sorted by High for lookups.
    struct TKidIndex {
        std::vector<TKidRange> InElementOrder;
        std::vector<TKidRange> ByHigh;
        bool Overlapping = false;
    };

    // The MAPELM fields a row is read from, found once for a walk of many
    // rows of one open.
    struct TRowFields;
    TRowFields RowFieldsOf(pdx::TTable& table);
    void ReadRow(pdx::TTable& table, TElmTopRec& rec);
    void ReadRow(pdx::TTable& table, const TRowFields& fields, TElmTopRec& rec);
    // The names of the current record of table (ELEMENT or a cursor on it).
    void ReadNames(pdx::TTable& table, TElementRec& rec);
    bool FindRow(std::int32_t mapId, std::int32_t elmId);
    bool FindElement(std::int32_t elmId);
    // The row whose record's bytes are record, a record of table (MAPELM or
    // a cursor on it), its fields found by reads_->Row.Prepare (table).
    TElmTopRec RowOf(const pdx::TTable& table, const std::uint8_t* record) const;
    // Hands each row of table's range (MAPELM or a cursor on it) in key
    // order to each, read in scans, with the pending messages handled
    // between them.
    template <class TEach> void ScanRows(pdx::TTable& table, TEach each);
    // The model's rows with GEOID not 0, in ELMID order, walked on table.
    std::vector<TElmTopRec> ReadModelRows(pdx::TTable& table, std::int32_t mapId);
    const TKidIndex& KidIndexOf(std::int32_t mapId, const std::vector<TElmTopRec>* rows);
    // Forgets the cached kid ranges after MAPELM changed.
    void RowsChanged() { kidIndexes_.clear(); }
    pdx::TTable& Walker();
    // Reads the rows of an iteration that an open started and no walk has
    // read yet: before it is walked, and before a change to MAPELM, so that
    // it gives the ids the model had at the open.
    void SettleIteration();

    // What the reads use: their fields, each found by name once, and the key
    // they search with.
    struct TReadTools;

    pdx::TTable mapElmTable_;
    pdx::TTable elementTable_;
    std::unique_ptr<TReadTools> reads_;
    // A cursor of its own for reading a model's rows outside the iteration.
    std::unique_ptr<pdx::TTable> walkTable_;
    std::int32_t iterMapId_ = 0;
    std::vector<std::int32_t> iterIds_;
    std::size_t iterIndex_ = 0;
    // OpenMap started the iteration of iterMapId_ without reading its ids.
    bool iterPending_ = false;
    std::map<std::int32_t, TKidIndex> kidIndexes_;
};

} // namespace db50
