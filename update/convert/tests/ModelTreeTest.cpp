// The model-tree conversion of a 5.0 project made by the 5.0 library's table
// classes into a new project of the real 5.1 library, read back through it.
#include "qarn/ReleasePtr.h"
#include <DatedFile.h>
#include <FileBytes.h>
#include <PxlibCheck.h>
#include <RecordingStatusLine.h>
#include <ScratchDir.h>
#include <contracts/db50/Elm_Intf.h>
#include <contracts/db50/GeoInfo.h>
#include <contracts/db50/Top_Intf.h>
#include <contracts/db51/Ctl_Intf.h>
#include <contracts/db51/Elm_Intf.h>
#include <contracts/db51/Exports.h>
#include <contracts/db51/Grp_Intf.h>
#include <contracts/db51/Map_Intf.h>
#include <contracts/elements/ElemData.h>
#include <morvane/ElemBuf.h>
#include <morvane/MainHub.h>
#include <morvane/ModelConversion.h>
#include <morvane/ZTaElement.h>
#include <plat/Files.h>
#include <plat/ui/Headless.h>
#include <qarn/ModelFolder.h>
#include <testing/Project50Builder.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace morvane;

class TProgressView : public TUpdateRunView {
public:
    void SetCaption(const std::string&) override {}
    void ShowProgressPage(bool) override {}
    void SetCloseEnabled(bool) override {}
    void SetUpdateEnabled(bool) override {}
    void SetProgressMax(int max) override { this->Max = max; }
    void SetProgressPosition(int position) override { this->Position = position; }

    int Max = -1;
    int Position = -1;
};

// The old project's models with all their items, loaded through the 5.0
// library's element table as the program's 5.0 client layer loads them.
class TLibraryModels : public TOldProjectModels {
public:
    explicit TLibraryModels(testing::TProject50Builder& project) : project_(project) {}
    ~TLibraryModels() override {
        for (auto& [MapId, Items] : loaded_)
            Drop(Items);
    }

    db50::TMapTableInterface& MapTable() override { return project_.Maps(); }
    db50::TGrpTableInterface& GrpTable() override { return project_.Groups(); }
    db50::TCtlTableInterface& CtlTable() override { return project_.Controls(); }
    db50::TMapMethodTableInterface& MapMethodTable() override { return project_.MethodRecords(); }
    fs::path ProjectPath() override { return project_.Folder(); }
    bool OpenModel(std::int32_t mapId) override {
        if (Refused.count(mapId) || !project_.OpenModel(mapId))
            return false;
        db50::TElmTableInterface& elements = project_.Items();
        db50::TTopTableInterface& top = *elements.GetTopTable();
        std::vector<std::int32_t> ids;
        top.FirstElement(mapId);
        db50::TElmTopRec rec;
        while (top.NextElement(rec))
            if (rec.ElmId > 0)
                ids.push_back(rec.ElmId);
        top.EndElements();
        std::map<std::int32_t, db50::TElementData*>& items = loaded_[mapId];
        for (std::int32_t id : ids)
            if (db50::TElementData* item = elements.LoadElement(mapId, id))
                items[id] = item;
        return true;
    }
    bool CloseModel(std::int32_t mapId) override {
        ++Closes[mapId];
        const bool open = loaded_.count(mapId) != 0;
        if (open) {
            Drop(loaded_[mapId]);
            loaded_.erase(mapId);
            project_.CloseModel(mapId);
        }
        return open;
    }
    std::vector<db50::TElementData*> ModelItems(std::int32_t mapId) override {
        std::vector<db50::TElementData*> items;
        for (auto& [Id, Item] : loaded_[mapId])
            items.push_back(Item);
        return items;
    }

    std::set<std::int32_t> Refused; // models whose open is refused
    void ReleaseItem(std::int32_t mapId, std::int32_t id) override {
        auto& items = loaded_[mapId];
        const auto item = items.find(id);
        ASSERT_NE(item, items.end()) << "released twice or never loaded: " << id;
        Released.emplace_back(mapId, id);
        item->second->Release();
        items.erase(item);
    }

    std::map<std::int32_t, int> Closes; // calls of CloseModel by model
    // (model, item) in the order the conversion let them go.
    std::vector<std::pair<std::int32_t, std::int32_t>> Released;

private:
    static void Drop(std::map<std::int32_t, db50::TElementData*>& items) {
        for (auto& [Id, Item] : items)
            Item->Release();
        items.clear();
    }

    testing::TProject50Builder& project_;
    std::map<std::int32_t, std::map<std::int32_t, db50::TElementData*>> loaded_;
};

class ModelTree : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "old");
        fs::create_directories(root_ / "new");
        fs::create_directories(root_ / "config");
        ::setenv("ZT_CONFIG_DIR", (root_ / "config").c_str(), 1);

        old_ = std::make_unique<testing::TProject50Builder>(root_ / "old");

        new51_ = GetZantorDatabase();
        SetStatusLine(&status_);
        SetApplication(&host_);
        wrapper_ = new TDataTypesbaseWrapper(new51_, &status_);
        Database51 = wrapper_;
        ASSERT_TRUE(wrapper_->CreateNewDatabase(root_ / "new", "Nieuw project"));
        ASSERT_TRUE(wrapper_->Open(root_ / "new"));
    }
    void TearDown() override {
        models_.reset();
        if (wrapper_) {
            wrapper_->Close();
            ReleaseAllZTaElements();
            Database51 = nullptr;
            delete wrapper_;
            new51_->Release();
            FreeMainComHub();
        }
        old_.reset();
    }

    std::int32_t AddMap(std::uint8_t type, std::int32_t parent, const std::string& name,
                        std::int16_t method = 513) {
        const std::int32_t id = old_->AddMap(type, parent, name, method);
        EXPECT_GT(id, 0) << name;
        return id;
    }

    // An item of the old model with three links, its point placed by x. An id
    // of 0 makes a new item; an item of another model with id appears in this
    // model too.
    std::int32_t AddItem(std::int32_t mapId, std::uint16_t type, std::int16_t method,
                         std::int32_t group, std::int32_t x, std::int32_t link = 0,
                         std::int32_t id = 0) {
        db50::TElementData* item = new db50::TSingleElementData(type, mapId, id, method);
        item->SetGroupId(group);
        auto* info = new db50::TElmInfo;
        info->ShortName = "I" + std::to_string(x);
        info->Text = "item";
        item->SetElmInfo(info);
        auto* attributes = new db50::TAttributesInfo;
        attributes->SetDataSize(600);
        for (std::size_t i = 0; i < attributes->Data.size(); ++i)
            attributes->Data[i] = static_cast<std::uint8_t>(i + x);
        attributes->LinkedId1 = link;
        item->SetAttributesInfo(attributes);
        auto* geo = new db50::TGeoInfo;
        geo->ShapeType = 1;
        geo->AddLPoint({x * 100, 5000, -2000000, 150});
        item->SetGeoInfo(geo, 0);
        const std::int32_t saved = old_->SaveItem(*item);
        item->Release();
        return saved;
    }

    std::int32_t AddGroup(std::int32_t mapId, std::int32_t parent, const std::string& name) {
        db50::TGroupInfo group;
        group.ParentId = parent;
        group.Name = name;
        group.D1 = 11;
        return old_->AddGroup(mapId, group);
    }

    // A model under a folder "Top" with a group, an item outside the group,
    // one in it, and a category with a control value on the grouped item;
    // the model's old id.
    std::int32_t AddModelWithControlValue() {
        const std::int32_t top = AddMap(0, 0, "Top");
        const std::int32_t model = AddMap(2, top, "Model", 258);
        EXPECT_TRUE(old_->OpenModel(model));
        const std::int32_t group = AddGroup(model, 0, "Group");
        AddItem(model, 200, 258, 0, 10);
        db50::TControlInfo value;
        value.MapId = model;
        value.CategoryId = old_->AddCategory(model, "Eis");
        value.ItemId = AddItem(model, 200, 258, group, 20);
        value.GroupId = group;
        value.Levels = {5000, 4000, 3000, 2000, 1000};
        old_->AddControlValue(value);
        old_->CloseModel(model);
        return model;
    }

    void Convert() {
        models_ = std::make_unique<TLibraryModels>(*old_);
        converter_ = std::make_unique<TModelConverter>(*models_, *wrapper_, status_, view_);
        converter_->ConvertModelTree();
    }

    // The entry's files as the old project keeps them in its model folder.
    fs::path OldModelFolder(std::int32_t mapId) const {
        return old_->Folder() / qarn::ModelFolderName(mapId);
    }
    void RemoveOldFiles(std::int32_t mapId, const std::string& mask) {
        for (const plat::TFileEntry& file : plat::ListFolder(OldModelFolder(mapId), mask))
            fs::remove(OldModelFolder(mapId) / file.Name);
    }

    // The cached items of an open new model, by type.
    std::map<std::uint16_t, TElementData*> ItemsByType(std::int32_t mapId) {
        std::map<std::uint16_t, TElementData*> items;
        TElementDataList* list = wrapper_->GetElmTable()->GetModelItems(mapId);
        for (int i = 0; i < list->Count(); ++i) {
            auto* item = static_cast<TElementData*>(list->Get(i));
            items[item->ItemType] = item;
        }
        list->Release();
        return items;
    }

    // The new project's records, by description.
    std::map<std::string, db51::TMapInfo*> NewMaps() {
        std::map<std::string, db51::TMapInfo*> maps;
        db51::TMapTableInterface& table = *wrapper_->GetMapTable();
        for (int i = 0; i < table.GetMapCount(); ++i) {
            db51::TMapInfo* info = table.GetMapAt(i);
            maps[info->Description] = info;
        }
        return maps;
    }

    TScratchDir scratch_{"morvane_convert"};
    const fs::path root_ = scratch_.Path();
    std::unique_ptr<testing::TProject50Builder> old_;
    db51::TDataTypesbaseInterface* new51_ = nullptr;
    TDataTypesbaseWrapper* wrapper_ = nullptr;
    TRecordingStatusLine status_{2, 1};
    plat::ui::THeadlessUiHost host_;
    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter presenterScope_{presenter_};
    TProgressView view_;
    std::unique_ptr<TLibraryModels> models_;
    std::unique_ptr<TModelConverter> converter_;
};

TEST_F(ModelTree, KeepsTheHierarchyOfTopEntriesFoldersAndModels) {
    const std::int32_t top = AddMap(0, 0, "Top");
    const std::int32_t folder = AddMap(1, top, "Folder");
    const std::int32_t inner = AddMap(1, folder, "Inner folder");
    AddMap(2, inner, "Deep model");
    AddMap(2, folder, "Model");
    AddMap(2, top, "Model under top");
    Convert();

    auto maps = NewMaps();
    ASSERT_EQ(maps.size(), 6u);
    EXPECT_EQ(maps["Top"]->ParentId, 0);
    EXPECT_EQ(maps["Folder"]->ParentId, maps["Top"]->MapId);
    EXPECT_EQ(maps["Inner folder"]->ParentId, maps["Folder"]->MapId);
    EXPECT_EQ(maps["Deep model"]->ParentId, maps["Inner folder"]->MapId);
    EXPECT_EQ(maps["Model"]->ParentId, maps["Folder"]->MapId);
    EXPECT_EQ(maps["Model under top"]->ParentId, maps["Top"]->MapId);
    EXPECT_EQ(maps["Model"]->MapType, db51::mtModel);
    EXPECT_EQ(view_.Max, 6);
    EXPECT_EQ(view_.Position, 6);
}

TEST_F(ModelTree, ModelThatCannotBeOpenedFailsTheConversionNamingIt) {
    const std::int32_t top = AddMap(0, 0, "Top");
    const std::int32_t folder = AddMap(1, top, "Folder");
    const std::int32_t model = AddMap(2, folder, "Wegen");
    models_ = std::make_unique<TLibraryModels>(*old_);
    models_->Refused.insert(model);
    TModelConverter failing(*models_, *wrapper_, status_, view_);
    try {
        failing.ConvertModelTree();
        ADD_FAILURE() << "the conversion went on without the model";
    } catch (const plat::Exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Model 'Wegen' (" + qarn::ModelFolderName(model) + ") kon niet worden geopend");
    }
}

// An entry whose header file cannot be read stays out of the new project
// with everything below it, the rest is converted, and each entry left out
// is named as what it is, with its name and folder.
TEST_F(ModelTree, AnEntryWithoutItsHeaderIsLeftOutWithItsSubTreeAndNamed) {
    const std::int32_t noord = AddMap(0, 0, "Noord \xE9\xE9n");
    const std::int32_t wegen = AddMap(1, noord, "Wegen");
    const std::int32_t wegen2004 = AddMap(2, wegen, "Wegen 2004");
    const std::int32_t oud = AddMap(1, wegen, "Oud");
    const std::int32_t wegen1999 = AddMap(2, oud, "Wegen 1999");
    const std::int32_t industrie = AddMap(2, noord, "Industrie");
    const std::int32_t zuid = AddMap(0, 0, "Zuid");
    AddMap(2, zuid, "Spoor");
    const auto named = [](const char* kind, const std::string& name, std::int32_t id) {
        return std::string(kind) + " '" + name + "' (" + qarn::ModelFolderName(id) + ")";
    };
    const std::string noordText = named("Hoofdmap", "Noord \u00e9\u00e9n", noord);
    const std::string wegenText = named("Folder", "Wegen", wegen);
    const std::string unreadable = ": niet overgezet, het bestand MAPINFO.DAT is onleesbaar";
    const std::string belowNoord = ": niet overgezet, het ligt onder " + noordText;
    const std::string belowWegen = ": niet overgezet, het ligt onder " + wegenText;
    struct Case {
        std::int32_t Damaged;
        std::set<std::string> Converted;
        std::vector<std::string> LeftOut;
    };
    const Case cases[] = {
        {noord,
         {"Zuid", "Spoor"},
         {noordText + unreadable, wegenText + belowNoord, named("Folder", "Oud", oud) + belowNoord,
          named("Model", "Wegen 1999", wegen1999) + belowNoord,
          named("Model", "Wegen 2004", wegen2004) + belowNoord,
          named("Model", "Industrie", industrie) + belowNoord}},
        {wegen,
         {"Noord \xE9\xE9n", "Industrie", "Zuid", "Spoor"},
         {wegenText + unreadable, named("Folder", "Oud", oud) + belowWegen,
          named("Model", "Wegen 1999", wegen1999) + belowWegen,
          named("Model", "Wegen 2004", wegen2004) + belowWegen}},
        {wegen2004,
         {"Noord \xE9\xE9n", "Wegen", "Oud", "Wegen 1999", "Industrie", "Zuid", "Spoor"},
         {named("Model", "Wegen 2004", wegen2004) + unreadable}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.LeftOut.front());
        const fs::path header = *plat::ResolveExisting(OldModelFolder(c.Damaged) / "MAPINFO.DAT");
        const std::string bytes = ReadFileBytes(header);
        fs::remove(header);

        Convert();
        std::set<std::string> converted;
        for (const auto& [name, info] : NewMaps())
            converted.insert(name);
        EXPECT_EQ(converted, c.Converted);
        EXPECT_EQ(converter_->LeftOut(), c.LeftOut);

        WriteFileBytes(header, bytes);
        // A new project for the next case.
        ASSERT_TRUE(wrapper_->Close());
        fs::remove_all(root_ / "new");
        fs::create_directories(root_ / "new");
        ASSERT_TRUE(wrapper_->CreateNewDatabase(root_ / "new", "Nieuw project"));
        ASSERT_TRUE(wrapper_->Open(root_ / "new"));
    }
}

// An entry whose header file is there but does not parse converts with the
// default record merged with its MAP row, and so does everything below it;
// the defaults are named.
TEST_F(ModelTree, AnEntryWithARefusedHeaderConvertsWithItsSubTreeAndIsNamed) {
    const std::int32_t noord = AddMap(0, 0, "Noord");
    const std::int32_t wegen = AddMap(1, noord, "Wegen");
    AddMap(2, wegen, "Wegen 2004");
    WriteFileBytes(*plat::ResolveExisting(OldModelFolder(noord) / "MAPINFO.DAT"), "MAPINFO");

    Convert();
    std::set<std::string> converted;
    for (const auto& [name, info] : NewMaps())
        converted.insert(name);
    EXPECT_EQ(converted, (std::set<std::string>{"Noord", "Wegen", "Wegen 2004"}));
    EXPECT_EQ(converter_->LeftOut(),
              std::vector<std::string>{"Hoofdmap 'Noord' (" + qarn::ModelFolderName(noord) +
                                       "): met standaardwaarden voor de gegevens uit "
                                       "MAPINFO.DAT overgezet, het bestand is onleesbaar"});
}

// A model whose group table is gone converts without groups; that is said.
TEST_F(ModelTree, AModelWithoutItsGroupTableIsConvertedWithoutGroupsAndNamed) {
    const std::int32_t model = AddMap(2, AddMap(0, 0, "Top"), "Wegen");
    ASSERT_TRUE(old_->OpenModel(model));
    AddItem(model, 200, 513, AddGroup(model, 0, "Groep"), 10);
    old_->CloseModel(model);
    RemoveOldFiles(model, "GROUP.*");

    Convert();
    EXPECT_EQ(converter_->LeftOut(),
              std::vector<std::string>{"Model 'Wegen' (" + qarn::ModelFolderName(model) +
                                       "): zonder groepen overgezet, de groepentabel GROUP.DB "
                                       "ontbreekt"});
    const std::int32_t newModel = NewMaps()["Wegen"]->MapId;
    ASSERT_TRUE(wrapper_->OpenModel(newModel));
    const auto items = ItemsByType(newModel);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.begin()->second->GetGroupId(), 0);
    wrapper_->CloseModel(newModel);

    // Each conversion tells of its own run only: the group table is there now.
    converter_->ConvertModelTree();
    EXPECT_TRUE(converter_->LeftOut().empty());
}

TEST_F(ModelTree, ItemsGroupsLinksAndIdReuseAcrossModels) {
    const std::int32_t top = AddMap(0, 0, "Top");
    const std::int32_t folder = AddMap(1, top, "Folder");
    const std::int32_t first = AddMap(2, folder, "First", 1538);
    const std::int32_t second = AddMap(2, folder, "Second", 1538);
    const std::int32_t third = AddMap(2, folder, "Third", 513);

    ASSERT_TRUE(old_->OpenModel(first));
    const std::int32_t parent = AddGroup(first, 0, "Parent");
    const std::int32_t child = AddGroup(first, parent, "Child");
    const std::int32_t source = AddItem(first, 3100, 1538, child, 10);
    const std::int32_t linked = AddItem(first, 200, 1538, parent, 20, source);
    old_->CloseModel(first);
    // The same item in two more models: under 1538 it becomes 1400 as in the
    // first model, under 513 it stays 3100.
    for (std::int32_t model : {second, third}) {
        ASSERT_TRUE(old_->OpenModel(model));
        AddItem(model, 3100, model == second ? 1538 : 513, 0, 10, 0, source);
        AddItem(model, 200, 1538, 0, 30, linked);
        old_->CloseModel(model);
    }

    Convert();
    auto maps = NewMaps();

    ASSERT_TRUE(wrapper_->OpenModel(maps["First"]->MapId));
    auto items = ItemsByType(maps["First"]->MapId);
    ASSERT_EQ(items.size(), 2u);
    TElementData* newSource = items[1400];
    TElementData* newLinked = items[200];
    ASSERT_TRUE(newSource && newLinked);
    EXPECT_EQ(newSource->GetAttributesInfo()->DataSize(), 611);
    EXPECT_EQ(newSource->GetElmInfo()->ShortName(), "I10");
    EXPECT_EQ(newLinked->GetAttributesInfo()->DataSize(), 600);
    EXPECT_EQ(newLinked->GetAttributesInfo()->LinkedId1, newSource->GetId());
    EXPECT_EQ(newLinked->GetGeoInfo()->GetLPoint(0), (TGeoLPoint{2000, 5000, -2000000, 150}));
    // The stored item carries the new link too.
    db51::TElmTableInterface& stored = *new51_->GetElmTable();
    TElementData* storedLinked = stored.LoadItem(maps["First"]->MapId, newLinked->GetId());
    ASSERT_NE(storedLinked, nullptr);
    EXPECT_EQ(storedLinked->GetAttributesInfo()->LinkedId1, newSource->GetId());
    storedLinked->Release();

    // Groups: the child hangs under the converted parent.
    db51::TGroupInfo* newChild =
        wrapper_->GetGrpTable()->GetGroup(maps["First"]->MapId, newSource->GetGroupId());
    ASSERT_NE(newChild, nullptr);
    EXPECT_EQ(newChild->Name, "Child");
    EXPECT_EQ(newChild->ParentId, newLinked->GetGroupId());
    EXPECT_EQ(newChild->D1, 11);
    const std::int32_t sourceId = newSource->GetId();
    wrapper_->CloseModel(maps["First"]->MapId);

    for (const char* name : {"Second", "Third"}) {
        SCOPED_TRACE(name);
        const bool sameType = std::string(name) == "Second";
        ASSERT_TRUE(wrapper_->OpenModel(maps[name]->MapId));
        items = ItemsByType(maps[name]->MapId);
        TElementData* shared = items[sameType ? 1400 : 3100];
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->GetId() == sourceId, sameType);
        EXPECT_EQ(shared->GetAttributesInfo()->DataSize(), sameType ? 611 : 600);
        ASSERT_NE(items[200], nullptr);
        EXPECT_EQ(items[200]->GetAttributesInfo()->LinkedId1, 0) << "its link pointed outside";
        TElementData* stored200 = stored.LoadItem(maps[name]->MapId, items[200]->GetId());
        EXPECT_EQ(stored200->GetAttributesInfo()->LinkedId1, 0);
        stored200->Release();
        wrapper_->CloseModel(maps[name]->MapId);
    }
}

// The conversion hands each old item back as soon as its new item is stored,
// once, and the new items still carry what the old ones held.
TEST_F(ModelTree, EachOldItemIsReleasedOnceConverted) {
    const std::int32_t top = AddMap(0, 0, "Top");
    const std::int32_t model = AddMap(2, top, "Model", 1538);
    ASSERT_TRUE(old_->OpenModel(model));
    const std::int32_t source = AddItem(model, 3100, 1538, 0, 10);
    const std::int32_t linked = AddItem(model, 200, 1538, 0, 20, source);
    old_->CloseModel(model);

    Convert();

    // Closing a model that is not open stops at the first answer that says so.
    EXPECT_EQ(models_->Closes[model], 2) << "one before its open, one after its conversion";
    EXPECT_EQ(models_->Released, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                                     {model, source}, {model, linked}}));
    auto maps = NewMaps();
    ASSERT_TRUE(wrapper_->OpenModel(maps["Model"]->MapId));
    auto items = ItemsByType(maps["Model"]->MapId);
    ASSERT_TRUE(items[1400] && items[200]);
    EXPECT_EQ(items[1400]->GetElmInfo()->ShortName(), "I10");
    EXPECT_EQ(items[200]->GetAttributesInfo()->LinkedId1, items[1400]->GetId());
    EXPECT_EQ(items[200]->GetGeoInfo()->GetLPoint(0), (TGeoLPoint{2000, 5000, -2000000, 150}));
    wrapper_->CloseModel(maps["Model"]->MapId);
}

TEST_F(ModelTree, RoadSurfacesCategoriesControlValuesAndPrintFiles) {
    const std::int32_t top = AddMap(0, 0, "Top");
    const std::int32_t folder = AddMap(1, top, "Folder");
    const std::int32_t model = AddMap(2, folder, "Model", 258);

    ASSERT_TRUE(old_->OpenModel(model));
    const std::int32_t group = AddGroup(model, 0, "Group");
    const std::int32_t item = AddItem(model, 200, 258, group, 10);
    const std::int32_t wanted = old_->AddCategory(model, "Eis");
    old_->AddCategory(model, "Advies");
    db50::TControlInfo value;
    value.MapId = model;
    value.CategoryId = wanted;
    value.ItemId = item;
    value.GroupId = group;
    value.DescriptionLines = {"grens"};
    value.Levels = {5000, 4000, 3000, 2000, 1000};
    old_->AddControlValue(value);
    value.ItemId = 987654; // no such item in the model: dropped
    old_->AddControlValue(value);

    qarn::TReleasePtr<db50::TMapMethodInfo> surfaces(new db50::TMapMethodInfo);
    surfaces->MapId = model;
    surfaces->TypeId = 0;
    surfaces->RecordSize = 639;
    std::vector<std::uint8_t> record(639);
    for (int r = 0; r < 2; ++r) {
        for (std::size_t i = 0; i < record.size(); ++i)
            record[i] = static_cast<std::uint8_t>(r + i * 3);
        surfaces->AddRecord(record.data());
    }
    old_->WriteMethodRecords(*surfaces);
    old_->CloseModel(model);

    char printName[16];
    for (int n = 1; n <= 2; ++n) {
        std::snprintf(printName, sizeof printName, "%08X.P0%d", static_cast<unsigned>(model), n);
        WriteDatedFile(root_ / "old" / printName, "print " + std::to_string(n), 2004, 3, 3);
    }

    Convert();
    db51::TMapInfo* info = NewMaps()["Model"];
    ASSERT_NE(info, nullptr);
    const std::int32_t newModel = info->MapId;
    const int entry = info->DataList().IndexOf("ROADSURFACES");
    ASSERT_GE(entry, 0);
    const std::string bytes = info->DataList().GetItem(entry).Stream().Bytes();
    ASSERT_EQ(bytes.size(), 24u + 2 * 639 + 2);
    EXPECT_EQ(bytes.substr(24, 2 * 639), surfaces->Bytes());
    EXPECT_EQ(info->CalcSpec().MethodData().GetSize(), 16);

    ASSERT_TRUE(wrapper_->OpenModel(newModel));
    db51::TCtlTableInterface& controls = *wrapper_->GetCtlTable();
    qarn::TReleasePtr<qarn::TLongIntListCom> categories(controls.GetCategoryIds(newModel));
    ASSERT_EQ(categories->Count(), 2);
    qarn::TReleasePtr<qarn::TLongIntListCom> ids(controls.GetControlValueIds(newModel));
    ASSERT_EQ(ids->Count(), 1);
    db51::TControlInfo* control = controls.GetControlValue(newModel, ids->Get(0));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(controls.GetCategory(newModel, control->CategoryId)->Name, "Eis");
    auto items = ItemsByType(newModel);
    ASSERT_NE(items[200], nullptr);
    EXPECT_EQ(control->ItemId, items[200]->GetId());
    EXPECT_EQ(control->GroupId, items[200]->GetGroupId());
    EXPECT_EQ(control->DescriptionLines().Get(0), "grens");
    const std::int16_t levels[] = {4000, 3000, 2000, 1000, 5000};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(control->Levels[i], levels[i]) << i;

    const fs::path newFolder = wrapper_->GetModelFolder(newModel);
    EXPECT_TRUE(fs::exists(newFolder / "2004-3-3-#1.prn"));
    EXPECT_TRUE(fs::exists(newFolder / "2004-3-3-#2.prn"));
    wrapper_->CloseModel(newModel);
}

// The project read back (closed and opened again) is compared with what the
// conversion stored: whole, it has no difference; an item and a category
// (with its control value) lost on the way are named with their model.
TEST_F(ModelTree, TheProjectReadBackIsComparedWithWhatWasStored) {
    const std::int32_t model = AddModelWithControlValue();
    Convert();
    const auto readBack = [&] {
        wrapper_->Close();
        EXPECT_TRUE(wrapper_->Open(root_ / "new"));
        return converter_->Differences();
    };
    EXPECT_EQ(readBack(), std::vector<std::string>{});

    const std::int32_t newModel = NewMaps()["Model"]->MapId;
    ASSERT_TRUE(new51_->OpenModel(newModel));
    qarn::TReleasePtr<qarn::TLongIntListCom> items(new51_->GetElmTable()->GetItemIds(newModel));
    new51_->GetElmTable()->DeleteItem(newModel, items->Get(0));
    qarn::TReleasePtr<qarn::TLongIntListCom> categories(
        new51_->GetCtlTable()->GetCategoryIds(newModel));
    new51_->GetCtlTable()->DeleteCategory(newModel, categories->Get(0));
    ASSERT_TRUE(new51_->CloseModel(newModel));
    EXPECT_EQ(readBack(),
              std::vector<std::string>{"Model 'Model' (" + qarn::ModelFolderName(model) +
                                       ") in het nieuwe project: 1 van 2 items ontbreken, 1 van 1 "
                                       "categorieën ontbreken, 1 van 1 controlewaarden ontbreken"});
}

#ifdef ZT_HAVE_PXLIB
// The Paradox tables of the new project after the conversion of a tree of
// models with many items, as pxlib reads them: every table, every row and
// index. The items, groups and control values go into blob-table files; the
// Paradox tables are the project's identity, registers and measurements and
// each model's result tables.
TEST_F(ModelTree, TheNewProjectsTablesReadAsPxlibReadsThem) {
    const std::int32_t top = AddMap(0, 0, "Top");
    for (const char* name : {"Wegen", "Industrie"}) {
        const std::int32_t model = AddMap(2, top, name, 1538);
        ASSERT_TRUE(old_->OpenModel(model));
        const std::int32_t group = AddGroup(model, 0, "Groep");
        for (int x = 1; x <= 500; ++x)
            AddItem(model, 200, 1538, x % 2 ? group : 0, x);
        old_->CloseModel(model);
    }
    Convert();
    wrapper_->Close();

    const std::vector<pdxtest::TTableFigures> read = pdxtest::ReadTablesWithPxlib(root_ / "new", 0);
    std::set<std::string> names;
    for (const pdxtest::TTableFigures& table : read) {
        const std::string name = fs::relative(table.File, root_ / "new").string();
        names.insert(name);
        RecordProperty(name, pdxtest::Describe(table));
    }
    for (const char* table : {"DBID.DB", "OPENDB.DB", "OPENMAP.DB", "MEASRMNT.DB"})
        EXPECT_EQ(names.count(table), 1u) << table;
    ASSERT_TRUE(wrapper_->Open(root_ / "new"));
}
#endif

// Each kind of stored record lost from the files of the closed project is
// found and named with the count of its kind; the library drops the control
// values of a lost group or category with it. The item lost is the one
// without a control value.
struct TLoss {
    const char* Name;
    // Removes one record of the open new model through the 5.1 library.
    std::function<void(db51::TDataTypesbaseInterface&, std::int32_t)> Remove;
    const char* Difference;
};

std::int32_t FirstOf(qarn::TLongIntListCom* ids) {
    qarn::TReleasePtr<qarn::TLongIntListCom> owned(ids);
    return owned->Get(0);
}

class ModelTreeLoss : public ModelTree, public ::testing::WithParamInterface<TLoss> {};

TEST_P(ModelTreeLoss, IsNamedWithItsModel) {
    const std::int32_t model = AddModelWithControlValue();
    Convert();

    const std::int32_t newModel = NewMaps()["Model"]->MapId;
    wrapper_->Close();
    ASSERT_TRUE(new51_->Open(root_ / "new"));
    ASSERT_TRUE(new51_->OpenModel(newModel));
    GetParam().Remove(*new51_, newModel);
    ASSERT_TRUE(new51_->CloseModel(newModel));
    ASSERT_TRUE(new51_->Close());

    ASSERT_TRUE(wrapper_->Open(root_ / "new"));
    EXPECT_EQ(converter_->Differences(),
              std::vector<std::string>{"Model 'Model' (" + qarn::ModelFolderName(model) +
                                       ") in het nieuwe project: " + GetParam().Difference});
}

INSTANTIATE_TEST_SUITE_P(
    Losses, ModelTreeLoss,
    ::testing::Values(TLoss{"Item",
                            [](db51::TDataTypesbaseInterface& db, std::int32_t model) {
                                db.GetElmTable()->DeleteItem(
                                    model, FirstOf(db.GetElmTable()->GetItemIds(model)));
                            },
                            "1 van 2 items ontbreken"},
                      // The first item's record, in the file, made to name
                      // another id.
                      TLoss{"DamagedItem",
                            [](db51::TDataTypesbaseInterface& db, std::int32_t model) {
                                std::fstream file(db.GetModelFolder(model) / "ELEMENTS.BTB",
                                                  std::ios::in | std::ios::out | std::ios::binary);
                                file.seekp(4096);
                                file.write("\xff\xff\xff\x7f", 4);
                                ASSERT_TRUE(file.good());
                            },
                            "1 van 2 items ontbreken"},
                      TLoss{"Group",
                            [](db51::TDataTypesbaseInterface& db, std::int32_t model) {
                                db.GetGrpTable()->DeleteGroup(
                                    model,
                                    FirstOf(db.GetGrpTable()->GetSubGroupIds(model, 0, true)));
                            },
                            "1 van 1 groepen ontbreken, 1 van 1 controlewaarden ontbreken"},
                      TLoss{"Category",
                            [](db51::TDataTypesbaseInterface& db, std::int32_t model) {
                                db.GetCtlTable()->DeleteCategory(
                                    model, FirstOf(db.GetCtlTable()->GetCategoryIds(model)));
                            },
                            "1 van 1 categorieën ontbreken, 1 van 1 controlewaarden ontbreken"},
                      TLoss{"ControlValue",
                            [](db51::TDataTypesbaseInterface& db, std::int32_t model) {
                                db.GetCtlTable()->DeleteControlValue(
                                    model, FirstOf(db.GetCtlTable()->GetControlValueIds(model)));
                            },
                            "1 van 1 controlewaarden ontbreken"}),
    [](const ::testing::TestParamInfo<TLoss>& info) { return std::string(info.param.Name); });

} // namespace
