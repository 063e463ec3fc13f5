// Loading every element of a 5.0 model: by the element iteration of the
// topology table and LoadElement per element, and as the conversion does, by
// the model read that walks the tables side by side in key order; on
// generated models of 10 points per element (the largest: 100,000 elements
// and 1,000,000 points). Items per second stay level as the model grows when the
// cost per element is flat.
#include "contracts/db50/ElemData.h"
#include "contracts/db50/GenInfo.h"
#include "contracts/db50/GeoInfo.h"
#include "db50/Elm_Pdx.h"
#include "db50/Map_Pdx.h"
#include "db50/TableDatabase.h"
#include <pdx/Table.h>
#include <qarn/L_Identity.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace db50;

constexpr int kPointsPerElement = 10;
constexpr std::uint16_t kRoadSource = 2800;
constexpr std::uint16_t kRoad = 1400;

pdx::TTable& Opened(pdx::TTable& table, const std::filesystem::path& folder, const char* name) {
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.Open();
    return table;
}

// A project folder holding one model of Elements elements, written straight
// into the tables; every tenth element is a road with four kid places.
struct TModel {
    std::filesystem::path Folder;
    std::unique_ptr<TFolderTableDatabase> Database;
    std::unique_ptr<TMapTable> Maps;
    std::unique_ptr<TElmTable> Elements;
    std::int32_t MapId = 0;

    explicit TModel(int count) {
        qarn::SetProductIdentity("V5.05");
        Folder = std::filesystem::temp_directory_path() /
                 ("db50-elements-" + std::to_string(::getpid()) + "-" + std::to_string(count));
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        Database = std::make_unique<TFolderTableDatabase>(Folder);
        Maps = std::make_unique<TMapTable>(Database.get());
        Maps->CreateTable();
        Maps->OpenTable();
        TMapInfo info;
        info.MAPTYPE = 2;
        info.METHODID = 1282;
        MapId = Maps->AddMap(&info);
        Elements = std::make_unique<TElmTable>(Database.get());
        Elements->CreateTable();
        Fill(count);
        Elements->OpenTable();
        Elements->MapTable = Maps.get();
        Elements->OpenMap(MapId, 1);
    }
    ~TModel() {
        Elements.reset();
        Maps.reset();
        std::filesystem::remove_all(Folder);
    }

    void Fill(int count) {
        pdx::TTable element, mapElm, geo, pnt, mapAttr, attribs;
        Opened(element, Folder, "ELEMENT");
        Opened(mapElm, Folder, "MAPELM");
        Opened(geo, Folder, "GEO");
        Opened(pnt, Folder, "PNT");
        Opened(mapAttr, Folder, "MAPATTR");
        Opened(attribs, Folder, "ATTRIBS");
        const std::string block(200, 'a');
        std::int32_t nextKid = -1;
        for (std::int32_t id = 1; id <= count; ++id) {
            const bool road = id % 10 == 0;
            element.Insert();
            element.FieldByName("ELMID").SetAsInteger(id);
            element.FieldByName("SHNAME").SetAsString("E" + std::to_string(id));
            element.Post();
            mapElm.Insert();
            mapElm.FieldByName("MAPID").SetAsInteger(MapId);
            mapElm.FieldByName("ELMID").SetAsInteger(id);
            mapElm.FieldByName("GEOID").SetAsInteger(id);
            mapElm.FieldByName("ELMTYPE").SetAsInteger(road ? kRoad : kRoadSource);
            mapElm.FieldByName("KIDCNT").SetAsInteger(road ? 4 : 0);
            mapElm.FieldByName("FIRSTKID").SetAsInteger(road ? nextKid : 0);
            mapElm.Post();
            if (road)
                nextKid -= 4;
            geo.Insert();
            geo.FieldByName("GEOID").SetAsInteger(id);
            geo.FieldByName("SHAPE").SetAsInteger(4);
            geo.FieldByName("COUNT").SetAsInteger(kPointsPerElement);
            geo.Post();
            for (int i = 0; i < kPointsPerElement; ++i) {
                pnt.Insert();
                pnt.FieldByName("GEOID").SetAsInteger(id);
                pnt.FieldByName("NUMBER").SetAsInteger(i);
                pnt.FieldByName("X").SetAsInteger(id * 100 + i);
                pnt.FieldByName("Y").SetAsInteger(i);
                pnt.FieldByName("M").SetAsInteger(kNoGroundLevel);
                pnt.Post();
            }
            mapAttr.Insert();
            mapAttr.FieldByName("MAPID").SetAsInteger(MapId);
            mapAttr.FieldByName("ELMID").SetAsInteger(id);
            mapAttr.FieldByName("ATTRIBID").SetAsInteger(id);
            mapAttr.Post();
            attribs.Insert();
            attribs.FieldByName("ATTRIBID").SetAsInteger(id);
            attribs.FieldByName("ATTRSIZE").SetAsInteger(static_cast<int>(block.size()));
            attribs.FieldByName("ATTRBLOB").SetAsBlob(block);
            attribs.Post();
        }
    }
};

TModel& ModelOf(int count) {
    static std::map<int, std::unique_ptr<TModel>> models;
    std::unique_ptr<TModel>& model = models[count];
    if (!model)
        model = std::make_unique<TModel>(count);
    return *model;
}

void BM_LoadEveryElement(benchmark::State& state) {
    TModel& model = ModelOf(static_cast<int>(state.range(0)));
    TTopTableInterface& top = *model.Elements->GetTopTable();
    std::int64_t points = 0;
    for (auto _ : state) {
        top.FirstElement(model.MapId);
        for (TElmTopRec rec; top.NextElement(rec);) {
            TElementData* element = model.Elements->LoadElement(model.MapId, rec.ElmId);
            points += element->GetGeoInfo()->Count();
            element->Release();
        }
        top.EndElements();
    }
    benchmark::DoNotOptimize(points);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadEveryElement)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadModelInKeyOrder(benchmark::State& state) {
    TModel& model = ModelOf(static_cast<int>(state.range(0)));
    TElmTable& elements = *model.Elements;
    std::int64_t points = 0;
    for (auto _ : state) {
        elements.BeginModelRead(model.MapId);
        for (TElmTopRec rec; elements.NextModelRow(rec);) {
            TElementData* element = elements.LoadModelRow();
            points += element->GetGeoInfo()->Count();
            element->Release();
        }
        elements.EndModelRead();
    }
    benchmark::DoNotOptimize(points);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadModelInKeyOrder)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
