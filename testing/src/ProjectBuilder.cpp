#include "testing/ProjectBuilder.h"

#include <db50/Ctl_Pdx.h>
#include <db50/ElemData.h>
#include <db50/Elm_Pdx.h>
#include <db50/Exports.h>
#include <db50/GenInfo.h>
#include <db50/GeoInfo.h>
#include <db50/Grp_Pdx.h>
#include <db50/Mes_Intf.h>
#include <defs/Defs50.h>
#include <dlfcn.h>
#include <fstream>
#include <plat/Exceptions.h>

namespace testing {

namespace fs = std::filesystem;
using namespace db50;

namespace {

constexpr const char* kDefs50SymbolVersion = "ZTS_DEFS50";

// Calculation methods the models are made under, one after the other.
constexpr std::int16_t kMethods[] = {1282, 1283, 770, 1025};

struct TSizeFigures {
    int ModelsPerFolder;
    // Items of one model beyond the one of every type.
    int ExtraItems;
    int NodesPerItem;
    // Items of the one big model, 10 nodes each; 0 when the project has none.
    int BigModelItems;
};

constexpr int kBigModelNodesPerItem = 10;

TSizeFigures FiguresOf(TProjectSize Size) {
    switch (Size) {
    case TProjectSize::Tiny:
        return {1, 0, 3, 0};
    case TProjectSize::Small:
        return {2, 200, 5, 0};
    case TProjectSize::Large:
        return {2, 200, 5, 100000};
    }
    throw plat::Exception("Unknown project size");
}

void* Symbol(void* Library, const char* Name, const char* Version) {
    void* symbol = ::dlvsym(Library, Name, Version);
    if (symbol == nullptr)
        throw plat::Exception(std::string("Missing export ") + Name + "@" + Version);
    return symbol;
}

void* OpenLibrary(const fs::path& File) {
    void* library = ::dlopen(File.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw plat::Exception("Cannot load " + File.string() + ": " + ::dlerror());
    return library;
}

void Require(bool Done, const std::string& Step) {
    if (!Done)
        throw plat::Exception("The 5.0 library refused: " + Step);
}

void WriteText(const fs::path& File, const std::string& Text) {
    std::ofstream out(File, std::ios::binary);
    out << Text;
    if (!out)
        throw plat::Exception("Cannot write " + File.string());
}

std::string Hex8(std::int32_t Value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(Value));
    return text;
}

} // namespace

struct TProjectBuilder::TLibraries {
    void* Db50 = nullptr;
    void* Defs50 = nullptr;
    TGetZantorDatabase GetDatabase = nullptr;
    std::uint8_t (*ElementShape)(std::uint32_t) = nullptr;
    std::uint16_t (*KidType)(std::uint32_t) = nullptr;
    bool (*Container)(std::uint32_t) = nullptr;
    std::int32_t (*MinNodes)(std::uint32_t) = nullptr;
    std::int32_t (*MaxNodes)(std::uint32_t) = nullptr;
    std::uint8_t (*HeightDef)(std::uint32_t) = nullptr;
    std::vector<std::uint16_t> Types;

    ~TLibraries() {
        if (Db50 != nullptr)
            ::dlclose(Db50);
        if (Defs50 != nullptr)
            ::dlclose(Defs50);
    }
};

// One project being built: the open project object and what went into it.
class TBuild {
public:
    TBuild(TProjectBuilder::TLibraries& Libraries, TDataTypesbaseInterface& Db, TProjectSize Size,
           const fs::path& Folder)
        : libs_(Libraries), db_(Db), figures_(FiguresOf(Size)), folder_(Folder) {}

    void Fill(TBuiltProject& Project) {
        project_ = &Project;
        const std::int32_t categoryA = db_.GetCtlTable()->AddCategory("Woningen");
        const std::int32_t categoryB = db_.GetCtlTable()->AddCategory("Scholen \xE9\xE8n");
        categories_ = {{categoryA, "Woningen"}, {categoryB, "Scholen \xE9\xE8n"}};

        const std::int32_t north = AddEntry(0, 0, 0, "Noord");
        const std::int32_t roads = AddEntry(north, 1, 0, "Wegverkeer 2019");
        const std::int32_t rail = AddEntry(roads, 1, 0, "Spoor");
        const std::int32_t south = AddEntry(0, 0, 0, "Zuid");
        int method = 0;
        for (const std::int32_t folder : {roads, rail, south})
            for (int i = 0; i < figures_.ModelsPerFolder; ++i) {
                const std::int16_t methodId = kMethods[method++ % std::size(kMethods)];
                FillModel(AddEntry(folder, 2, methodId,
                                   "Model " + std::to_string(method) + " (methode " +
                                       std::to_string(methodId) + ")"),
                          figures_.ExtraItems, figures_.NodesPerItem);
            }
        if (figures_.BigModelItems > 0)
            FillModel(AddEntry(south, 2, kMethods[0], "Groot model"), figures_.BigModelItems,
                      kBigModelNodesPerItem);
        AddMeasurements();
    }

private:
    std::int32_t AddEntry(std::int32_t ParentId, std::uint8_t MapType, std::int16_t MethodId,
                          const std::string& Name) {
        TMapInfo info;
        info.PARENTID = ParentId;
        info.MAPTYPE = MapType;
        info.METHODID = MethodId;
        info.DESC = Name;
        info.RESPONS = "J. de Vries";
        info.SetMemoLines({"Aangemaakt voor de test", "tweede regel"});
        const std::int32_t id = db_.AddModel(&info);
        Require(id > 0, "a new entry " + Name);
        TBuiltEntry entry;
        entry.MapId = id;
        entry.ParentId = ParentId;
        entry.MapType = MapType;
        entry.MethodId = MethodId;
        entry.Name = Name;
        project_->Entries.push_back(std::move(entry));
        return id;
    }

    void FillModel(std::int32_t MapId, int ExtraItems, int NodesPerItem) {
        nodesPerItem_ = NodesPerItem;
        TBuiltEntry& entry = *std::find_if(project_->Entries.begin(), project_->Entries.end(),
                                           [&](const TBuiltEntry& e) { return e.MapId == MapId; });
        Require(db_.OpenModel(MapId, omExclusive), "the exclusive open of model " + entry.Name);
        AddGroups(MapId, entry);
        AddRoadSurfaces(MapId, entry);
        int serial = 0;
        for (const std::uint16_t type : libs_.Types)
            AddItem(MapId, entry, type, serial++);
        // The bulk of a model: buildings and barriers, every node counted.
        constexpr std::uint16_t kBulk[] = {100, 1300};
        for (int i = 0; i < ExtraItems; ++i)
            AddItem(MapId, entry, kBulk[i % 2], serial++);
        AddLinks(MapId, entry);
        AddControlValues(MapId, entry);
        AddPrintFile(MapId);
        Require(db_.CloseModel(MapId), "the close of model " + entry.Name);
    }

    // The road surfaces of the methods that know them: records of 639 bytes
    // starting with the surface's name.
    void AddRoadSurfaces(std::int32_t MapId, TBuiltEntry& Entry) {
        if (Entry.MethodId != 258 && Entry.MethodId != 770 && Entry.MethodId != 1282)
            return;
        TMapMethodInfo surfaces;
        surfaces.MapId = MapId;
        surfaces.TypeId = 0;
        surfaces.RecordSize = 639;
        for (const std::string name : {"Dicht asfaltbeton", "Klinkers in keperverband"}) {
            std::string record(surfaces.RecordSize, '\0');
            record[0] = static_cast<char>(name.size());
            record.replace(1, name.size(), name);
            surfaces.AddRecord(record.data());
            Entry.RoadSurfaces.push_back(name);
        }
        db_.GetMapMethodTable()->WriteMethodInfo(&surfaces);
    }

    void AddGroups(std::int32_t MapId, TBuiltEntry& Entry) {
        std::int32_t parent = 0;
        for (const char* name : {"Hoofdwegen", "Provinciaal", "N-wegen \xE9\xE9n"}) {
            parent = AddGroup(MapId, Entry, parent, name);
        }
        AddGroup(MapId, Entry, 0, "Woonwijk");
    }

    std::int32_t AddGroup(std::int32_t MapId, TBuiltEntry& Entry, std::int32_t ParentId,
                          const std::string& Name) {
        TGroupInfo* group = new TGroupInfo;
        group->ParentId = ParentId;
        group->Name = Name;
        group->D1 = 55;
        group->MemoLines = {"groep"};
        db_.GetGrpTable()->AddGroup(MapId, group);
        const std::int32_t id = group->GroupId;
        group->Release();
        Require(id > 0, "a new group " + Name);
        Entry.Groups.push_back({id, ParentId, Name});
        return id;
    }

    TGeoInfo* Geometry(std::uint16_t Type, int Serial, int& Count) const {
        const std::uint8_t shape = libs_.ElementShape(Type);
        const std::int32_t low = std::max(1, libs_.MinNodes(Type));
        const std::int32_t high = libs_.MaxNodes(Type);
        Count = shape == 1 ? 1 : std::max(low, nodesPerItem_);
        if (high > 0)
            Count = std::min(Count, high);
        auto* geo = new TGeoInfo;
        geo->ShapeType = shape;
        geo->HeightDefinition = libs_.HeightDef(Type);
        for (int i = 0; i < Count; ++i)
            geo->AddLPoint(
                {155000 + Serial * 10 + i, 463000 + (i % 2) * 7 + Serial, kNoGroundLevel, 150 + i});
        return geo;
    }

    void AddItem(std::int32_t MapId, TBuiltEntry& Entry, std::uint16_t Type, int Serial) {
        TBuiltItem item;
        item.Type = Type;
        item.ShortName = "It" + std::to_string(Serial);
        item.Text = "Item " + std::to_string(Serial) +
                    " Stra\xDF"
                    "e";
        item.GroupId = Entry.Groups[Serial % Entry.Groups.size()].Id;
        TElementData* element = CreateElementData(Type, MapId, 0, Entry.MethodId);
        auto* info = new TElmInfo;
        info->ShortName = item.ShortName;
        info->Text = item.Text;
        element->SetElmInfo(info);
        TGeoInfo* geo = Geometry(Type, Serial, item.NodeCount);
        item.X = geo->GetLPoint(0).X;
        item.Y = geo->GetLPoint(0).Y;
        element->SetGeoInfo(geo, 0);
        element->SetGroupId(item.GroupId);
        if (libs_.Container(Type)) {
            item.KidCount = 2 + Serial % 3;
            const std::uint16_t kidType = libs_.KidType(Type);
            for (int k = 0; k < item.KidCount; ++k)
                element->SetKid(k, new TKidElementData(kidType, 0, element));
        }
        item.Id = db_.GetElmTable()->SaveElement(element);
        element->Release();
        Require(item.Id > 0, "a new item of type " + std::to_string(Type));
        Entry.Items.push_back(std::move(item));
    }

    // Every third item links to the two items before it.
    void AddLinks(std::int32_t MapId, TBuiltEntry& Entry) {
        for (std::size_t i = 3; i < Entry.Items.size(); i += 3) {
            TBuiltItem& item = Entry.Items[i];
            item.Links = {Entry.Items[i - 1].Id, Entry.Items[i - 2].Id, 0};
            TElmTopRec rec;
            rec.MapId = MapId;
            rec.ElmId = item.Id;
            rec.GroupId = item.GroupId;
            rec.ItemType = item.Type;
            db_.GetElmTable()->SaveLinks(rec, item.Links);
        }
    }

    void AddControlValues(std::int32_t MapId, TBuiltEntry& Entry) {
        TCtlTableInterface& ctl = *db_.GetCtlTable();
        for (const auto& [id, name] : categories_) {
            ctl.AddMapCategory(MapId, id);
            Entry.Categories.push_back(name);
        }
        auto add = [&](const std::pair<std::int32_t, std::string>& Category, std::int32_t GroupId,
                       std::int32_t ItemId, std::int32_t Level) {
            const std::int32_t CategoryId = Category.first;
            TControlInfo info;
            info.MapId = MapId;
            info.CategoryId = CategoryId;
            info.GroupId = GroupId;
            info.ItemId = ItemId;
            info.DescriptionLines = {"controle"};
            info.Levels = {Level, Level + 5, TControlInfo::kNoLevel, Level - 3, 0};
            ctl.AddControlValue(&info);
            Entry.ControlValues.push_back(
                {CategoryId, Category.second, GroupId, ItemId, info.Levels});
        };
        add(categories_[0], Entry.Groups[0].Id, 0, 5500);
        for (const TBuiltItem& item : Entry.Items)
            if (item.Type == 2000) {
                add(categories_[1], item.GroupId, item.Id, 4800);
                break;
            }
    }

    void AddPrintFile(std::int32_t MapId) {
        const std::string name = Hex8(MapId) + ".p0" + std::to_string(MapId % 10);
        WriteText(folder_ / name, "print output of model " + std::to_string(MapId));
        project_->PrintFiles.push_back(name);
    }

    void AddMeasurements() {
        for (const char* name : {"Meting A", "Meting Kerkstraat"}) {
            TMeasurementRec rec;
            rec.ShortName = std::string(name).substr(0, 10);
            rec.LongName = name;
            rec.User = "jdv";
            rec.Start = 43500.25;
            rec.Stop = 43500.75;
            rec.SpectrumKind = 1;
            rec.Value = 612;
            Require(db_.GetMesTable()->AddMeasurement(rec) > 0, std::string("measurement ") + name);
            project_->Measurements.push_back(name);
        }
    }

    TProjectBuilder::TLibraries& libs_;
    TDataTypesbaseInterface& db_;
    TSizeFigures figures_;
    int nodesPerItem_ = 0;
    fs::path folder_;
    TBuiltProject* project_ = nullptr;
    std::vector<std::pair<std::int32_t, std::string>> categories_;
};

const TBuiltEntry* TBuiltProject::Find(const std::string& Name) const {
    for (const TBuiltEntry& entry : Entries)
        if (entry.Name == Name)
            return &entry;
    return nullptr;
}

std::size_t TBuiltProject::ItemCount() const {
    std::size_t count = 0;
    for (const TBuiltEntry& entry : Entries)
        count += entry.Items.size();
    return count;
}

TProjectBuilder::TProjectBuilder(const fs::path& LibraryFolder)
    : libraries_(std::make_unique<TLibraries>()) {
    TLibraries& libs = *libraries_;
    libs.Defs50 = OpenLibrary(LibraryFolder / "ZTS_DEFS50.so");
    libs.Db50 = OpenLibrary(LibraryFolder / "ZTS_DB50.so");
    libs.GetDatabase = reinterpret_cast<TGetZantorDatabase>(
        Symbol(libs.Db50, kGetZantorDatabase, kDb50SymbolVersion));
    auto defs = [&](const char* Name) { return Symbol(libs.Defs50, Name, kDefs50SymbolVersion); };
    libs.ElementShape = reinterpret_cast<decltype(libs.ElementShape)>(defs("GetElementShape"));
    libs.KidType = reinterpret_cast<decltype(libs.KidType)>(defs("GetKidType"));
    libs.Container = reinterpret_cast<decltype(libs.Container)>(defs("IsContainer"));
    libs.MinNodes = reinterpret_cast<decltype(libs.MinNodes)>(defs("GetElementMinNodeCount"));
    libs.MaxNodes = reinterpret_cast<decltype(libs.MaxNodes)>(defs("GetElementMaxNodeCount"));
    libs.HeightDef = reinterpret_cast<decltype(libs.HeightDef)>(defs("GetDefaultHeightDef"));
    const auto name =
        reinterpret_cast<void (*)(TElementNameBuffer&, std::uint32_t)>(defs("GetElementName"));
    // The definitions answer an empty name for a code they do not know. Kids
    // are stored with their containers, not on their own.
    std::vector<std::uint16_t> kids;
    for (std::uint16_t code = 100; code < 10000; code += 100) {
        TElementNameBuffer buffer{};
        name(buffer, code);
        if (buffer[0] == 0)
            continue;
        libs.Types.push_back(code);
        if (libs.Container(code))
            kids.push_back(libs.KidType(code));
    }
    std::erase_if(libs.Types, [&](std::uint16_t code) {
        return std::find(kids.begin(), kids.end(), code) != kids.end();
    });
    if (libs.Types.empty())
        throw plat::Exception("The 5.0 definitions name no item type");
}

TProjectBuilder::~TProjectBuilder() = default;

void TProjectBuilder::Compress(const fs::path& Folder) {
    TDataTypesbaseInterface* db = libraries_->GetDatabase();
    Require(db != nullptr, "a project object");
    const bool compressed = db->Compress(Folder);
    db->Release();
    Require(compressed, "the compressed project in " + Folder.string());
}

const std::vector<std::uint16_t>& TProjectBuilder::ItemTypes() const {
    return libraries_->Types;
}

TBuiltProject TProjectBuilder::Build(const fs::path& Folder, TProjectSize Size,
                                     const std::string& Description) {
    TBuiltProject project;
    project.Folder = Folder;
    project.Description = Description;
    fs::create_directories(Folder);
    TDataTypesbaseInterface* db = libraries_->GetDatabase();
    Require(db != nullptr, "a project object");
    try {
        Require(db->CreateNewDatabase(Folder, Description), "a new project in " + Folder.string());
        TBuild(*libraries_, *db, Size, Folder).Fill(project);
        db->Close();
    } catch (...) {
        db->Release();
        throw;
    }
    db->Release();
    // The loose files a Windows installation leaves beside the tables.
    const std::pair<const char*, const char*> extras[] = {
        {"Zantor.ini", "[Project]\r\nLastModel=3\r\n"},
        {"colschem.txt", "0 255 0\r\n255 0 0\r\n"},
        {"Wegen.XPL", "export layout\r\n"},
        {"kaart.ipl", "import layout\r\n"},
    };
    for (const auto& [name, text] : extras) {
        WriteText(Folder / name, text);
        project.ExtraFiles.push_back(name);
    }
    return project;
}

} // namespace testing
