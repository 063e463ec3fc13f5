/*
 * Unit tests for the db50 record types. They check the defaults a new map info record takes and
 * how Assign copies it, and how period names and the created-with stamp are cut to their fields.
 * They cover which items a map list owns, and the defaults and Assign rules of the attribute,
 * element, group and control records. Other tests cover how the map method record list turns its
 * byte buffer into fixed-size records. The rest cover the ground record's layer rules, its stream
 * image and how an unreadable image is handled.
 */
#include "contracts/db50/GenInfo.h"

#include <LeBytes.h>
#include <qarn/L_Identity.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace db50;

namespace {

template <typename T> T At(const void* base, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof(T));
    return value;
}

// Builds a string of size copies of fill, used as raw record bytes or as an expected buffer.
std::string Record(int size, char fill) {
    return std::string(static_cast<std::size_t>(size), fill);
}

} // namespace

TEST(MapInfoRecord, NewRecordHasCalculationDefaultsAndIdentity) {
    // The identity is set before the record is built because the expected CreatedWith stamp is
    // read from it during construction.
    qarn::SetProductIdentity("V5.05");
    TMapInfo info;
    EXPECT_EQ(info.CalcOption, 1);
    EXPECT_EQ(info.CalcInt, 5000);
    EXPECT_EQ(info.CalcInt2, 35);
    EXPECT_DOUBLE_EQ(info.CalcReal2, 0.01);
    EXPECT_EQ(info.CalcHundredths, 0);
    EXPECT_EQ(info.CreatedWith, "ZT-V5.05");
    EXPECT_EQ(info.MAPID, 0);
    EXPECT_TRUE(info.MEMO.empty());
    EXPECT_EQ(info.IMPBLOBS(), 0);
    EXPECT_EQ(info.CalcSpecData->DataSize(), 0);
    for (const TPeriodEntry& entry : info.Periods.Entries)
        EXPECT_TRUE(entry.ShortName().empty());
}

TEST(MapInfoRecord, PeriodNamesAreCutToTheirFields) {
    TPeriodInfo periods{};
    // Entry 2 is chosen only to show the entries are independent; byte 0 of each name field holds
    // the stored length.
    TPeriodEntry& e = periods.Entries[2];
    e.SetShortName("Evening and more");
    e.SetLongName(std::string(50, 'L'));
    // "Evening and more" is cut to its first 10 characters and the 50-character long name to 45.
    EXPECT_EQ(e.ShortName(), "Evening an");
    EXPECT_EQ(e.LongName(), std::string(45, 'L'));
    EXPECT_EQ(e.SHRTNAME[0], 10);
    EXPECT_EQ(e.LONGNAME[0], 45);
    // A stored length beyond the field is read as the whole field.
    e.SHRTNAME[0] = 200;
    EXPECT_EQ(e.ShortName().size(), 10u);
    // Byte 4 is the first byte after the three characters stored at bytes 1 to 3, so it must be
    // cleared of the old 'n'.
    e.SetShortName("Eve");
    EXPECT_EQ(e.SHRTNAME[4], 0) << "a shorter name leaves no old characters behind";
}

// Each expected stamp is at most 10 characters. With a six-letter name the expected result keeps
// the whole version but loses the dash and the name's last letter, while a long version is simply
// cut after 10 characters; two empty inputs still give the dash.
TEST(MapInfoRecord, CreatedWithStamp) {
    struct Case {
        const char* ShortName;
        const char* Version;
        const char* Expected;
    } cases[] = {
        {"ZT", "V5.05", "ZT-V5.05"},
        {"ZANTOR", "V5.05", "ZANTOV5.05"},
        {"ZT", "V5.05.123456", "ZT-V5.05.1"},
        {"", "", "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeCreatedWith(c.ShortName, c.Version), c.Expected) << c.ShortName;
}

// Every kind of field is set on the source, including buffers, lists and the lock string, so a
// field that Assign skipped would keep its default in target.
TEST(MapInfoRecord, AssignCopiesEveryFieldAndNullChangesNothing) {
    TMapInfo source;
    source.MAPID = 12;
    source.PARENTID = 3;
    source.METHODID = 1282;
    source.MAPTYPE = 2;
    source.DESC = "Model";
    source.SetExtent(1, 2, 3, 4);
    source.SetMemoLines({"a", "b"});
    // SetImportBlobSize zero-fills, so after setting index 1 the blob reads {0, 9, 0};
    // CalcSpecData below likewise reads {7, 0}.
    source.SetImportBlobSize(3);
    source.IMPBLOBI[1] = 9;
    source.CalcSpecData->SetDataSize(2);
    source.CalcSpecData->Data[0] = 7;
    source.Periods.Entries[4].SetShortName("P4");
    source.CalcInt = 1;
    source.LOCKRS = "busy";
    source.CreatedWith = "X";

    TMapInfo target;
    // Old memo lines in target show that Assign replaces the lines rather than appending to them.
    target.SetMemoLines({"old"});
    target.Assign(&source);
    EXPECT_EQ(target.MAPID, 12);
    EXPECT_EQ(target.METHODID, 1282);
    EXPECT_EQ(target.MAPTYPE, 2);
    EXPECT_EQ(target.DESC, "Model");
    EXPECT_EQ(target.X2, 3);
    EXPECT_EQ(target.MEMO, (TTextLines{"a", "b"}));
    EXPECT_EQ(target.IMPBLOBI, (std::vector<std::uint8_t>{0, 9, 0}));
    EXPECT_EQ(target.CalcSpecData->Data, (std::vector<std::uint8_t>{7, 0}));
    EXPECT_EQ(target.Periods.Entries[4].ShortName(), "P4");
    EXPECT_EQ(target.CalcInt, 1);
    EXPECT_EQ(target.LOCKRS, "busy");
    EXPECT_EQ(target.CreatedWith, "X");
    // Different pointers show the calculation data is copied into a buffer of target's own, not
    // shared with source.
    EXPECT_NE(target.CalcSpecData.get(), source.CalcSpecData.get());

    // A null source is a no-op, so every value from the first Assign must still be there.
    target.Assign(nullptr);
    EXPECT_EQ(target.MAPID, 12);
    // GetMemoLines hands back a list that the caller deletes.
    TTextLines* lines = target.GetMemoLines();
    EXPECT_EQ(*lines, (TTextLines{"a", "b"}));
    delete lines;
}

TEST(MapList, OwnsItemsAndPutDoesNotFreeTheOldOne) {
    // After Insert the ids read 0, 1, 2; Put makes them 0, 5, 2 and Delete(0) leaves 5, 2, so
    // index 2 is past the end.
    auto* list = new TMapList;
    auto* first = new TMapListItem{1, "one"};
    list->Add(first);
    list->Add(new TMapListItem{2, "two"});
    list->Insert(0, new TMapListItem{0, "zero"});
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->GetItem(1)->MapId, 1);
    // Put drops the list's pointer to item 1 without freeing it, so the test deletes first itself.
    list->Put(1, new TMapListItem{5, "five"});
    EXPECT_EQ(first->Name, "one"); // still ours
    delete first;
    list->Delete(0);
    EXPECT_EQ(list->GetItem(0)->MapId, 5);
    EXPECT_THROW(list->GetItem(2), std::out_of_range);
    // Release frees the list along with the two items it still holds.
    list->Release();
}

TEST(AttributeRecords, EmissionDefaultsAndAssign) {
    TEmissionAttrInfo emission;
    // Only indexes 54 to 58 start at 0; every other emission value starts at -20000.
    for (int i = 0; i < TEmissionAttrInfo::kValueCount; ++i)
        EXPECT_EQ(emission.Values[static_cast<std::size_t>(i)], i >= 54 && i < 59 ? 0 : -20000)
            << i;

    TAttributesInfo withEmission;
    // GetEmissionAttrInfo creates the emission part on demand, which gives this record one.
    withEmission.GetEmissionAttrInfo()->Values[0] = 5;
    withEmission.SetDataSize(4);
    withEmission.LinkedId2 = 8;

    TAttributesInfo target;
    target.Assign(&withEmission);
    ASSERT_TRUE(target.HasEmissionAttrInfo());
    EXPECT_EQ(target.Emission->Values[0], 5);
    EXPECT_EQ(target.DataSize(), 4);
    EXPECT_EQ(target.LinkedId2, 8);

    // A source without an emission part must remove the one target got from the previous Assign.
    TAttributesInfo plain;
    plain.LinkedId1 = 3;
    target.Assign(&plain);
    EXPECT_FALSE(target.HasEmissionAttrInfo());
    EXPECT_EQ(target.LinkedId1, 3);
    EXPECT_EQ(target.DataSize(), 0);

    // Assign(nullptr) resets rather than ignores, so data size and linked ids go back to 0.
    target.SetDataSize(2);
    target.Assign(nullptr);
    EXPECT_EQ(target.DataSize(), 0);
    EXPECT_EQ(target.LinkedId1, 0);
}

TEST(ItemRecords, ElmInfoGroupAndControlAssign) {
    TElmInfo elm;
    elm.ShortName = "A very long name";
    elm.Text = "text";
    TElmInfo elmCopy;
    // Assign cuts the short name to 10 characters, as the setters do.
    elmCopy.Assign(&elm);
    EXPECT_EQ(elmCopy.ShortName, "A very lon");
    EXPECT_EQ(elmCopy.Text, "text");

    TGroupInfo group;
    group.GroupId = 4;
    group.TotalD3 = 7;
    group.MemoLines = {"m"};
    TGroupInfo groupCopy;
    groupCopy.Assign(&group);
    EXPECT_EQ(groupCopy.GroupId, 4);
    EXPECT_EQ(groupCopy.TotalD3, 7);
    EXPECT_EQ(groupCopy.MemoLines, group.MemoLines);

    TControlInfo control;
    // Control levels start at -20000; index 4 is one of them.
    EXPECT_EQ(control.Levels[4], -20000);
    control.MapId = 1;
    control.ItemId = 2;
    control.Levels[0] = 6000;
    control.DescriptionLines = {"d"};
    TControlInfo controlCopy;
    controlCopy.Assign(&control);
    EXPECT_EQ(controlCopy.MapId, 1);
    EXPECT_EQ(controlCopy.ItemId, 2);
    EXPECT_EQ(controlCopy.Levels[0], 6000);
    EXPECT_EQ(controlCopy.DescriptionLines, control.DescriptionLines);
}

// ---------------------------------------------------------------------------

TEST(MapMethodInfo, CountFollowsRecordSize) {
    // The count is the byte length divided by RecordSize. A new list counts single bytes (639
    // bytes give 639), RecordSize 639 gives 1, and RecordSize 0 gives no records at all, so even
    // record 0 is refused.
    TMapMethodInfo info;
    plat::TMemoryStream source(Record(639, 'r'));
    info.LoadFromStream(&source);
    EXPECT_EQ(info.Count(), 639) << "a new record list counts single bytes";
    info.RecordSize = 639;
    EXPECT_EQ(info.Count(), 1);
    info.RecordSize = 0;
    EXPECT_EQ(info.Count(), 0);
    char buffer[1];
    EXPECT_FALSE(info.ReadRecord(buffer, 0));

    // 1917 bytes are 3 records of 639; SetCount(2) cuts the buffer to 2 × 639 = 1278 bytes.
    plat::TMemoryStream threeRecords(Record(1917, 's'));
    TMapMethodInfo roads;
    roads.RecordSize = 639;
    roads.LoadFromStream(&threeRecords);
    EXPECT_EQ(roads.Count(), 3);
    roads.SetCount(2);
    EXPECT_EQ(roads.Bytes().size(), 1278u);
}

TEST(MapMethodInfo, ReadWriteOnlyInsideTheRecords) {
    // Valid record indexes run from 0 to Count() - 1; a write at index Count() is refused rather
    // than appended.
    TMapMethodInfo info;
    info.RecordSize = 639;
    info.AddRecord(Record(639, 'a').data());
    info.AddRecord(Record(639, 'b').data());
    ASSERT_EQ(info.Count(), 2);

    std::string buffer(639, '-');
    EXPECT_FALSE(info.ReadRecord(buffer.data(), 2));
    EXPECT_FALSE(info.ReadRecord(buffer.data(), -1));
    EXPECT_EQ(buffer, Record(639, '-')) << "a refused read leaves the buffer alone";
    EXPECT_FALSE(info.WriteRecord(buffer.data(), 2));
    EXPECT_EQ(info.Count(), 2);

    EXPECT_TRUE(info.ReadRecord(buffer.data(), 1));
    EXPECT_EQ(buffer, Record(639, 'b'));
    EXPECT_TRUE(info.WriteRecord(Record(639, 'c').data(), 0));
    EXPECT_EQ(info.Bytes(), Record(639, 'c') + Record(639, 'b'));
}

TEST(MapMethodInfo, DeleteRecordMovesTheRestDown) {
    // Deleting a record moves the later ones down by RecordSize bytes. Index 3 of three records is
    // refused, and so is any index once RecordSize is 0.
    TMapMethodInfo info;
    info.RecordSize = 4;
    for (const char* r : {"AAAA", "BBBB", "CCCC"})
        info.AddRecord(r);
    EXPECT_FALSE(info.DeleteRecord(3));
    EXPECT_TRUE(info.DeleteRecord(0));
    EXPECT_EQ(info.Bytes(), "BBBBCCCC");
    EXPECT_TRUE(info.DeleteRecord(1));
    EXPECT_EQ(info.Bytes(), "BBBB");
    info.RecordSize = 0;
    EXPECT_FALSE(info.DeleteRecord(0));
}

TEST(MapMethodInfo, AssignAndStreams) {
    TMapMethodInfo source;
    source.MapId = 7;
    source.TypeId = 3;
    source.RecordSize = 2;
    source.AddRecord("xy");
    source.AddRecord("zw");

    TMapMethodInfo copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.MapId, 7);
    EXPECT_EQ(copy.TypeId, 3);
    EXPECT_EQ(copy.RecordSize, 2);
    EXPECT_EQ(copy.Bytes(), "xyzw");

    // SaveToStream writes from the start even though the position is 5, and overwrites only four
    // bytes, so the rest of the old content stays.
    plat::TMemoryStream target(std::string("0123456789"));
    target.SetPosition(5);
    copy.SaveToStream(&target);
    EXPECT_EQ(target.Bytes(), "xyzw456789");

    copy.Assign(nullptr);
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(copy.MapId, 7) << "a null source only empties the records";
    copy.LoadFromStream(nullptr);
    EXPECT_EQ(copy.Count(), 0);
}

// ---------------------------------------------------------------------------

namespace {

// Appends three points (base, base), (base+1, base-1, 100) and (base+2, base-2, 200) and a
// triangle on indexes 0, 1, 2. Those indexes are fixed, so on a mesh that already has points the
// triangle uses its first three.
void AddTriangle(qarn::TTriangleMesh& mesh, std::int32_t base) {
    for (std::int32_t i = 0; i < 3; ++i)
        mesh.Points().Add({base + i, base - i, 100 * i});
    mesh.AddTriangle(0, 1, 2);
}

} // namespace

TEST(GroundInfo, NewRecordAndLayerRules) {
    // A new record has every layer invalid, all items invalid, and is not modified.
    TGroundInfo ground(12);
    EXPECT_EQ(ground.MapId, 12);
    EXPECT_FALSE(ground.Layer1Valid() || ground.Layer2Valid() || ground.Layer3Valid() ||
                 ground.Layer4Valid());
    EXPECT_TRUE(ground.AllItemsInvalid());
    EXPECT_FALSE(ground.Modified);

    // All items are already invalid, so setting the flag again changes nothing and must not mark
    // the record modified.
    ground.SetAllItemsInvalid(true);
    EXPECT_FALSE(ground.Modified) << "no change, no modification";

    ground.SetLayer2Valid(true);
    EXPECT_TRUE(ground.Modified);
    AddTriangle(ground.Layer2Mesh(), 0);
    ground.Modified = false;
    ground.SetLayer2Valid(false);
    EXPECT_TRUE(ground.Modified);
    EXPECT_EQ(ground.Layer2Mesh().Count(), 0) << "an invalid layer loses its mesh";

    // Layer 1 is still invalid, so the flag does not change and Modified stays false, yet the mesh
    // is emptied anyway.
    AddTriangle(ground.Layer1Mesh(), 0);
    ground.Modified = false;
    ground.SetLayer1Valid(false);
    EXPECT_FALSE(ground.Modified);
    EXPECT_EQ(ground.Layer1Mesh().Count(), 0) << "also when it was invalid already";

    // All items must be valid before layer 4 can be made valid and then reset by setting them
    // invalid again.
    ground.SetAllItemsInvalid(false);
    ground.SetLayer4Valid(true);
    ground.SetAllItemsInvalid(true);
    EXPECT_FALSE(ground.Layer4Valid()) << "all items invalid makes layer 4 invalid";
}

TEST(GroundInfo, FileImageAndRoundTrip) {
    TGroundInfo empty(7);
    plat::TMemoryStream emptyImage;
    ASSERT_TRUE(empty.SaveToStream(emptyImage));
    const std::string bytes = emptyImage.Bytes();
    // The image starts with a 4-byte length of 8, the 8-character tag and the map id, which make
    // 16 bytes.
    ASSERT_EQ(bytes.substr(0, 16), Le32(8) + "Grnd0001" + Le32(7));
    EXPECT_EQ(bytes.substr(16, 6), std::string("\0\0\0\0\x01\x01", 6))
        << "four layers, all items invalid, then the added points flag";
    // 22 header and flag bytes followed by three empty meshes of 39 bytes each, 139 bytes in all.
    EXPECT_EQ(bytes.size(), 22u + 3 * 39) << "three empty meshes follow";

    TGroundInfo ground(9);
    ground.SetAllItemsInvalid(false);
    ground.SetLayer1Valid(true);
    ground.SetLayer3Valid(true);
    ground.SetLayer4Valid(true);
    AddTriangle(ground.Layer1Mesh(), 10);
    AddTriangle(ground.Layer3Mesh(), 500);
    // A second triangle in reverse order, so the reload check can tell the triangle order was
    // kept.
    ground.Layer3Mesh().AddTriangle(2, 1, 0);
    plat::TMemoryStream image;
    ASSERT_TRUE(ground.SaveToStream(image));
    EXPECT_FALSE(ground.Modified);

    // Map id 1 must be replaced by the 9 read from the image.
    TGroundInfo loaded(1);
    ASSERT_TRUE(loaded.LoadFromStream(image));
    EXPECT_EQ(loaded.MapId, 9);
    EXPECT_TRUE(loaded.Layer1Valid());
    EXPECT_FALSE(loaded.Layer2Valid());
    EXPECT_TRUE(loaded.Layer3Valid());
    EXPECT_TRUE(loaded.Layer4Valid());
    EXPECT_FALSE(loaded.AllItemsInvalid());
    EXPECT_FALSE(loaded.Modified);
    EXPECT_EQ(loaded.Layer1Mesh().Count(), 1);
    EXPECT_EQ(loaded.Layer2Mesh().Count(), 0);
    ASSERT_EQ(loaded.Layer3Mesh().Count(), 2);
    // Layer 3 was built from base 500, so point 1 has X 501.
    EXPECT_EQ(loaded.Layer3Mesh().Points().GetPoint(1).X, 501);
    std::int32_t p1, p2, p3;
    loaded.Layer3Mesh().GetTriangle(1, p1, p2, p3);
    EXPECT_EQ((std::array{p1, p2, p3}), (std::array{2, 1, 0}));
}

TEST(GroundInfo, UnreadableImagesLeaveTheClearedRecord) {
    // A valid image to mutate into the broken cases below.
    TGroundInfo source(9);
    source.SetAllItemsInvalid(false);
    source.SetLayer1Valid(true);
    AddTriangle(source.Layer1Mesh(), 0);
    plat::TMemoryStream good;
    ASSERT_TRUE(source.SaveToStream(good));

    struct Case {
        const char* What;
        std::string Image;
    } cases[] = {
        {"another header", Le32(8) + "Grnd0002" + good.Bytes().substr(12)},
        // The other format has no added-points flag after the item flag.
        {"no added-points flag", good.Bytes().substr(0, 21) + good.Bytes().substr(22)},
        {"truncated", good.Bytes().substr(0, good.Bytes().size() - 5)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each load starts from a record with map id 4 and layer 2 made valid, so a failed load
        // must both keep the id and clear the layer.
        TGroundInfo loaded(4);
        loaded.SetLayer2Valid(true);
        plat::TMemoryStream image(c.Image);
        EXPECT_FALSE(loaded.LoadFromStream(image));
        EXPECT_EQ(loaded.MapId, 4);
        EXPECT_FALSE(loaded.Layer1Valid() || loaded.Layer2Valid());
        EXPECT_TRUE(loaded.AllItemsInvalid());
        EXPECT_EQ(loaded.Layer1Mesh().Count(), 0);
        EXPECT_FALSE(loaded.Modified);
    }
}
