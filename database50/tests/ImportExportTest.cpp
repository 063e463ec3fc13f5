// Copying models between 5.0 projects made by the library itself: a model
// exported in each copy mode and read back, an export repeated, a failing
// export that leaves the target as it was, and the import and export the
// program calls with the selection dialog's folder testers.
#include "db50/ImportExport.h"

#include "ProjectFixture.h"
#include "contracts/db50/ElemData.h"
#include "contracts/db50/GeoInfo.h"
#include "db50/DataTypesbase.h"
#include "db50/LibStatus.h"
#include "db50/ProjectDialogs.h"
#include "db50/RecordFactory.h"
#include "qarn/ReleasePtr.h"
#include <FileFaults.h>
#include <RecordingStatusLine.h>
#include <db50/Ctl_Pdx.h>
#include <db50/Elm_Pdx.h>
#include <db50/Grp_Pdx.h>
#include <db50/Map_Pdx.h>
#include <pdx/Table.h>
#include <plat/Settings.h>
#include <plat/ui/Headless.h>
#include <qarn/L_IdList.h>
#include <qarn/L_Identity.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>

namespace {

using namespace db50;
using namespace db50::testing;
namespace fs = std::filesystem;

// Element type codes handed to CreateElementData: BuildModel gives the road four kids and links
// the point source to the road and to one of those kids.
constexpr std::uint16_t kRoad = 1400;       // a container
constexpr std::uint16_t kPointSource = 600; // linked to the road
// The method id of every entry AddEntry makes and of every element BuildModel creates.
constexpr std::int16_t kMethod = 1282;

// Short name for the holder each test keeps a table-returned object in, such as a TMapInfo,
// TMapList or TElementData.
template <class T> using TRef = qarn::TReleasePtr<T>;

// What one exported model holds, by the source's ids.
struct TBuiltModel {
    // Top stays 0 when BuildModel is handed an existing folder; each BuildModel call fills every
    // other field with the id the source project gave that part.
    std::int32_t Top = 0;
    std::int32_t Folder = 0;
    std::int32_t MapId = 0;
    std::int32_t Group = 0;
    std::int32_t Road = 0;
    std::int32_t Source = 0;
    std::int32_t Category = 0;
};

// One entry of a project's model tree as Entries reads it, so the defaulted == lets a test compare
// a whole expected tree at once. DbaseId and OrgMapId tell where a copied entry came from: the
// fresh-copy test expects the source project's database id and the entry's id in that project.
struct TEntry {
    std::int32_t Id;
    std::int32_t Parent;
    int Type;
    std::string Name;
    std::int32_t DbaseId;
    std::int32_t OrgMapId;
    bool operator==(const TEntry&) const = default;
};

// Each test makes its projects through NewProject in new folders. projects_ keeps them alive until
// the fixture ends, and folders_ finds each one's folder by its address. messages_ is the message
// presenter for the fixture's whole life, so every shown message is recorded and answered from the
// answers a test queues.
class ImportExport : public ::testing::Test {
protected:
    // The product identity and the config folder are set before any project exists, so every
    // project the test makes sees them.
    void SetUp() override {
        qarn::SetProductIdentity("V5.05");
        plat::SetConfigFolder(NewFolder("config"));
    }
    // Clears the selection dialog hook so that one test's hook cannot answer dialogs in the next
    // test.
    void TearDown() override { SetProjectSelectionDialog({}); }

    // Projects are held by unique_ptr, so the returned reference stays valid while later
    // NewProject calls grow the vector. A failed create is reported but does not stop the test.
    TDataTypesbase& NewProject(const std::string& name) {
        auto& project = *projects_.emplace_back(std::make_unique<TDataTypesbase>("ZANLOCAL"));
        folders_[&project] = NewFolder(name);
        EXPECT_TRUE(project.CreateNewDatabase(folders_[&project], name));
        return project;
    }

    // Adds a tree entry under parent and returns the id AddModel gives it. BuildModel uses type 0
    // for a top entry, 1 for a folder and 2 for a model, the types the fresh-copy test expects
    // back.
    static std::int32_t AddEntry(TDataTypesbase& project, int type, std::int32_t parent,
                                 const std::string& name) {
        TMapInfo info;
        info.MAPTYPE = static_cast<std::uint8_t>(type);
        info.PARENTID = parent;
        info.DESC = name;
        info.METHODID = kMethod;
        return project.AddModel(&info);
    }

    // A model with a group, a road with four kids in that group, a point
    // source linked to the road, a category with a control value of the
    // source, and a method record; the folder and top entry given or made.
    static TBuiltModel BuildModel(TDataTypesbase& project, std::int32_t folder = 0) {
        TBuiltModel built;
        // A folder of 0 means none was given, so a top entry and a folder under it are made first.
        // A project built twice this way therefore has two separate trees of three entries each.
        if (folder == 0) {
            built.Top = AddEntry(project, 0, 0, "Top");
            folder = AddEntry(project, 1, built.Top, "Folder");
        }
        built.Folder = folder;
        built.MapId = AddEntry(project, 2, folder, "Model");
        // The model must be open exclusively while its group, elements, control value and method
        // record are written. It is closed again before returning.
        EXPECT_TRUE(project.OpenModel(built.MapId, omExclusive));
        TGroupInfo group;
        group.Name = "Roads";
        // AddGroup fills in group.GroupId, and the road is then put in that group.
        project.GetGrpTable()->AddGroup(built.MapId, &group);
        built.Group = group.GroupId;

        TRef<TElementData> road(CreateElementData(kRoad, built.MapId, 0, kMethod));
        auto* line = new TGeoInfo;
        // A line of two points, 100 units apart along x.
        line->ShapeType = 4;
        line->AddLPoint({0, 0, kNoGroundLevel, 10});
        line->AddLPoint({100, 0, kNoGroundLevel, 10});
        road->SetGeoInfo(line, 0);
        road->GetElmInfo()->Text = "Main road";
        road->SetGroupId(built.Group);
        // The road gets a kid count of four with esKidCount set in its state, in the same way as
        // the source below gets esAttributes with its attributes.
        road->SetKidCount(4);
        road->SetState(road->GetState() | esKidCount);
        // SaveElement returns the element's id in this project; the source's links below refer to
        // that id.
        built.Road = project.GetElmTable()->SaveElement(road.get());

        TRef<TElementData> source(CreateElementData(kPointSource, built.MapId, 0, kMethod));
        auto* point = new TGeoInfo;
        point->ShapeType = 1;
        point->AddLPoint({50, 5, kNoGroundLevel, 2});
        source->SetGeoInfo(point, 0);
        auto* attributes = new TAttributesInfo;
        // An 8-byte attribute block with one marked byte, which the copy tests read back as 9.
        attributes->SetDataSize(8);
        attributes->Data[3] = 9;
        attributes->LinkedId1 = built.Road;
        // With a first kid id of -1 this is -2; the fresh-copy test expects the link to hold the
        // same offset from the first kid id in the copy's new range.
        attributes->LinkedId2 = road->GetFirstKidId() - 1; // the road's second kid
        source->SetAttributesInfo(attributes);
        source->SetState(source->GetState() | esAttributes);
        built.Source = project.GetElmTable()->SaveElement(source.get());

        TCtlTableInterface& controls = *project.GetCtlTable();
        // A category made for this model and linked to it, then given one control value for the
        // point source with group 0 and a first level of 4500.
        built.Category = controls.AddCategory("Night limit");
        controls.AddMapCategory(built.MapId, built.Category);
        TControlInfo value;
        value.MapId = built.MapId;
        value.CategoryId = built.Category;
        value.ItemId = built.Source;
        value.GroupId = 0;
        value.Levels[0] = 4500;
        controls.AddControlValue(&value);

        TMapMethodInfo records;
        // A method record of type 3 with five records of size 1; the fresh-copy test reads the
        // count 5 back in the target.
        records.MapId = built.MapId;
        records.TypeId = 3;
        records.RecordSize = 1;
        records.SetCount(5);
        project.GetMapMethodTable()->WriteMethodInfo(&records);
        EXPECT_TRUE(project.CloseModel(built.MapId));
        return built;
    }

    // Walks the tree depth first from parent 0, listing each entry before its children and
    // siblings in the order GetChildren gives. The fresh-copy test relies on the copy's three
    // entries coming after the target's own, so that it can drop those from the front.
    static std::vector<TEntry> Entries(TDataTypesbase& project) {
        std::vector<TEntry> entries;
        auto& maps = static_cast<TMapTable&>(*project.GetMapTable());
        // A std::function lets the lambda call itself for each child.
        const std::function<void(std::int32_t)> walk = [&](std::int32_t parent) {
            const TRef<TMapList> children(maps.GetChildren(parent));
            for (int i = 0; i < children->Count(); ++i) {
                const std::int32_t id = children->GetItem(i)->MapId;
                bool found = false;
                // found is not checked here, because every id comes from GetChildren.
                const TRef<TMapInfo> info(maps.GetMapInfo(id, found));
                entries.push_back(
                    {id, info->PARENTID, info->MAPTYPE, info->DESC, info->DBASEID, info->ORGMAPID});
                walk(id);
            }
        };
        walk(0);
        return entries;
    }

    // Reports the id when the entry is missing, but still returns whatever GetMapInfo gave.
    static TRef<TMapInfo> Info(TDataTypesbase& project, std::int32_t mapId) {
        bool found = false;
        TRef<TMapInfo> info(project.GetMapTable()->GetMapInfo(mapId, found));
        EXPECT_TRUE(found) << mapId;
        return info;
    }

    // Casts to the concrete topology table, which is used for walking elements and for GetOrigin.
    static TTopTable& Topology(TDataTypesbase& project) {
        return static_cast<TTopTable&>(*project.GetElmTable()->GetTopTable());
    }

    // The model's elements: id -> row.
    static std::map<std::int32_t, TElmTopRec> Rows(TDataTypesbase& project, std::int32_t mapId) {
        std::map<std::int32_t, TElmTopRec> rows;
        TTopTable& top = Topology(project);
        // Calls FirstElement, then NextElement until it returns false, then EndElements; the model
        // must already be open. Rows are keyed by id, so tests take the smallest id as the road
        // and the next one as the point source.
        top.FirstElement(mapId);
        for (TElmTopRec rec; top.NextElement(rec);)
            rows[rec.ElmId] = rec;
        top.EndElements();
        return rows;
    }

    // Every row of every table and the bytes of every model file of the
    // project's folder, by name: what a failed copy must leave as it was.
    static std::map<std::string, std::string> Content(const fs::path& folder) {
        std::map<std::string, std::string> content;
        // Names are paths relative to the folder in generic form, so two snapshots of the same
        // folder can be compared name by name.
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = fs::relative(entry.path(), folder).generic_string();
            const std::string extension = entry.path().extension().string();
            if (entry.is_directory()) {
                content[name] = "<folder>";
            } else if (extension == ".DB" && entry.path().stem() != "OPENMAP") {
                pdx::TTable table;
                table.SetDatabaseName(entry.path().parent_path());
                table.SetTableName(entry.path().stem().string());
                table.SetReadOnly(true);
                table.Open();
                std::string rows;
                for (table.First(); !table.Eof(); table.Next()) {
                    for (int f = 0; f < table.FieldCount(); ++f)
                        rows += table.Fields(f).AsString() + "|";
                    rows += "\n";
                }
                table.Close();
                content[name] = rows;
            } else if (extension == ".DAT") {
                std::ifstream in(entry.path(), std::ios::binary);
                // Model files are compared byte for byte.
                content[name] = std::string(std::istreambuf_iterator<char>(in), {});
            } else {
                content[name] = "<file>";
            }
        }
        return content;
    }
    // The names whose content differs between before and after.
    static std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                            const std::map<std::string, std::string>& after) {
        std::vector<std::string> changed;
        for (const auto& [name, content] : after)
            if (!before.contains(name) || before.at(name) != content)
                changed.push_back(name);
        for (const auto& [name, content] : before)
            if (!after.contains(name))
                changed.push_back(name);
        return changed;
    }

    // at throws for a project that NewProject did not make.
    fs::path Folder(TDataTypesbase& project) { return folders_.at(&project); }

    // Records each shown message and hands out the queued answers. installed_ takes it by
    // reference and makes it the presenter, so it is declared after messages_ and is therefore
    // built after it.
    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter installed_{messages_};
    std::vector<std::unique_ptr<TDataTypesbase>> projects_;
    std::map<TDataTypesbase*, fs::path> folders_;
};

TEST_F(ImportExport, AFreshCopyRecreatesTheTreeTranslatesIdsAndRecordsItsOrigin) {
    TDataTypesbase& a = NewProject("A");
    TDataTypesbase& b = NewProject("B");
    // The target holds an element and a category already: the copy's ids
    // must not collide with them.
    const TBuiltModel there = BuildModel(b);
    const TBuiltModel built = BuildModel(a);
    // The source's database id, which each copied entry and element must record as its origin.
    const std::int32_t aId = a.GetDatabaseId();
    const auto before = Entries(b);

    TModelExporter exporter(a, b);
    exporter.Export({built.MapId}, 0);

    auto entries = Entries(b);
    // Exactly three entries are added (the copy's top entry, folder and model), and Entries lists
    // them after the target's own.
    ASSERT_EQ(entries.size(), before.size() + 3);
    entries.erase(entries.begin(), entries.begin() + static_cast<long>(before.size()));
    const std::int32_t top = entries[0].Id, folder = entries[1].Id, model = entries[2].Id;
    // Each copy keeps its type and name and its parent chain within the copy. It also records the
    // source project's id and the source entry's id.
    EXPECT_EQ(entries, (std::vector<TEntry>{{top, 0, 0, "Top", aId, built.Top},
                                            {folder, top, 1, "Folder", aId, built.Folder},
                                            {model, folder, 2, "Model", aId, built.MapId}}));
    const TRef<TMapInfo> info = Info(b, model);
    // The import stamp: IMPDATE is the time the exporter took at its start, and IMPBY is the user
    // name cut to ten characters.
    EXPECT_EQ(info->IMPDATE, exporter.Start());
    EXPECT_EQ(info->IMPBY, qarn::Identity().UserName.substr(0, 10));
    EXPECT_EQ(info->DBNAME, "A");
    EXPECT_EQ(info->ORGDESC, "Model");
    EXPECT_EQ(info->IMPORIG, 0);

    ASSERT_TRUE(b.OpenModel(model, omExclusive));
    const auto rows = Rows(b, model);
    // There are two element rows, the road and the point source; the road's four kids are not rows
    // of their own.
    ASSERT_EQ(rows.size(), 2u);
    const TElmTopRec road = rows.begin()->second;
    const TElmTopRec source = std::next(rows.begin())->second;
    // The road's new id comes from the target's own sequence, above the point source, which was
    // the last element the target held.
    EXPECT_GT(road.ElmId, there.Source) << "new elements beyond the target's own";
    std::int32_t db = 0, org = 0;
    Topology(b).GetOrigin(road.ElmId, db, org);
    EXPECT_EQ(std::pair(db, org), std::pair(aId, built.Road));
    EXPECT_EQ(road.KidCount, 4);
    // The kid count is kept, but the kid range starts again at -1 in the new model.
    EXPECT_EQ(road.FirstKidId, -1) << "a kid range from the new model's own counter";
    const TRef<TGroupInfo> group(b.GetGrpTable()->GetGroup(model, road.GroupId));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Name, "Roads");

    // Both links are translated: the first to the road's new id, and the second to the same kid in
    // the new range (here -2). The attribute block carries the same kid id.
    TLinkIds links{};
    b.GetElmTable()->ReadLinks(source, links);
    EXPECT_EQ(links[0], road.ElmId) << "the link follows the road to its new id";
    EXPECT_EQ(links[1], road.FirstKidId - 1) << "and the kid's link its kid into the new range";
    const TRef<TAttributesInfo> attributes(b.GetElmTable()->LoadAttributes(source));
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->Data[3], 9);
    EXPECT_EQ(attributes->LinkedId2, road.FirstKidId - 1);

    auto& controls = static_cast<TCtlTable&>(*b.GetCtlTable());
    // TranslateCategoryId finds the category the copy made from the source's category. It is a new
    // category, neither 0 nor the target's own.
    const std::int32_t category = controls.TranslateCategoryId(aId, built.Category);
    EXPECT_NE(category, 0);
    EXPECT_NE(category, there.Category);
    // The control value is found under the new model, category and element ids with group 0, and
    // its level is unchanged.
    const TRef<TControlInfo> value(controls.GetControlValue(model, category, 0, source.ElmId));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->Levels[0], 4500);
    // Method records are looked up by model and type.
    TMapMethodInfo records;
    records.MapId = model;
    records.TypeId = 3;
    b.GetMapMethodTable()->ReadMethodInfo(&records);
    EXPECT_EQ(records.Count(), 5);
    EXPECT_TRUE(b.CloseModel(model));
}

// The second export matches the top entry and folder of the first by their origin, and adds only a
// new model beside the first copy.
TEST_F(ImportExport, ASecondExportFindsTheEntriesElementsAndCategoriesOfTheFirst) {
    TDataTypesbase& a = NewProject("A");
    TDataTypesbase& b = NewProject("B");
    const TBuiltModel built = BuildModel(a);
    TModelExporter(a, b).Export({built.MapId}, 0);
    TModelExporter(a, b).Export({built.MapId}, 0);

    const auto entries = Entries(b);
    ASSERT_EQ(entries.size(), 4u) << "one top entry, one folder, two models";
    EXPECT_EQ(entries[2].Parent, entries[1].Id);
    EXPECT_EQ(entries[3].Parent, entries[1].Id);
    ASSERT_TRUE(b.OpenModel(entries[2].Id, omShared));
    ASSERT_TRUE(b.OpenModel(entries[3].Id, omShared));
    const auto first = Rows(b, entries[2].Id);
    const auto second = Rows(b, entries[3].Id);
    // The smallest element id is the same in both copies, because the second copy reuses the
    // element ids the first one was given.
    EXPECT_EQ(first.begin()->first, second.begin()->first)
        << "the element rows of the first copy serve the second";
    const TRef<qarn::TZtStringList> categories(b.GetCtlTable()->GetMapCategories(entries[3].Id));
    // The second copy has one linked category holding one control value, so the first copy's
    // category serves again.
    EXPECT_EQ(categories->Count(), 1);
    EXPECT_EQ(b.GetCtlTable()->CountCategoryControlValues(entries[3].Id, 1), 1)
        << "the category is merged with the first copy's";
}

// Exported back to A, the copy's origin is A itself. It lands in its original folder as a fourth
// entry and gets back its original element and category ids.
TEST_F(ImportExport, BackToItsProjectAModelFindsItsFolderElementsAndCategories) {
    TDataTypesbase& a = NewProject("A");
    TDataTypesbase& b = NewProject("B");
    const TBuiltModel built = BuildModel(a);
    TModelExporter(a, b).Export({built.MapId}, 0);
    // Entries(b)[2] is the copy's model, listed after its top entry and folder.
    const std::int32_t copy = Entries(b)[2].Id;

    TModelExporter(b, a).Export({copy}, 0); // copy mode 1 for the model
    const auto entries = Entries(a);
    ASSERT_EQ(entries.size(), 4u) << "no second folder or top entry";
    const TEntry back = entries[3];
    EXPECT_EQ(back.Parent, built.Folder);
    ASSERT_TRUE(a.OpenModel(back.Id, omShared));
    const auto rows = Rows(a, back.Id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.begin()->first, built.Road) << "the elements have their old ids back";
    EXPECT_EQ(std::next(rows.begin())->first, built.Source);
    const TRef<qarn::TZtStringList> categories(a.GetCtlTable()->GetMapCategories(back.Id));
    ASSERT_EQ(categories->Count(), 1);
    EXPECT_EQ(categories->IdAt(0), built.Category) << "the category it came from";
}

// Copied on from B to C, the entries and elements keep A as their origin rather than B, and C's
// second copy finds the first by that origin.
TEST_F(ImportExport, FromAThirdProjectTheOriginIsKeptAndFoundAgain) {
    TDataTypesbase& a = NewProject("A");
    TDataTypesbase& b = NewProject("B");
    TDataTypesbase& c = NewProject("C");
    const TBuiltModel built = BuildModel(a);
    TModelExporter(a, b).Export({built.MapId}, 0);
    const std::int32_t copy = Entries(b)[2].Id;
    TModelExporter(b, c).Export({copy}, 0); // copy mode 2
    TModelExporter(b, c).Export({copy}, 0);

    const std::int32_t aId = a.GetDatabaseId();
    const auto entries = Entries(c);
    ASSERT_EQ(entries.size(), 4u);
    // The origins of the top entry and the model point to A's entries, not to B's copies.
    EXPECT_EQ(entries[0].DbaseId, aId);
    EXPECT_EQ(entries[0].OrgMapId, built.Top);
    EXPECT_EQ(entries[2].OrgMapId, built.MapId);
    ASSERT_TRUE(c.OpenModel(entries[2].Id, omShared));
    const auto rows = Rows(c, entries[2].Id);
    std::int32_t db = 0, org = 0;
    Topology(c).GetOrigin(rows.begin()->first, db, org);
    EXPECT_EQ(std::pair(db, org), std::pair(aId, built.Road));
    auto& controls = static_cast<TCtlTable&>(*c.GetCtlTable());
    EXPECT_NE(controls.TranslateCategoryId(aId, built.Category), 0);
    // Only one category was made in C, so no category with id 2 exists.
    EXPECT_FALSE(controls.CategoryExists(2)) << "the second copy merges with the first category";
}

// A whole tree, from the top entry down and holding two models, is exported. Each write of a
// target model header is failed in turn, and the target must end as it was.
TEST_F(ImportExport, AFailedExportLeavesTheTargetAsItWas) {
    TDataTypesbase& a = NewProject("A");
    const TBuiltModel built = BuildModel(a);
    // A second, empty model under the same folder, so the tree has four entries.
    AddEntry(a, 2, built.Folder, "Second model");
    // Header writes in a target: counted once, then failed one at a time.
    const auto headers = [](const fs::path& target) {
        return [target](plat::TFileStep, const fs::path& file) {
            return file.string().starts_with(target.string()) &&
                   file.filename().string().starts_with("MAPINFO");
        };
    };
    int steps = 0;
    {
        TDataTypesbase& counted = NewProject("counted");
        const TFileFaults none(0, headers(Folder(counted)));
        TModelExporter(a, counted).Export({built.Top}, 0);
        steps = none.Seen();
        ASSERT_EQ(Entries(counted).size(), 4u);
    }
    // More than three header writes are expected for the four copied entries.
    ASSERT_GT(steps, 3);
    for (int step = 1; step <= steps; ++step) {
        // Each step starts from a fresh target holding its own model, flushed so that the snapshot
        // shows what is on disk.
        TDataTypesbase& b = NewProject("target");
        BuildModel(b);
        b.FlushTables();
        const auto before = Content(Folder(b));
        {
            // Only the step-th matching write fails, with ENOSPC (no space left). The faults end
            // with this scope, before the target is flushed again and compared.
            const TFileFaults faults(step, headers(Folder(b)), ENOSPC, true);
            EXPECT_THROW(TModelExporter(a, b).Export({built.Top}, 0), std::exception) << step;
        }
        b.FlushTables();
        EXPECT_EQ(Changed(before, Content(Folder(b))), std::vector<std::string>{})
            << "failing header write " << step;
        // The target's own three entries remain, and none of the copy's.
        EXPECT_EQ(Entries(b).size(), 3u);
    }
}

// Transmissions are copied only while the source's element table is set to export results, and
// their receiver and source ids must be translated to the copy's.
TEST_F(ImportExport, TransmissionsGoAlongWhenAskedWithTheirIdsTranslated) {
    TDataTypesbase& a = NewProject("A");
    TDataTypesbase& b = NewProject("B");
    BuildModel(b); // the copy's elements get other ids than in A
    const TBuiltModel built = BuildModel(a);
    // The model stays open: the transmission is written into it, and the export then runs with it
    // still open.
    ASSERT_TRUE(a.OpenModel(built.MapId, omExclusive));
    TTransmissionRec transmission;
    transmission.MapId = built.MapId;
    transmission.ReceiverId = built.Road;
    transmission.SourceId = built.Source;
    transmission.Bands[0] = 123;
    a.GetElmTable()->WriteTransmission(transmission);
    auto& elements = static_cast<TElmTable&>(*a.GetElmTable());
    // Turned on for this export only and off again afterwards, so the setting does not outlast it.
    elements.SetExportResults(true);
    TModelExporter(a, b).Export({built.MapId}, 0);
    elements.SetExportResults(false);

    // The copy's model is the last entry, after the target's own tree and the copy's top entry and
    // folder.
    const std::int32_t model = Entries(b).back().Id;
    ASSERT_TRUE(b.OpenModel(model, omShared));
    const auto rows = Rows(b, model);
    ASSERT_EQ(rows.size(), 2u);
    TTransmissionRec copied;
    // Read with the road as receiver and the point source as source under their new ids; the band
    // value shows it is the same record.
    ASSERT_TRUE(b.GetElmTable()->ReadTransmission(model, rows.begin()->first,
                                                  std::next(rows.begin())->first, copied));
    EXPECT_EQ(copied.Bands[0], 123);
}

// Each tester refuses the current project's own folder with its own message, and the other project
// is left unconnected.
TEST_F(ImportExport, TheTestersRefuseTheCurrentProjectWithTheirOwnMessage) {
    TDataTypesbase& a = NewProject("A");
    TDataTypesbase other("ZANTEMP");
    TTestOpenDatabase tester(a, other);
    // One queued answer for each of the two messages the refusals show.
    messages_.Answer(0);
    messages_.Answer(0);
    EXPECT_FALSE(tester.TestImport(Folder(a)));
    EXPECT_FALSE(tester.TestExport(Folder(a)));
    ASSERT_EQ(messages_.Shown().size(), 2u);
    EXPECT_EQ(messages_.Shown()[0].Text, "Import project must be different from current project");
    EXPECT_EQ(messages_.Shown()[1].Text, "Export project must be different from current project.");
    EXPECT_FALSE(other.IsConnected());
}

// Each BuildModel call makes its own top entry, folder and model, so six entries arrive in B. A is
// closed first, and the dialog hook opens its folder as the chosen project.
TEST_F(ImportExport, TheProgramImportsEveryTopEntryOfTheChosenProject) {
    TDataTypesbase& a = NewProject("A");
    TDataTypesbase& b = NewProject("B");
    BuildModel(a);
    BuildModel(a);
    a.Close();
    std::string caption;
    SetProjectSelectionDialog([&](TProjectSelection& selection) {
        caption = selection.Caption;
        return selection.OnOpen(Folder(a));
    });
    b.ImportDatabase();
    EXPECT_EQ(caption, "Select Project to Import");
    EXPECT_TRUE(messages_.Shown().empty());
    EXPECT_EQ(Entries(b).size(), 6u);
}

// A byte copy of A's folder is refused as an export target just as A itself would be. After that,
// an export to B is watched through its progress window and its status line.
TEST_F(ImportExport, TheProgramExportsABranchButNotIntoACopyOfItsOwnProject) {
    TDataTypesbase& a = NewProject("A");
    TDataTypesbase& b = NewProject("B");
    const TBuiltModel built = BuildModel(a);
    // B is closed before the export and reopened at the end to read what was written.
    b.Close();
    // A's tables are flushed so that the folder copy holds the model just built.
    a.FlushTables();
    const fs::path copy = NewFolder("copy-of-A");
    fs::copy(Folder(a), copy, fs::copy_options::recursive);
    fs::path chosen;
    SetProjectSelectionDialog([&](TProjectSelection& selection) {
        EXPECT_EQ(selection.Caption, "Select Destination Project");
        EXPECT_TRUE(selection.OnNewDatabase) << "the destination may be made on the spot";
        return selection.OnOpen(chosen);
    });
    // chosen is read only when the dialog runs, so setting it here picks the copy for the first
    // export.
    chosen = copy;
    // The answer that dismisses the refusal message.
    messages_.Answer(0);
    a.ExportDatabase(built.MapId);
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].Text, "Export project must be different from current project.");

    // The progress window shows, busy, for the length of the copy, and the
    // status line's running indicator carries the copy's steps.
    struct TWindow : TImportExportWindow {
        std::vector<std::string>& Seen;
        TImportExportFormModel& Form;
        TWindow(std::vector<std::string>& seen, TImportExportFormModel& form)
            : Seen(seen), Form(form) {}
        ~TWindow() override { Seen.push_back("gone"); }
        // Logs the caption each time the window is shown, with ", busy" added while the form
        // cannot be closed.
        void ShowWindow() override {
            Seen.push_back(Form.Caption + (Form.CanClose() ? "" : ", busy"));
        }
    };
    std::vector<std::string> window;
    SetImportExportWindowFactory(
        [&](TImportExportFormModel& form) { return std::make_unique<TWindow>(window, form); });
    TRecordingStatusLine50 statusLine;
    SetLibraryStatusLine(&statusLine);
    // The second export goes to B.
    chosen = Folder(b);
    // The program exports the model it has open.
    ASSERT_TRUE(a.OpenModel(built.MapId, omExclusive));
    a.ExportDatabase(built.MapId);
    EXPECT_TRUE(a.CloseModel(built.MapId)) << "the program's own open stays";
    SetLibraryStatusLine(nullptr);
    SetImportExportWindowFactory({});
    EXPECT_EQ(messages_.Shown().size(), 1u) << "no error";
    // The window is shown once, busy, and destroyed after the copy.
    EXPECT_EQ(window, (std::vector<std::string>{"Export Zantor project, busy", "gone"}));
    // The status line gets one begin and one end, and one text per copy stage: model, groups,
    // elements, attributes, control values, then an empty text.
    EXPECT_EQ(statusLine.Log, (std::vector<std::string>{"Begin  -100 busy", "End 1"}));
    EXPECT_EQ(statusLine.Texts,
              (std::vector<std::string>{"1:Copying model...", "1:Copying groups...",
                                        "1:Copying elements...", "0:Copying attributes...",
                                        "1:Copying control values...", "1:"}));
    // B holds one copied tree of three entries, and the copied model holds a group with id 1.
    ASSERT_TRUE(b.Open(Folder(b)));
    const auto entries = Entries(b);
    ASSERT_EQ(entries.size(), 3u);
    ASSERT_TRUE(b.OpenModel(entries[2].Id, omShared));
    EXPECT_TRUE(b.GetGrpTable()->GroupExists(entries[2].Id, 1)) << "the groups came along";
}

} // namespace
