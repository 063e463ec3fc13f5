// The model-tree conversion of a 5.0 project made by the 5.0 library's table
// classes into a new project of the real 5.1 library, read back through it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <db50/Elm_Intf.h>
#include <db50/GeoInfo.h>
#include <db50/Top_Intf.h>
#include <db51/Ctl_Intf.h>
#include <db51/Elm_Intf.h>
#include <db51/Exports.h>
#include <db51/Grp_Intf.h>
#include <db51/Map_Intf.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <morvane/ElemBuf.h>
#include <morvane/ElemData.h>
#include <morvane/MainHub.h>
#include <morvane/ModelConversion.h>
#include <morvane/ZTaElement.h>
#include <plat/ui/Headless.h>
#include <set>
#include <testing/Project50Builder.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace morvane;

struct TReleaser {
    template <class T> void operator()(T* Object) const { Object->Release(); }
};
template <class T> using TRef = std::unique_ptr<T, TReleaser>;

class TQuietStatusLine : public TStatusLineAbstract {
public:
    std::int32_t RestartProgress(const std::string&, std::int32_t, bool) override { return 1; }
    std::int32_t BeginProgress(const std::string&, std::int32_t, bool) override { return 2; }
    void StepProgress(std::int32_t, std::int32_t, bool) override {}
    void EndProgress(std::int32_t) override {}
    bool SetText(std::int32_t, const std::string& Text) override {
        Texts.push_back(Text);
        return true;
    }
    void GetText(std::string&) override {}
    void ShowText(const std::string&) override {}
    bool ShowHelp(std::int32_t) override { return true; }

    std::vector<std::string> Texts;
};

class TProgressView : public TUpdateRunView {
public:
    void SetCaption(const std::string&) override {}
    void ShowProgressPage(bool) override {}
    void SetCloseEnabled(bool) override {}
    void SetUpdateEnabled(bool) override {}
    void SetProgressMax(int Max) override { this->Max = Max; }
    void SetProgressPosition(int Position) override { this->Position = Position; }

    int Max = -1;
    int Position = -1;
};

// The old project's models with all their items, loaded through the 5.0
// library's element table as the program's 5.0 client layer loads them.
class TLibraryModels : public TOldProjectModels {
public:
    explicit TLibraryModels(testing::TProject50Builder& Project) : Project(Project) {}
    ~TLibraryModels() override {
        for (auto& [MapId, Items] : Loaded)
            Drop(Items);
    }

    db50::TMapTableInterface& MapTable() override { return Project.Maps(); }
    db50::TGrpTableInterface& GrpTable() override { return Project.Groups(); }
    db50::TCtlTableInterface& CtlTable() override { return Project.Controls(); }
    db50::TMapMethodTableInterface& MapMethodTable() override { return Project.MethodRecords(); }
    fs::path ProjectPath() override { return Project.Folder(); }
    bool OpenModel(std::int32_t MapId) override {
        if (Refused.count(MapId) || !Project.OpenModel(MapId))
            return false;
        db50::TElmTableInterface& Elements = Project.Items();
        db50::TTopTableInterface& Top = *Elements.GetTopTable();
        std::vector<std::int32_t> Ids;
        Top.FirstElement(MapId);
        db50::TElmTopRec Rec;
        while (Top.NextElement(Rec))
            if (Rec.ElmId > 0)
                Ids.push_back(Rec.ElmId);
        Top.EndElements();
        std::map<std::int32_t, db50::TElementData*>& Items = Loaded[MapId];
        for (std::int32_t Id : Ids)
            if (db50::TElementData* Item = Elements.LoadElement(MapId, Id))
                Items[Id] = Item;
        return true;
    }
    bool CloseModel(std::int32_t MapId) override {
        const bool Open = Loaded.count(MapId) != 0;
        if (Open) {
            Drop(Loaded[MapId]);
            Loaded.erase(MapId);
            Project.CloseModel(MapId);
        }
        return Open;
    }
    std::vector<db50::TElementData*> ModelItems(std::int32_t MapId) override {
        std::vector<db50::TElementData*> Items;
        for (auto& [Id, Item] : Loaded[MapId])
            Items.push_back(Item);
        return Items;
    }

    std::set<std::int32_t> Refused; // models whose open is refused

private:
    static void Drop(std::map<std::int32_t, db50::TElementData*>& Items) {
        for (auto& [Id, Item] : Items)
            Item->Release();
        Items.clear();
    }

    testing::TProject50Builder& Project;
    std::map<std::int32_t, std::map<std::int32_t, db50::TElementData*>> Loaded;
};

class ModelTree : public ::testing::Test {
protected:
    void SetUp() override {
        Root = fs::temp_directory_path() /
               ("morvane_convert_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Root);
        fs::create_directories(Root / "old");
        fs::create_directories(Root / "new");
        fs::create_directories(Root / "config");
        ::setenv("ZT_CONFIG_DIR", (Root / "config").c_str(), 1);

        Old = std::make_unique<testing::TProject50Builder>(Root / "old");

        New51 = GetZantorDatabase();
        SetStatusLine(&Status);
        SetApplication(&Host);
        Wrapper = new TDataTypesbaseWrapper(New51, &Status);
        Database51 = Wrapper;
        ASSERT_TRUE(Wrapper->CreateNewDatabase(Root / "new", "Nieuw project"));
        ASSERT_TRUE(Wrapper->Open(Root / "new"));
    }
    void TearDown() override {
        Models.reset();
        if (Wrapper) {
            Wrapper->Close();
            ReleaseAllZTaElements();
            Database51 = nullptr;
            delete Wrapper;
            New51->Release();
            FreeMainComHub();
        }
        Old.reset();
        fs::remove_all(Root);
    }

    std::int32_t AddMap(std::uint8_t Type, std::int32_t Parent, const std::string& Name,
                        std::int16_t Method = 513) {
        const std::int32_t Id = Old->AddMap(Type, Parent, Name, Method);
        EXPECT_GT(Id, 0) << Name;
        return Id;
    }

    // An item of the old model at (X, Y) metres with three links.
    // Id 0 makes a new item; an item of another model with Id appears in this
    // model too.
    std::int32_t AddItem(std::int32_t MapId, std::uint16_t Type, std::int16_t Method,
                         std::int32_t Group, std::int32_t X, std::int32_t Link = 0,
                         std::int32_t Id = 0) {
        db50::TElementData* Item = db50::CreateElementData(Type, MapId, Id, Method);
        Item->SetGroupId(Group);
        auto* Info = new db50::TElmInfo;
        Info->ShortName = "I" + std::to_string(X);
        Info->Text = "item";
        Item->SetElmInfo(Info);
        auto* Attributes = new db50::TAttributesInfo;
        Attributes->SetDataSize(600);
        for (std::size_t i = 0; i < Attributes->Data.size(); ++i)
            Attributes->Data[i] = static_cast<std::uint8_t>(i + X);
        Attributes->LinkedId1 = Link;
        Item->SetAttributesInfo(Attributes);
        auto* Geo = new db50::TGeoInfo;
        Geo->ShapeType = 1;
        Geo->AddLPoint({X * 100, 5000, -2000000, 150});
        Item->SetGeoInfo(Geo, 0);
        const std::int32_t Saved = Old->SaveItem(*Item);
        Item->Release();
        return Saved;
    }

    std::int32_t AddGroup(std::int32_t MapId, std::int32_t Parent, const std::string& Name) {
        db50::TGroupInfo Group;
        Group.ParentId = Parent;
        Group.Name = Name;
        Group.D1 = 11;
        return Old->AddGroup(MapId, Group);
    }

    void Convert() {
        Models = std::make_unique<TLibraryModels>(*Old);
        Converter = std::make_unique<TModelConverter>(*Models, *Wrapper, Status, View);
        Converter->ConvertModelTree();
    }

    // A file with Text, dated noon local time of the day.
    static void MakeDatedFile(const fs::path& Name, const std::string& Text, int Year, int Month,
                              int Day) {
        std::ofstream(Name) << Text;
        std::tm Local{};
        Local.tm_year = Year - 1900;
        Local.tm_mon = Month - 1;
        Local.tm_mday = Day;
        Local.tm_hour = 12;
        Local.tm_isdst = -1;
        const std::time_t Time = std::mktime(&Local);
        fs::last_write_time(Name, fs::file_time_type::clock::from_sys(
                                      std::chrono::system_clock::from_time_t(Time)));
    }

    // The cached items of an open new model, by type.
    std::map<std::uint16_t, TElementData*> ItemsByType(std::int32_t MapId) {
        std::map<std::uint16_t, TElementData*> Items;
        TElementDataList* List = Wrapper->GetElmTable()->GetModelItems(MapId);
        for (int i = 0; i < List->Count(); ++i) {
            auto* Item = static_cast<TElementData*>(List->Get(i));
            Items[Item->ItemType] = Item;
        }
        List->Release();
        return Items;
    }

    // The new project's records, by description.
    std::map<std::string, db51::TMapInfo*> NewMaps() {
        std::map<std::string, db51::TMapInfo*> Maps;
        db51::TMapTableInterface& Table = *Wrapper->GetMapTable();
        for (int i = 0; i < Table.GetMapCount(); ++i) {
            db51::TMapInfo* Info = Table.GetMapAt(i);
            Maps[Info->Description] = Info;
        }
        return Maps;
    }

    fs::path Root;
    std::unique_ptr<testing::TProject50Builder> Old;
    db51::TDataTypesbaseInterface* New51 = nullptr;
    TDataTypesbaseWrapper* Wrapper = nullptr;
    TQuietStatusLine Status;
    plat::ui::THeadlessUiHost Host;
    plat::ui::TScriptedMessagePresenter Presenter;
    plat::ui::TScopedMessagePresenter PresenterScope{Presenter};
    TProgressView View;
    std::unique_ptr<TLibraryModels> Models;
    std::unique_ptr<TModelConverter> Converter;
};

TEST_F(ModelTree, KeepsTheHierarchyOfTopEntriesFoldersAndModels) {
    const std::int32_t Top = AddMap(0, 0, "Top");
    const std::int32_t Folder = AddMap(1, Top, "Folder");
    const std::int32_t Inner = AddMap(1, Folder, "Inner folder");
    AddMap(2, Inner, "Deep model");
    AddMap(2, Folder, "Model");
    AddMap(2, Top, "Model under top");
    Convert();

    auto Maps = NewMaps();
    ASSERT_EQ(Maps.size(), 6u);
    EXPECT_EQ(Maps["Top"]->ParentId, 0);
    EXPECT_EQ(Maps["Folder"]->ParentId, Maps["Top"]->MapId);
    EXPECT_EQ(Maps["Inner folder"]->ParentId, Maps["Folder"]->MapId);
    EXPECT_EQ(Maps["Deep model"]->ParentId, Maps["Inner folder"]->MapId);
    EXPECT_EQ(Maps["Model"]->ParentId, Maps["Folder"]->MapId);
    EXPECT_EQ(Maps["Model under top"]->ParentId, Maps["Top"]->MapId);
    EXPECT_EQ(Maps["Model"]->MapType, db51::mtModel);
    EXPECT_EQ(View.Max, 6);
    EXPECT_EQ(View.Position, 6);
}

TEST_F(ModelTree, ModelThatCannotBeOpenedFailsTheConversion) {
    const std::int32_t Top = AddMap(0, 0, "Top");
    const std::int32_t Folder = AddMap(1, Top, "Folder");
    const std::int32_t Model = AddMap(2, Folder, "Model");
    Models = std::make_unique<TLibraryModels>(*Old);
    Models->Refused.insert(Model);
    TModelConverter Failing(*Models, *Wrapper, Status, View);
    EXPECT_THROW(Failing.ConvertModelTree(), plat::Exception);
}

TEST_F(ModelTree, ItemsGroupsLinksAndIdReuseAcrossModels) {
    const std::int32_t Top = AddMap(0, 0, "Top");
    const std::int32_t Folder = AddMap(1, Top, "Folder");
    const std::int32_t First = AddMap(2, Folder, "First", 1538);
    const std::int32_t Second = AddMap(2, Folder, "Second", 1538);
    const std::int32_t Third = AddMap(2, Folder, "Third", 513);

    ASSERT_TRUE(Old->OpenModel(First));
    const std::int32_t Parent = AddGroup(First, 0, "Parent");
    const std::int32_t Child = AddGroup(First, Parent, "Child");
    const std::int32_t Source = AddItem(First, 3100, 1538, Child, 10);
    const std::int32_t Linked = AddItem(First, 200, 1538, Parent, 20, Source);
    Old->CloseModel(First);
    // The same item in two more models: under 1538 it becomes 1400 as in the
    // first model, under 513 it stays 3100.
    for (std::int32_t Model : {Second, Third}) {
        ASSERT_TRUE(Old->OpenModel(Model));
        AddItem(Model, 3100, Model == Second ? 1538 : 513, 0, 10, 0, Source);
        AddItem(Model, 200, 1538, 0, 30, Linked);
        Old->CloseModel(Model);
    }

    Convert();
    auto Maps = NewMaps();

    ASSERT_TRUE(Wrapper->OpenModel(Maps["First"]->MapId));
    auto Items = ItemsByType(Maps["First"]->MapId);
    ASSERT_EQ(Items.size(), 2u);
    TElementData* NewSource = Items[1400];
    TElementData* NewLinked = Items[200];
    ASSERT_TRUE(NewSource && NewLinked);
    EXPECT_EQ(NewSource->GetAttributesInfo()->DataSize(), 611);
    EXPECT_EQ(NewSource->GetElmInfo()->ShortName(), "I10");
    EXPECT_EQ(NewLinked->GetAttributesInfo()->DataSize(), 600);
    EXPECT_EQ(NewLinked->GetAttributesInfo()->LinkedId1, NewSource->GetId());
    EXPECT_EQ(NewLinked->GetGeoInfo()->GetLPoint(0), (TGeoLPoint{2000, 5000, -2000000, 150}));
    // The stored item carries the new link too.
    db51::TElmTableInterface& Stored = *New51->GetElmTable();
    TElementData* StoredLinked = Stored.LoadItem(Maps["First"]->MapId, NewLinked->GetId());
    ASSERT_NE(StoredLinked, nullptr);
    EXPECT_EQ(StoredLinked->GetAttributesInfo()->LinkedId1, NewSource->GetId());
    StoredLinked->Release();

    // Groups: the child hangs under the converted parent.
    db51::TGroupInfo* NewChild =
        Wrapper->GetGrpTable()->GetGroup(Maps["First"]->MapId, NewSource->GetGroupId());
    ASSERT_NE(NewChild, nullptr);
    EXPECT_EQ(NewChild->Name, "Child");
    EXPECT_EQ(NewChild->ParentId, NewLinked->GetGroupId());
    EXPECT_EQ(NewChild->D1, 11);
    const std::int32_t SourceId = NewSource->GetId();
    Wrapper->CloseModel(Maps["First"]->MapId);

    for (const char* Name : {"Second", "Third"}) {
        SCOPED_TRACE(Name);
        const bool SameType = std::string(Name) == "Second";
        ASSERT_TRUE(Wrapper->OpenModel(Maps[Name]->MapId));
        Items = ItemsByType(Maps[Name]->MapId);
        TElementData* Shared = Items[SameType ? 1400 : 3100];
        ASSERT_NE(Shared, nullptr);
        EXPECT_EQ(Shared->GetId() == SourceId, SameType);
        EXPECT_EQ(Shared->GetAttributesInfo()->DataSize(), SameType ? 611 : 600);
        ASSERT_NE(Items[200], nullptr);
        EXPECT_EQ(Items[200]->GetAttributesInfo()->LinkedId1, 0) << "its link pointed outside";
        TElementData* Stored200 = Stored.LoadItem(Maps[Name]->MapId, Items[200]->GetId());
        EXPECT_EQ(Stored200->GetAttributesInfo()->LinkedId1, 0);
        Stored200->Release();
        Wrapper->CloseModel(Maps[Name]->MapId);
    }
}

TEST_F(ModelTree, RoadSurfacesCategoriesControlValuesAndPrintFiles) {
    const std::int32_t Top = AddMap(0, 0, "Top");
    const std::int32_t Folder = AddMap(1, Top, "Folder");
    const std::int32_t Model = AddMap(2, Folder, "Model", 258);

    ASSERT_TRUE(Old->OpenModel(Model));
    const std::int32_t Group = AddGroup(Model, 0, "Group");
    const std::int32_t Item = AddItem(Model, 200, 258, Group, 10);
    const std::int32_t Wanted = Old->AddCategory(Model, "Eis");
    Old->AddCategory(Model, "Advies");
    db50::TControlInfo Value;
    Value.MapId = Model;
    Value.CategoryId = Wanted;
    Value.ItemId = Item;
    Value.GroupId = Group;
    Value.DescriptionLines = {"grens"};
    Value.Levels = {5000, 4000, 3000, 2000, 1000};
    Old->AddControlValue(Value);
    Value.ItemId = 987654; // no such item in the model: dropped
    Old->AddControlValue(Value);

    TRef<db50::TMapMethodInfo> Surfaces(new db50::TMapMethodInfo);
    Surfaces->MapId = Model;
    Surfaces->TypeId = 0;
    Surfaces->RecordSize = 639;
    std::vector<std::uint8_t> Record(639);
    for (int r = 0; r < 2; ++r) {
        for (std::size_t i = 0; i < Record.size(); ++i)
            Record[i] = static_cast<std::uint8_t>(r + i * 3);
        Surfaces->AddRecord(Record.data());
    }
    Old->WriteMethodRecords(*Surfaces);
    Old->CloseModel(Model);

    char PrintName[16];
    for (int n = 1; n <= 2; ++n) {
        std::snprintf(PrintName, sizeof PrintName, "%08X.P0%d", static_cast<unsigned>(Model), n);
        MakeDatedFile(Root / "old" / PrintName, "print " + std::to_string(n), 2004, 3, 3);
    }

    Convert();
    db51::TMapInfo* Info = NewMaps()["Model"];
    ASSERT_NE(Info, nullptr);
    const std::int32_t NewModel = Info->MapId;
    const int Entry = Info->DataList().IndexOf("ROADSURFACES");
    ASSERT_GE(Entry, 0);
    const std::string Bytes = Info->DataList().GetItem(Entry).Stream().Bytes();
    ASSERT_EQ(Bytes.size(), 24u + 2 * 639 + 2);
    EXPECT_EQ(Bytes.substr(24, 2 * 639), Surfaces->Bytes());
    EXPECT_EQ(Info->CalcSpec().MethodData().GetSize(), 16);

    ASSERT_TRUE(Wrapper->OpenModel(NewModel));
    db51::TCtlTableInterface& Controls = *Wrapper->GetCtlTable();
    TRef<qarn::TLongIntListCom> Categories(Controls.GetCategoryIds(NewModel));
    ASSERT_EQ(Categories->Count(), 2);
    TRef<qarn::TLongIntListCom> Ids(Controls.GetControlValueIds(NewModel));
    ASSERT_EQ(Ids->Count(), 1);
    db51::TControlInfo* Control = Controls.GetControlValue(NewModel, Ids->Get(0));
    ASSERT_NE(Control, nullptr);
    EXPECT_EQ(Controls.GetCategory(NewModel, Control->CategoryId)->Name, "Eis");
    auto Items = ItemsByType(NewModel);
    ASSERT_NE(Items[200], nullptr);
    EXPECT_EQ(Control->ItemId, Items[200]->GetId());
    EXPECT_EQ(Control->GroupId, Items[200]->GetGroupId());
    EXPECT_EQ(Control->DescriptionLines().Get(0), "grens");
    const std::int16_t Levels[] = {4000, 3000, 2000, 1000, 5000};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Control->Levels[i], Levels[i]) << i;

    const fs::path NewFolder = Wrapper->GetModelFolder(NewModel);
    EXPECT_TRUE(fs::exists(NewFolder / "2004-3-3-#1.prn"));
    EXPECT_TRUE(fs::exists(NewFolder / "2004-3-3-#2.prn"));
    Wrapper->CloseModel(NewModel);
}

} // namespace
