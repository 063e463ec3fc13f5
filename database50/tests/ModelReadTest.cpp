// A model read in one walk of its tables in key order answers the rows and
// elements that the topology iteration and LoadElement per row answer, on
// models written straight into the tables: rows written out of key order,
// child rows missing or left over, records shared, ids far apart, and
// another model's rows in between.
#include "TableTestSupport.h"
#include "contracts/db50/GenInfo.h"
#include "db50/Elm_Pdx.h"
#include "db50/Map_Pdx.h"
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
using namespace db50::testing;

namespace {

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

// The tables of a project with whole models written into them.
struct TModelWriter : TRawTables {
    using TRawTables::TRawTables;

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
            AddRow(mapId, id, layout.GeoId(id), road ? kRoadType : kPointSourceType, road ? -1 : 0,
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

class ModelRead : public db50::testing::TModelTableTest {
protected:
    void SetUp() override {
        TModelTableTest::SetUp();
        model_ = AddModel();
        other_ = AddModel();
        table_ = std::make_unique<TElmTable>(database_.get());
        table_->CreateTable();
        table_->OpenTable();
        table_->MapTable = maps_.get();
        ASSERT_TRUE(table_->OpenMap(model_, 0));
        raw_ = std::make_unique<TModelWriter>(folder_);
    }
    void TearDown() override {
        raw_.reset();
        table_.reset();
        TModelTableTest::TearDown();
    }

    std::int32_t AddModel() { return TModelTableTest::AddModel(kMethod); }

    std::vector<std::string> ByKey(std::int32_t mapId) { return ReadByKey(*table_, mapId); }
    std::vector<std::string> ByWalk(std::int32_t mapId) { return ReadByWalk(*table_, mapId); }

    std::unique_ptr<TElmTable> table_;
    std::unique_ptr<TModelWriter> raw_;
    std::int32_t model_ = 0;
    std::int32_t other_ = 0;
};

struct TCase {
    const char* Name;
    std::function<void(TModelWriter&, std::int32_t model, std::int32_t other)> Make;
};

void PrintTo(const TCase& c, std::ostream* out) {
    *out << c.Name;
}

const TCase kCases[] = {
    {"InKeyOrder",
     [](TModelWriter& raw, std::int32_t model, std::int32_t) { raw.WriteModel(model, {}); }},
    {"WrittenFromTheHighestKeyDown",
     [](TModelWriter& raw, std::int32_t model, std::int32_t) {
         TLayout layout;
         layout.Descending = true;
         raw.WriteModel(model, layout);
     }},
    {"GeometryAndAttributeIdsFallingAsElementIdsRise",
     [](TModelWriter& raw, std::int32_t model, std::int32_t) {
         TLayout layout;
         layout.GeoId = [](std::int32_t id) { return 100 - id; };
         layout.AttribId = [](std::int32_t id) { return 100 - id; };
         raw.WriteModel(model, layout);
     }},
    {"RecordsSharedBySeveralElements",
     [](TModelWriter& raw, std::int32_t model, std::int32_t) {
         TLayout layout;
         layout.GeoId = [](std::int32_t id) { return 10 + id % 2; };
         layout.AttribId = [](std::int32_t id) { return 20 + id % 3; };
         raw.WriteModel(model, layout);
     }},
    {"ChildRowsMissing",
     [](TModelWriter& raw, std::int32_t model, std::int32_t) {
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
     [](TModelWriter& raw, std::int32_t model, std::int32_t) {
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
     [](TModelWriter& raw, std::int32_t model, std::int32_t) {
         for (std::int32_t id = 1; id <= 90; ++id)
             if (id % 30 != 0)
                 raw.AddElement(id);
         TLayout layout;
         layout.ElmIds = {3, 30, 60, 90};
         layout.GeoId = [](std::int32_t id) { return 1000 - id; };
         raw.WriteModel(model, layout);
     }},
    {"AnotherModelsRowsInBetween",
     [](TModelWriter& raw, std::int32_t model, std::int32_t other) {
         TLayout layout;
         layout.ElmIds = {2, 3, 4, 7, 8};
         layout.GeoId = [](std::int32_t id) { return 50 + id; };
         layout.AttribId = [](std::int32_t id) { return 60 + id; };
         raw.WriteModel(other, layout);
         raw.WriteModel(model, {});
     }},
    {"IdsZeroAndBelow",
     [](TModelWriter& raw, std::int32_t model, std::int32_t) {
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
    {"ManyElementsReadAheadInParts",
     [](TModelWriter& raw, std::int32_t model, std::int32_t other) {
         // More rows than one read ahead holds, with rows missing and
         // records shared across its parts, and geometry ids falling as
         // element ids rise, so that each part's geometries lie below the
         // part before.
         TLayout layout;
         layout.ElmIds.clear();
         for (std::int32_t id = 1; id <= 300; ++id)
             layout.ElmIds.push_back(id);
         layout.GeoId = [](std::int32_t id) { return 1000 - id + id % 4 / 3; };
         layout.AttribId = [](std::int32_t id) { return 20 + id % 45; };
         raw.WriteModel(model, layout);
         raw.WriteModel(other, {});
         for (std::int32_t id = 1; id <= 300; ++id) {
             if (id % 7 == 0)
                 TRawTables::Remove(raw.Element, {id});
             if (id % 5 == 0)
                 TRawTables::Remove(raw.MapAttr, {model, id});
             if (id % 11 == 0)
                 TRawTables::Remove(raw.Geo, {layout.GeoId(id)});
         }
     }},
    {"NodeRowsOutOfOrderApartAndMissing",
     [](TModelWriter& raw, std::int32_t model, std::int32_t other) {
         TLayout layout;
         layout.ElmIds = {1, 2, 3, 4, 5, 6, 7, 8};
         raw.WriteModel(other, layout);
         raw.WriteModel(model, {});
         // Numbers with gaps, written from the highest down; more nodes
         // than the header names, a few and many.
         for (const std::int32_t number : {2, 1, 0})
             TRawTables::Remove(raw.Pnt, {12, number});
         for (const int number : {9, 4, 7})
             raw.AddNodes(12, number, number + 1);
         raw.AddNodes(13, 5, 9);
         raw.AddNodes(15, 3, 40);
         // A geometry with all its nodes gone; one of more nodes than the
         // read holds ahead at a time.
         TRawTables::Remove(raw.Pnt, {16, 0});
         TRawTables::Remove(raw.Pnt, {16, 1});
         TRawTables::Remove(raw.Pnt, {16, 2});
         raw.Geo.FindKey({11});
         raw.Geo.Edit();
         raw.Geo.FieldByName("COUNT").SetAsInteger(12);
         raw.Geo.Post();
         raw.AddNodes(11, 3, 12);
     }},
    {"NodeRunsOfManyLengths",
     [](TModelWriter& raw, std::int32_t model, std::int32_t) {
         // Geometries of 1 to 23 nodes, some with one or two nodes more than
         // they name: their runs and their counts end at, before and after
         // the edges of the batches a scan hands over.
         TLayout layout;
         layout.ElmIds.clear();
         for (std::int32_t id = 1; id <= 60; ++id) {
             layout.ElmIds.push_back(id);
             const int count = 1 + id * 7 % 23;
             raw.AddGeometry(layout.GeoId(id), count, count + id % 3);
         }
         raw.WriteModel(model, layout);
     }},
    {"KeyFieldsLeftBlank",
     [](TModelWriter& raw, std::int32_t model, std::int32_t) {
         // A blank key field (the other tables require theirs) lies below
         // every number, 0 and the negative ones among them.
         TRawTables::Add(raw.Links, {{"MAPID", model}, {"INDEX", 1}, {"LINKID", 9}});
         TRawTables::Add(raw.Links, {{"MAPID", model}, {"ELMID", 4}, {"LINKID", 9}});
         raw.WriteModel(model, {});
         raw.AddRow(model, 0, 12);
         raw.AddLink(model, 0, 1, 5);
     }},
};

class ModelReadCase : public ModelRead, public ::testing::WithParamInterface<TCase> {};

// Each case is read with the nodes of many rows held ahead, with a bound
// that falls inside the geometries of three nodes, and with one below them.
TEST_P(ModelReadCase, AnswersWhatTheLookUpsAnswer) {
    GetParam().Make(*raw_, model_, other_);
    const std::vector<std::string> byKey = ByKey(model_);
    for (const std::size_t held : {table_->ReadAheadNodes, std::size_t{7}, std::size_t{2}}) {
        table_->ReadAheadNodes = held;
        EXPECT_EQ(ByWalk(model_), byKey) << "holding " << held << " nodes ahead";
    }
    EXPECT_GT(byKey.size(), 3u) << "the model has elements";
}

INSTANTIATE_TEST_SUITE_P(Tables, ModelReadCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                             return std::string(info.param.Name);
                         });

// An element loaded twice from its row is the same element both times.
TEST_F(ModelRead, ARowLoadedTwiceGivesTheSameElement) {
    raw_->WriteModel(model_, {});
    std::vector<std::string> twice;
    table_->BeginModelRead(model_);
    for (TElmTopRec rec; table_->NextModelRow(rec);) {
        twice.push_back(Loaded([&] { return table_->LoadModelRow(); }));
        twice.push_back(Loaded([&] { return table_->LoadModelRow(); }));
    }
    table_->EndModelRead();
    ASSERT_EQ(twice.size(), 12u);
    for (std::size_t i = 0; i < twice.size(); i += 2) {
        EXPECT_EQ(twice[i], twice[i + 1]);
        EXPECT_NE(twice[i].find("names S"), std::string::npos) << twice[i];
    }
}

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
