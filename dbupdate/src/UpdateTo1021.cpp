/*
 * Raises a project to version 1021 by rebuilding nine tables into new slots. The work first clears
 * each model folder, stamps the MAPINFO files and carries DBID's row. It then collects source and
 * method-514 road attribute ids and copies MAP, MAPELM, ELEMENT, MAPATTR, ATTRIBS, GEO, PNT and
 * LINKS in order, each copy reading what earlier ones recorded in TWork. MAPELM acts as the
 * filter: kid placements and grids with fewer than five points are left out, and the kept
 * placements decide which elements and geometries survive. MAPATTR decides which attributes
 * survive. Most copies try one raw pdx::TRowAppend append and otherwise go field by field.
 */
#include "dbup/UpdateTo1021.h"

#include "dbup/AttributeRecords.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/RunLog.h"
#include "dbup/StepCopies.h"
#include <pdx/RowAppend.h>
#include <plat/Files.h>
#include <plat/Text.h>
#include <qarn/ModelFolder.h>

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

namespace dbup50 {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kTargetVersion = 1021;
// Bytes of the levels blob appended to a widened source block. A shorter blob is zero-padded to
// this length.
constexpr std::size_t kLevelBytesCarried = 48;
// Number of zero bytes appended to a method-514 road block.
constexpr std::size_t kRoadPadding514 = 33;
// Size of a packed line-source block that WidenSourceBlock repacks. Blocks of any other size pass
// through unchanged.
constexpr std::size_t kPackedLineSourceSize = 72;
// A grid whose COMPTOT is 4 is dropped; one with 5 is kept.
constexpr std::int32_t kMinimumGridPoints = 5;

// Slots of the new tables.
enum TSlot : std::size_t {
    // The order of these slots matches the order in which UpdateTo1021 pushes NewTables, so
    // New(slMap) is the new MAP. Changing one order without the other would swap tables.
    slAttribs,
    slDbid,
    slElement,
    slMapElm,
    slMap,
    slGeo,
    slPnt,
    slMapAttr,
    slLinks,
};

using TElementKey = std::pair<std::int32_t, std::int32_t>; // MAPID, ELMID

// Ids gathered in one walk and asked for in a later one: kept in one array,
// sorted at the first question after an addition, so that an id added costs
// no allocation of its own. A walk in key order asks in ascending order:
// the search goes on from where the last question ended.
class TIdSet {
public:
    // Marks the set unsorted, so the next Contains sorts again and restarts its cursor.
    void Insert(std::int32_t id) {
        ids_.push_back(id);
        sorted_ = false;
    }
    // The first question after insertions sorts the ids, drops repeats and resets the cursor. For
    // ids {3, 7, 9} with at_ 0: Contains(7) steps at_ to 1 and is true. Contains(8) then steps to
    // 2, finds 9 and is false. Contains(2) then searches back to 0, finds 3 and is false.
    bool Contains(std::int32_t id) {
        if (!sorted_) {
            std::sort(ids_.begin(), ids_.end());
            ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
            sorted_ = true;
            at_ = 0;
        }
        // at_: the first id not below the last one asked.
        const auto from = ids_.begin() + static_cast<std::ptrdiff_t>(at_);
        // An id at or below the one just before the cursor is searched for only among the ids
        // before the cursor.
        if (at_ > 0 && *(from - 1) >= id)
            at_ = static_cast<std::size_t>(std::lower_bound(ids_.begin(), from, id) - ids_.begin());
        else if (at_ + 1 < ids_.size() && *from < id && *(from + 1) >= id)
            ++at_; // most often the next id is asked next
        else if (at_ < ids_.size() && *from < id)
            at_ =
                static_cast<std::size_t>(std::lower_bound(from + 1, ids_.end(), id) - ids_.begin());
        // at_ now points at the first id not below the one asked, or past the end.
        return at_ < ids_.size() && ids_[at_] == id;
    }

private:
    std::vector<std::int32_t> ids_;
    // An empty set counts as sorted, so Contains on it returns false without sorting.
    bool sorted_ = true;
    std::size_t at_ = 0;
};

// What the conversions hand on to each other.
struct TWork {
    // Held by reference. TWork lives only inside the plan's Work call.
    const fs::path& ProjectPath;
    TTableList& Tables;
    std::span<pdx::TTable* const> Slots;

    // The three attribute sets are filled by CollectSourceAttributes and read by
    // ConvertAttribRows.
    std::unordered_set<std::int32_t> PointSourceAttributes;
    std::unordered_set<std::int32_t> LineSourceAttributes;
    std::unordered_set<std::int32_t> RoadAttributes514;
    // GEOIDs of kept placements, filled by ConvertMapElmRows and asked for by CopyUsedGeometry
    // over GEO and PNT.
    TIdSet UsedGeometries;
    // ATTRIBIDs of the kept MAPATTR rows. ConvertAttribRows copies only these attributes.
    TIdSet UsedAttributes;
    // Grids dropped for having fewer than five points, and the element ids
    // that kept rows still place.
    std::set<TElementKey> DroppedGrids;
    TIdSet PlacedElements;

    // Raises rather than returning null, so a conversion that needs a table not in the list fails
    // the step.
    pdx::TTable& Old(const char* name) {
        pdx::TTable* table = FindOpenTable(Tables, name);
        if (!table)
            pdx::RaiseEngineError(pdx::errNoSuchFile,
                                  std::string(name) + " is not open for the update");
        return *table;
    }
    // slot indexes the new tables in TSlot order.
    pdx::TTable& New(TSlot slot) { return *Slots[slot]; }
};

// The key of an element's row, its fields found once per walk.
struct TKeyFields {
    pdx::TFieldRef MapId{"MAPID"};
    pdx::TFieldRef ElmId{"ELMID"};

    // Reads the key of the table's current row as (MAPID, ELMID).
    TElementKey Of(pdx::TTable& table) {
        return {MapId.In(table).AsInteger(), ElmId.In(table).AsInteger()};
    }
};

void PrepareModels1021(TWork& work) {
    // Clears each model's folder, keeping group and MAPINFO files, before the MAPINFO files get
    // the 1021 stamp.
    pdx::TTable& map = work.Old("MAP");
    for (map.First(); !map.Eof(); map.Next()) {
        ClearModelFolder(qarn::ModelFolder(work.ProjectPath, map.FieldByName("MAPID").AsInteger()));
        ProgressTick();
    }
    StampMapInfoFiles(work.ProjectPath, map, kTargetVersion);

    // DBID's row is carried into the new DBID with the target version.
    CarryIdentityRow(work.Old("DBID"), work.New(slDbid), kTargetVersion);
}

void CollectSourceAttributes(TWork& work) {
    // The three queries come back in this order: attributes linked to type 600 (point sources),
    // type 1700 (line sources) and type 1400 under method 514.
    const TLinkedElements links[] = {
        {.ElementType = 600, .SameModel = false, .Method = std::nullopt},
        {.ElementType = 1700, .SameModel = false, .Method = std::nullopt},
        {.ElementType = 1400, .SameModel = false, .Method = 514}};
    std::vector<std::unordered_set<std::int32_t>> linked =
        LinkedAttributes(work.ProjectPath, links);
    work.PointSourceAttributes = std::move(linked[0]);
    work.LineSourceAttributes = std::move(linked[1]);
    work.RoadAttributes514 = std::move(linked[2]);
}

// MAP rows by value, LASTKID 0.
void CopyMapRows1021(TWork& work) {
    pdx::TTable& old = work.Old("MAP");
    pdx::TTable& map = work.New(slMap);
    for (old.First(); !old.Eof(); old.Next()) {
        map.Append();
        // Fields 0 to 9 are copied by position: field 2 as text, field 8 as date-time and the rest
        // as integers. Both layouts must agree on these ten positions.
        for (int field = 0; field <= 9; ++field) {
            if (field == 2)
                map.Fields(field).SetAsString(old.Fields(field).AsString());
            else if (field == 8)
                map.Fields(field).SetAsDateTime(old.Fields(field).AsDateTime());
            else
                map.Fields(field).SetAsInteger(old.Fields(field).AsInteger());
        }
        // LASTKID starts at 0. ConvertMapElmRows then counts it down as kid owners take their ids.
        map.FieldByName("LASTKID").SetAsInteger(0);
        map.Post();
    }
    // One tick for the whole table, not one per row.
    ProgressTick();
}

// The description of table's field name, found once for a walk over the
// rows' bytes; raises as FieldByName does when there is none.
pdx::TFieldDesc FieldNamed(pdx::TTable& table, const char* name) {
    return table.Header().Fields[static_cast<std::size_t>(pdx::TFieldRef(name).In(table).Index())];
}

// Every placement of an element that is no kid, in one append to the new
// MAPELM (pdx::TRowAppend) whose rows take their integers from the old row
// as its fields read them (blank as 0); a kid owner takes its kid ids from
// its model's LASTKID on the way.
void ConvertMapElmRows(TWork& work) {
    pdx::TTable& old = work.Old("MAPELM");
    pdx::TTable& mapElm = work.New(slMapElm);
    pdx::TTable& map = work.New(slMap);
    old.First();
    // An empty old MAPELM leaves the new one empty and records nothing in TWork, so nothing in the
    // later tables is kept.
    if (old.Eof())
        return;
    const pdx::TFieldDesc oldMapId = FieldNamed(old, "MAPID"), oldElmId = FieldNamed(old, "ELMID"),
                          oldType = FieldNamed(old, "ELMTYPE"),
                          oldPoints = FieldNamed(old, "COMPTOT"),
                          oldGeoId = FieldNamed(old, "GEOID"),
                          oldGroupId = FieldNamed(old, "GROUPID");
    pdx::TFieldRef mapLastKid("LASTKID");
    // Indices in the new MAPELM, in the same order as values.
    std::array<int, 7> newFields{};
    std::size_t at = 0;
    for (const char* name : {"MAPID", "ELMID", "GEOID", "GROUPID", "ELMTYPE", "FIRSTKID", "KIDCNT"})
        newFields[at++] = pdx::TFieldRef(name).In(mapElm).Index();
    // The new row's values, in the order of newFields, and whether the row
    // ticks (a dropped grid does not).
    std::array<std::int32_t, 7> values{};
    bool ticks = true;
    auto keep = [&](const std::uint8_t* record) {
        ticks = true;
        const std::int32_t mapId = pdx::FieldInteger(oldMapId, record);
        const std::int32_t elmId = pdx::FieldInteger(oldElmId, record);
        const std::int32_t type = pdx::FieldInteger(oldType, record);
        // Placements without a positive ELMID and placements of kid types are left out.
        if (elmId <= 0 || IsKidType(type))
            return false;
        const std::int32_t points = pdx::FieldInteger(oldPoints, record);
        // Types 800 to 899 are grids. For example, a grid with COMPTOT 3 goes into DroppedGrids,
        // is logged and is skipped without a tick.
        if (type / 100 == 8 && points < kMinimumGridPoints) {
            work.DroppedGrids.insert({mapId, elmId});
            NoteInRunLog("Grid " + std::to_string(elmId) + " of model " + std::to_string(mapId) +
                         " left out: it has " + std::to_string(points) + " points, fewer than " +
                         std::to_string(kMinimumGridPoints));
            ticks = false;
            return false;
        }
        const std::int32_t geoId = pdx::FieldInteger(oldGeoId, record);
        // Inserted before the MAP lookup below, so the geometry counts as used even when that
        // lookup fails and the row is skipped.
        work.UsedGeometries.Insert(geoId);
        std::int32_t firstKid = 0;
        std::int32_t kids = 0;
        if (IsKidOwnerType(type)) {
            // An owner reserves at least its type's minimum. For example, type 1600 with COMPTOT 3
            // reserves 5 kids.
            kids = std::max(points, MinimumKidCount(type));
            if (!map.FindKey({mapId}))
                return false;
            const std::int32_t lastKid = mapLastKid.In(map).AsInteger();
            // Kid ids count down from LASTKID - 1. With LASTKID 0 and 5 kids, the owner gets
            // FIRSTKID -1 and MAP's LASTKID becomes -5, so the next owner in that model starts at
            // -6.
            firstKid = lastKid - 1;
            map.Edit();
            mapLastKid.In(map).SetAsInteger(lastKid - kids);
            map.Post();
        }
        values = {mapId, elmId, geoId, pdx::FieldInteger(oldGroupId, record), type, firstKid, kids};
        return true;
    };
    // No raw pairs: every field set here comes from values, which keep wrote for the same record
    // just before the edit callback runs.
    pdx::TRowAppend append(old, mapElm, {});
    append.AppendChanged(
        keep,
        [&](const std::uint8_t*, pdx::TRowEdit& row) {
            for (std::size_t i = 0; i < newFields.size(); ++i)
                row.SetInteger(newFields[i], values[i]);
            // values[1] is the ELMID. CopyElementRows uses it to see whether a dropped grid's
            // element still has a placement.
            work.PlacedElements.Insert(values[1]);
        },
        [&] {
            if (ticks)
                ProgressTick();
        });
}

void CopyElementRows(TWork& work) {
    // An element of a dropped grid is left out only when no kept placement, in any model, uses its
    // id.
    std::unordered_set<std::int32_t> droppedGridElements;
    for (const TElementKey& key : work.DroppedGrids)
        if (!work.PlacedElements.Contains(key.second))
            droppedGridElements.insert(key.second);
    pdx::TTable& old = work.Old("ELEMENT");
    pdx::TTable& element = work.New(slElement);
    // The rows go over in one append (pdx::TRowAppend) where the fields
    // allow: the texts as they are stored, the numbers by value (blank as
    // 0); else field by field.
    const pdx::TTableHeader& from = old.Header();
    const pdx::TTableHeader& to = element.Header();
    std::vector<pdx::TRowAppend::TPair> texts;
    for (const char* name : {"SHNAME", "LGNAME", "EXTERNAL"})
        texts.push_back({to.FieldIndex(name), from.FieldIndex(name)});
    std::vector<std::pair<pdx::TFieldDesc, int>> numbers;
    for (const char* name : {"ELMID", "DBASEID", "ORGELMID"})
        if (from.FieldIndex(name) >= 0 && to.FieldIndex(name) >= 0)
            numbers.emplace_back(from.Fields[static_cast<std::size_t>(from.FieldIndex(name))],
                                 to.FieldIndex(name));
    pdx::TRowAppend append(old, element, texts);
    const auto isText = [&](const pdx::TRowAppend::TPair& pair) {
        return to.Fields[static_cast<std::size_t>(pair.To)].Type == pdx::TFieldType::Alpha;
    };
    // The raw path needs all three number fields on both sides, and each text must land in an
    // Alpha field.
    if (append.Covers() && numbers.size() == 3 && std::all_of(texts.begin(), texts.end(), isText)) {
        old.First();
        try {
            append.AppendChanged(
                [&](const std::uint8_t* record) {
                    const std::int32_t elmId = pdx::FieldInteger(numbers[0].first, record);
                    // Only negative ELMIDs are skipped here; 0 is kept, whereas MAPELM and MAPATTR
                    // need a positive id.
                    return elmId >= 0 && !droppedGridElements.contains(elmId);
                },
                [&](const std::uint8_t* record, pdx::TRowEdit& row) {
                    for (const auto& [field, index] : numbers)
                        row.SetInteger(index, pdx::FieldInteger(field, record));
                },
                [] { ProgressTick(); });
        } catch (...) {
            element.Cancel();
            throw;
        }
        return;
    }
    // Field-by-field path: same filter. Texts are copied as strings and numbers as integers.
    pdx::TFieldRef oldElmId("ELMID"), newElmId("ELMID");
    TFieldPair textFields[] = {TFieldPair{"SHNAME"}, TFieldPair{"LGNAME"}, TFieldPair{"EXTERNAL"}};
    TFieldPair numberFields[] = {TFieldPair{"DBASEID"}, TFieldPair{"ORGELMID"}};
    for (old.First(); !old.Eof(); old.Next()) {
        const std::int32_t elmId = oldElmId.In(old).AsInteger();
        if (elmId >= 0 && !droppedGridElements.contains(elmId)) {
            element.Append();
            newElmId.In(element).SetAsInteger(elmId);
            for (TFieldPair& text : textFields)
                text.New.In(element).SetAsString(text.Old.In(old).AsString());
            for (TFieldPair& number : numberFields)
                number.New.In(element).SetAsInteger(number.Old.In(old).AsInteger());
            element.Post();
        }
        ProgressTick();
    }
}

// The attribute links of the elements kept, in one append to the new
// MAPATTR (pdx::TRowAppend) whose rows take MAPID, ELMID and ATTRIBID from
// the old row as its fields read them (blank as 0).
void CopyMapAttrRows(TWork& work) {
    pdx::TTable& old = work.Old("MAPATTR");
    pdx::TTable& mapAttr = work.New(slMapAttr);
    old.First();
    if (old.Eof())
        return;
    const pdx::TFieldDesc oldMapId = FieldNamed(old, "MAPID"), oldElmId = FieldNamed(old, "ELMID"),
                          oldAttribId = FieldNamed(old, "ATTRIBID");
    const std::array<int, 3> newFields{pdx::TFieldRef("MAPID").In(mapAttr).Index(),
                                       pdx::TFieldRef("ELMID").In(mapAttr).Index(),
                                       pdx::TFieldRef("ATTRIBID").In(mapAttr).Index()};
    std::array<std::int32_t, 3> values{};
    pdx::TRowAppend append(old, mapAttr, {});
    append.AppendChanged(
        [&](const std::uint8_t* record) {
            const TElementKey key{pdx::FieldInteger(oldMapId, record),
                                  pdx::FieldInteger(oldElmId, record)};
            // A link to a dropped grid or to a non-positive element is skipped without marking its
            // attribute, so an attribute reached only through such links is left out of ATTRIBS.
            if (key.second <= 0 || work.DroppedGrids.contains(key))
                return false;
            values = {key.first, key.second, pdx::FieldInteger(oldAttribId, record)};
            return true;
        },
        [&](const std::uint8_t*, pdx::TRowEdit& row) {
            for (std::size_t i = 0; i < newFields.size(); ++i)
                row.SetInteger(newFields[i], values[i]);
            // values[2] is the ATTRIBID.
            work.UsedAttributes.Insert(values[2]);
        },
        [] { ProgressTick(); });
}

void ConvertAttribRows(TWork& work) {
    pdx::TTable& old = work.Old("ATTRIBS");
    pdx::TTable& attribs = work.New(slAttribs);
    TAttributeTable oldFields(old), newFields(attribs);
    pdx::TFieldRef levels("LWBLOB");
    // The rows of the attributes used go over in one append
    // (pdx::TRowAppend) where the fields allow, a source's or road's block
    // widened on the way; else field by field.
    std::vector<pdx::TRowAppend::TPair> pairs;
    for (const char* name : {"ATTRIBID", "ATTRSIZE", "ATTRBLOB"})
        pairs.push_back({attribs.Header().FieldIndex(name), old.Header().FieldIndex(name)});
    pdx::TRowAppend append(old, attribs, pairs);
    if (append.Covers()) {
        const pdx::TFieldDesc id = old.Header().Fields[static_cast<std::size_t>(pairs[0].From)];
        const int size = pairs[1].To, block = pairs[2].To;
        // Set by the filter for each record so that the tick callback counts only copied rows.
        bool used = false;
        append.StandOnEachRecord();
        old.First();
        try {
            append.AppendChanged(
                [&](const std::uint8_t* record) {
                    used = work.UsedAttributes.Contains(pdx::FieldInteger(id, record));
                    return used;
                },
                [&](const std::uint8_t* record, pdx::TRowEdit& row) {
                    const std::int32_t attribId = pdx::FieldInteger(id, record);
                    const bool isLineSource = work.LineSourceAttributes.contains(attribId);
                    // A line or point source's block is widened with the row's levels, and a
                    // method-514 road's block is padded. Any other attribute keeps what the raw
                    // pairs copied.
                    if (isLineSource || work.PointSourceAttributes.contains(attribId))
                        WriteAttributeBlock(row, size, block,
                                            WidenSourceBlock(ReadAttributeBlock(oldFields),
                                                             levels.In(old).AsBlob(),
                                                             isLineSource));
                    else if (work.RoadAttributes514.contains(attribId))
                        WriteAttributeBlock(row, size, block,
                                            WidenRoadBlock514(ReadAttributeBlock(oldFields)));
                },
                [&] {
                    if (used)
                        ProgressTick();
                });
        } catch (...) {
            attribs.Cancel();
            throw;
        }
        return;
    }
    // Field-by-field path: only used attributes are kept, with the same widening, and other
    // attributes get their size and block copied.
    for (old.First(); !old.Eof(); old.Next()) {
        const std::int32_t id = oldFields.Id.In(old).AsInteger();
        if (!work.UsedAttributes.Contains(id))
            continue;
        attribs.Append();
        CopyFieldValue(oldFields.Id.In(old), newFields.Id.In(attribs));
        const bool isLineSource = work.LineSourceAttributes.contains(id);
        if (isLineSource || work.PointSourceAttributes.contains(id))
            WriteAttributeBlock(newFields, WidenSourceBlock(ReadAttributeBlock(oldFields),
                                                            levels.In(old).AsBlob(), isLineSource));
        else if (work.RoadAttributes514.contains(id))
            WriteAttributeBlock(newFields, WidenRoadBlock514(ReadAttributeBlock(oldFields)));
        else {
            CopyFieldValue(oldFields.Size.In(old), newFields.Size.In(attribs));
            CopyBlobValue(oldFields.Block.In(old), newFields.Block.In(attribs));
        }
        attribs.Post();
        ProgressTick();
    }
}

// Rows of a geometry table whose GEOID a kept element uses, every field copied.
void CopyUsedGeometry(TWork& work, const char* name, TSlot slot) {
    pdx::TTable& old = work.Old(name);
    pdx::TTable& table = work.New(slot);
    const pdx::TFieldDesc& geoId =
        old.Header().Fields[static_cast<std::size_t>(pdx::TFieldRef("GEOID").In(old).Index())];
    // Copies by position, up to the smaller of the two field counts.
    CopyRowsWhere(
        old, table, std::min(old.FieldCount(), table.FieldCount()),
        [&](const std::uint8_t* record) {
            return work.UsedGeometries.Contains(pdx::FieldInteger(geoId, record));
        },
        [] { ProgressTick(); });
}

void CopyLinkRows(TWork& work) {
    pdx::TTable& old = work.Old("LINKS");
    pdx::TTable& links = work.New(slLinks);
    TKeyFields keyFields;
    const pdx::TTableHeader& header = old.Header();
    const pdx::TFieldDesc& mapId =
        header.Fields[static_cast<std::size_t>(keyFields.MapId.In(old).Index())];
    const pdx::TFieldDesc& elmId =
        header.Fields[static_cast<std::size_t>(keyFields.ElmId.In(old).Index())];
    CopyRowsWhere(
        old, links, std::min(old.FieldCount(), links.FieldCount()),
        [&](const std::uint8_t* record) {
            const TElementKey key{pdx::FieldInteger(mapId, record),
                                  pdx::FieldInteger(elmId, record)};
            // Links of non-positive elements and of dropped grids are left out.
            return key.second > 0 && !work.DroppedGrids.contains(key);
        },
        [] {});
    // One tick for the whole table.
    ProgressTick();
}

} // namespace

bool IsKidType(std::int32_t elementType) {
    // Kid types by hundreds: 900 to 999, 1900 to 1999, 2100 to 2199 and 2800 to 2899.
    switch (elementType / 100) {
    case 9:
    case 19:
    case 21:
    case 28:
        return true;
    default:
        return false;
    }
}

bool IsKidOwnerType(std::int32_t elementType) {
    // Owner types by hundreds: 800 to 899 (grids), 1600s, 2000s and 2900s.
    switch (elementType / 100) {
    case 8:
    case 16:
    case 20:
    case 29:
        return true;
    default:
        return false;
    }
}

std::int32_t MinimumKidCount(std::int32_t elementType) {
    // The 1600s need 5 kids, the 2000s 6 and the 2900s 2. Grids get 0 here, so their kid count is
    // their point count.
    switch (elementType / 100) {
    case 16:
        return 5;
    case 20:
        return 6;
    case 29:
        return 2;
    default:
        return 0;
    }
}

void ClearModelFolder(const fs::path& folder) {
    std::error_code ignored;
    for (const plat::TFileEntry& entry : plat::ListFolder(folder, "*.*")) {
        // Subfolders are left untouched.
        if (entry.Directory)
            continue;
        // The engine's lock file is not the model's: removing it would let
        // an open elsewhere in the folder go unseen.
        if (plat::SameFileName(entry.Name, pdx::kEngineLockFile))
            continue;
        const std::string name = plat::LowerCase(entry.Name);
        // Files whose lower-case name contains "group" or "mapinfo" are kept; everything else
        // goes. A removal that fails is ignored.
        if (name.find("group") == std::string::npos && name.find("mapinfo") == std::string::npos)
            fs::remove(folder / entry.Name, ignored);
    }
    ProgressTick();
}

std::string WidenSourceBlock(const std::string& block, const std::string& levels,
                             bool isLineSource) {
    std::string widened;
    // A packed 72-byte line-source block drops bytes 3 to 7, 42 to 43 and 66 to 71, leaving 59
    // bytes. With the 48 level bytes it becomes 107 bytes.
    if (isLineSource && block.size() == kPackedLineSourceSize) {
        // New offset <- old offset and size: 0 <- 0 (2), 2 <- 2 (1), 3 <- 8
        // (16), 19 <- 24 (18), 37 <- 44 (4), 41 <- 48 (18).
        static constexpr std::pair<std::size_t, std::size_t> kKept[] = {
            {0, 2}, {2, 1}, {8, 16}, {24, 18}, {44, 4}, {48, 18}};
        for (const auto& [offset, size] : kKept)
            widened += block.substr(offset, size);
    } else {
        // Any other block keeps its bytes and only gains the 48 level bytes.
        widened = block;
    }
    // Shorter levels are zero-padded; for example, empty levels add 48 zero bytes.
    std::string carried = levels.substr(0, kLevelBytesCarried);
    carried.resize(kLevelBytesCarried, '\0');
    return widened + carried;
}

std::string WidenRoadBlock514(const std::string& block) {
    // For example, a 100-byte road block becomes 133 bytes.
    return block + std::string(kRoadPadding514, '\0');
}

void UpdateTo1021(const fs::path& projectPath, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    // This push order is the TSlot order.
    for (const char* name :
         {"ATTRIBS", "DBID", "ELEMENT", "MAPELM", "MAP", "GEO", "PNT", "MAPATTR", "LINKS"})
        plan.NewTables.push_back(NewTableAt(name, kTargetVersion));
    plan.DroppedTables = {"MAPELM", "ATTRIBS", "DBID",  "MAP",    "GEO",
                          "PNT",    "MAPATTR", "LINKS", "ELEMENT"};
    plan.Work = [&projectPath](TTableList& list, std::span<pdx::TTable* const> slots) {
        // The sets and the TIdSets start empty. The braces follow the member order.
        TWork work{projectPath, list, slots, {}, {}, {}, {}, {}, {}, {}};
        // MAPINFO files are stamped inside PrepareModels1021; this plan does not set StampMapInfo.
        PrepareModels1021(work);
        CollectSourceAttributes(work);
        // MAP is copied before MAPELM, which edits the new MAP's LASTKID and looks models up in
        // it.
        CopyMapRows1021(work);
        // The placements go before the elements, attributes and links so
        // that a dropped grid takes its rows in those tables with it.
        ConvertMapElmRows(work);
        CopyElementRows(work);
        CopyMapAttrRows(work);
        // ATTRIBS needs UsedAttributes, which CopyMapAttrRows fills.
        ConvertAttribRows(work);
        // GEO and PNT need UsedGeometries, which ConvertMapElmRows fills.
        CopyUsedGeometry(work, "GEO", slGeo);
        CopyUsedGeometry(work, "PNT", slPnt);
        CopyLinkRows(work);
    };
    RunStepFrame(projectPath, tables, plan);
}

} // namespace dbup50
