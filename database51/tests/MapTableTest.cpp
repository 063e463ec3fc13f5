#include "ModelTableFixture.h"
#include "db51/HostStatusLine.h"
#include "db51/Map_Pdx.h"
#include "db51/ModelFolder.h"
#include "plat/Exceptions.h"
#include "qarn/L_ReadWriteFactory.h"
#include "qarn/ReleasePtr.h"
#include <ByteImage.h>
#include <FileBytes.h>
#include <RecordingStatusLine.h>
#include <ScratchDir.h>

#include <vector>

namespace db51::test {
namespace {

class MapTableTest : public ::testing::Test {
protected:
    std::unique_ptr<TMapTable> OpenTable() {
        auto table = std::make_unique<TMapTable>(database_);
        EXPECT_TRUE(table->Open());
        return table;
    }

    static std::int32_t Add(TMapTable& table, std::uint8_t type, const std::string& name,
                            std::int32_t parentId = 0) {
        TMapInfo info;
        info.MapType = type;
        info.Description = name;
        info.ParentId = parentId;
        return table.AddMap(&info);
    }

    TScratchDir scratch_{"zt-map"};
    const fs::path dir_ = scratch_.Path();
    TTestDatabase database_{dir_};
    plat::ui::TScriptedMessagePresenter messages_;
    plat::ui::TScopedMessagePresenter scope_{messages_};
};

TEST_F(MapTableTest, IdsFollowTheLargestStoredOrHandedOut) {
    {
        auto table = OpenTable();
        EXPECT_EQ(Add(*table, mtModel, "one"), 1);
        EXPECT_EQ(Add(*table, mtFolder, "two"), 2);
        TMapInfo seven;
        seven.MapId = 7;
        seven.Description = "seven";
        table->SaveMapInfo(&seven);
        EXPECT_NE(table->GetMapInfo(7), &seven) << "the table lists its own copy";
        EXPECT_EQ(table->AddMap(&seven), 0) << "a record with an id is not added";
        EXPECT_TRUE(fs::is_directory(ModelFolder(dir_, 1)));
        EXPECT_FALSE(fs::exists(ModelFolder(dir_, 2)));
    }
    auto table = OpenTable();
    EXPECT_EQ(table->GetMapCount(), 3);
    EXPECT_EQ(table->GetMapInfo(7)->Description, "seven");
    EXPECT_EQ(Add(*table, mtModel, "eight"), 8);
    table->DeleteMap(8);
    EXPECT_FALSE(table->MapExists(8));
    EXPECT_EQ(Add(*table, mtModel, "nine"), 9);
    EXPECT_EQ(table->DuplicateMapInfo(9), 10);
    EXPECT_EQ(table->GetMapInfo(10)->Description, "nine");
    EXPECT_EQ(table->DuplicateMapInfo(99), 0);
}

TEST_F(MapTableTest, ASecondRecordObjectIsCopiedIntoTheListedOne) {
    auto table = OpenTable();
    TMapInfo mine;
    mine.Description = "first";
    const std::int32_t id = table->AddMap(&mine);
    mine.Description = "changed by the caller";
    EXPECT_EQ(table->GetMapInfo(id)->Description, "first");

    table->SaveMapInfo(&mine);
    EXPECT_EQ(table->GetMapInfo(id)->Description, "changed by the caller");
    table.reset();
    EXPECT_EQ(OpenTable()->GetMapInfo(id)->Description, "changed by the caller");
}

TEST_F(MapTableTest, ARecordThatCannotBeStoredIsNeverListedOrGivenAnId) {
    TMapTable table(database_);
    TMapInfo info;
    info.MapType = mtFolder;
    EXPECT_THROW(table.AddMap(&info), plat::EInOutError);
    EXPECT_EQ(info.MapId, 0);
    EXPECT_FALSE(table.HasMaps());
}

TEST_F(MapTableTest, FullNamesRunFromTheEntryUpToTheTop) {
    auto table = OpenTable();
    const std::int32_t top = Add(*table, mtTopLevel, "T");
    const std::int32_t folder = Add(*table, mtFolder, "F", top);
    const std::int32_t model = Add(*table, mtModel, "M", folder);
    const std::int32_t orphan = Add(*table, mtModel, "O", 555);
    std::string name;
    table->GetMapFullName(model, name);
    EXPECT_EQ(name, "M - F - T");
    table->GetMapFullName(orphan, name);
    EXPECT_EQ(name, "O - ");
    table->GetMapFullName(999, name);
    EXPECT_EQ(name, "");
    EXPECT_EQ(qarn::Adopt(table->GetMapList())->Count(), 4);
    EXPECT_THROW(table->GetMapAt(4), std::exception);
}

TEST_F(MapTableTest, OpenRemovesOnlyModelFoldersNoStoredEntryOwns) {
    {
        auto table = OpenTable();
        Add(*table, mtModel, "kept");
        TBlobData garbage;
        garbage.Id = 5;
        garbage.Stream->WriteBuffer("not a record", 12);
        table->Close();
        TBinaryTable file(dir_ / "MAPINFO");
        file.Open();
        file.WriteBlob(garbage);
    }
    for (const char* folder : {"0000000A.MAP", "old.map", "00000005.MAP", "notes", "x.mapx"})
        fs::create_directories(dir_ / folder / "inner");
    messages_.Answer(0);

    auto table = OpenTable();
    EXPECT_EQ(table->GetMapCount(), 1);
    EXPECT_TRUE(fs::exists(ModelFolder(dir_, 1)));
    EXPECT_FALSE(fs::exists(dir_ / "0000000A.MAP"));
    EXPECT_FALSE(fs::exists(dir_ / "old.map"));
    EXPECT_TRUE(fs::exists(dir_ / "00000005.MAP" / "inner")) << "its record did not read";
    EXPECT_TRUE(fs::exists(dir_ / "notes"));
    EXPECT_TRUE(fs::exists(dir_ / "x.mapx"));
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].Kind, plat::ui::TMessageKind::Warning);
    EXPECT_NE(messages_.Shown()[0].Text.find("model 5"), std::string::npos);
}

TEST_F(MapTableTest, StaleExportBookkeepingIsDroppedOnOpen) {
    std::int32_t id = 0;
    {
        auto table = OpenTable();
        TMapInfo info;
        info.MapType = mtModel;
        id = table->AddMap(&info);
        TMapInfo* listed = table->GetMapInfo(id);
        TExchangeInfo exchange;
        exchange.SetExport(1234, "DBExport");
        ASSERT_TRUE(exchange.SaveToStream(listed->DataList().Add("DBExport")->Stream(),
                                          ModelFolder(dir_, id)));
        listed->DataList().Add("ROADSURFACES");
        table->SaveMapInfo(listed);
    }
    EXPECT_EQ(OpenTable()->GetMapInfo(id)->DataList().IndexOf("DBExport"), 0)
        << "kept while its id file exists";
    fs::remove(ModelFolder(dir_, id) / "DBExport.eid");
    EXPECT_EQ(OpenTable()->GetMapInfo(id)->DataList().IndexOf("DBExport"), -1);
    auto table = OpenTable();
    EXPECT_EQ(table->GetMapInfo(id)->DataList().IndexOf("DBExport"), -1) << "saved without it";
    EXPECT_EQ(table->GetMapInfo(id)->DataList().IndexOf("ROADSURFACES"), 0);
}

TEST_F(MapTableTest, ATableThatCannotBeOpenedIsReported) {
    TBinaryTable holder(dir_ / "MAPINFO");
    holder.Open();
    TMapTable table(database_);
    EXPECT_FALSE(table.Open());
    EXPECT_FALSE(table.IsOpen());
    ASSERT_EQ(messages_.StandardShown().size(), 1u);
    EXPECT_EQ(messages_.StandardShown()[0].second,
              "Accessing table (" + (dir_ / "MAPINFO").string() +
                  ") generated the following error : File " + (dir_ / "MAPINFO.BTB").string() +
                  " is read-only or locked");
}

class GroundFileTest : public MapTableTest {
protected:
    static std::string MeshBytes(const qarn::TTriangleMesh& mesh) {
        plat::TMemoryStream stream;
        mesh.WriteTo(*qarn::TWriterFactory::CreateWriter(stream));
        return stream.Bytes();
    }
};

TEST(GroundInfoTest, StateFollowsTheLayerRules) {
    TGroundInfo ground(4);
    EXPECT_EQ(ground.MapId, 4);
    EXPECT_FALSE(ground.Layer1Valid() || ground.Layer2Valid() || ground.Layer3Valid() ||
                 ground.Layer4Valid());
    EXPECT_TRUE(ground.AllItemsInvalid());
    EXPECT_FALSE(ground.Modified);
    ground.SetAllItemsInvalid(true);
    EXPECT_FALSE(ground.Modified);

    ground.SetLayer2Valid(true);
    EXPECT_TRUE(ground.Modified);
    ground.Layer2Mesh().Points().Add({1, 2, 3});
    ground.SetLayer2Valid(false);
    EXPECT_EQ(ground.Layer2Mesh().Points().Count(), 0) << "an invalid layer has no mesh";

    ground.SetAllItemsInvalid(false);
    ground.SetLayer4Valid(true);
    ground.Layer4Flag = true;
    ground.SetAllItemsInvalid(true);
    EXPECT_FALSE(ground.Layer4Valid());
    EXPECT_FALSE(ground.Layer4Flag);
}

TEST_F(GroundFileTest, WritesTheStoredLayoutAndReadsItBack) {
    auto table = OpenTable();
    const std::int32_t model = Add(*table, mtModel, "m");
    TGroundInfo ground(0);
    ground.SetAllItemsInvalid(false);
    ground.SetLayer2Valid(true);
    ground.SetLayer4Valid(true);
    ground.Layer2Mesh().Points().Add({100, 200, 300});
    table->SaveGroundInfo(model, &ground);
    EXPECT_EQ(ground.MapId, model);
    EXPECT_FALSE(ground.Modified);

    const std::string expected = ByteImage()
                                     .Str("Grnd0001")
                                     .Int(model)
                                     .Byte(0)
                                     .Byte(1)
                                     .Byte(0)
                                     .Byte(1)
                                     .Byte(0)
                                     .Add(MeshBytes(ground.Layer1Mesh()))
                                     .Add(MeshBytes(ground.Layer2Mesh()))
                                     .Add(MeshBytes(ground.Layer3Mesh()))
                                     .Bytes();
    const fs::path file = ModelFolder(dir_, model) / "GROUNDINFO.DAT";
    EXPECT_EQ(ReadFileBytes(file), expected);
    EXPECT_NE(MeshBytes(ground.Layer2Mesh()), MeshBytes(ground.Layer1Mesh()));

    TRecordingStatusLine statusLine(0, 0);
    const auto previous = SetHostStatusLine(&statusLine);
    auto read = qarn::Adopt(table->LoadGroundInfo(model));
    SetHostStatusLine(previous);
    EXPECT_EQ(statusLine.Texts, (std::vector<std::string>{"0:Loading ground model...", "0:"}));
    EXPECT_TRUE(read->Layer2Valid());
    EXPECT_TRUE(read->Layer4Valid());
    EXPECT_FALSE(read->AllItemsInvalid());
    EXPECT_FALSE(read->Modified);
    EXPECT_EQ(MeshBytes(read->Layer2Mesh()), MeshBytes(ground.Layer2Mesh()));

    table->DeleteMap(model);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(GroundFileTest, MissingOrForeignFilesGiveAClearedRecord) {
    auto table = OpenTable();
    const std::int32_t model = Add(*table, mtModel, "m");
    TRecordingStatusLine statusLine(0, 0);
    const auto previous = SetHostStatusLine(&statusLine);
    auto missing = qarn::Adopt(table->LoadGroundInfo(model));
    EXPECT_TRUE(statusLine.Texts.empty());

    // The older format has one more flag after AllItemsInvalid.
    TGroundInfo blank(model);
    const qarn::TTriangleMesh& empty = blank.Layer1Mesh();
    const std::string older = ByteImage()
                                  .Str("Grnd0001")
                                  .Int(model)
                                  .Byte(1)
                                  .Byte(1)
                                  .Byte(1)
                                  .Byte(1)
                                  .Byte(0)
                                  .Byte(1)
                                  .Add(MeshBytes(empty) + MeshBytes(empty) + MeshBytes(empty))
                                  .Bytes();
    const fs::path file = ModelFolder(dir_, model) / "GROUNDINFO.DAT";
    std::ofstream(file, std::ios::binary) << older;
    auto read = qarn::Adopt(table->LoadGroundInfo(model));
    SetHostStatusLine(previous);

    for (const TGroundInfo* ground : {missing.get(), read.get()}) {
        EXPECT_EQ(ground->MapId, model);
        EXPECT_FALSE(ground->Layer1Valid());
        EXPECT_FALSE(ground->Layer4Valid());
        EXPECT_TRUE(ground->AllItemsInvalid());
        EXPECT_FALSE(ground->Modified);
    }
}

TEST_F(GroundFileTest, AFailedWriteLeavesTheOldFile) {
    auto table = OpenTable();
    const std::int32_t model = Add(*table, mtModel, "m");
    TGroundInfo ground(model);
    table->SaveGroundInfo(model, &ground);
    const fs::path file = ModelFolder(dir_, model) / "GROUNDINFO.DAT";
    const std::string before = ReadFileBytes(file);
    // A folder in the way of the new file makes the write fail.
    fs::create_directories(fs::path(file.string() + ".~new") / "x");
    ground.SetLayer1Valid(true);
    EXPECT_THROW(table->SaveGroundInfo(model, &ground), plat::Exception);
    EXPECT_EQ(ReadFileBytes(file), before);
    EXPECT_THROW(table->SaveGroundInfo(77, &ground), plat::Exception) << "no model folder";
}

} // namespace
} // namespace db51::test
