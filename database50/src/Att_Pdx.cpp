#include "db50/Att_Pdx.h"

#include "ElmTableTools.h"
#include "db50/GenInfo.h"
#include "db50/PdxTools.h"

#include <algorithm>
#include <psql/Query.h>
#include <qarn/L_Busy.h>
#include <repair/ParadoxRepair.h>
#include <string>
#include <vector>

namespace db50 {

namespace {

constexpr char kMapAttr[] = "MAPATTR";
constexpr char kAttribs[] = "ATTRIBS";
constexpr char kLinks[] = "LINKS";
constexpr char kByAttrib[] = "MAPATTRI";
constexpr char kLinkBack[] = "LINKBACK";

constexpr char kMapId[] = "MAPID";
constexpr char kElmId[] = "ELMID";
constexpr char kAttribId[] = "ATTRIBID";
constexpr char kAttrSize[] = "ATTRSIZE";
constexpr char kAttrBlob[] = "ATTRBLOB";
constexpr char kIndex[] = "INDEX";
constexpr char kLinkId[] = "LINKID";

constexpr std::int32_t kNoAttributes = -1;

// The ATTRIBS definition asks for a 256-byte blob leader, more than the format
// keeps in a record; tables made for verifying are given the most it holds,
// as the tables themselves are.
const TTableSchema& AttribsSchema() {
    static const std::vector<TFieldDefRec> fields = [] {
        const TTableSchema& schema = SchemaOf(kAttribs);
        std::vector<TFieldDefRec> clamped(schema.Fields.begin(), schema.Fields.end());
        for (TFieldDefRec& field : clamped)
            if (field.DataType == pdx::ftBlob)
                field.Size = std::min<std::uint16_t>(field.Size, 240);
        return clamped;
    }();
    static const TTableSchema schema{kAttribs, fields, SchemaOf(kAttribs).Indexes};
    return schema;
}

template <class TBody> void Posting(pdx::TTable& Table, TBody Body) {
    Body();
    try {
        Table.Post();
    } catch (...) {
        Table.Cancel();
        throw;
    }
}

void DeleteModelRows(TDataTypesbaseAbstract& Database, const char* Table, std::int32_t MapId) {
    psql::TQuery query;
    query.SetDatabaseName(Database.ProjectPath());
    query.Add("DELETE FROM " + std::string(Table) + " WHERE " + kMapId + " = " +
              std::to_string(MapId));
    query.ExecSQL();
}

} // namespace

TAttTable::TAttTable(TDataTypesbaseAbstract* ADatabase) : TAttTableInterface(ADatabase) {
    MapAttrTable.SetTableName(kMapAttr);
    AttribsTable.SetTableName(kAttribs);
    LinksTable.SetTableName(kLinks);
    Database()->RegisterTable(&MapAttrTable);
    Database()->RegisterTable(&AttribsTable);
    Database()->RegisterTable(&LinksTable);
}

TAttTable::~TAttTable() {
    FreeKeyCounter();
    MapAttrTable.Close();
    AttribsTable.Close();
    LinksTable.Close();
}

void TAttTable::CreateTable() {
    elmtools::Recreate(MapAttrTable, *Database());
    elmtools::Recreate(AttribsTable, *Database());
    elmtools::Recreate(LinksTable, *Database());
}

void TAttTable::OpenTable() {
    elmtools::OpenShared(MapAttrTable, *Database());
    elmtools::OpenShared(AttribsTable, *Database());
    elmtools::Prepare(LinksTable, *Database());
    if (!LinksTable.Active() && !TableFileExists(Database()->ProjectPath(), LinksTable))
        CreateTableFromSchema(LinksTable, SchemaOf(kLinks));
    elmtools::OpenShared(LinksTable, *Database());
}

bool TAttTable::OpenExclusive() {
    FreeKeyCounter();
    elmtools::Prepare(MapAttrTable, *Database());
    elmtools::Prepare(AttribsTable, *Database());
    elmtools::Prepare(LinksTable, *Database());
    return OpenExclusiveTable(MapAttrTable) && OpenExclusiveTable(AttribsTable) &&
           OpenExclusiveTable(LinksTable);
}

void TAttTable::CloseTable() {
    FlushTable();
    FreeKeyCounter();
    MapAttrTable.Close();
    AttribsTable.Close();
    LinksTable.Close();
}

void TAttTable::FlushTable() {
    elmtools::Flush(MapAttrTable);
    elmtools::Flush(AttribsTable);
    elmtools::Flush(LinksTable);
}

// Rereads what another process wrote.
void TAttTable::RefreshTable() {
    elmtools::Refresh(MapAttrTable);
    elmtools::Refresh(AttribsTable);
    elmtools::Refresh(LinksTable);
}

void TAttTable::DeleteTable() {
    CloseTable();
    elmtools::Drop(MapAttrTable, *Database());
    elmtools::Drop(AttribsTable, *Database());
    elmtools::Drop(LinksTable, *Database());
}

void TAttTable::CopyMap(std::int32_t SrcMapId, std::int32_t DstMapId) {
    struct TMapAttrRow {
        std::int32_t ElmId, AttribId;
    };
    struct TLinkRow {
        std::int32_t ElmId, Index, LinkId;
    };
    qarn::BeginBusy();
    try {
        // Read first, then write: the copies land in the tables the ranges walk.
        std::vector<TMapAttrRow> attrs;
        SelectIndex(MapAttrTable, "");
        {
            elmtools::TRange range(MapAttrTable, {SrcMapId}, {SrcMapId});
            for (; !MapAttrTable.Eof(); MapAttrTable.Next())
                attrs.push_back({MapAttrTable.FieldByName(kElmId).AsInteger(),
                                 MapAttrTable.FieldByName(kAttribId).AsInteger()});
        }
        std::vector<TLinkRow> links;
        SelectIndex(LinksTable, "");
        {
            elmtools::TRange range(LinksTable, {SrcMapId}, {SrcMapId});
            for (; !LinksTable.Eof(); LinksTable.Next())
                links.push_back({LinksTable.FieldByName(kElmId).AsInteger(),
                                 LinksTable.FieldByName(kIndex).AsInteger(),
                                 LinksTable.FieldByName(kLinkId).AsInteger()});
        }
        for (const TMapAttrRow& row : attrs) {
            Posting(MapAttrTable, [&] {
                MapAttrTable.Insert();
                MapAttrTable.FieldByName(kMapId).SetAsInteger(DstMapId);
                MapAttrTable.FieldByName(kElmId).SetAsInteger(row.ElmId);
                MapAttrTable.FieldByName(kAttribId).SetAsInteger(row.AttribId);
            });
            qarn::ProcessPendingMessages();
        }
        for (const TLinkRow& row : links) {
            Posting(LinksTable, [&] {
                LinksTable.Insert();
                LinksTable.FieldByName(kMapId).SetAsInteger(DstMapId);
                LinksTable.FieldByName(kElmId).SetAsInteger(row.ElmId);
                LinksTable.FieldByName(kIndex).SetAsInteger(row.Index);
                LinksTable.FieldByName(kLinkId).SetAsInteger(row.LinkId);
            });
            qarn::ProcessPendingMessages();
        }
    } catch (...) {
        qarn::EndBusy();
        throw;
    }
    qarn::EndBusy();
}

void TAttTable::DeleteMap(std::int32_t MapId) {
    DeleteModelRows(*Database(), kMapAttr, MapId);
    DeleteModelRows(*Database(), kLinks, MapId);
}

bool TAttTable::FindMapAttr(std::int32_t MapId, std::int32_t ElmId) {
    SelectIndex(MapAttrTable, "");
    return MapAttrTable.FindKey({MapId, ElmId});
}

bool TAttTable::FindAttribs(std::int32_t AttribId) {
    SelectIndex(AttribsTable, "");
    return AttribsTable.FindKey({AttribId});
}

TAttributesInfo* TAttTable::LoadAttributes(const TElmTopRec& Rec) {
    if (!FindMapAttr(Rec.MapId, Rec.ElmId))
        return nullptr;
    const std::int32_t attribId = MapAttrTable.FieldByName(kAttribId).AsInteger();
    if (attribId == kNoAttributes || !FindAttribs(attribId))
        return nullptr;
    auto* info = new TAttributesInfo;
    const auto size = static_cast<std::uint16_t>(AttribsTable.FieldByName(kAttrSize).AsInteger());
    info->SetDataSize(size);
    if (size != 0) {
        // The blob's leader size is the file's own; the engine reads it whole.
        const std::string bytes = AttribsTable.FieldByName(kAttrBlob).AsBlob();
        std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), size), info->Data.begin());
    }
    TLinkIds links;
    ReadLinks(Rec, links);
    info->LinkedId1 = links[0];
    info->LinkedId2 = links[1];
    info->LinkedId3 = links[2];
    return info;
}

void TAttTable::WriteBlock(const TAttributesInfo* Info) {
    if (Info != nullptr && Info->DataSize() > 0) {
        AttribsTable.FieldByName(kAttrSize).SetAsInteger(
            static_cast<std::int16_t>(Info->DataSize()));
        AttribsTable.FieldByName(kAttrBlob).SetAsBlob(
            std::string_view(reinterpret_cast<const char*>(Info->Data.data()), Info->Data.size()));
    } else {
        AttribsTable.FieldByName(kAttrSize).SetAsInteger(0);
        AttribsTable.FieldByName(kAttrBlob).Clear();
    }
}

void TAttTable::SetMapAttr(std::int32_t MapId, std::int32_t ElmId, std::int32_t AttribId) {
    const bool found = FindMapAttr(MapId, ElmId);
    if (found && MapAttrTable.FieldByName(kAttribId).AsInteger() == AttribId)
        return;
    Posting(MapAttrTable, [&] {
        if (found) {
            MapAttrTable.Edit();
        } else {
            MapAttrTable.Insert();
            MapAttrTable.FieldByName(kMapId).SetAsInteger(MapId);
            MapAttrTable.FieldByName(kElmId).SetAsInteger(ElmId);
        }
        MapAttrTable.FieldByName(kAttribId).SetAsInteger(AttribId);
    });
}

void TAttTable::SaveAttributes(const TElmTopRec& Rec, const TAttributesInfo* Info) {
    if (Info == nullptr) {
        SetMapAttr(Rec.MapId, Rec.ElmId, kNoAttributes);
        return;
    }
    // The record is rewritten in place only when this element alone uses it.
    std::int32_t attribId = 0;
    std::int32_t users = 0;
    if (FindMapAttr(Rec.MapId, Rec.ElmId)) {
        attribId = MapAttrTable.FieldByName(kAttribId).AsInteger();
        if (attribId > 0 && FindAttribs(attribId)) {
            elmtools::Prepare(MapAttrTable, *Database());
            users = CountKeyRecords(MapAttrTable, attribId, kByAttrib);
        }
    }
    if (users == 1) {
        FindAttribs(attribId);
        Posting(AttribsTable, [&] {
            AttribsTable.Edit();
            WriteBlock(Info);
        });
    } else {
        SetMapAttr(Rec.MapId, Rec.ElmId, AddAttributes(Info));
    }
    SaveLinks(Rec, {Info->LinkedId1, Info->LinkedId2, Info->LinkedId3});
}

std::int32_t TAttTable::AddAttributes(const TAttributesInfo* Info) {
    return elmtools::InsertUnderNextId(AttribsTable, kAttribId, [&] { WriteBlock(Info); });
}

void TAttTable::ReadLinks(const TElmTopRec& Rec, TLinkIds& Ids) {
    Ids = {0, 0, 0};
    SelectIndex(LinksTable, "");
    elmtools::TRange range(LinksTable, {Rec.MapId, Rec.ElmId}, {Rec.MapId, Rec.ElmId});
    for (; !LinksTable.Eof(); LinksTable.Next()) {
        const std::int32_t index = LinksTable.FieldByName(kIndex).AsInteger();
        if (index >= 1 && index <= 3)
            Ids[static_cast<std::size_t>(index - 1)] = LinksTable.FieldByName(kLinkId).AsInteger();
    }
}

void TAttTable::SaveLinks(const TElmTopRec& Rec, const TLinkIds& Ids) {
    SelectIndex(LinksTable, "");
    {
        elmtools::TRange range(LinksTable, {Rec.MapId, Rec.ElmId}, {Rec.MapId, Rec.ElmId});
        while (!LinksTable.Eof())
            LinksTable.Delete();
    }
    for (int i = 1; i <= 3; ++i) {
        const std::int32_t linkId = Ids[static_cast<std::size_t>(i - 1)];
        if (linkId == 0)
            continue;
        Posting(LinksTable, [&] {
            LinksTable.Insert();
            LinksTable.FieldByName(kMapId).SetAsInteger(Rec.MapId);
            LinksTable.FieldByName(kElmId).SetAsInteger(Rec.ElmId);
            LinksTable.FieldByName(kIndex).SetAsInteger(i);
            LinksTable.FieldByName(kLinkId).SetAsInteger(linkId);
        });
    }
}

void TAttTable::DeleteElementAttributes(const TElmTopRec& Rec) {
    if (FindMapAttr(Rec.MapId, Rec.ElmId))
        MapAttrTable.Delete();
    SaveLinks(Rec, {0, 0, 0});
    SelectIndex(LinksTable, kLinkBack);
    {
        elmtools::TRange range(LinksTable, {Rec.MapId, Rec.ElmId}, {Rec.MapId, Rec.ElmId});
        while (!LinksTable.Eof())
            LinksTable.Delete();
    }
    SelectIndex(LinksTable, "");
}

void TAttTable::Purge() {
    if (OnRowExists) {
        SelectIndex(MapAttrTable, "");
        MapAttrTable.CancelRange();
        MapAttrTable.First();
        while (!MapAttrTable.Eof()) {
            if (!OnRowExists(MapAttrTable.FieldByName(kMapId).AsInteger(),
                             MapAttrTable.FieldByName(kElmId).AsInteger()))
                MapAttrTable.Delete(); // moves on to the next row
            else
                MapAttrTable.Next();
            qarn::ProcessPendingMessages();
        }
    }
    elmtools::Prepare(MapAttrTable, *Database());
    SelectIndex(AttribsTable, "");
    AttribsTable.CancelRange();
    AttribsTable.First();
    while (!AttribsTable.Eof()) {
        const std::int32_t id = AttribsTable.FieldByName(kAttribId).AsInteger();
        if (CountKeyRecords(MapAttrTable, id, kByAttrib) == 0)
            AttribsTable.Delete();
        else
            AttribsTable.Next();
        qarn::ProcessPendingMessages();
    }
}

bool TAttTable::Verify(repair::TParadoxRepair& Repair) {
    CloseTable();
    elmtools::Prepare(MapAttrTable, *Database());
    elmtools::Prepare(AttribsTable, *Database());
    elmtools::Prepare(LinksTable, *Database());
    // Only ATTRIBS and LINKS get lost indexes back.
    const bool attribs = VerifyWithSchema(Repair, AttribsTable, AttribsSchema(), true);
    const bool mapAttr = VerifyWithSchema(Repair, MapAttrTable, SchemaOf(kMapAttr), false);
    const bool links = VerifyWithSchema(Repair, LinksTable, SchemaOf(kLinks), true);
    return attribs && mapAttr && links;
}

bool TAttTable::Regenerate(repair::TParadoxRepair& Repair) {
    OpenTable();
    const bool attribs = Repair.RegenerateTable(AttribsTable);
    const bool mapAttr = Repair.RegenerateTable(MapAttrTable);
    const bool links = Repair.RegenerateTable(LinksTable);
    return attribs && mapAttr && links;
}

} // namespace db50
