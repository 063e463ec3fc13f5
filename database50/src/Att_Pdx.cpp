/*
 * Keeps per-element attribute blocks in three tables that are opened, flushed, closed, verified
 * and dropped together. MAPATTR maps a map id and element id to an attribute id, ATTRIBS holds the
 * attribute size and blob under that id, and LINKS holds up to three linked ids per element under
 * an index from 1 to 3. Loading goes MAPATTR, then ATTRIBS, then LINKS, and builds a heap
 * TAttributesInfo. A TWalk overload does the same with cursors the caller supplies, after
 * ReadAttribIds has fetched ids for a batch of elements. Saving rewrites an ATTRIBS row in place
 * only when one MAPATTR row refers to it; otherwise it adds a row and repoints the element, and
 * Purge later removes rows nobody refers to.
 */
#include "db50/Att_Pdx.h"

#include "ElmTableTools.h"
#include "contracts/db50/GenInfo.h"
#include "db50/PdxTools.h"
#include "qarn/ReleasePtr.h"
#include <plat/Exceptions.h>
#include <psql/Query.h>
#include <qarn/L_Busy.h>
#include <qarn/L_MsgDlg.h>
#include <repair/ParadoxRepair.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace db50 {

namespace {

// Names of the three tables and of the index that counts the MAPATTR rows per attribute id.
// LINKBACK is used only by DeleteElementAttributes.
constexpr char kMapAttr[] = "MAPATTR";
constexpr char kAttribs[] = "ATTRIBS";
constexpr char kLinks[] = "LINKS";
constexpr char kByAttrib[] = "MAPATTRI";
constexpr char kLinkBack[] = "LINKBACK";

// Field names shared by the tables. MAPID leads the primary keys of MAPATTR and LINKS, so a range
// on the map id alone covers a whole model.
constexpr char kMapId[] = "MAPID";
constexpr char kElmId[] = "ELMID";
constexpr char kAttribId[] = "ATTRIBID";
constexpr char kAttrSize[] = "ATTRSIZE";
constexpr char kAttrBlob[] = "ATTRBLOB";
constexpr char kIndex[] = "INDEX";
constexpr char kLinkId[] = "LINKID";

// Stored as the ATTRIBID of a MAPATTR row when SaveAttributes gets a null info. Both
// LoadAttributes overloads then return null without looking in ATTRIBS.
constexpr std::int32_t kNoAttributes = -1;

// The ATTRIBS definition asks for a 256-byte blob leader, more than the format
// keeps in a record; tables made for verifying are given the most it holds,
// as the tables themselves are.
const TTableSchema& AttribsSchema() {
    // Built once, on the first call: every blob field of the copied ATTRIBS fields gets a size of
    // at most 240. For example 256 becomes 240 and 100 stays 100. Other field types are copied
    // unchanged.
    static const std::vector<TFieldDefRec> fields = [] {
        const TTableSchema& schema = SchemaOf(kAttribs);
        std::vector<TFieldDefRec> clamped(schema.Fields.begin(), schema.Fields.end());
        for (TFieldDefRec& field : clamped)
            if (field.DataType == pdx::ftBlob)
                field.Size = std::min<std::uint16_t>(field.Size, 240);
        return clamped;
    }();
    // Only the field list differs from the stored ATTRIBS schema; its indexes are taken as they
    // are.
    static const TTableSchema schema{kAttribs, fields, SchemaOf(kAttribs).Indexes};
    return schema;
}

// The body must put the table into Insert or Edit before Post is called. If Post throws, Cancel
// drops the pending record so the table does not stay in that state, and the exception is rethrown
// to the caller.
template <class TBody> void Posting(pdx::TTable& table, TBody body) {
    body();
    try {
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
}

// Deletes a whole model from one table in a single SQL statement run against the project folder.
// For table MAPATTR and map 7 the text is "DELETE FROM MAPATTR WHERE MAPID = 7".
void DeleteModelRows(TTableDatabase& database, const char* table, std::int32_t mapId) {
    psql::TQuery query;
    query.SetDatabaseName(database.ProjectPath());
    query.Add("DELETE FROM " + std::string(table) + " WHERE " + kMapId + " = " +
              std::to_string(mapId));
    query.ExecSQL();
}

} // namespace

// Field references and a search key kept behind reads_. LoadAttributes, ReadLinks and
// NewAttributesInfo reuse them on every call instead of looking fields up by name.
struct TAttTable::TReadTools {
    TFieldRef AttribId{kAttribId}, AttrSize{kAttrSize}, AttrBlob{kAttrBlob};
    TFieldRef Index{kIndex}, LinkId{kLinkId};
    TSearchKey Key;
};

// Only names the tables and registers them with the database. Opening is left to OpenTable or
// OpenExclusive.
TAttTable::TAttTable(TTableDatabase* database)
    : TZtTableBase(database), reads_(std::make_unique<TReadTools>()) {
    mapAttrTable_.SetTableName(kMapAttr);
    attribsTable_.SetTableName(kAttribs);
    linksTable_.SetTableName(kLinks);
    Database()->RegisterTable(&mapAttrTable_);
    Database()->RegisterTable(&attribsTable_);
    Database()->RegisterTable(&linksTable_);
}

// Releases the key counter before closing the tables, as CloseTable does, but flushes nothing.
TAttTable::~TAttTable() {
    FreeKeyCounter();
    mapAttrTable_.Close();
    attribsTable_.Close();
    linksTable_.Close();
}

// Recreates all three tables, in the same order OpenTable uses.
void TAttTable::CreateTable() {
    elmtools::Recreate(mapAttrTable_, *Database());
    elmtools::Recreate(attribsTable_, *Database());
    elmtools::Recreate(linksTable_, *Database());
}

// MAPATTR and ATTRIBS are opened straight away. LINKS is first prepared, and if it is not active
// and has no file in the project folder, it is created from its schema. A project without a LINKS
// table therefore gains an empty one on open.
void TAttTable::OpenTable() {
    elmtools::OpenShared(mapAttrTable_, *Database());
    elmtools::OpenShared(attribsTable_, *Database());
    elmtools::Prepare(linksTable_, *Database());
    if (!linksTable_.Active() && !TableFileExists(Database()->ProjectPath(), linksTable_))
        CreateTableFromSchema(linksTable_, SchemaOf(kLinks));
    elmtools::OpenShared(linksTable_, *Database());
}

// The key counter is released before the tables are taken exclusively. Because of &&, a failure on
// MAPATTR skips the other two tables. The result is true only when all three are open exclusively.
bool TAttTable::OpenExclusive() {
    FreeKeyCounter();
    elmtools::Prepare(mapAttrTable_, *Database());
    elmtools::Prepare(attribsTable_, *Database());
    elmtools::Prepare(linksTable_, *Database());
    return OpenExclusiveTable(mapAttrTable_) && OpenExclusiveTable(attribsTable_) &&
           OpenExclusiveTable(linksTable_);
}

// Flushes pending writes before the key counter is released and the tables are closed.
void TAttTable::CloseTable() {
    FlushTable();
    FreeKeyCounter();
    mapAttrTable_.Close();
    attribsTable_.Close();
    linksTable_.Close();
}

void TAttTable::FlushTable() {
    elmtools::Flush(mapAttrTable_);
    elmtools::Flush(attribsTable_);
    elmtools::Flush(linksTable_);
}

// Rereads what another process wrote.
void TAttTable::RefreshTable() {
    elmtools::Refresh(mapAttrTable_);
    elmtools::Refresh(attribsTable_);
    elmtools::Refresh(linksTable_);
}

// All three tables are closed before any of them is dropped.
void TAttTable::DeleteTable() {
    CloseTable();
    elmtools::Drop(mapAttrTable_, *Database());
    elmtools::Drop(attribsTable_, *Database());
    elmtools::Drop(linksTable_, *Database());
}

// Copies the MAPATTR and LINKS rows of one model to another, keeping element ids, attribute ids,
// link indexes and link ids. ATTRIBS rows are not duplicated, so both models then refer to the
// same attribute ids. This is why SaveAttributes counts the users of a row before editing it in
// place.
void TAttTable::CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) {
    struct TMapAttrRow {
        std::int32_t ElmId, AttribId;
    };
    struct TLinkRow {
        std::int32_t ElmId, Index, LinkId;
    };
    qarn::TBusyGuard busy;
    // Read first, then write: the copies land in the tables the ranges walk.
    std::vector<TMapAttrRow> attrs;
    // The empty name selects the primary index, whose leading MAPID field lets the one-value range
    // {srcMapId} cover every element of the source model.
    SelectIndex(mapAttrTable_, "");
    {
        // The braces end the range object's life before the LINKS pass and before any insert.
        elmtools::TRange range(mapAttrTable_, {srcMapId}, {srcMapId});
        for (; !mapAttrTable_.Eof(); mapAttrTable_.Next())
            attrs.push_back({mapAttrTable_.FieldByName(kElmId).AsInteger(),
                             mapAttrTable_.FieldByName(kAttribId).AsInteger()});
    }
    std::vector<TLinkRow> links;
    SelectIndex(linksTable_, "");
    {
        elmtools::TRange range(linksTable_, {srcMapId}, {srcMapId});
        for (; !linksTable_.Eof(); linksTable_.Next())
            links.push_back({linksTable_.FieldByName(kElmId).AsInteger(),
                             linksTable_.FieldByName(kIndex).AsInteger(),
                             linksTable_.FieldByName(kLinkId).AsInteger()});
    }
    // Each row is posted on its own through Posting, with pending messages processed after each
    // one.
    for (const TMapAttrRow& row : attrs) {
        Posting(mapAttrTable_, [&] {
            mapAttrTable_.Insert();
            mapAttrTable_.FieldByName(kMapId).SetAsInteger(dstMapId);
            mapAttrTable_.FieldByName(kElmId).SetAsInteger(row.ElmId);
            mapAttrTable_.FieldByName(kAttribId).SetAsInteger(row.AttribId);
        });
        qarn::ProcessPendingMessages();
    }
    for (const TLinkRow& row : links) {
        Posting(linksTable_, [&] {
            linksTable_.Insert();
            linksTable_.FieldByName(kMapId).SetAsInteger(dstMapId);
            linksTable_.FieldByName(kElmId).SetAsInteger(row.ElmId);
            linksTable_.FieldByName(kIndex).SetAsInteger(row.Index);
            linksTable_.FieldByName(kLinkId).SetAsInteger(row.LinkId);
        });
        qarn::ProcessPendingMessages();
    }
}

// Removes the model's MAPATTR and LINKS rows by SQL. Its ATTRIBS rows stay until Purge finds that
// no MAPATTR row refers to them.
void TAttTable::DeleteMap(std::int32_t mapId) {
    DeleteModelRows(*Database(), kMapAttr, mapId);
    DeleteModelRows(*Database(), kLinks, mapId);
}

// On success the MAPATTR cursor rests on the matching row, and callers read ATTRIBID from that
// current record.
bool TAttTable::FindMapAttr(std::int32_t mapId, std::int32_t elmId) {
    return FindPrimaryKey(mapAttrTable_, reads_->Key.Of(mapId, elmId));
}

bool TAttTable::FindAttribs(std::int32_t attribId) {
    return FindPrimaryKey(attribsTable_, reads_->Key.Of(attribId));
}

// Returns null when the element has no MAPATTR row, when the row holds -1, or when ATTRIBS has no
// row for the id. Links default to zeros when LINKS has no rows. The caller owns the returned
// object.
TAttributesInfo* TAttTable::LoadAttributes(const TElmTopRec& rec) {
    if (!FindMapAttr(rec.MapId, rec.ElmId))
        return nullptr;
    const std::int32_t attribId = reads_->AttribId.In(mapAttrTable_).AsInteger();
    if (attribId == kNoAttributes || !FindAttribs(attribId))
        return nullptr;
    TLinkIds links;
    ReadLinks(rec, links);
    return NewAttributesInfo(attribsTable_, links);
}

// attribIds must be at least as long as elmIds. Every entry is reset first, so an element without
// a MAPATTR row stays empty. A row holding -1 yields -1, which LoadAttributes(TWalk&...) treats as
// no attributes. For elmIds {5, 9}, where only 9 has a row with id 12, the result is {empty, 12}.
void TAttTable::ReadAttribIds(TWalk& walk, std::int32_t mapId, std::span<const std::int32_t> elmIds,
                              std::span<std::optional<std::int32_t>> attribIds) {
    for (std::size_t i = 0; i < elmIds.size(); ++i)
        attribIds[i].reset();
    pdx::TTable& table = walk.MapAttr.Table();
    TIntegerFields<1>& field = walk.Fields.AttribId;
    field.Prepare(table);
    walk.MapAttr.ReadEach({mapId}, elmIds, [&](std::size_t i, const std::uint8_t* record) {
        std::array<std::int32_t, 1> attribId{};
        field.Read(table, record, attribId);
        attribIds[i] = attribId[0];
    });
}

// Takes the id found by ReadAttribIds, so MAPATTR is not searched again. walk.Attribs is
// positioned by Seek, and the LINKS rows under the map id and element id fill the ids through
// TakeLink.
TAttributesInfo* TAttTable::LoadAttributes(TWalk& walk, const TElmTopRec& rec,
                                           std::optional<std::int32_t> attribId) {
    if (!attribId || *attribId == kNoAttributes || !walk.Attribs.Seek({*attribId}))
        return nullptr;
    // Link slots without a LINKS row stay 0.
    TLinkIds links = {0, 0, 0};
    pdx::TTable& linkRows = walk.Links.Table();
    TIntegerFields<2>& link = walk.Fields.Link;
    link.Prepare(linkRows);
    walk.Links.ReadRun({rec.MapId, rec.ElmId}, [&](const std::uint8_t* record) {
        std::array<std::int32_t, 2> value{};
        link.Read(linkRows, record, value);
        TakeLink(value[0], value[1], links);
        return true;
    });
    return NewAttributesInfo(walk.Attribs.Table(), links);
}

// Copies ATTRSIZE bytes of the blob, or fewer when the blob is shorter. With size 100 and a
// 240-byte blob, 100 bytes are copied; with size 300 and the same blob, 240 are copied. No blob is
// read when the size is 0. Link ids come from the caller, and the caller owns the returned object.
TAttributesInfo* TAttTable::NewAttributesInfo(pdx::TTable& attribs, const TLinkIds& links) {
    TReadTools& f = *reads_;
    auto* info = new TAttributesInfo;
    const auto size = static_cast<std::uint16_t>(f.AttrSize.In(attribs).AsInteger());
    info->SetDataSize(size);
    if (size != 0) {
        // The blob's leader size is the file's own; the engine reads it whole.
        const std::string bytes = f.AttrBlob.In(attribs).AsBlob();
        std::memcpy(info->Data.data(), bytes.data(), std::min<std::size_t>(bytes.size(), size));
    }
    info->LinkedId1 = links[0];
    info->LinkedId2 = links[1];
    info->LinkedId3 = links[2];
    return info;
}

// Fills the fields of the current ATTRIBS record, so the caller must already have called Edit or
// Insert. ATTRSIZE records the used length, while the blob receives the whole Data buffer. A null
// info or a zero size stores size 0 and clears the blob.
void TAttTable::WriteBlock(const TAttributesInfo* info) {
    if (info != nullptr && info->DataSize() > 0) {
        attribsTable_.FieldByName(kAttrSize).SetAsInteger(
            static_cast<std::int16_t>(info->DataSize()));
        attribsTable_.FieldByName(kAttrBlob).SetAsBlob(
            std::string_view(reinterpret_cast<const char*>(info->Data.data()), info->Data.size()));
    } else {
        attribsTable_.FieldByName(kAttrSize).SetAsInteger(0);
        attribsTable_.FieldByName(kAttrBlob).Clear();
    }
}

// Writes nothing when the row already holds attribId. The key fields are set only on insert,
// because an edited row already has them.
void TAttTable::SetMapAttr(std::int32_t mapId, std::int32_t elmId, std::int32_t attribId) {
    const bool found = FindMapAttr(mapId, elmId);
    if (found && mapAttrTable_.FieldByName(kAttribId).AsInteger() == attribId)
        return;
    Posting(mapAttrTable_, [&] {
        if (found) {
            mapAttrTable_.Edit();
        } else {
            mapAttrTable_.Insert();
            mapAttrTable_.FieldByName(kMapId).SetAsInteger(mapId);
            mapAttrTable_.FieldByName(kElmId).SetAsInteger(elmId);
        }
        mapAttrTable_.FieldByName(kAttribId).SetAsInteger(attribId);
    });
}

// A null info marks the element with -1 and leaves its LINKS rows as they are. Otherwise the link
// ids are saved in both branches below.
void TAttTable::SaveAttributes(const TElmTopRec& rec, const TAttributesInfo* info) {
    if (info == nullptr) {
        SetMapAttr(rec.MapId, rec.ElmId, kNoAttributes);
        return;
    }
    // The record is rewritten in place only when this element alone uses it.
    std::int32_t attribId = 0;
    std::int32_t users = 0;
    // users stays 0 when the element has no row, holds an id of 0 or less, or points to a missing
    // ATTRIBS row. All of these lead to a new ATTRIBS row.
    if (FindMapAttr(rec.MapId, rec.ElmId)) {
        attribId = mapAttrTable_.FieldByName(kAttribId).AsInteger();
        if (attribId > 0 && FindAttribs(attribId)) {
            elmtools::Prepare(mapAttrTable_, *Database());
            users = CountKeyRecords(mapAttrTable_, attribId, kByAttrib);
        }
    }
    // With one user the block is rewritten under the same id. With two or more, for example after
    // CopyMap, a new row is added and only this element is repointed; the old row keeps its other
    // users. A row left without users is removed by Purge.
    if (users == 1) {
        // Puts the ATTRIBS cursor back on the record right before Edit.
        FindAttribs(attribId);
        Posting(attribsTable_, [&] {
            attribsTable_.Edit();
            WriteBlock(info);
        });
    } else {
        SetMapAttr(rec.MapId, rec.ElmId, AddAttributes(info));
    }
    SaveLinks(rec, {info->LinkedId1, info->LinkedId2, info->LinkedId3});
}

// Returns the id under which InsertUnderNextId stored the new row.
std::int32_t TAttTable::AddAttributes(const TAttributesInfo* info) {
    return elmtools::InsertUnderNextId(attribsTable_, kAttribId, [&] { WriteBlock(info); });
}

// Does nothing when the id is absent. MAPATTR rows that refer to the id are not touched.
void TAttTable::DeleteAttributes(std::int32_t attribId) {
    if (FindAttribs(attribId))
        attribsTable_.Delete();
}

// Copies an element's attributes into another TAttTable. The block always goes into a new target
// ATTRIBS row, and the target MAPATTR gets the new id, or 0 when the source has none. It throws
// before writing anything when OnTranslateId is unset.
std::int32_t TAttTable::ExportAttributes(const TElmTopRec& rec, const TElmTopRec& targetRec,
                                         TAttTable& target) {
    if (!OnTranslateId)
        throw plat::Exception("TAttTable.ExportAttributes: no id translation is set");
    std::int32_t newAttribId = 0;
    // The loaded info is released when the if statement ends, once the target holds its own copy.
    if (const qarn::TReleasePtr<TAttributesInfo> info(LoadAttributes(rec)); info)
        newAttribId = target.AddAttributes(info.get());
    // Shows the target map and element as text such as "3;17" when the target already has a
    // MAPATTR row; that row is then overwritten.
    if (target.FindMapAttr(targetRec.MapId, targetRec.ElmId))
        qarn::ShowInformationDialog(
            "Exception", std::to_string(targetRec.MapId) + ";" + std::to_string(targetRec.ElmId),
            {"OK"});
    target.SetMapAttr(targetRec.MapId, targetRec.ElmId, newAttribId);
    TLinkIds links;
    ReadLinks(rec, links);
    // Only nonzero link ids go through OnTranslateId; empty slots stay 0.
    for (std::int32_t& link : links)
        if (link != 0)
            link = OnTranslateId(link);
    target.SaveLinks(targetRec, links);
    qarn::ProcessPendingMessages();
    return newAttribId;
}

// Zeros are set first, so an index without a row reads as 0.
void TAttTable::ReadLinks(const TElmTopRec& rec, TLinkIds& ids) {
    ids = {0, 0, 0};
    SelectIndex(linksTable_, "");
    const pdx::TKey& element = reads_->Key.Of(rec.MapId, rec.ElmId);
    elmtools::TRange range(linksTable_, element, element);
    for (; !linksTable_.Eof(); linksTable_.Next())
        TakeLink(reads_->Index.In(linksTable_).AsInteger(),
                 reads_->LinkId.In(linksTable_).AsInteger(), ids);
}

// Index 1 goes to ids[0] and index 3 to ids[2]. Rows with index 0 or 4 and above are ignored.
void TAttTable::TakeLink(std::int32_t index, std::int32_t linkId, TLinkIds& ids) {
    if (index >= 1 && index <= 3)
        ids[static_cast<std::size_t>(index - 1)] = linkId;
}

// Replaces all LINKS rows of the element. Ids {7, 0, 9} end up as two rows: index 1 with 7 and
// index 3 with 9. Passing all zeros only deletes.
void TAttTable::SaveLinks(const TElmTopRec& rec, const TLinkIds& ids) {
    SelectIndex(linksTable_, "");
    {
        elmtools::TRange range(linksTable_, {rec.MapId, rec.ElmId}, {rec.MapId, rec.ElmId});
        // Delete leaves the cursor on the following row, so the loop needs no Next and ends when
        // the range is empty.
        while (!linksTable_.Eof())
            linksTable_.Delete();
    }
    for (int i = 1; i <= 3; ++i) {
        const std::int32_t linkId = ids[static_cast<std::size_t>(i - 1)];
        if (linkId == 0)
            continue;
        Posting(linksTable_, [&] {
            linksTable_.Insert();
            linksTable_.FieldByName(kMapId).SetAsInteger(rec.MapId);
            linksTable_.FieldByName(kElmId).SetAsInteger(rec.ElmId);
            linksTable_.FieldByName(kIndex).SetAsInteger(i);
            linksTable_.FieldByName(kLinkId).SetAsInteger(linkId);
        });
    }
}

// Removes the element's MAPATTR row, its own LINKS rows, and the rows that the LINKBACK index
// files under its map id and element id. The ATTRIBS row is left for Purge.
void TAttTable::DeleteElementAttributes(const TElmTopRec& rec) {
    if (FindMapAttr(rec.MapId, rec.ElmId))
        mapAttrTable_.Delete();
    SaveLinks(rec, {0, 0, 0});
    SelectIndex(linksTable_, kLinkBack);
    {
        elmtools::TRange range(linksTable_, {rec.MapId, rec.ElmId}, {rec.MapId, rec.ElmId});
        while (!linksTable_.Eof())
            linksTable_.Delete();
    }
    // Restores the primary index once the LINKBACK pass is done.
    SelectIndex(linksTable_, "");
}

// The first pass runs only when OnRowExists is set; it deletes MAPATTR rows whose element the
// callback reports as gone. The second pass always runs and deletes ATTRIBS rows that no MAPATTR
// row counts. This order lets rows freed by the first pass be deleted in the same call.
void TAttTable::Purge() {
    if (OnRowExists) {
        SelectIndex(mapAttrTable_, "");
        // The range is cancelled and the cursor moved to the first row, so the whole table is
        // walked whatever an earlier call left behind.
        mapAttrTable_.CancelRange();
        mapAttrTable_.First();
        while (!mapAttrTable_.Eof()) {
            if (!OnRowExists(mapAttrTable_.FieldByName(kMapId).AsInteger(),
                             mapAttrTable_.FieldByName(kElmId).AsInteger()))
                mapAttrTable_.Delete(); // moves on to the next row
            else
                mapAttrTable_.Next();
            qarn::ProcessPendingMessages();
        }
    }
    elmtools::Prepare(mapAttrTable_, *Database());
    SelectIndex(attribsTable_, "");
    attribsTable_.CancelRange();
    attribsTable_.First();
    while (!attribsTable_.Eof()) {
        const std::int32_t id = attribsTable_.FieldByName(kAttribId).AsInteger();
        if (CountKeyRecords(mapAttrTable_, id, kByAttrib) == 0)
            attribsTable_.Delete();
        else
            attribsTable_.Next();
        qarn::ProcessPendingMessages();
    }
}

// The tables are closed before verifying. ATTRIBS is checked against the clamped schema from
// AttribsSchema. Each check runs even when an earlier one fails, and the result is true only when
// all three pass.
bool TAttTable::Verify(repair::TParadoxRepair& repair) {
    CloseTable();
    elmtools::Prepare(mapAttrTable_, *Database());
    elmtools::Prepare(attribsTable_, *Database());
    elmtools::Prepare(linksTable_, *Database());
    // Only ATTRIBS and LINKS get lost indexes back.
    const bool attribs = VerifyWithSchema(repair, attribsTable_, AttribsSchema(), true);
    const bool mapAttr = VerifyWithSchema(repair, mapAttrTable_, SchemaOf(kMapAttr), false);
    const bool links = VerifyWithSchema(repair, linksTable_, SchemaOf(kLinks), true);
    return attribs && mapAttr && links;
}

// The tables are opened shared before regenerating. All three are regenerated whatever the earlier
// results, and the result is true only when all succeed.
bool TAttTable::Regenerate(repair::TParadoxRepair& repair) {
    // The pack takes each table for itself: the counting cursor may not stay.
    FreeKeyCounter();
    OpenTable();
    const bool attribs = repair.RegenerateTable(attribsTable_);
    const bool mapAttr = repair.RegenerateTable(mapAttrTable_);
    const bool links = repair.RegenerateTable(linksTable_);
    return attribs && mapAttr && links;
}

} // namespace db50
