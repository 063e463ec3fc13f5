// Compound elements at data version 1016: the compound id counter, the
// element rows with their compound columns, a receiver point for every old
// receiver and the results moved from the receivers to their points.
#include "Step1016.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/IndexSelect.h"
#include "dbup/RunLog.h"
#include "dbup/StepCopies.h"
#include <plat/Exceptions.h>
#include <plat/Files.h>
#include <plat/Text.h>
#include <psql/Query.h>
#include <qarn/DataVersions.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace dbup50 {

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kWorkingCopy = 3;
constexpr char kProjectKindMark[] = "ZT01";
constexpr std::size_t kShortNameLength = 10;
constexpr std::size_t kReceiverBlockSize = 24;

// The LASTCOMP of the project a working copy was made from, read when its
// ARCHIVE names another folder that holds a 5.0 project (one identity row of
// this kind at an updatable version). Nothing is written there: the project
// is not the one being updated.
std::optional<std::int32_t> ArchiveLastComp(const fs::path& folder, const std::string& archive) {
    if (archive.empty())
        return std::nullopt;
    const fs::path archiveFolder = plat::Cp1252ToUtf8(archive);
    std::error_code error;
    if (!archiveFolder.is_absolute() || !fs::is_directory(archiveFolder, error) ||
        fs::equivalent(archiveFolder, folder, error) ||
        !plat::ResolveExisting(archiveFolder / "DBID.DB"))
        return std::nullopt;
    try {
        pdx::TTable identity;
        identity.SetDatabaseName(archiveFolder);
        identity.SetTableName("DBID");
        identity.SetReadOnly(true);
        identity.Open();
        if (identity.RecordCount() != 1 || identity.FindFieldIndex("LASTCOMP") < 0)
            return std::nullopt;
        identity.First();
        const std::int32_t version = identity.FieldByName("DBVRS").AsInteger();
        if (identity.FieldByName("DBSRT").AsString() != kProjectKindMark ||
            version < qarn::kFirstUpdatableDataVersion || version > qarn::kLastDataVersion50)
            return std::nullopt;
        return identity.FieldByName("LASTCOMP").AsInteger();
    } catch (const plat::Exception&) {
        // An identity table that cannot be read names no project.
        return std::nullopt;
    }
}

// Whether a row of the new MAPATTR other than (mapId, elmId) uses attribId.
bool AttributeSharedWithOthers(pdx::TTable& mapAttr, std::int32_t attribId, std::int32_t mapId,
                               std::int32_t elmId) {
    SelectIndex(mapAttr, "MAPATTRI");
    bool shared = false;
    mapAttr.SetRange({attribId}, {attribId});
    for (; !mapAttr.Eof() && !shared; mapAttr.Next())
        shared = mapAttr.FieldByName("MAPID").AsInteger() != mapId ||
                 mapAttr.FieldByName("ELMID").AsInteger() != elmId;
    mapAttr.CancelRange();
    mapAttr.SetIndexName("");
    return shared;
}

// One above the key of the table's last row; 1 for an empty table.
std::int32_t NextKey(pdx::TTable& table) {
    if (table.IsEmpty())
        return 1;
    table.Last();
    return table.Fields(0).AsInteger() + 1;
}

// The receiver's attribute record becomes the 24-byte block of its height.
// A record that other elements or models use stays theirs: the receiver
// gets a copy of its own under nextAttribId.
void WriteReceiverAttribute(TStep1016State& state, std::int32_t attribId, std::int32_t mapId,
                            std::int32_t elmId, std::int32_t height, std::int32_t& nextAttribId) {
    pdx::TTable& attribs = state.Slot(slAttribs);
    if (!attribs.FindKey({attribId}))
        return;
    std::string block(kReceiverBlockSize, '\0');
    std::copy_n(reinterpret_cast<const char*>(&height), sizeof height, block.begin());
    pdx::TTable& mapAttr = state.Slot(slMapAttr);
    if (!AttributeSharedWithOthers(mapAttr, attribId, mapId, elmId)) {
        attribs.Edit();
        attribs.FieldByName("ATTRSIZE").SetAsInteger(static_cast<std::int32_t>(block.size()));
        attribs.FieldByName("ATTRBLOB").SetAsBlob(block);
        attribs.Post();
        return;
    }
    const std::string description = attribs.FieldByName("DESC").AsBlob();
    const std::string levels = attribs.FieldByName("LWBLOB").AsBlob();
    const std::int32_t ownId = nextAttribId++;
    attribs.Append();
    attribs.FieldByName("ATTRIBID").SetAsInteger(ownId);
    if (!description.empty())
        attribs.FieldByName("DESC").SetAsBlob(description);
    attribs.FieldByName("ATTRSIZE").SetAsInteger(static_cast<std::int32_t>(block.size()));
    attribs.FieldByName("ATTRBLOB").SetAsBlob(block);
    if (!levels.empty())
        attribs.FieldByName("LWBLOB").SetAsBlob(levels);
    attribs.Post();
    if (mapAttr.FindKey({mapId, elmId})) {
        mapAttr.Edit();
        mapAttr.FieldByName("ATTRIBID").SetAsInteger(ownId);
        mapAttr.Post();
    }
}

struct TOldReceiverTables {
    pdx::TTable* MapElm;
    pdx::TTable* Pnt;
    pdx::TTable* MapAttr;
    pdx::TTable* Element;
    pdx::TTable* Links;
};

// The receiver point of the receiver at the current row of the old MAPELM,
// whose first node, attribute link and element row are current in the
// other old tables.
void CreateReceiverPoint(TStep1016State& state, const TOldReceiverTables& old,
                         std::int32_t& nextAttribId) {
    const std::int32_t mapId = old.MapElm->FieldByName("MAPID").AsInteger();
    const std::int32_t elmId = old.MapElm->FieldByName("ELMID").AsInteger();
    std::int32_t& pointId = state.Receivers[elmId];
    if (pointId == 0) {
        state.CompoundCounter -= kReceiverComponents;
        pointId = state.CompoundCounter;
    }
    pdx::TTable& geo = state.Slot(slGeo);
    const std::int32_t newGeoId = NextKey(geo);

    pdx::TTable& element = state.Slot(slElement);
    if (element.FindKey({elmId})) {
        element.Edit();
        element.FieldByName("EXTERNAL").SetAsString("");
        element.FieldByName("DBASEID").SetAsInteger(0);
        element.FieldByName("ORGELMID").SetAsInteger(0);
        element.Post();
    }
    if (!element.FindKey({pointId})) {
        element.Append();
        element.FieldByName("ELMID").SetAsInteger(pointId);
        const std::string shortName = old.Element->FieldByName("SHNAME").AsString() + "_A";
        element.FieldByName("SHNAME").SetAsString(shortName.substr(0, kShortNameLength));
        for (const char* name : {"LGNAME", "EXTERNAL", "DBASEID"})
            CopyFieldValue(old.Element->FieldByName(name), element.FieldByName(name));
        // The old element row has no original id to carry.
        element.FieldByName("ORGELMID").SetAsInteger(0);
        element.Post();
    }

    pdx::TTable& mapElm = state.Slot(slMapElm);
    mapElm.Append();
    mapElm.FieldByName("MAPID").SetAsInteger(mapId);
    mapElm.FieldByName("ELMID").SetAsInteger(pointId);
    mapElm.FieldByName("GEOID").SetAsInteger(newGeoId);
    CopyFieldValue(old.MapElm->FieldByName("GROUPID"), mapElm.FieldByName("GROUPID"));
    mapElm.FieldByName("COMPID").SetAsInteger(elmId);
    mapElm.FieldByName("ELMTYPE").SetAsInteger(kReceiverPointType);
    mapElm.FieldByName("COMPCNT").SetAsInteger(0);
    mapElm.FieldByName("COMPTOT").SetAsInteger(0);
    mapElm.Post();

    geo.Append();
    geo.FieldByName("GEOID").SetAsInteger(newGeoId);
    geo.FieldByName("SHAPE").SetAsInteger(1);
    geo.FieldByName("COUNT").SetAsInteger(1);
    geo.Post();

    pdx::TTable& pnt = state.Slot(slPnt);
    pnt.Append();
    pnt.FieldByName("GEOID").SetAsInteger(newGeoId);
    pnt.FieldByName("NUMBER").SetAsInteger(0);
    for (const char* name : {"X", "Y", "M", "H"})
        CopyFieldValue(old.Pnt->FieldByName(name), pnt.FieldByName(name));
    pnt.Post();

    WriteReceiverAttribute(state, old.MapAttr->FieldByName("ATTRIBID").AsInteger(), mapId, elmId,
                           old.Pnt->FieldByName("H").AsInteger(), nextAttribId);

    pdx::TTable& mapAttr = state.Slot(slMapAttr);
    mapAttr.Append();
    mapAttr.FieldByName("MAPID").SetAsInteger(mapId);
    mapAttr.FieldByName("ELMID").SetAsInteger(pointId);
    mapAttr.FieldByName("ATTRIBID").SetAsInteger(nextAttribId);
    mapAttr.Post();
    pdx::TTable& attribs = state.Slot(slAttribs);
    attribs.Append();
    attribs.FieldByName("ATTRIBID").SetAsInteger(nextAttribId);
    attribs.FieldByName("ATTRSIZE").SetAsInteger(0);
    attribs.Post();
    ++nextAttribId;

    if (old.Links) {
        pdx::TTable& links = state.Slot(slLinks);
        old.Links->SetRange({mapId, elmId}, {mapId, elmId});
        for (; !old.Links->Eof(); old.Links->Next()) {
            links.Append();
            links.FieldByName("MAPID").SetAsInteger(mapId);
            links.FieldByName("ELMID").SetAsInteger(pointId);
            CopyFieldValue(old.Links->FieldByName("INDEX"), links.FieldByName("INDEX"));
            CopyFieldValue(old.Links->FieldByName("LINKID"), links.FieldByName("LINKID"));
            links.Post();
        }
        old.Links->CancelRange();
    }
}

} // namespace

void InitCompoundIdCounter(TStep1016State& state, TTableList& tables) {
    state.CompoundCounter = 0;
    if (pdx::TTable* dbid = FindOpenTable(tables, "DBID")) {
        dbid->First();
        if (!dbid->Eof()) {
            state.CompoundCounter = dbid->FieldByName("LASTCOMP").AsInteger();
            if (dbid->FieldByName("DBTYPE").AsInteger() == kWorkingCopy) {
                const std::optional<std::int32_t> archived =
                    ArchiveLastComp(state.Folder, dbid->FieldByName("ARCHIVE").AsString());
                if (archived)
                    state.CompoundCounter = std::min(state.CompoundCounter, *archived);
            }
        }
    }
    if (pdx::TTable* mapElm = FindOpenTable(tables, "MAPELM")) {
        SelectIndex(*mapElm, "MAPELME");
        // An empty table counts as lowest id 0.
        const std::int32_t lowest = mapElm->Eof() ? 0 : mapElm->FieldByName("ELMID").AsInteger();
        if (lowest < state.CompoundCounter)
            state.CompoundCounter = lowest - 1;
    }
}

void CollectReceivers(TStep1016State& state) {
    psql::TQuery query;
    query.SetDatabaseName(state.Folder);
    query.Add("SELECT DISTINCT ELMID FROM MAPELM");
    query.Add("WHERE (ELMTYPE = " + std::to_string(kOldReceiverType) + ")");
    query.Open();
    for (; !query.Eof(); query.Next()) {
        state.Receivers.emplace(query.Fields(0).AsInteger(), 0);
        ProgressTick();
    }
    query.Close();
}

void CopyElementRows(TTableList& tables, const TStep1016State& state) {
    if (pdx::TTable* element = FindOpenTable(tables, "ELEMENT"))
        CopyRowsByPosition(*element, state.Slot(slElement), element->FieldCount());
    pdx::TTable* old = FindOpenTable(tables, "MAPELM");
    if (!old)
        return;
    pdx::TTable& mapElm = state.Slot(slMapElm);
    std::array<TFieldPair, 5> copied{TFieldPair{"MAPID"}, TFieldPair{"ELMID"}, TFieldPair{"GEOID"},
                                     TFieldPair{"GROUPID"}, TFieldPair{"COMPID"}};
    std::array<TFieldPair, 1> type{TFieldPair{"ELMTYPE"}};
    pdx::TFieldRef compId("COMPID"), elmId("ELMID"), compCnt("COMPCNT"), compTot("COMPTOT");
    // The compound columns count in element order (MAPELME): a first walk
    // hands them out, per row of the old MAPELM; the rows then go over in
    // the key order the new MAPELM shares, so that each post comes after
    // the last (its indexes all lead with MAPID, within which both orders
    // follow ELMID).
    struct TCompoundColumns {
        std::int32_t Count = 0;
        std::int32_t Total = 0;
    };
    // A row is known by its model and element where the old table is keyed
    // on them (the rows then go over in one append, which reads them from
    // their bytes), else by its record id.
    const pdx::TTableHeader& header = old->Header();
    const bool keyed = header.IsKeyed() && header.KeyFieldCount == 2 &&
                       header.FieldIndex("MAPID") == 0 && header.FieldIndex("ELMID") == 1;
    const auto keyOf = [map = header.Fields[0],
                        element = header.Fields[1]](const std::uint8_t* record) {
        return static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pdx::FieldInteger(map, record)))
             << 32) |
            static_cast<std::uint32_t>(pdx::FieldInteger(element, record)));
    };
    // The compound columns of every row that is no receiver, by its key.
    std::vector<std::pair<std::int64_t, TCompoundColumns>> compounds;
    TCompound_Counter counter;
    const auto count = [&](std::int32_t rowType, std::int32_t compound, std::int32_t element,
                           std::int64_t key) {
        ProgressTick();
        if (rowType == kOldReceiverType)
            return;
        compounds.emplace_back(key, compound != 0 ? TCompoundColumns{counter.Add(compound), 0}
                                                  : TCompoundColumns{0, counter.GetCount(element)});
    };
    SelectIndex(*old, "MAPELME");
    old->First();
    if (keyed) {
        const pdx::TFieldDesc& typeField =
            header.Fields[static_cast<std::size_t>(type[0].Old.In(*old).Index())];
        const pdx::TFieldDesc& compoundField =
            header.Fields[static_cast<std::size_t>(compId.In(*old).Index())];
        old->Scan([&](const std::uint8_t* record) {
            count(pdx::FieldInteger(typeField, record), pdx::FieldInteger(compoundField, record),
                  pdx::FieldInteger(header.Fields[1], record), keyOf(record));
            return true;
        });
    } else {
        for (; !old->Eof(); old->Next())
            count(type[0].Old.In(*old).AsInteger(), compId.In(*old).AsInteger(),
                  elmId.In(*old).AsInteger(), old->RecordId());
    }
    const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::sort(compounds.begin(), compounds.end(), byKey);
    // The rows go over in key order: the entry after the last one found is
    // most often the next row's.
    std::size_t nextCompound = 0;
    const auto columnsOf = [&](std::int64_t key) -> const TCompoundColumns& {
        if (nextCompound < compounds.size() && compounds[nextCompound].first == key)
            return compounds[nextCompound++].second;
        const auto at =
            std::lower_bound(compounds.begin(), compounds.end(), key,
                             [](const auto& entry, std::int64_t k) { return entry.first < k; });
        if (at == compounds.end() || at->first != key)
            throw std::out_of_range("A placement has no compound columns");
        nextCompound = static_cast<std::size_t>(at - compounds.begin()) + 1;
        return at->second;
    };
    old->SetIndexName("");
    // The new row takes its compound columns, and a receiver its new type:
    // set(field, value) sets the new row's field.
    const auto setColumns = [&](std::int32_t oldType, std::int64_t key, auto set) {
        if (oldType == kOldReceiverType) {
            set(type[0].New, kReceiverType);
            set(compCnt, 0);
            set(compTot, kReceiverComponents);
            return;
        }
        const TCompoundColumns& columns = columnsOf(key);
        set(compCnt, columns.Count);
        set(compTot, columns.Total);
    };
    std::vector<pdx::TRowAppend::TPair> pairs;
    for (TFieldPair& pair : copied)
        pairs.push_back({pair.New.In(mapElm).Index(), pair.Old.In(*old).Index()});
    const int oldType = type[0].Old.In(*old).Index();
    pairs.push_back({type[0].New.In(mapElm).Index(), oldType});
    pdx::TRowAppend append(*old, mapElm, std::move(pairs));
    if (keyed && append.Covers()) {
        const pdx::TFieldDesc typeField = old->Header().Fields[static_cast<std::size_t>(oldType)];
        old->First();
        append.AppendChanged([](const std::uint8_t*) { return true; },
                             [&](const std::uint8_t* record, pdx::TRowEdit& row) {
                                 setColumns(pdx::FieldInteger(typeField, record), keyOf(record),
                                            [&](pdx::TFieldRef& field, std::int32_t value) {
                                                row.SetInteger(field.In(mapElm).Index(), value);
                                            });
                             },
                             [] { ProgressTick(); });
        return;
    }
    for (old->First(); !old->Eof(); old->Next()) {
        mapElm.Append();
        CopyValues(copied, *old, mapElm);
        const std::int32_t oldTypeValue = type[0].Old.In(*old).AsInteger();
        if (oldTypeValue != kOldReceiverType)
            CopyValues(type, *old, mapElm);
        setColumns(oldTypeValue, old->RecordId(), [&](pdx::TFieldRef& field, std::int32_t value) {
            field.In(mapElm).SetAsInteger(value);
        });
        mapElm.Post();
        ProgressTick();
    }
}

void CreateReceiverPoints(TStep1016State& state, TTableList& tables) {
    const TOldReceiverTables old{FindOpenTable(tables, "MAPELM"), FindOpenTable(tables, "PNT"),
                                 FindOpenTable(tables, "MAPATTR"), FindOpenTable(tables, "ELEMENT"),
                                 FindOpenTable(tables, "LINKS")};
    if (!old.MapElm || !old.Pnt || !old.MapAttr || !old.Element)
        return;
    std::int32_t nextAttribId = NextKey(state.Slot(slAttribs));
    old.MapAttr->SetIndexName("");
    old.MapElm->SetIndexName("");
    pdx::TFieldRef elmType("ELMTYPE"), mapIdField("MAPID"), elmIdField("ELMID"), geoId("GEOID");
    const pdx::TFieldDesc& type =
        old.MapElm->Header().Fields[static_cast<std::size_t>(elmType.In(*old.MapElm).Index())];
    for (old.MapElm->First();; old.MapElm->Next()) {
        // The rows of other elements are read where they lie.
        old.MapElm->Scan([&](const std::uint8_t* record) {
            if (pdx::FieldInteger(type, record) == kOldReceiverType)
                return false;
            ProgressTick();
            return true;
        });
        if (old.MapElm->Eof())
            break;
        ProgressTick();
        const std::int32_t mapId = mapIdField.In(*old.MapElm).AsInteger();
        const std::int32_t elmId = elmIdField.In(*old.MapElm).AsInteger();
        // A receiver without first node, attribute link or element row
        // stays a compound without components.
        if (old.Pnt->FindKey({geoId.In(*old.MapElm).AsInteger(), 0}) &&
            old.MapAttr->FindKey({mapId, elmId}) && old.Element->FindKey({elmId}))
            CreateReceiverPoint(state, old, nextAttribId);
        else
            NoteInRunLog("Receiver " + std::to_string(elmId) + " of model " +
                         std::to_string(mapId) +
                         " got no receiver point: it lacks its first node, its attribute link "
                         "or its element row");
    }
}

void CopyResultRows(TTableList& tables, const TStep1016State& state) {
    pdx::TTable* old = FindOpenTable(tables, "TRANS");
    if (!old)
        return;
    pdx::TTable& trans = state.Slot(slTrans);
    pdx::TFieldRef mapId("MAPID"), recIdField("RECID"), newRecId("RECID");
    for (old->First(); !old->Eof(); old->Next()) {
        if (!state.ChangedModels.contains(mapId.In(*old).AsInteger())) {
            trans.Append();
            for (int i = 0; i < old->FieldCount(); ++i)
                CopyFieldValue(old->Fields(i), trans.Fields(i));
            const std::int32_t recId = recIdField.In(*old).AsInteger();
            const auto receiver = recId > 0 ? state.Receivers.find(recId) : state.Receivers.end();
            // A receiver without a point keeps its results under its own id.
            if (receiver != state.Receivers.end() && receiver->second != 0)
                newRecId.In(trans).SetAsInteger(receiver->second);
            trans.Post();
        }
        ProgressTick();
    }
}

} // namespace dbup50
