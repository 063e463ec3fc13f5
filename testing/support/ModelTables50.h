// A 5.0 model written straight into its tables, row by row as given, and the
// model read both ways -- the topology iteration with a look-up per row, and
// the walk of the tables in key order -- each described as text, so that a
// test or a fuzz target compares the two.
#pragma once

#include "contracts/db50/ElemData.h"
#include "contracts/db50/GenInfo.h"
#include "contracts/db50/GeoInfo.h"
#include "db50/DatabaseObject.h"
#include "db50/Elm_Pdx.h"
#include "qarn/ReleasePtr.h"
#include <pdx/Table.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace db50::testing {

// A project object that only connects to a folder: enough for table objects.
class TFolderDatabase : public TDatabaseObject<TDataTypesbaseAbstract> {
public:
    explicit TFolderDatabase(const std::filesystem::path& folder) : TDatabaseObject("TEST") {
        Connect(folder);
    }
    void RegisterTable(pdx::TTable* table) override { Registered.push_back(table); }
    bool Open(const std::filesystem::path&) override { return true; }
    void Close() override {}

    std::vector<pdx::TTable*> Registered;
};

constexpr std::uint16_t kRoadType = 1400;       // container
constexpr std::uint16_t kPointSourceType = 600; // no kids

// The tables of a project, open beside the element table, for writing rows
// as they are.
struct TRawTables {
    pdx::TTable Element, MapElm, Geo, Pnt, MapAttr, Attribs, Links;

    explicit TRawTables(const std::filesystem::path& folder) {
        const char* const names[] = {"ELEMENT", "MAPELM",  "GEO",  "PNT",
                                     "MAPATTR", "ATTRIBS", "LINKS"};
        const std::array<pdx::TTable*, 7> tables = All();
        for (std::size_t i = 0; i < tables.size(); ++i) {
            tables[i]->SetDatabaseName(folder);
            tables[i]->SetTableName(names[i]);
            tables[i]->Open();
        }
    }

    std::array<pdx::TTable*, 7> All() {
        return {&Element, &MapElm, &Geo, &Pnt, &MapAttr, &Attribs, &Links};
    }

    static void Add(pdx::TTable& table, std::initializer_list<std::pair<const char*, int>> fields) {
        table.Insert();
        for (const auto& [name, value] : fields)
            table.FieldByName(name).SetAsInteger(value);
        table.Post();
    }
    static void Remove(pdx::TTable& table, const pdx::TKey& key) {
        if (table.FindKey(key))
            table.Delete();
    }

    // The long name is "Long name <elmId>" unless given.
    void AddElement(std::int32_t elmId, const std::string* longName = nullptr) {
        Element.Insert();
        Element.FieldByName("ELMID").SetAsInteger(elmId);
        Element.FieldByName("SHNAME").SetAsString("S" + std::to_string(elmId));
        Element.FieldByName("LGNAME").SetAsString(longName ? *longName
                                                           : "Long name " + std::to_string(elmId));
        Element.Post();
    }
    void AddRow(std::int32_t mapId, std::int32_t elmId, std::int32_t geoId,
                std::uint16_t type = kPointSourceType, std::int32_t firstKid = 0, int kids = 0) {
        Add(MapElm, {{"MAPID", mapId},
                     {"ELMID", elmId},
                     {"GEOID", geoId},
                     {"GROUPID", elmId % 3},
                     {"ELMTYPE", type},
                     {"FIRSTKID", firstKid},
                     {"KIDCNT", kids}});
    }
    // A geometry header naming count nodes, with nodes node rows.
    void AddGeometry(std::int32_t geoId, int count, int nodes) {
        Add(Geo, {{"GEOID", geoId}, {"SHAPE", 4}, {"COUNT", count}, {"ZDEF", 1}});
        AddNodes(geoId, 0, nodes);
    }
    void AddNodes(std::int32_t geoId, int from, int to) {
        for (int i = from; i < to; ++i)
            Add(Pnt, {{"GEOID", geoId},
                      {"NUMBER", i},
                      {"X", geoId * 100 + i},
                      {"Y", i},
                      {"M", -i},
                      {"H", geoId}});
    }
    void AddAttributes(std::int32_t mapId, std::int32_t elmId, std::int32_t attribId) {
        Add(MapAttr, {{"MAPID", mapId}, {"ELMID", elmId}, {"ATTRIBID", attribId}});
    }
    void AddBlock(std::int32_t attribId) {
        const std::string bytes(12, static_cast<char>('a' + attribId % 26));
        Attribs.Insert();
        Attribs.FieldByName("ATTRIBID").SetAsInteger(attribId);
        Attribs.FieldByName("ATTRSIZE").SetAsInteger(static_cast<int>(bytes.size()));
        Attribs.FieldByName("ATTRBLOB").SetAsBlob(bytes);
        Attribs.Post();
    }
    void AddLink(std::int32_t mapId, std::int32_t elmId, int index, std::int32_t linkId) {
        Add(Links, {{"MAPID", mapId}, {"ELMID", elmId}, {"INDEX", index}, {"LINKID", linkId}});
    }
};

inline std::string Describe(const TElmTopRec& rec) {
    return std::to_string(rec.MapId) + "/" + std::to_string(rec.ElmId) + " geo " +
           std::to_string(rec.GeoId) + " group " + std::to_string(rec.GroupId) + " type " +
           std::to_string(rec.ItemType) + " kids " + std::to_string(rec.FirstKidId) + "+" +
           std::to_string(rec.KidCount);
}

inline std::string Describe(TElementData* loaded) {
    const qarn::TReleasePtr<TElementData> element(loaded);
    if (!element)
        return "none";
    std::string text =
        std::to_string(element->GetMapId()) + "/" + std::to_string(element->GetId()) + " type " +
        std::to_string(element->ItemType) + " method " + std::to_string(element->GetMethodId()) +
        " group " + std::to_string(element->GetGroupId()) + " kids " +
        std::to_string(element->GetFirstKidId()) + "+" + std::to_string(element->KidCount()) +
        " names " + element->GetElmInfo()->ShortName + "|" +
        std::string(element->GetElmInfo()->Text);
    if (const TGeoInfo* geo = element->GetGeoInfo()) {
        text += " geo " + std::to_string(element->GetGeoId()) + " shape " +
                std::to_string(geo->ShapeType) + " z " + std::to_string(geo->HeightDefinition);
        for (int i = 0; i < geo->Count(); ++i) {
            const TGeoLPoint node = geo->GetLPoint(i);
            text += " " + std::to_string(node.X) + ":" + std::to_string(node.Y) + ":" +
                    std::to_string(node.M) + ":" + std::to_string(node.H);
        }
    }
    if (const TAttributesInfo* attributes = element->GetAttributesInfo())
        text += " attributes " + std::string(attributes->Data.begin(), attributes->Data.end()) +
                " links " + std::to_string(attributes->LinkedId1) + "," +
                std::to_string(attributes->LinkedId2) + "," + std::to_string(attributes->LinkedId3);
    return text;
}

// An element loaded by one of the two ways, or what loading it raised.
template <class TLoad> std::string Loaded(TLoad load) {
    try {
        return Describe(load());
    } catch (const std::exception& error) {
        return std::string("raises ") + error.what();
    }
}

// A model's rows and elements by the topology iteration and a look-up per row.
inline std::vector<std::string> ReadByKey(TElmTable& table, std::int32_t mapId) {
    TTopTableInterface& top = *table.GetTopTable();
    std::vector<std::string> read{"count " + std::to_string(top.FirstElement(mapId))};
    for (TElmTopRec rec; top.NextElement(rec);)
        read.push_back(Describe(rec) + " = " +
                       Loaded([&] { return table.LoadElement(rec.MapId, rec.ElmId); }));
    top.EndElements();
    return read;
}

// The same by the model read.
inline std::vector<std::string> ReadByWalk(TElmTable& table, std::int32_t mapId) {
    std::vector<std::string> read{"count " + std::to_string(table.BeginModelRead(mapId))};
    for (TElmTopRec rec; table.NextModelRow(rec);)
        read.push_back(Describe(rec) + " = " + Loaded([&] { return table.LoadModelRow(); }));
    table.EndModelRead();
    return read;
}

} // namespace db50::testing
