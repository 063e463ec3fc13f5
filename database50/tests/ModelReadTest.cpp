// A model read in one walk of its tables in key order answers the rows and
// elements that the topology iteration and LoadElement per row answer, on
// models written straight into the tables: rows written out of key order,
// child rows missing or left over, records shared, ids far apart, and
// another model's rows in between.
#include "TableTestSupport.h"
#include "contracts/db50/ElemData.h"
#include "contracts/db50/GenInfo.h"
#include "contracts/db50/GeoInfo.h"
#include "db50/Elm_Pdx.h"
#include "db50/Map_Pdx.h"
#include "qarn/ReleasePtr.h"
#include <pdx/Table.h>
#include <qarn/L_Identity.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace db50;
using db50::testing::TFolderDatabase;

namespace {

constexpr std::uint16_t kRoad = 1400;       // container
constexpr std::uint16_t kPointSource = 600; // no kids
constexpr std::int32_t kMethod = 1282;

// How the ids of a model's element relate to each other.
struct TLayout {
    std::vector<std::int32_t> ElmIds{1, 2, 3, 4, 5, 6};
    bool Descending = false; // rows written from the highest id down
    std::function<std::int32_t(std::int32_t elmId)> GeoId = [](std::int32_t id) { return 10 + id; };
    std::function<std::int32_t(std::int32_t elmId)> AttribId = [](std::int32_t id) {
        return 20 + id;
    };
};

// The tables of a project, open beside the element table, for writing rows
// as they are.
struct TRawTables {
    pdx::TTable Element, MapElm, Geo, Pnt, MapAttr, Attribs, Links;

    explicit TRawTables(const std::filesystem::path& folder) {
        const std::pair<pdx::TTable*, const char*> tables[] = {
            {&Element, "ELEMENT"}, {&MapElm, "MAPELM"},   {&Geo, "GEO"},    {&Pnt, "PNT"},
            {&MapAttr, "MAPATTR"}, {&Attribs, "ATTRIBS"}, {&Links, "LINKS"}};
        for (const auto& [table, name] : tables) {
            table->SetDatabaseName(folder);
            table->SetTableName(name);
            table->Open();
        }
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

    void AddElement(std::int32_t elmId) {
        Element.Insert();
        Element.FieldByName("ELMID").SetAsInteger(elmId);
        Element.FieldByName("SHNAME").SetAsString("S" + std::to_string(elmId));
        Element.FieldByName("LGNAME").SetAsString("Long name " + std::to_string(elmId));
        Element.Post();
    }
    void AddRow(std::int32_t mapId, std::int32_t elmId, std::int32_t geoId,
                std::uint16_t type = kPointSource, std::int32_t firstKid = 0, int kids = 0) {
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
            Add(Pnt, {{"GEOID", geoId}, {"NUMBER", i}, {"X", geoId * 100 + i}, {"Y", i}});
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

    // Every element with its name, geometry of three nodes, attribute block
    // and links; element 3 a road with two kids.
    void WriteModel(std::int32_t mapId, const TLayout& layout) {
        std::vector<std::int32_t> ids = layout.ElmIds;
        if (layout.Descending)
            std::reverse(ids.begin(), ids.end());
        for (const std::int32_t id : ids) {
            const bool road = id == 3;
            if (!Element.FindKey({id}))
                AddElement(id);
            AddRow(mapId, id, layout.GeoId(id), road ? kRoad : kPointSource, road ? -1 : 0,
                   road ? 2 : 0);
            if (!Geo.FindKey({layout.GeoId(id)}))
                AddGeometry(layout.GeoId(id), 3, 3);
            AddAttributes(mapId, id, layout.AttribId(id));
            if (!Attribs.FindKey({layout.AttribId(id)}))
                AddBlock(layout.AttribId(id));
            AddLink(mapId, id, 1, id + 1);
            if (id % 2 == 0)
                AddLink(mapId, id, 3, -1);
        }
    }
};

std::string Describe(const TElmTopRec& rec) {
    return std::to_string(rec.MapId) + "/" + std::to_string(rec.ElmId) + " geo " +
           std::to_string(rec.GeoId) + " group " + std::to_string(rec.GroupId) + " type " +
           std::to_string(rec.ItemType) + " kids " + std::to_string(rec.FirstKidId) + "+" +
           std::to_string(rec.KidCount);
}

std::string Describe(TElementData* loaded) {
    const qarn::TReleasePtr<TElementData> element(loaded);
    if (!element)
        return "none";
    std::string text =
        std::to_string(element->GetMapId()) + "/" + std::to_string(element->GetId()) + " type " +
        std::to_string(element->ItemType) + " method " + std::to_string(element->GetMethodId()) +
        " group " + std::to_string(element->GetGroupId()) + " kids " +
        std::to_string(element->GetFirstKidId()) + "+" + std::to_string(element->KidCount()) +
        " names " + element->GetElmInfo()->ShortName + "|" + element->GetElmInfo()->Text;
    if (const TGeoInfo* geo = element->GetGeoInfo()) {
        text += " geo " + std::to_string(element->GetGeoId()) + " shape " +
                std::to_string(geo->ShapeType) + " z " + std::to_string(geo->HeightDefinition);
        for (int i = 0; i < geo->Count(); ++i)
            text += " " + std::to_string(geo->GetLPoint(i).X) + ":" +
                    std::to_string(geo->GetLPoint(i).Y);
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

class ModelRead : public db50::testing::TProjectFolderTest {
protected:
    void SetUp() override {
        TProjectFolderTest::SetUp();
        qarn::SetProductIdentity("V5.05");
        database_ = std::make_unique<TFolderDatabase>(folder_);
        maps_ = std::make_unique<TMapTable>(database_.get());
        maps_->CreateTable();
        maps_->OpenTable();
        model_ = AddModel();
        other_ = AddModel();
        table_ = std::make_unique<TElmTable>(database_.get());
        table_->CreateTable();
        table_->OpenTable();
        table_->MapTable = maps_.get();
        ASSERT_TRUE(table_->OpenMap(model_, 0));
        raw_ = std::make_unique<TRawTables>(folder_);
    }
    void TearDown() override {
        raw_.reset();
        table_.reset();
        maps_.reset();
        TProjectFolderTest::TearDown();
    }

    std::int32_t AddModel() {
        TMapInfo info;
        info.MAPTYPE = 2;
        info.METHODID = kMethod;
        return maps_->AddMap(&info);
    }

    // The model's rows and elements by the topology iteration and a
    // look-up per row.
    std::vector<std::string> ByKey(std::int32_t mapId) {
        TTopTableInterface& top = *table_->GetTopTable();
        std::vector<std::string> read{"count " + std::to_string(top.FirstElement(mapId))};
        for (TElmTopRec rec; top.NextElement(rec);)
            read.push_back(Describe(rec) + " = " +
                           Loaded([&] { return table_->LoadElement(rec.MapId, rec.ElmId); }));
        top.EndElements();
        return read;
    }
    // The same by the model read.
    std::vector<std::string> ByWalk(std::int32_t mapId) {
        std::vector<std::string> read{"count " + std::to_string(table_->BeginModelRead(mapId))};
        for (TElmTopRec rec; table_->NextModelRow(rec);)
            read.push_back(Describe(rec) + " = " + Loaded([&] { return table_->LoadModelRow(); }));
        table_->EndModelRead();
        return read;
    }

    std::unique_ptr<TFolderDatabase> database_;
    std::unique_ptr<TMapTable> maps_;
    std::unique_ptr<TElmTable> table_;
    std::unique_ptr<TRawTables> raw_;
    std::int32_t model_ = 0;
    std::int32_t other_ = 0;
};

struct TCase {
    const char* Name;
    std::function<void(TRawTables&, std::int32_t model, std::int32_t other)> Make;
};

void PrintTo(const TCase& c, std::ostream* out) {
    *out << c.Name;
}

const TCase kCases[] = {
    {"InKeyOrder",
     [](TRawTables& raw, std::int32_t model, std::int32_t) { raw.WriteModel(model, {}); }},
    {"WrittenFromTheHighestKeyDown",
     [](TRawTables& raw, std::int32_t model, std::int32_t) {
         TLayout layout;
         layout.Descending = true;
         raw.WriteModel(model, layout);
     }},
    {"GeometryAndAttributeIdsFallingAsElementIdsRise",
     [](TRawTables& raw, std::int32_t model, std::int32_t) {
         TLayout layout;
         layout.GeoId = [](std::int32_t id) { return 100 - id; };
         layout.AttribId = [](std::int32_t id) { return 100 - id; };
         raw.WriteModel(model, layout);
     }},
    {"RecordsSharedBySeveralElements",
     [](TRawTables& raw, std::int32_t model, std::int32_t) {
         TLayout layout;
         layout.GeoId = [](std::int32_t id) { return 10 + id % 2; };
         layout.AttribId = [](std::int32_t id) { return 20 + id % 3; };
         raw.WriteModel(model, layout);
     }},
    {"ChildRowsMissing",
     [](TRawTables& raw, std::int32_t model, std::int32_t) {
         raw.WriteModel(model, {});
         TRawTables::Remove(raw.Element, {2});
         TRawTables::Remove(raw.Geo, {13}); // its nodes stay behind
         TRawTables::Remove(raw.MapAttr, {model, 4});
         TRawTables::Remove(raw.Attribs, {25});
         TRawTables::Remove(raw.Links, {model, 1, 1});
         raw.MapAttr.FindKey({model, 6});
         raw.MapAttr.Edit();
         raw.MapAttr.FieldByName("ATTRIBID").SetAsInteger(-1);
         raw.MapAttr.Post();
         // Fewer nodes than the header names; more than it names.
         TRawTables::Remove(raw.Pnt, {11, 2});
         raw.AddNodes(12, 3, 5);
     }},
    {"ChildRowsOfNoElement",
     [](TRawTables& raw, std::int32_t model, std::int32_t) {
         for (std::int32_t id = 7; id <= 40; ++id)
             raw.AddElement(id);
         raw.AddNodes(14, 3, 4);
         raw.AddNodes(500, 0, 3);
         raw.AddGeometry(999, 2, 2);
         raw.AddAttributes(model, 50, 21);
         raw.AddLink(model, 50, 1, 2);
         raw.AddLink(model, 2, 0, 7);
         raw.AddLink(model, 2, 4, 8);
         raw.AddRow(model, 7, 0); // no element of the model
         raw.WriteModel(model, {});
     }},
    {"IdsFarApart",
     [](TRawTables& raw, std::int32_t model, std::int32_t) {
         for (std::int32_t id = 1; id <= 90; ++id)
             if (id % 30 != 0)
                 raw.AddElement(id);
         TLayout layout;
         layout.ElmIds = {3, 30, 60, 90};
         layout.GeoId = [](std::int32_t id) { return 1000 - id; };
         raw.WriteModel(model, layout);
     }},
    {"AnotherModelsRowsInBetween",
     [](TRawTables& raw, std::int32_t model, std::int32_t other) {
         TLayout layout;
         layout.ElmIds = {2, 3, 4, 7, 8};
         layout.GeoId = [](std::int32_t id) { return 50 + id; };
         layout.AttribId = [](std::int32_t id) { return 60 + id; };
         raw.WriteModel(other, layout);
         raw.WriteModel(model, {});
     }},
    {"IdsZeroAndBelow",
     [](TRawTables& raw, std::int32_t model, std::int32_t) {
         raw.WriteModel(model, {});
         raw.AddRow(model, -1, 13); // a kid id of the road
         raw.AddRow(model, -7, 13);
         raw.AddRow(model, 0, 12);
         raw.AddRow(model, 8, -4);
         raw.AddElement(8);
         raw.AddAttributes(model, 8, 0);
         raw.Add(raw.Attribs, {{"ATTRIBID", 0}, {"ATTRSIZE", 0}});
         raw.AddGeometry(-4, 1, 1);
     }},
};

class ModelReadCase : public ModelRead, public ::testing::WithParamInterface<TCase> {};

TEST_P(ModelReadCase, AnswersWhatTheLookUpsAnswer) {
    GetParam().Make(*raw_, model_, other_);
    const std::vector<std::string> byKey = ByKey(model_);
    EXPECT_EQ(ByWalk(model_), byKey);
    EXPECT_GT(byKey.size(), 3u) << "the model has elements";
}

INSTANTIATE_TEST_SUITE_P(Tables, ModelReadCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                             return std::string(info.param.Name);
                         });

// The walk's cursors follow what the tables hold when the read begins, and
// a second read after a change sees the change.
TEST_F(ModelRead, AReadAfterAChangeSeesIt) {
    raw_->WriteModel(model_, {});
    const std::vector<std::string> before = ByWalk(model_);
    raw_->AddNodes(14, 3, 4);
    TRawTables::Remove(raw_->Links, {model_, 2, 1});
    raw_->Geo.FindKey({14});
    raw_->Geo.Edit();
    raw_->Geo.FieldByName("COUNT").SetAsInteger(4);
    raw_->Geo.Post();
    const std::vector<std::string> after = ByWalk(model_);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, ByKey(model_));
}

} // namespace
