/*
 * Loads the 5.0 definitions and database libraries at run time and uses them to build complete
 * projects, recording in TBuiltProject everything that went in. The constructor opens both
 * libraries, resolves their exports into TLibraries and derives the list of storable item types.
 * Build asks the database library for a project object, creates an empty project and hands it to
 * TBuild. TBuild adds categories and a tree of folders and models, then groups, road surfaces,
 * items, links, control values and a print file per model, and finally measurements. Each refused
 * library call becomes an exception through Require.
 */
#include "testing/ProjectBuilder.h"

#include <contracts/db50/ElemData.h>
#include <contracts/db50/Exports.h>
#include <contracts/db50/GenInfo.h>
#include <contracts/db50/GeoInfo.h>
#include <contracts/db50/Mes_Intf.h>
#include <db50/Ctl_Pdx.h>
#include <db50/Elm_Pdx.h>
#include <db50/Grp_Pdx.h>
#include <db50/RecordFactory.h>
#include <defs/Defs50.h>
#include <plat/Exceptions.h>
#include <qarn/ReleasePtr.h>

#include <dlfcn.h>
#include <fstream>

namespace testing {

namespace fs = std::filesystem;
using namespace db50;

namespace {

// Version tag under which the definitions library exports its functions; dlvsym resolves each name
// only under this tag.
constexpr const char* kDefs50SymbolVersion = "ZTS_DEFS50";

// Calculation methods the models are made under, one after the other.
constexpr std::int16_t kMethods[] = {1282, 1283, 770, 1025};

struct TSizeFigures {
    // Models made under each of the three folders that hold models, so a project has three times
    // this many ordinary models.
    int ModelsPerFolder;
    // Items of one model beyond the one of every type.
    int ExtraItems;
    // Nodes asked for per item; Geometry still clamps this to the type's limits and gives point
    // shapes one node.
    int NodesPerItem;
    // Items of the one big model, 10 nodes each; 0 when the project has none.
    int BigModelItems;
};

constexpr int kBigModelNodesPerItem = 10;

// Tiny gives 3 models with one item per type and 3 nodes per item. Small gives 6 models with 200
// extra items each. Large is Small plus one big model of 100000 items. A value outside the enum
// falls past the switch and throws.
TSizeFigures FiguresOf(TProjectSize size) {
    switch (size) {
    case TProjectSize::Tiny:
        return {1, 0, 3, 0};
    case TProjectSize::Small:
        return {2, 200, 5, 0};
    case TProjectSize::Large:
        return {2, 200, 5, 100000};
    }
    throw plat::Exception("Unknown project size");
}

// dlvsym matches both the name and the version tag, so an export present only under another tag
// counts as missing.
void* Symbol(void* library, const char* name, const char* version) {
    void* symbol = ::dlvsym(library, name, version);
    if (symbol == nullptr)
        throw plat::Exception(std::string("Missing export ") + name + "@" + version);
    return symbol;
}

// RTLD_NOW resolves every undefined symbol at load, so unmet dependencies fail here and not at a
// first call. RTLD_LOCAL keeps the library's symbols out of the global namespace, leaving the
// handle as the only way in.
void* OpenLibrary(const fs::path& file) {
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw plat::Exception("Cannot load " + file.string() + ": " + ::dlerror());
    return library;
}

void Require(bool done, const std::string& step) {
    if (!done)
        throw plat::Exception("The 5.0 library refused: " + step);
}

// Binary mode writes \r\n sequences unchanged. The stream state is checked after writing, so both
// a failed open and a failed write throw.
void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out)
        throw plat::Exception("Cannot write " + file.string());
}

// Gives eight uppercase, zero-padded hex digits of the value taken as unsigned: 26 gives 0000001A
// and -1 gives FFFFFFFF.
std::string Hex8(std::int32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

} // namespace

// Owns the two library handles and the function pointers resolved from them, which are usable only
// while the handles stay open. Types holds the item type codes the constructor found.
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

    // The null checks cover a builder constructor that threw after opening only one library; the
    // unique_ptr member still destroys this object in that case.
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
    // Holds references only, so the libraries and the project object must outlive it. Build uses
    // it as a temporary inside the block that holds the project object.
    TBuild(TProjectBuilder::TLibraries& libraries, TDataTypesbaseInterface& db,
           const TSizeFigures& figures, const fs::path& folder)
        : libs_(libraries), db_(db), figures_(figures), folder_(folder) {}

    // Categories come first because every model later links both of them. Noord holds Wegverkeer
    // 2019, which holds Spoor, and Zuid stands at top level; models go under the last three. The
    // counter both cycles kMethods and numbers the models from 1. So Tiny yields Model 1 (methode
    // 1282), Model 2 (methode 1283) and Model 3 (methode 770).
    void Fill(TBuiltProject& project) {
        project_ = &project;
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
        // The big model goes under Zuid after the ordinary models and always uses the first
        // method.
        if (figures_.BigModelItems > 0)
            FillModel(AddEntry(south, 2, kMethods[0], "Groot model"), figures_.BigModelItems,
                      kBigModelNodesPerItem);
        AddMeasurements();
    }

private:
    // Every folder and model goes through here and is mirrored into project_->Entries, so project_
    // must already be set by Fill. An id of 0 or less from AddModel counts as a refusal.
    std::int32_t AddEntry(std::int32_t parentId, std::uint8_t mapType, std::int16_t methodId,
                          const std::string& name) {
        TMapInfo info;
        db50::FillDefaultPeriods(info.Periods, 0);
        info.PARENTID = parentId;
        info.MAPTYPE = mapType;
        info.METHODID = methodId;
        info.DESC = name;
        info.RESPONS = "J. de Vries";
        info.SetMemoLines({"Aangemaakt voor de test", "tweede regel"});
        const std::int32_t id = db_.AddModel(&info);
        Require(id > 0, "a new entry " + name);
        TBuiltEntry entry;
        entry.MapId = id;
        entry.ParentId = parentId;
        entry.MapType = mapType;
        entry.MethodId = methodId;
        entry.Name = name;
        project_->Entries.push_back(std::move(entry));
        return id;
    }

    // nodesPerItem_ is set first because Geometry reads it for every item of this model. The entry
    // is the one pushed by the AddEntry call that produced mapId. Groups come before items because
    // AddItem picks from entry.Groups, and links and control values read entry.Items.
    void FillModel(std::int32_t mapId, int extraItems, int nodesPerItem) {
        nodesPerItem_ = nodesPerItem;
        TBuiltEntry& entry = *std::find_if(project_->Entries.begin(), project_->Entries.end(),
                                           [&](const TBuiltEntry& e) { return e.MapId == mapId; });
        Require(db_.OpenModel(mapId, omExclusive), "the exclusive open of model " + entry.Name);
        AddGroups(mapId, entry);
        AddRoadSurfaces(mapId, entry);
        int serial = 0;
        // One item of every storable type comes first. serial carries on into the bulk items, so
        // every item of the model gets a distinct number.
        for (const std::uint16_t type : libs_.Types)
            AddItem(mapId, entry, type, serial++);
        // The bulk of a model: buildings and barriers, every node counted.
        constexpr std::uint16_t kBulk[] = {100, 1300};
        // Even indexes add type 100 and odd ones type 1300, so 200 extra items give 100 of each.
        for (int i = 0; i < extraItems; ++i)
            AddItem(mapId, entry, kBulk[i % 2], serial++);
        AddLinks(mapId, entry);
        AddControlValues(mapId, entry);
        AddPrintFile(mapId);
        Require(db_.CloseModel(mapId), "the close of model " + entry.Name);
    }

    // The road surfaces of the methods that know them: records of 639 bytes
    // starting with the surface's name.
    void AddRoadSurfaces(std::int32_t mapId, TBuiltEntry& entry) {
        // Of the methods in kMethods only 1282 and 770 pass, so models under 1283 and 1025 get no
        // road surface records.
        if (entry.MethodId != 258 && entry.MethodId != 770 && entry.MethodId != 1282)
            return;
        TMapMethodInfo surfaces;
        surfaces.MapId = mapId;
        surfaces.TypeId = 0;
        surfaces.RecordSize = 639;
        for (const std::string name : {"Dicht asfaltbeton", "Klinkers in keperverband"}) {
            // Each record starts as RecordSize zero bytes, with the name length in byte 0 and the
            // name from byte 1. "Dicht asfaltbeton" gives the byte 17, then 17 name bytes, then
            // zeros up to 639.
            std::string record(surfaces.RecordSize, '\0');
            record[0] = static_cast<char>(name.size());
            record.replace(1, name.size(), name);
            surfaces.AddRecord(record.data());
            entry.RoadSurfaces.push_back(name);
        }
        db_.GetMapMethodTable()->WriteMethodInfo(&surfaces);
    }

    // Each of the first three groups is a child of the one before, a chain three deep, and the
    // fourth sits at top level. entry.Groups keeps this order, which AddItem and AddControlValues
    // index into.
    void AddGroups(std::int32_t mapId, TBuiltEntry& entry) {
        std::int32_t parent = 0;
        for (const char* name : {"Hoofdwegen", "Provinciaal", "N-wegen \xE9\xE9n"}) {
            parent = AddGroup(mapId, entry, parent, name);
        }
        AddGroup(mapId, entry, 0, "Woonwijk");
    }

    std::int32_t AddGroup(std::int32_t mapId, TBuiltEntry& entry, std::int32_t parentId,
                          const std::string& name) {
        // The group is heap-allocated and handed back with Release. Its id is copied out before
        // that call, and only the copy is used afterwards.
        TGroupInfo* group = new TGroupInfo;
        group->ParentId = parentId;
        group->Name = name;
        group->D1 = 55;
        group->MemoLines = {"groep"};
        db_.GetGrpTable()->AddGroup(mapId, group);
        const std::int32_t id = group->GroupId;
        group->Release();
        Require(id > 0, "a new group " + name);
        entry.Groups.push_back({id, parentId, name});
        return id;
    }

    // Point shapes (shape 1) get one node. Other shapes get nodesPerItem_, raised to the type's
    // minimum (at least 1) and cut to its maximum when that is positive. For example, with
    // nodesPerItem_ 5, minimum 2 and maximum 4 the count is 4. The count also goes back through
    // count.
    TGeoInfo* Geometry(std::uint16_t type, int serial, int& count) const {
        const std::uint8_t shape = libs_.ElementShape(type);
        const std::int32_t low = std::max(1, libs_.MinNodes(type));
        const std::int32_t high = libs_.MaxNodes(type);
        count = shape == 1 ? 1 : std::max(low, nodesPerItem_);
        if (high > 0)
            count = std::min(count, high);
        auto* geo = new TGeoInfo;
        geo->ShapeType = shape;
        geo->HeightDefinition = libs_.HeightDef(type);
        // X steps by 10 per serial and by 1 per node. Y shifts by 1 per serial and alternates by 7
        // between even and odd nodes.
        for (int i = 0; i < count; ++i)
            geo->AddLPoint(
                {155000 + serial * 10 + i, 463000 + (i % 2) * 7 + serial, kNoGroundLevel, 150 + i});
        return geo;
    }

    // The group is chosen round robin over entry.Groups, so with four groups serial 5 lands in the
    // second one. Container types get 2 + serial % 3 kids of their kid type, that is 2, 3 or 4.
    // The item's X and Y are taken from its first node.
    void AddItem(std::int32_t mapId, TBuiltEntry& entry, std::uint16_t type, int serial) {
        TBuiltItem item;
        item.Type = type;
        item.ShortName = "It" + std::to_string(serial);
        item.Text = "Item " + std::to_string(serial) +
                    " Stra\xDF"
                    "e";
        item.GroupId = entry.Groups[serial % entry.Groups.size()].Id;
        TElementData* element = CreateElementData(type, mapId, 0, entry.MethodId);
        auto* info = new TElmInfo;
        info->ShortName = item.ShortName;
        info->Text = item.Text;
        element->SetElmInfo(info);
        TGeoInfo* geo = Geometry(type, serial, item.NodeCount);
        item.X = geo->GetLPoint(0).X;
        item.Y = geo->GetLPoint(0).Y;
        element->SetGeoInfo(geo, 0);
        element->SetGroupId(item.GroupId);
        if (libs_.Container(type)) {
            item.KidCount = 2 + serial % 3;
            const std::uint16_t kidType = libs_.KidType(type);
            for (int k = 0; k < item.KidCount; ++k)
                element->SetKid(k, new TKidElementData(kidType, 0, element));
        }
        // The element is released right after saving, so the id from SaveElement is all that is
        // kept; 0 or less counts as a refusal.
        item.Id = db_.GetElmTable()->SaveElement(element);
        element->Release();
        Require(item.Id > 0, "a new item of type " + std::to_string(type));
        entry.Items.push_back(std::move(item));
    }

    // Every third item links to the two items before it.
    void AddLinks(std::int32_t mapId, TBuiltEntry& entry) {
        // Starting at index 3 skips item 0. Each link list ends with a 0 entry, and item 3 links
        // to items 2 and 1.
        for (std::size_t i = 3; i < entry.Items.size(); i += 3) {
            TBuiltItem& item = entry.Items[i];
            item.Links = {entry.Items[i - 1].Id, entry.Items[i - 2].Id, 0};
            TElmTopRec rec;
            rec.MapId = mapId;
            rec.ElmId = item.Id;
            rec.GroupId = item.GroupId;
            rec.ItemType = item.Type;
            db_.GetElmTable()->SaveLinks(rec, item.Links);
        }
    }

    // Both categories are linked to every model. Then one control value of the first category goes
    // on the first group with item id 0. One of the second category goes on the first item of type
    // 2000, only when the model has one. Levels derive from the base, so 5500 gives 5500, 5505, no
    // level, 5497 and 0.
    void AddControlValues(std::int32_t mapId, TBuiltEntry& entry) {
        TCtlTableInterface& ctl = *db_.GetCtlTable();
        for (const auto& [id, name] : categories_) {
            ctl.AddMapCategory(mapId, id);
            entry.Categories.push_back(name);
        }
        auto add = [&](const std::pair<std::int32_t, std::string>& category, std::int32_t groupId,
                       std::int32_t itemId, std::int32_t level) {
            const std::int32_t categoryId = category.first;
            TControlInfo info;
            info.MapId = mapId;
            info.CategoryId = categoryId;
            info.GroupId = groupId;
            info.ItemId = itemId;
            info.DescriptionLines = {"controle"};
            info.Levels = {level, level + 5, TControlInfo::kNoLevel, level - 3, 0};
            ctl.AddControlValue(&info);
            entry.ControlValues.push_back(
                {categoryId, category.second, groupId, itemId, info.Levels});
        };
        // entry.Groups[0] is the top of the three-deep chain.
        add(categories_[0], entry.Groups[0].Id, 0, 5500);
        for (const TBuiltItem& item : entry.Items)
            if (item.Type == 2000) {
                add(categories_[1], item.GroupId, item.Id, 4800);
                break;
            }
    }

    // The name is Hex8 of the map id, then .p0 and the id's last decimal digit, so map 26 gives
    // 0000001A.p06. The file goes in the project folder itself.
    void AddPrintFile(std::int32_t mapId) {
        const std::string name = Hex8(mapId) + ".p0" + std::to_string(mapId % 10);
        WriteText(folder_ / name, "print output of model " + std::to_string(mapId));
        project_->PrintFiles.push_back(name);
    }

    void AddMeasurements() {
        for (const char* name : {"Meting A", "Meting Kerkstraat"}) {
            TMeasurementRec rec;
            // ShortName keeps the first 10 characters, so Meting Kerkstraat is stored as Meting
            // Ker while Meting A stays whole. The list records the full name.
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
    // Set by FillModel for each model and read by Geometry.
    int nodesPerItem_ = 0;
    fs::path folder_;
    TBuiltProject* project_ = nullptr;
    // Id and name of each category made in Fill, in creation order; AddControlValues relies on
    // indexes 0 and 1.
    std::vector<std::pair<std::int32_t, std::string>> categories_;
};

// Returns the first entry with exactly this name, or nullptr when none has it.
const TBuiltEntry* TBuiltProject::Find(const std::string& name) const {
    for (const TBuiltEntry& entry : Entries)
        if (entry.Name == name)
            return &entry;
    return nullptr;
}

// Sums the top-level items of all entries; kids are not counted since they never enter Items.
std::size_t TBuiltProject::ItemCount() const {
    std::size_t count = 0;
    for (const TBuiltEntry& entry : Entries)
        count += entry.Items.size();
    return count;
}

TProjectBuilder::TProjectBuilder(const fs::path& libraryFolder)
    : libraries_(std::make_unique<TLibraries>()) {
    TLibraries& libs = *libraries_;
    // Each handle is stored as soon as it opens, so a later throw in this constructor still closes
    // it through TLibraries.
    libs.Defs50 = OpenLibrary(libraryFolder / "ZTS_DEFS50.so");
    libs.Db50 = OpenLibrary(libraryFolder / "ZTS_DB50.so");
    libs.GetDatabase = reinterpret_cast<TGetZantorDatabase>(
        Symbol(libs.Db50, kGetZantorDatabase, kDb50SymbolVersion));
    auto defs = [&](const char* name) { return Symbol(libs.Defs50, name, kDefs50SymbolVersion); };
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
    // Candidates are the multiples of 100 from 100 to 9900. Codes with an empty name are skipped,
    // and each named container adds its kid type to kids.
    for (std::uint16_t code = 100; code < 10000; code += 100) {
        TElementNameBuffer buffer{};
        name(buffer, code);
        if (buffer[0] == 0)
            continue;
        libs.Types.push_back(code);
        if (libs.Container(code))
            kids.push_back(libs.KidType(code));
    }
    // Kid types are removed only after the scan, so a kid code is dropped even when it comes
    // before its container.
    std::erase_if(libs.Types, [&](std::uint16_t code) {
        return std::find(kids.begin(), kids.end(), code) != kids.end();
    });
    if (libs.Types.empty())
        throw plat::Exception("The 5.0 definitions name no item type");
}

TProjectBuilder::~TProjectBuilder() = default;

// Uses a fresh project object and releases it before checking the result, so it is released
// whether or not compression worked.
void TProjectBuilder::Compress(const fs::path& folder) {
    TDataTypesbaseInterface* db = libraries_->GetDatabase();
    Require(db != nullptr, "a project object");
    const bool compressed = db->Compress(folder);
    db->Release();
    Require(compressed, "the compressed project in " + folder.string());
}

const std::vector<std::uint16_t>& TProjectBuilder::ItemTypes() const {
    return libraries_->Types;
}

TBuiltProject TProjectBuilder::Build(const fs::path& folder, TProjectSize size,
                                     const std::string& description) {
    TBuiltProject project;
    project.Folder = folder;
    project.Description = description;
    fs::create_directories(folder);
    {
        // The project object belongs to this block only; it is closed at the end of the block,
        // before the extra files are written.
        const qarn::TReleasePtr<TDataTypesbaseInterface> db(libraries_->GetDatabase());
        Require(db != nullptr, "a project object");
        Require(db->CreateNewDatabase(folder, description), "a new project in " + folder.string());
        TSizeFigures figures = FiguresOf(size);
        // The count from SetBigModelItems applies only to Large; other sizes still have no big
        // model.
        if (size == TProjectSize::Large && bigModelItems_ > 0)
            figures.BigModelItems = bigModelItems_;
        TBuild(*libraries_, *db, figures, folder).Fill(project);
        db->Close();
    }
    // The loose files a Windows installation leaves beside the tables.
    const std::pair<const char*, const char*> extras[] = {
        {"Zantor.ini", "[Project]\r\nLastModel=3\r\n"},
        {"colschem.txt", "0 255 0\r\n255 0 0\r\n"},
        {"Wegen.XPL", "export layout\r\n"},
        {"kaart.ipl", "import layout\r\n"},
    };
    for (const auto& [name, text] : extras) {
        WriteText(folder / name, text);
        project.ExtraFiles.push_back(name);
    }
    return project;
}

// A count below 1 is refused and the earlier value kept. The count takes effect at the next Build
// of size Large.
void TProjectBuilder::SetBigModelItems(int count) {
    if (count < 1)
        throw plat::Exception("The big model needs at least one item");
    bigModelItems_ = count;
}

} // namespace testing
