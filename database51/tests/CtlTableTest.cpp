/*
 * Tests the per-model control table, where categories and control values are stored as tagged
 * blobs in a model's CONTROL file and draw their ids from one sequence. Each test opens a
 * TCtlTable on the fixture's database and map tree and adds records through the helpers below. It
 * then checks the records in memory and, after reopening, from the file. Opening a model that has
 * no CONTROL file shows one warning and creates an empty table, so most tests expect one warning
 * for each such model. Other tests cover deletions, group queries, skipping unreadable blobs,
 * copying and packing model files, and export to another model.
 */
#include "ModelTableFixture.h"
#include "db51/Ctl_Pdx.h"
#include "db51/ModelFolder.h"
#include "plat/Exceptions.h"
#include "qarn/L_BinStreamer.h"

#include <cstdint>
#include <vector>

namespace db51::test {
namespace {

class CtlTableTest : public ModelTableTest {
protected:
    // Opens mapId on a new table owned by the caller; resetting it and calling again makes a table
    // that reads its records back from the file.
    std::unique_ptr<TCtlTable> OpenTable(std::int32_t mapId = kModel) {
        auto table = std::make_unique<TCtlTable>(database_, maps_);
        table->OpenMap(mapId);
        return table;
    }

    // Leaves Id unset so the table takes the next id of the shared sequence, and returns the id
    // AddCategory gives.
    static std::int32_t AddCategory(TCtlTable& table, const std::string& name,
                                    std::int32_t mapId = kModel) {
        TCategoryInfo category;
        category.Name = name;
        return table.AddCategory(mapId, &category);
    }

    // Returns info.Id, which AddControlValue fills in; the call's own result is not used.
    static std::int32_t AddValue(TCtlTable& table, std::int32_t categoryId, std::int32_t itemId,
                                 std::int32_t groupId) {
        TControlInfo info;
        info.CategoryId = categoryId;
        info.ItemId = itemId;
        info.GroupId = groupId;
        table.AddControlValue(kModel, &info);
        return info.Id;
    }

    // Adopts the list so it is released on return, and copies its ids in order into a vector that
    // compares directly with an expected one.
    static std::vector<std::int32_t> Values(qarn::TLongIntListCom* list) {
        auto owned = qarn::Adopt(list);
        std::vector<std::int32_t> ids;
        for (int i = 0; i < owned->Count(); ++i)
            ids.push_back(owned->Get(i));
        return ids;
    }
};

// Ids alternate between the two kinds: category 1, value 2, category 3, value 4. Adding a record
// whose given Id is already taken throws EInOutError, whatever its kind.
TEST_F(CtlTableTest, CategoriesAndControlValuesShareOneIdSequence) {
    // One warning, for the CONTROL file that does not exist yet.
    ExpectWarnings(1);
    auto table = OpenTable();
    EXPECT_EQ(messages_.Shown().back().Text,
              "Table CONTROL does not exist. An empty table will be created.");
    EXPECT_FALSE(table->HasCategories(kModel));
    EXPECT_EQ(AddCategory(*table, "A"), 1);
    EXPECT_EQ(AddValue(*table, 1, 100, 0), 2);
    EXPECT_EQ(AddCategory(*table, "B"), 3);
    EXPECT_EQ(AddValue(*table, 1, 100, 0), 4) << "a second value of one category and item";
    EXPECT_TRUE(table->HasCategories(kModel));

    std::int32_t found = 0;
    EXPECT_TRUE(table->FindControlValue(kModel, 1, 100, 0, found));
    EXPECT_EQ(found, 2);
    // Category 3 has no value for item 100, so nothing is found.
    EXPECT_FALSE(table->FindControlValue(kModel, 3, 100, 0, found));
    EXPECT_EQ(Values(table->GetControlValueIds(kModel)), (std::vector<std::int32_t>{2, 4}));
    EXPECT_EQ(Values(table->GetCategoryIds(kModel)), (std::vector<std::int32_t>{1, 3}));

    // Id 2 already belongs to a value, and Id 3 below belongs to a category.
    TControlInfo duplicate;
    duplicate.Id = 2;
    EXPECT_THROW(table->AddControlValue(kModel, &duplicate), plat::EInOutError);
    TCategoryInfo again;
    again.Id = 3;
    EXPECT_THROW(table->AddCategory(kModel, &again), plat::EInOutError);
}

// The levels include the int16 extremes, and the sixth value and two description lines are set as
// well; all of them must survive a write and a reread. The rename and the changed first level show
// that Save replaces the stored record rather than adding one.
TEST_F(CtlTableTest, RecordsComeBackWholeAfterReopening) {
    ExpectWarnings(1);
    {
        auto table = OpenTable();
        const std::int32_t category = AddCategory(*table, "Road");
        TControlInfo info;
        info.CategoryId = category;
        info.ItemId = 7;
        info.GroupId = 9;
        info.Levels = {-20000, -1, 0, 32767, -32768};
        info.SixthValue = -5;
        info.DescriptionLines().Add("first");
        info.DescriptionLines().Add("second");
        table->AddControlValue(kModel, &info);

        TCategoryInfo renamed;
        renamed.Name = "Rail";
        table->SaveCategory(kModel, category, &renamed);
        TControlInfo changed;
        changed.Assign(table->GetControlValue(kModel, info.Id));
        // SetId gives the copy the id of the record to overwrite.
        changed.SetId(info.Id);
        changed.Levels[0] = 4550;
        table->SaveControlValue(kModel, &changed);
    }
    auto table = OpenTable();
    ASSERT_NE(table->GetCategory(kModel, 1), nullptr);
    EXPECT_EQ(table->GetCategory(kModel, 1)->Name, "Rail");
    const TControlInfo* read = table->GetControlValue(kModel, 2);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->CategoryId, 1);
    EXPECT_EQ(read->ItemId, 7);
    EXPECT_EQ(read->GroupId, 9);
    EXPECT_EQ(read->Levels, (std::array<std::int16_t, 5>{4550, -1, 0, 32767, -32768}));
    EXPECT_EQ(read->SixthValue, -5);
    ASSERT_EQ(read->DescriptionLines().Count(), 2);
    EXPECT_EQ(read->DescriptionLines().Get(1), "second");
}

// Deleting category a also removes its value ofA. Deleting by item 11 and by group 5 leaves only
// ofB, and the file holds the same after reopening. Deleting an unknown category throws.
TEST_F(CtlTableTest, DeletionsReachMemoryAndFile) {
    ExpectWarnings(1);
    auto table = OpenTable();
    const std::int32_t a = AddCategory(*table, "A");
    const std::int32_t b = AddCategory(*table, "B");
    const std::int32_t ofA = AddValue(*table, a, 10, 0);
    const std::int32_t ofB = AddValue(*table, b, 10, 0);
    AddValue(*table, b, 11, 0);
    AddValue(*table, b, 0, 5);

    table->DeleteCategory(kModel, a);
    EXPECT_EQ(table->GetCategory(kModel, a), nullptr);
    EXPECT_EQ(table->GetControlValue(kModel, ofA), nullptr);
    table->DeleteItemControlValues(kModel, 11);
    table->DeleteGroupControlValues(kModel, 5);
    EXPECT_EQ(Values(table->GetControlValueIds(kModel)), (std::vector<std::int32_t>{ofB}));
    // No record has id 99.
    EXPECT_THROW(table->DeleteCategory(kModel, 99), std::exception);

    table.reset();
    table = OpenTable();
    EXPECT_EQ(Values(table->GetControlValueIds(kModel)), (std::vector<std::int32_t>{ofB}));
    EXPECT_EQ(Values(table->GetCategoryIds(kModel)), (std::vector<std::int32_t>{b}));
}

// Results follow the order of the values' ids, not sorted. Group 5 holds values of categories 7, 3
// and 7, so the query yields 7 then 3, each once. Category 7 in group 5 has items 21 and 23.
TEST_F(CtlTableTest, GroupQueriesKeepTheOrderOfControlValueIds) {
    ExpectWarnings(1);
    auto table = OpenTable();
    // Categories 1..3 are made first so that 7 and 3 can be used as given.
    TCategoryInfo seven;
    // A given Id is used as it stands instead of being drawn from the sequence.
    seven.Id = 7;
    table->AddCategory(kModel, &seven);
    TCategoryInfo three;
    three.Id = 3;
    table->AddCategory(kModel, &three);
    AddValue(*table, 7, 21, 5);
    AddValue(*table, 3, 22, 5);
    AddValue(*table, 7, 23, 5);
    AddValue(*table, 3, 24, 6);
    EXPECT_EQ(Values(table->GetGroupCategoryIds(kModel, 5)), (std::vector<std::int32_t>{7, 3}));
    EXPECT_EQ(Values(table->GetCategoryItemIds(kModel, 7, 5)), (std::vector<std::int32_t>{21, 23}));
    // The model data holds all four values and both categories.
    auto data = qarn::Adopt(table->GetModelControlData(kModel));
    EXPECT_EQ(data->ControlValueCount(), 4);
    EXPECT_EQ(data->CategoryCount(), 2);
}

// Four blobs are written straight into the file: a good CATEGORY, an unknown GROUPINFO tag, a
// version 2 CATEGORY, and a CATEGORY cut before its separator. Only blob 1 is read as a category.
// No warning appears because the file exists, and the next id is 5, past every blob id in the
// file.
TEST_F(CtlTableTest, OpenSkipsUnknownAndBrokenBlocks) {
    {
        TBinaryTable file(ModelFile(dir_, "CONTROL", kModel));
        file.Open();
        qarn::TBinaryStreamer streamer;
        // Each blob holds a tag, a version and a name, and ends with a separator only when whole
        // is true.
        const auto put = [&](std::int32_t id, const std::string& tag, std::int32_t version,
                             bool whole) {
            TBlobData blob;
            blob.Id = id;
            streamer.SetStream(blob.Stream.get());
            streamer.WriteString(tag);
            streamer.WriteInteger(version);
            streamer.WriteString("name");
            if (whole)
                streamer.WriteSeparator();
            file.WriteBlob(blob);
        };
        put(1, "CATEGORY", 1, true);
        put(2, "GROUPINFO", 1, true);
        put(3, "CATEGORY", 2, true);
        put(4, "CATEGORY", 1, false);
    }
    auto table = OpenTable();
    EXPECT_EQ(MissingWarnings(), 0);
    EXPECT_EQ(Values(table->GetCategoryIds(kModel)), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(AddCategory(*table, "next"), 5) << "ids go on after every blob in the file";
}

// A folder entry opens without a file and does not count as open. Deleting or packing a model file
// while it is open throws. Once the model is closed, its file copies to the other model, Pack
// runs, and DeleteAllControlFiles removes both CONTROL files. Copying then has no source and
// throws.
TEST_F(CtlTableTest, ModelFilesFollowTheModelTree) {
    TCtlTable table(database_, maps_);
    EXPECT_TRUE(table.OpenMap(kFolder));
    EXPECT_FALSE(table.IsMapOpen(kFolder));
    // CreateMap makes the file first, so opening shows no warning.
    table.CreateMap(kModel);
    table.OpenMap(kModel);
    EXPECT_EQ(MissingWarnings(), 0);
    AddCategory(table, "A");
    EXPECT_THROW(table.DeleteMap(kModel), plat::EInOutError);
    EXPECT_THROW(table.Pack(), plat::EInOutError);
    table.CloseMap(kModel);
    table.CopyMap(kModel, kOtherModel);
    table.OpenMap(kOtherModel);
    EXPECT_NE(table.GetCategory(kOtherModel, 1), nullptr);
    table.CloseMap(kOtherModel);
    table.Pack();
    table.DeleteAllControlFiles();
    EXPECT_FALSE(fs::exists(File("CONTROL")));
    EXPECT_FALSE(fs::exists(File("CONTROL", kOtherModel)));
    EXPECT_THROW(table.CopyMap(kModel, kOtherModel), plat::EInOutError);
}

TEST_F(CtlTableTest, ExportCopiesCategoriesAndTheValuesOfGroupsAndMappedItems) {
    // Two warnings, one for each model opened without a CONTROL file.
    ExpectWarnings(2);
    auto table = OpenTable();
    table->OpenMap(kOtherModel);
    const std::int32_t category = AddCategory(*table, "A");
    const std::int32_t mappedValue = AddValue(*table, category, 10, 0);
    AddValue(*table, category, 11, 0);
    const std::int32_t groupValue = AddValue(*table, category, 0, 4);
    qarn::TLongIntListCom itemMap;
    // Item 10 maps to 500 in the target; item 11 has no pair.
    itemMap.AddPair(10, 500);

    // The category and the exported values keep their ids in the target. The mapped value's item
    // becomes 500 there, while the source value keeps item 10.
    table->ExportControlValues(kModel, kOtherModel, itemMap, *table);
    ASSERT_NE(table->GetCategory(kOtherModel, category), nullptr);
    EXPECT_EQ(Values(table->GetControlValueIds(kOtherModel)),
              (std::vector<std::int32_t>{mappedValue, groupValue}))
        << "a group's value goes along, an unmapped item's does not";
    EXPECT_EQ(table->GetControlValue(kOtherModel, groupValue)->GroupId, 4);
    EXPECT_EQ(table->GetControlValue(kOtherModel, mappedValue)->ItemId, 500);
    EXPECT_EQ(table->GetControlValue(kModel, mappedValue)->ItemId, 10);
}

} // namespace
} // namespace db51::test
