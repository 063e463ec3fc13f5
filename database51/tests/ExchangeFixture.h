// What the tests of copies between projects share: projects made and opened
// in folders of their own, and a model with groups, an item of every 5.1
// type (containers with kids), links inside and outside the model,
// categories and control values, with a read-back that compares all of it.
#pragma once

#include "FacadeFixture.h"
#include "contracts/db51/Ctl_Intf.h"
#include "contracts/db51/Elm_Intf.h"
#include "contracts/db51/GenInfo.h"
#include "contracts/db51/Grp_Intf.h"
#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/ModelInfo.h"
#include "contracts/elements/ElemData.h"
#include "contracts/elements/GeoInfo.h"
#include "db51/EDStreamer.h"
#include "qarn/ReleasePtr.h"
#include <defs/Defs.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace db51::test {

namespace fs = std::filesystem;

// Every element type the 5.1 definitions know.
inline std::vector<std::uint16_t> AllElementTypes() {
    std::vector<std::uint16_t> types;
    for (std::uint32_t code = 100; code <= 10000; code += 100) {
        TElementNameBuffer name{};
        GetElementName(name, code);
        if (std::string(reinterpret_cast<const char*>(name + 1), name[0]) != "Unknown")
            types.push_back(static_cast<std::uint16_t>(code));
    }
    return types;
}

// What BuildModel stored, by the ids the source project gave.
struct TBuiltModel {
    std::int32_t MapId = 0;
    std::vector<std::int32_t> ItemIds; // in the order of AllElementTypes
    std::int32_t LinkingItem = 0;      // links inside the model and outside it
    std::int32_t LinkedItem = 0;
    std::int32_t CategoryId = 0;
};

class ExchangeTest : public FacadeTest {
protected:
    void TearDown() override {
        for (auto& project : projects_)
            project->Close();
        projects_.clear();
        FacadeTest::TearDown();
    }

    // A new project in the folder name, opened.
    TDataTypesbase& NewProject(const std::string& name) {
        return AdoptProject(std::make_unique<TDataTypesbase>("DB510"), name);
    }

    // Makes project in the folder name and opens it; the fixture keeps it.
    template <class T> T& AdoptProject(std::unique_ptr<T> project, const std::string& name) {
        const fs::path folder = Folder(name);
        fs::create_directories(folder);
        {
            TDataTypesbase maker("DB510");
            EXPECT_TRUE(maker.CreateNewDatabase(folder, "Project " + name));
        }
        EXPECT_TRUE(project->Open(folder));
        T& result = *project;
        projects_.push_back(std::move(project));
        return result;
    }

    static std::int32_t AddEntry(TDataTypesbaseInterface& db, std::uint8_t type,
                                 std::int32_t parent, const std::string& description) {
        auto info = qarn::Adopt(new TMapInfo());
        info->MapType = type;
        info->ParentId = parent;
        info->Description = description;
        info->MemoLines().Add("memo of " + description);
        return db.AddModel(*info);
    }

    static qarn::TReleasePtr<morvane::TElementData> NewItem(std::uint16_t type, std::int32_t group,
                                                            int seed) {
        auto item = qarn::Adopt(morvane::TElementData::CreateElementData(type, 0));
        item->SetGroupId(group);
        item->GetElmInfo()->SetShortName("I" + std::to_string(seed));
        item->GetElmInfo()->Text = "item " + std::to_string(seed);
        auto* geometry = new morvane::TGeoInfo();
        geometry->ShapeType = 4;
        for (int i = 0; i < 3; ++i)
            geometry->AddLPoint({seed * 10 + i, -seed - i, 100 * i, 250});
        item->SetGeoInfo(geometry);
        auto* attributes = new TAttributesInfo();
        attributes->SetDataSize(static_cast<std::uint16_t>(8 + seed % 5));
        attributes->Data()[0] = static_cast<std::uint8_t>(seed);
        item->SetAttributesInfo(attributes);
        if (item->KidCount() == 0 && IsContainer(type)) {
            item->SetKidCount(2);
            item->SetFirstKidId(-100 * seed - 1);
        }
        return item;
    }

    // A model below parent with two levels of groups, one item of every type,
    // links, a category and control values of an item and of a group.
    // One item links to outsideItem when that is not 0.
    static TBuiltModel BuildModel(TDataTypesbaseInterface& db, std::int32_t parent,
                                  const std::string& description, std::int32_t outsideItem = 0) {
        TBuiltModel built;
        built.MapId = AddEntry(db, mtModel, parent, description);
        EXPECT_GT(built.MapId, 0);
        EXPECT_TRUE(db.OpenModel(built.MapId));
        TGrpTableInterface& groups = *db.GetGrpTable();
        auto top = qarn::Adopt(new TGroupInfo());
        top->Name = "Top";
        top->D1 = 3;
        groups.AddGroup(built.MapId, top.get());
        auto sub = qarn::Adopt(new TGroupInfo());
        sub->Name = "Sub";
        sub->ParentId = top->GroupId;
        sub->MemoLines().Add("sub memo");
        groups.AddGroup(built.MapId, sub.get());

        TElmTableInterface& items = *db.GetElmTable();
        int seed = 1;
        for (const std::uint16_t type : AllElementTypes()) {
            auto item = NewItem(type, seed % 2 ? top->GroupId : sub->GroupId, seed);
            built.ItemIds.push_back(items.SaveItem(built.MapId, item.get()));
            ++seed;
        }
        built.LinkedItem = built.ItemIds[0];
        built.LinkingItem = built.ItemIds[1];
        auto linking = qarn::Adopt(items.LoadItem(built.MapId, built.LinkingItem));
        linking->GetAttributesInfo()->LinkedId2 = built.LinkedItem;
        linking->GetAttributesInfo()->LinkedId3 = outsideItem;
        items.SaveItem(built.MapId, linking.get());

        TCtlTableInterface& control = *db.GetCtlTable();
        auto category = qarn::Adopt(new TCategoryInfo());
        category->Name = "Limits";
        built.CategoryId = control.AddCategory(built.MapId, category.get());
        for (const auto& [itemId, groupId] :
             {std::pair{built.ItemIds[0], top->GroupId}, std::pair{built.ItemIds[2], sub->GroupId},
              std::pair{std::int32_t{0}, sub->GroupId}}) {
            auto value = qarn::Adopt(new TControlInfo());
            value->CategoryId = built.CategoryId;
            value->ItemId = itemId;
            value->GroupId = groupId;
            value->Levels = {4500, 5000, 5500, 6000, static_cast<std::int16_t>(itemId % 1000)};
            value->DescriptionLines().Add("control " + std::to_string(itemId));
            control.AddControlValue(built.MapId, value.get());
        }
        EXPECT_TRUE(db.CloseModel(built.MapId));
        return built;
    }

    static std::vector<std::int32_t> ItemIdsOf(TDataTypesbaseInterface& db, std::int32_t mapId) {
        auto ids = qarn::Adopt(db.GetElmTable()->GetItemIds(mapId));
        std::vector<std::int32_t> out;
        for (int i = 0; i < ids->Count(); ++i)
            out.push_back(ids->Get(i));
        return out;
    }

    // The stored bytes of an item.
    static std::string ItemBytes(morvane::TElementData& item) {
        TElementDataStreamer streamer;
        return streamer.WriteElement(item)->Stream->Bytes();
    }

    // Compares the copy copyId in target with the model of built in source:
    // groups, every item (ids mapped through the ascending order of both id
    // lists, links mapped the same way, the outside link cleared) and the
    // control values. Answers the old -> new item id map.
    static std::map<std::int32_t, std::int32_t> ExpectCopyEqual(TDataTypesbaseInterface& source,
                                                                const TBuiltModel& built,
                                                                TDataTypesbaseInterface& target,
                                                                std::int32_t copyId) {
        std::map<std::int32_t, std::int32_t> idMap;
        EXPECT_TRUE(source.OpenModel(built.MapId));
        EXPECT_TRUE(target.OpenModel(copyId));
        auto groupsOf = [](TDataTypesbaseInterface& db, std::int32_t mapId) {
            auto list = qarn::Adopt(db.GetGrpTable()->GetGroupList(mapId));
            std::vector<std::string> out;
            for (int i = 0; i < list->Count(); ++i) {
                TGroupInfo* group = list->GetItem(i);
                out.push_back(std::to_string(group->GroupId) + "/" +
                              std::to_string(group->ParentId) + " " + group->Name + " " +
                              std::to_string(group->D1) + " " + group->MemoLines().GetText());
            }
            return out;
        };
        EXPECT_EQ(groupsOf(source, built.MapId), groupsOf(target, copyId));

        const std::vector<std::int32_t> oldIds = ItemIdsOf(source, built.MapId);
        const std::vector<std::int32_t> newIds = ItemIdsOf(target, copyId);
        EXPECT_EQ(oldIds.size(), newIds.size());
        for (std::size_t i = 0; i < oldIds.size() && i < newIds.size(); ++i)
            idMap[oldIds[i]] = newIds[i];
        auto mapped = [&](std::int32_t id) { return id == 0 || !idMap.count(id) ? 0 : idMap[id]; };
        for (const auto& [oldId, newId] : idMap) {
            auto original = qarn::Adopt(source.GetElmTable()->LoadItem(built.MapId, oldId));
            auto copied = qarn::Adopt(target.GetElmTable()->LoadItem(copyId, newId));
            EXPECT_TRUE(original && copied);
            if (!original || !copied)
                continue;
            TAttributesInfo& links = *original->GetAttributesInfo();
            links.LinkedId1 = mapped(links.LinkedId1);
            links.LinkedId2 = mapped(links.LinkedId2);
            links.LinkedId3 = mapped(links.LinkedId3);
            EXPECT_EQ(ItemBytes(*original), ItemBytes(*copied)) << "item " << oldId;
        }

        auto valuesOf = [&](TDataTypesbaseInterface& db, std::int32_t mapId, bool map) {
            TCtlTableInterface& control = *db.GetCtlTable();
            std::vector<std::string> out;
            auto categories = qarn::Adopt(control.GetCategoryIds(mapId));
            for (int i = 0; i < categories->Count(); ++i)
                out.push_back(std::to_string(categories->Get(i)) + " " +
                              control.GetCategory(mapId, categories->Get(i))->Name);
            auto ids = qarn::Adopt(control.GetControlValueIds(mapId));
            for (int i = 0; i < ids->Count(); ++i) {
                TControlInfo* value = control.GetControlValue(mapId, ids->Get(i));
                std::string text = std::to_string(value->CategoryId) + " " +
                                   std::to_string(map ? mapped(value->ItemId) : value->ItemId) +
                                   " " + std::to_string(value->GroupId);
                for (const std::int16_t level : value->Levels)
                    text += " " + std::to_string(level);
                out.push_back(text + " " + value->DescriptionLines().GetText());
            }
            return out;
        };
        EXPECT_EQ(valuesOf(source, built.MapId, true), valuesOf(target, copyId, false));
        EXPECT_TRUE(source.CloseModel(built.MapId));
        EXPECT_TRUE(target.CloseModel(copyId));
        return idMap;
    }

    // Ids of the entries below parent, in list order.
    static std::vector<std::int32_t> Children(TDataTypesbaseInterface& db, std::int32_t parent) {
        auto all = qarn::Adopt(db.GetMapTable()->GetMapList());
        auto children = qarn::Adopt(all->ChildrenOf(parent, false));
        std::vector<std::int32_t> ids;
        for (int i = 0; i < children->Count(); ++i)
            ids.push_back(children->GetItem(i)->MapId);
        return ids;
    }

    static std::string DescriptionOf(TDataTypesbaseInterface& db, std::int32_t mapId) {
        TMapInfo* info = db.GetMapTable()->GetMapInfo(mapId);
        return info ? info->Description : std::string("<none>");
    }

    static bool HasExportEntry(TDataTypesbaseInterface& db, std::int32_t mapId) {
        return db.GetMapTable()->GetMapInfo(mapId)->DataList().IndexOf(kExportEntry) >= 0;
    }

    // The exchange bookkeeping of a model, read as the exporter reads it.
    static qarn::TReleasePtr<TExchangeInfo> ExchangeOf(TDataTypesbaseInterface& db,
                                                       std::int32_t mapId) {
        TMapDataList& data = db.GetMapTable()->GetMapInfo(mapId)->DataList();
        auto exchange = qarn::Adopt(new TExchangeInfo());
        const int index = data.IndexOf(kExportEntry);
        EXPECT_GE(index, 0);
        if (index < 0)
            return exchange;
        data.GetItem(index).Stream().SetPosition(0);
        EXPECT_TRUE(
            exchange->LoadFromStream(data.GetItem(index).Stream(), db.GetModelFolder(mapId)));
        return exchange;
    }

    // Every file and folder below folder, relative to it.
    static std::set<std::string> Tree(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.insert(fs::relative(entry.path(), folder).string());
        return names;
    }

private:
    std::vector<std::unique_ptr<TDataTypesbase>> projects_;
};

} // namespace db51::test
