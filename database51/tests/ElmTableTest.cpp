/*
 * Checks TElmTable, which keeps each model's elements as streamer-encoded blobs in an ELEMENTS
 * file and creates an empty file, with a warning, when none exists. New items draw ids from the
 * database counter; items that bring their own id raise the counter instead. Ids are listed
 * ascending, deletions are reported through OnDeleteItem, and a model that is already open or was
 * never opened is refused. Model files can be created, copied, deleted and packed. Map lifecycle
 * calls are forwarded to the result tables, which TRecordingResults logs into results_, and
 * indexing on open reports progress to the host status line.
 */
#include "FakeProjectDatabase.h"
#include "ModelTableFixture.h"
#include "contracts/db51/GenInfo.h"
#include "contracts/db51/Res_Intf.h"
#include "contracts/elements/ElemData.h"
#include "contracts/elements/GeoInfo.h"
#include "db51/Elm_Pdx.h"
#include "db51/HostStatusLine.h"
#include "db51/Id_Pdx.h"
#include "db51/ModelFolder.h"
#include "plat/Exceptions.h"
#include "qarn/SafeClass.h"
#include "repair/ParadoxRepair.h"
#include <RecordingStatusLine.h>

#include <vector>

namespace db51::test {
namespace {

using morvane::TElementData;

// Result tables that only note what was asked of them.
class TRecordingResults : public TElementResults {
public:
    // Every override appends its call name, plus the map id where there is one, to the caller's
    // vector. Regenerate answers true and Verify false, the same answers the pack test later gets
    // from Pack and Verify.
    explicit TRecordingResults(std::vector<std::string>& calls) : calls_(calls) {}

    TResTableInterface* GetResTable() override { return nullptr; }
    bool OpenMap(std::int32_t mapId) override { return Note("OpenMap", mapId), true; }
    void CloseMap(std::int32_t mapId) override { Note("CloseMap", mapId); }
    void DeleteMap(std::int32_t mapId) override { Note("DeleteMap", mapId); }
    void CreateTable() override { Note("CreateTable"); }
    void OpenTable() override { Note("OpenTable"); }
    void CloseTable() override { Note("CloseTable"); }
    void FlushTable() override { Note("FlushTable"); }
    void DeleteTable() override { Note("DeleteTable"); }
    bool RegenerateResultTables(repair::TParadoxRepair&) override {
        return Note("Regenerate"), true;
    }
    bool VerifyResultTables(repair::TParadoxRepair&) override { return Note("Verify"), false; }

private:
    // The -1 default marks calls without a map, so they are noted by name alone, e.g.
    // "CloseTable"; OpenMap(1) is noted as "OpenMap 1".
    void Note(const std::string& call, std::int32_t mapId = -1) {
        calls_.push_back(mapId < 0 ? call : call + " " + std::to_string(mapId));
    }
    std::vector<std::string>& calls_;
};

// Item type 100 with one node. Id 0 leaves the id for the table to assign. An attributes block is
// added only for a positive size.
qarn::TReleasePtr<TElementData> NewElement(std::int32_t id = 0, int attributeBytes = 0) {
    auto element = qarn::Adopt(TElementData::CreateElementData(100, id));
    element->SetGeoInfo(new morvane::TGeoInfo());
    element->GetGeoInfo()->AddLPoint({1, 2, 3, 4});
    if (attributeBytes > 0) {
        element->SetAttributesInfo(new TAttributesInfo());
        element->GetAttributesInfo()->SetDataSize(static_cast<std::uint16_t>(attributeBytes));
    }
    return element;
}

class ElmTableTest : public ModelTableTest {
protected:
    std::unique_ptr<TElmTable> MakeTable() {
        return std::make_unique<TElmTable>(database_, maps_,
                                           std::make_unique<TRecordingResults>(results_));
    }
    // A missing ELEMENTS file means the open creates an empty table and warns once, so that single
    // warning is expected before opening.
    std::unique_ptr<TElmTable> OpenTable() {
        auto table = MakeTable();
        if (!fs::exists(File("ELEMENTS")))
            ExpectWarnings(1);
        EXPECT_TRUE(table->OpenMap(kModel));
        return table;
    }
    // Also checks that GetItemIdAt agrees with GetItemIds at every index.
    static std::vector<std::int32_t> Ids(TElmTable& table) {
        auto ids = qarn::Adopt(table.GetItemIds(kModel));
        std::vector<std::int32_t> out;
        for (int i = 0; i < ids->Count(); ++i) {
            out.push_back(ids->Get(i));
            EXPECT_EQ(table.GetItemIdAt(kModel, i), ids->Get(i));
        }
        return out;
    }

    std::vector<std::string> results_;
};

TEST_F(ElmTableTest, NewItemsDrawTheProjectCountersIds) {
    auto table = OpenTable();
    EXPECT_EQ(messages_.Shown().back().Text,
              "Table ELEMENTS does not exist. An empty table will be created.");
    // With the counter at 300, the first new item is given 301.
    database_.Ids.UpdateLastId(300);

    auto element = NewElement();
    EXPECT_EQ(table->SaveItem(kModel, element.get()), 301);
    EXPECT_EQ(element->GetId(), 301);
    element->SetAttributesInfo(new TAttributesInfo());
    element->GetAttributesInfo()->SetDataSize(4000);
    // Saving the same element again, now 4000 attribute bytes larger, keeps id 301 and one item.
    EXPECT_EQ(table->SaveItem(kModel, element.get()), 301) << "saved again, grown";
    EXPECT_EQ(table->GetItemCount(kModel), 1);
    EXPECT_EQ(database_.Ids.Last(), 301);

    auto read = qarn::Adopt(table->LoadItem(kModel, 301));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetId(), 301);
    EXPECT_EQ(read->GetAttributesInfo()->DataSize(), 4000);
    EXPECT_EQ(table->LoadItem(kModel, 999), nullptr);
}

// The file holds each item as the streamer encodes it: new items of falling
// sizes laid out one after another in the records held back, an item
// rewritten in its room and one that outgrows it. An item that cannot be
// encoded draws no id and leaves the table as it was.
TEST_F(ElmTableTest, StoredItemsAreTheirEncodedBytes) {
    auto table = OpenTable();
    std::vector<qarn::TReleasePtr<TElementData>> items;
    for (const int attributeBytes : {3000, 40, 0, 700})
        items.push_back(NewElement(0, attributeBytes));
    for (auto& item : items)
        table->SaveItem(kModel, item.get());
    // Item 0 shrinks from 3000 to 10 attribute bytes and item 1 grows from 40 to 5000, covering
    // both kinds of rewrite.
    items[0]->GetAttributesInfo()->SetDataSize(10);
    table->SaveItem(kModel, items[0].get());
    items[1]->GetAttributesInfo()->SetDataSize(5000);
    table->SaveItem(kModel, items[1].get());

    auto noGeometry = qarn::Adopt(TElementData::CreateElementData(100, 0));
    const std::int32_t lastId = database_.Ids.Last();
    EXPECT_THROW(table->SaveItem(kModel, noGeometry.get()), plat::EInOutError);
    EXPECT_EQ(database_.Ids.Last(), lastId);
    EXPECT_EQ(table->GetItemCount(kModel), 4);
    table->CloseMap(kModel);

    // TBinaryTable takes the ELEMENTS file path without its extension.
    TBinaryTable file(fs::path(File("ELEMENTS")).replace_extension());
    file.Open();
    TElementDataStreamer streamer;
    for (auto& item : items) {
        auto stored = file.ReadBlob(item->GetId());
        ASSERT_NE(stored, nullptr) << item->GetId();
        // Each stored blob must equal a fresh encoding of the item's final state.
        EXPECT_EQ(stored->Stream->Bytes(), streamer.WriteElement(*item)->Stream->Bytes())
            << item->GetId();
    }
    file.Close();
}

TEST_F(ElmTableTest, ItemsWithTheirOwnIdsRaiseTheCounterAndListAscending) {
    auto table = OpenTable();
    // Saved out of order, the explicit ids are kept as given and lift the counter to the largest,
    // 5000, so the next new item gets 5001.
    for (const std::int32_t id : {5000, 12, 700})
        EXPECT_EQ(table->SaveItem(kModel, NewElement(id).get()), id);
    EXPECT_EQ(database_.Ids.Last(), 5000);
    EXPECT_EQ(table->SaveItem(kModel, NewElement().get()), 5001);
    EXPECT_EQ(Ids(*table), (std::vector<std::int32_t>{12, 700, 5000, 5001}));
    EXPECT_TRUE(table->ItemExists(kModel, 700));
    EXPECT_FALSE(table->ItemExists(kModel, 701));

    // Reopened, the ids are as stored.
    table->CloseMap(kModel);
    // Reopening reads the ids back from the file in the same ascending order.
    table->OpenMap(kModel);
    EXPECT_EQ(Ids(*table), (std::vector<std::int32_t>{12, 700, 5000, 5001}));
}

TEST_F(ElmTableTest, DeletingAnItemTellsAboutItEvenWhenItWasNotStored) {
    auto table = OpenTable();
    std::vector<std::int32_t> told;
    // The handler fires for the stored item and also for id 4242, which was never stored.
    table->OnDeleteItem = [&](std::int32_t mapId, std::int32_t id) {
        EXPECT_EQ(mapId, kModel);
        told.push_back(id);
    };
    const std::int32_t id = table->SaveItem(kModel, NewElement().get());
    table->DeleteItem(kModel, id);
    table->DeleteItem(kModel, 4242);
    EXPECT_EQ(told, (std::vector<std::int32_t>{id, 4242}));
    EXPECT_FALSE(table->ItemExists(kModel, id));
}

TEST_F(ElmTableTest, OpeningAModelTwiceOrUsingOneNotOpenIsRefused) {
    auto table = OpenTable();
    table->SaveItem(kModel, NewElement().get());
    // A second open of an open model throws. Create, delete, copy and pack are refused too while
    // it is open. A model never opened throws EStringListError, spends no id and reaches no result
    // table.
    try {
        table->OpenMap(kModel);
        ADD_FAILURE();
    } catch (const plat::EInOutError& e) {
        EXPECT_STREQ(e.what(),
                     "TElmTable.CreateElementTable - Table is already in use. Unable to open");
    }
    EXPECT_EQ(table->GetItemCount(kModel), 1) << "the first open stays";
    EXPECT_THROW(table->CreateMap(kModel), plat::EInOutError);
    EXPECT_THROW(table->DeleteMap(kModel), plat::EInOutError);
    EXPECT_THROW(table->CopyMap(kModel, kOtherModel), plat::EInOutError);
    repair::TParadoxRepair repair(dir_);
    EXPECT_THROW(table->Pack(repair), plat::EInOutError);

    EXPECT_THROW(table->GetItemCount(kOtherModel), qarn::EStringListError);
    EXPECT_THROW(table->SaveItem(kOtherModel, NewElement().get()), qarn::EStringListError);
    EXPECT_EQ(database_.Ids.Last(), 1) << "no id spent on a refused save";
    EXPECT_EQ(results_, (std::vector<std::string>{"OpenMap 1"}));
}

// A folder entry opens and creates without making any folder or file. It reports no items, as does
// the unknown entry 99, and the result tables are never called.
TEST_F(ElmTableTest, EntriesThatAreNoModelHaveNoItems) {
    auto table = MakeTable();
    EXPECT_TRUE(table->OpenMap(kFolder));
    table->CreateMap(kFolder);
    EXPECT_EQ(table->GetItemCount(kFolder), 0);
    EXPECT_EQ(table->GetItemCount(99), 0);
    EXPECT_EQ(qarn::Adopt(table->GetItemIds(kFolder))->Count(), 0);
    EXPECT_FALSE(fs::exists(ModelFolder(dir_, kFolder)));
    EXPECT_TRUE(results_.empty());
}

TEST_F(ElmTableTest, ModelFilesAreMadeCopiedDeletedAndPacked) {
    auto table = MakeTable();
    table->CreateMap(kModel);
    EXPECT_TRUE(fs::exists(File("ELEMENTS")));
    table->OpenMap(kModel);
    const std::int32_t id = table->SaveItem(kModel, NewElement().get());
    table->CloseMap(kModel);

    table->CopyMap(kModel, kOtherModel);
    // Copying onto a model whose file already exists is refused.
    EXPECT_THROW(table->CopyMap(kModel, kOtherModel), plat::EInOutError);
    table->OpenMap(kOtherModel);
    EXPECT_TRUE(table->ItemExists(kOtherModel, id));
    table->CloseTables();

    std::vector<std::string> logged;
    repair::TParadoxRepair repair(dir_);
    repair.OnLog = [&](const std::string& text) { logged.push_back(text); };
    // Packing logs two lines, the first naming the model's ELEMENTS file.
    EXPECT_TRUE(table->Pack(repair));
    EXPECT_FALSE(table->Verify(repair));
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "Packing table (" + ModelFile(dir_, "ELEMENTS", kModel).string() + ")...");

    table->DeleteMap(kOtherModel);
    EXPECT_FALSE(fs::exists(File("ELEMENTS", kOtherModel)));
    table->DeleteTables();
    EXPECT_FALSE(fs::exists(File("ELEMENTS")));
    // Once DeleteTables has removed the files, copying that model throws.
    EXPECT_THROW(table->CopyMap(kModel, kOtherModel), plat::EInOutError);
    EXPECT_EQ(results_, (std::vector<std::string>{"OpenMap 1", "CloseMap 1", "OpenMap 3",
                                                  "CloseMap 3", "CloseTable", "Regenerate",
                                                  "Verify", "DeleteMap 3", "DeleteTable"}));
}

// The first table saves 50 items and is destroyed at the end of the block, so the second open
// finds an existing file and indexes it.
TEST_F(ElmTableTest, IndexingProgressGoesToTheHostsStatusLine) {
    {
        auto table = OpenTable();
        for (int i = 0; i < 50; ++i)
            table->SaveItem(kModel, NewElement().get());
    }
    TRecordingStatusLine statusLine(17, 17);
    const auto previous = SetHostStatusLine(&statusLine);
    OpenTable();
    SetHostStatusLine(previous);
    // One progress, with its steps between its begin and its end.
    ASSERT_FALSE(statusLine.Steps.empty());
    // The log must hold exactly one begin line, every step, and one end line.
    ASSERT_EQ(statusLine.Log.size(), statusLine.Steps.size() + 2);
    EXPECT_EQ(statusLine.Log.front(), "Begin Indexing table (ELEMENTS)... 100 busy");
    EXPECT_EQ(statusLine.Log.back(), "End 17");
    for (const TStatusStep& step : statusLine.Steps) {
        EXPECT_EQ(step.Handle, 17);
        EXPECT_FALSE(step.ProcessMessages);
    }
}

// The project's own identity table as the item id counter.
class TIdTableDatabase : public TTableDatabase {
public:
    // Hands id requests to a real identity table rather than the fixture's counter.
    TIdTableDatabase(const fs::path& folder, TIdTable& ids) : folder_(folder), ids_(ids) {}
    fs::path GetProjectPath() override { return folder_; }
    std::int32_t GetNextId() override { return ids_.GetNextId(); }
    void UpdateLastId(std::int32_t id) override { ids_.UpdateLastId(id); }

private:
    fs::path folder_;
    TIdTable& ids_;
};

TEST_F(ElmTableTest, ItemIdsComeFromTheProjectsIdentityTable) {
    TFakeProjectDatabase project(dir_);
    TIdTable ids(&project);
    ids.CreateTable("Project");
    TIdTableDatabase database(dir_, ids);
    TElmTable table(database, maps_, std::make_unique<TRecordingResults>(results_));
    ExpectWarnings(1);
    table.OpenMap(kModel);

    // The ids come out as 1, 450 and 451; after these saves the identity table reports a reserved
    // top of 600.
    EXPECT_EQ(table.SaveItem(kModel, NewElement().get()), 1);
    EXPECT_EQ(table.SaveItem(kModel, NewElement(450).get()), 450);
    EXPECT_EQ(table.SaveItem(kModel, NewElement().get()), 451);
    EXPECT_EQ(ids.ReservedTop(), 600);
}

TEST_F(ElmTableTest, OpeningAModelOpensItsResultTables) {
    // Built without a results argument, the table sets up its own result tables, and opening the
    // model creates TRANS.DB in the model folder. The result table refuses to open the model while
    // the element table holds it, and opens it after CloseMap.
    TElmTable table(database_, maps_);
    ExpectWarnings(1);
    ASSERT_TRUE(table.OpenMap(kModel));
    ASSERT_NE(table.GetResTable(), nullptr);
    EXPECT_TRUE(fs::exists(ModelFile(dir_, "TRANS.DB", kModel)));
    EXPECT_FALSE(table.GetResTable()->OpenMap(kModel)) << "the model's results are open";
    table.CloseMap(kModel);
    EXPECT_TRUE(table.GetResTable()->OpenMap(kModel));
}

} // namespace
} // namespace db51::test
