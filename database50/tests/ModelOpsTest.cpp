#include "db50/ModelOps.h"

#include "TableTestSupport.h"
#include "db50/Map_Pdx.h"
#include "db50/OpenMap_Pdx.h"
#include "db50/Released.h"

#include <FileBytes.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <pdx/Table.h>
#include <plat/IniFile.h>
#include <qarn/L_IdList.h>
#include <qarn/L_Identity.h>

using namespace db50;
using db50::testing::TFolderDatabase;
namespace fs = std::filesystem;

namespace {

using TLog = std::vector<std::string>;

// A per-model table that only notes the copies and deletions asked of it.
class TNotingTable : public TZtTableAbstract {
public:
    TNotingTable(TDataTypesbaseAbstract* ADatabase, std::string AName, TLog& ALog)
        : TZtTableAbstract(ADatabase), Name(std::move(AName)), Log(ALog) {}

    void CreateTable() override {}
    void OpenTable() override {}
    bool OpenExclusive() override { return true; }
    void CloseTable() override {}
    void FlushTable() override {}
    void RefreshTable() override {}
    void DeleteTable() override {}
    bool OpenMap(std::int32_t, int) override { return true; }
    void CloseMap(std::int32_t) override {}
    void CreateMap(std::int32_t) override {}
    void CopyMap(std::int32_t Src, std::int32_t Dst) override {
        Log.push_back(Name + " " + std::to_string(Src) + ">" + std::to_string(Dst));
    }
    void DeleteMap(std::int32_t MapId) override {
        Log.push_back(Name + " -" + std::to_string(MapId));
    }
    void ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) override {}

private:
    std::string Name;
    TLog& Log;
};

TReleased<qarn::TLongIntListCom> IdList(std::initializer_list<std::int32_t> Ids) {
    TReleased<qarn::TLongIntListCom> list(new qarn::TLongIntListCom());
    for (const std::int32_t id : Ids)
        list->Add(id);
    return list;
}

class ModelOperations : public db50::testing::TProjectFolderTest {
protected:
    void SetUp() override {
        TProjectFolderTest::SetUp();
        qarn::SetProductIdentity("V5.05");
        database = std::make_unique<TFolderDatabase>(folder);
        maps = std::make_unique<TMapTable>(database.get());
        maps->CreateTable();
        maps->OpenTable();
        openMaps = std::make_unique<TOpenMapTable>(database.get());
        openMaps->CreateTable();
        for (const char* name : {"ctl", "elm", "grp", "met", "mes"})
            tables.push_back(std::make_unique<TNotingTable>(database.get(), name, log));
        TModelTables set;
        set.MapTable = maps.get();
        set.OpenMapTable = openMaps.get();
        set.CtlTable = tables[0].get();
        set.ElmTable = tables[1].get();
        set.GrpTable = tables[2].get();
        set.MapMethodTable = tables[3].get();
        set.MesTable = tables[4].get();
        set.CopyElements = [this](std::int32_t Src, std::int32_t Dst, bool WithResults) {
            log.push_back("elm " + std::to_string(Src) + ">" + std::to_string(Dst) +
                          (WithResults ? " results" : ""));
        };
        set.FlushTables = [this] { ++flushes; };
        operations = std::make_unique<TModelOperations>(folder, set);
    }
    void TearDown() override {
        operations.reset();
        tables.clear();
        openMaps.reset();
        maps.reset();
        TProjectFolderTest::TearDown();
    }

    std::int32_t Add(std::int32_t ParentId, std::uint8_t MapType, const std::string& Desc,
                     std::uint8_t Locked = 0) {
        TMapInfo info;
        info.PARENTID = ParentId;
        info.MAPTYPE = MapType;
        info.DESC = Desc;
        info.LOCKED = Locked;
        info.DBASEID = 77;
        return maps->AddMap(&info);
    }

    TReleased<TMapInfo> Info(std::int32_t MapId) {
        bool found = false;
        return TReleased<TMapInfo>(maps->GetMapInfo(MapId, found));
    }

    std::int32_t LockCount() {
        const std::int32_t count = openMaps->FirstLock();
        openMaps->EndLocks();
        return count;
    }

    // An exclusive lock on MapId held by another user.
    void LockedElsewhere(std::int32_t MapId) {
        qarn::TIdentity& identity = qarn::Identity();
        const std::string user = identity.UserName;
        identity.UserName = "someone";
        TOpenMapTable other(database.get());
        identity.UserName = user;
        other.OpenTable();
        ASSERT_TRUE(other.LockExclusive(MapId));
        other.CloseTable();
    }

    fs::path IniFile() { return folder / "Zantor.ini"; }

    std::unique_ptr<TFolderDatabase> database;
    std::unique_ptr<TMapTable> maps;
    std::unique_ptr<TOpenMapTable> openMaps;
    std::vector<std::unique_ptr<TNotingTable>> tables;
    std::unique_ptr<TModelOperations> operations;
    TLog log;
    int flushes = 0;
};

TEST(CopyDescription, PrefixesAndCuts) {
    EXPECT_EQ(CopyDescription("Road"), "Copy of Road");
    EXPECT_EQ(CopyDescription(std::string(45, 'x')), "Copy of " + std::string(37, 'x'));
}

TEST_F(ModelOperations, CopyModelCopiesTheSubTreeBesideTheSource) {
    const std::int32_t top = Add(0, mtTopMap, "Top");
    const std::int32_t folderId = Add(top, mtFolder, std::string(45, 'F'), 1);
    const std::int32_t model = Add(folderId, mtModel, "Model", 1);
    maps->SetLastKid(folderId, -4);
    maps->SetLastKid(model, -9);
    log.clear();

    const std::int32_t copy = operations->CopyModel(folderId, false);
    ASSERT_EQ(copy, 4);
    EXPECT_EQ(operations->LastError(), 0);
    EXPECT_EQ(Info(copy)->DESC, "Copy of " + std::string(37, 'F'));
    EXPECT_EQ(Info(copy)->PARENTID, top);
    EXPECT_EQ(Info(copy)->LOCKED, 1); // kept for the copied entry itself
    EXPECT_EQ(maps->GetLastKid(copy), -4);

    const TReleased<TMapList> children(maps->GetChildren(copy));
    ASSERT_EQ(children->Count(), 1);
    const std::int32_t modelCopy = children->GetItem(0)->MapId;
    EXPECT_EQ(Info(modelCopy)->DESC, "Model");
    EXPECT_EQ(Info(modelCopy)->LOCKED, 0);
    EXPECT_EQ(maps->GetLastKid(modelCopy), -9);
    EXPECT_TRUE(fs::exists(folder / ModelFolderName(modelCopy) / "MAPINFO.DAT"));

    // Sub-models first, each with the same rule for results.
    EXPECT_EQ(log, (TLog{"grp 3>5", "ctl 3>5", "elm 3>5", "met 3>5", "grp 2>4", "ctl 2>4",
                         "elm 2>4", "met 2>4"}));
    EXPECT_EQ(LockCount(), 0);
    EXPECT_EQ(flushes, 1);
}

TEST_F(ModelOperations, CopyCarriesPrintFilesAndSettings) {
    // Make the source model id 42, so that its copy is 43 (hexadecimal 2A, 2B).
    {
        pdx::TTable map;
        map.SetDatabaseName(folder);
        map.SetTableName("MAP");
        map.Open();
        map.Insert();
        map.FieldByName("MAPID").SetAsInteger(41);
        map.Post();
    }
    const std::int32_t model = Add(0, mtModel, "Model");
    ASSERT_EQ(model, 42);
    std::ofstream(folder / "0000002A.p01") << "first page";
    std::ofstream(folder / "0000002A.p02") << "second page";
    std::ofstream(folder / "0000002A.txt") << "not a print file";
    plat::TIniFile ini(IniFile());
    ini.WriteString("Print0000002A", "Paper", "A4");
    ini.WriteString("Contours0000002A", "Levels", "5");
    ini.WriteString("Display", "Labels0000002A", "on");

    ASSERT_EQ(operations->CopyModel(model, true), 43);
    EXPECT_EQ(ReadFileBytes(folder / "0000002B.p01"), "first page");
    EXPECT_EQ(ReadFileBytes(folder / "0000002B.p02"), "second page");
    EXPECT_FALSE(fs::exists(folder / "0000002B.txt"));
    EXPECT_EQ(ini.ReadString("Print0000002B", "Paper", ""), "A4");
    EXPECT_EQ(ini.ReadString("Contours0000002B", "Levels", ""), "5");
    EXPECT_EQ(ini.ReadString("Display", "Labels0000002B", ""), "on");
    EXPECT_NE(std::find(log.begin(), log.end(), "elm 42>43 results"), log.end());

    // Deleting the copy takes its files and sections, but not its labels key.
    EXPECT_TRUE(operations->DeleteModel(43));
    EXPECT_FALSE(fs::exists(folder / "0000002B.p01"));
    EXPECT_FALSE(fs::exists(folder / "0000002B.p02"));
    EXPECT_TRUE(fs::exists(folder / "0000002A.p01"));
    EXPECT_FALSE(ini.SectionExists("Print0000002B"));
    EXPECT_FALSE(ini.SectionExists("Contours0000002B"));
    EXPECT_TRUE(ini.SectionExists("Print0000002A"));
    EXPECT_EQ(ini.ReadString("Display", "Labels0000002B", ""), "on");
}

TEST_F(ModelOperations, RefusedLocksLeaveNothingBehind) {
    const std::int32_t top = Add(0, mtTopMap, "Top");
    const std::int32_t sub = Add(top, mtModel, "Sub");
    const std::int32_t other = Add(0, mtTopMap, "Other");
    LockedElsewhere(sub);
    const std::int32_t locksBefore = LockCount();
    log.clear();

    EXPECT_EQ(operations->CopyModel(top, true), -1);
    EXPECT_EQ(operations->LastError(), kModelMissingOrBusy);
    EXPECT_FALSE(operations->DeleteModel(top));
    EXPECT_EQ(operations->LastError(), kModelMissingOrBusy);
    EXPECT_FALSE(operations->MoveModel(top, other)); // the sub-model is busy
    EXPECT_EQ(operations->LastError(), 0);
    EXPECT_FALSE(operations->CopyModels(IdList({other, 99}).get(), true));
    EXPECT_EQ(operations->LastError(), kModelMissingOrBusy);
    EXPECT_EQ(operations->CopyModel(99, true), -1);
    EXPECT_EQ(operations->LastError(), kModelMissingOrBusy);

    EXPECT_EQ(LockCount(), locksBefore);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(maps->MapExists(top));
    EXPECT_FALSE(maps->MapExists(4));

    // A stale exclusive lock on the id the copy gets: the copy is taken back
    // and the source is not left locked.
    LockedElsewhere(4);
    EXPECT_EQ(operations->CopyModel(other, true), -1);
    EXPECT_FALSE(maps->MapExists(4));
    EXPECT_EQ(LockCount(), locksBefore + 1);
    EXPECT_TRUE(log.empty());
}

TEST_F(ModelOperations, CopyModelsClearsTheLockFlagAndCopiesTheGroundModel) {
    const std::int32_t a = Add(0, mtModel, "A", 1);
    const std::int32_t b = Add(0, mtModel, "B", 1);
    TReleased<TGroundInfo> ground(new TGroundInfo(a));
    ground->SetLayer2Valid(true);
    maps->SaveGroundInfo(a, ground.get());

    ASSERT_TRUE(operations->CopyModels(IdList({a, b}).get(), false));
    EXPECT_EQ(Info(3)->DESC, "Copy of A");
    EXPECT_EQ(Info(3)->LOCKED, 0);
    EXPECT_EQ(Info(4)->DESC, "Copy of B");
    TReleased<TGroundInfo> copied(maps->LoadGroundInfo(3));
    EXPECT_TRUE(copied->Layer2Valid());
    EXPECT_EQ(LockCount(), 0);
}

TEST_F(ModelOperations, MoveModelChangesTheParentAndClearsTheOrigin) {
    const std::int32_t t1 = Add(0, mtTopMap, "T1");
    const std::int32_t t2 = Add(0, mtTopMap, "T2");
    const std::int32_t folderId = Add(t1, mtFolder, "F");
    const std::int32_t model = Add(folderId, mtModel, "M");

    ASSERT_TRUE(operations->MoveModel(folderId, t2));
    EXPECT_EQ(maps->GetParentId(folderId), t2);
    EXPECT_EQ(maps->GetParentId(model), folderId);
    EXPECT_EQ(Info(folderId)->DBASEID, 0);
    EXPECT_EQ(Info(model)->DBASEID, 0);
    EXPECT_EQ(Info(t1)->DBASEID, 77);
    EXPECT_EQ(LockCount(), 0);

    // Below itself or its own sub-model the entry would leave the tree.
    EXPECT_FALSE(operations->MoveModel(folderId, model));
    EXPECT_FALSE(operations->MoveModel(folderId, folderId));
    EXPECT_FALSE(operations->MoveModels(IdList({t2}).get(), model));
    EXPECT_EQ(maps->GetParentId(folderId), t2);
    EXPECT_EQ(maps->GetParentId(t2), 0);
    EXPECT_EQ(LockCount(), 0);

    // A list moves only the listed entries.
    ASSERT_TRUE(operations->MoveModels(IdList({folderId}).get(), t1));
    EXPECT_EQ(maps->GetParentId(folderId), t1);
    EXPECT_EQ(maps->GetParentId(model), folderId);
    EXPECT_EQ(LockCount(), 0);

    EXPECT_FALSE(operations->MoveModel(folderId, 99));
    EXPECT_EQ(operations->LastError(), kModelMissingOrBusy);
}

TEST_F(ModelOperations, DeleteModelTakesTheWholeSubTree) {
    const std::int32_t top = Add(0, mtTopMap, "Top");
    const std::int32_t sub = Add(top, mtModel, "Sub");
    const std::int32_t keep = Add(0, mtTopMap, "Keep");
    std::ofstream(folder / ModelFolderName(sub) / "GROUP.DB") << "x";
    log.clear();

    ASSERT_TRUE(operations->DeleteModel(top));
    EXPECT_EQ(log, (TLog{"ctl -1", "elm -1", "grp -1", "met -1", "mes -1", "ctl -2", "elm -2",
                         "grp -2", "met -2", "mes -2"}));
    EXPECT_FALSE(maps->MapExists(top));
    EXPECT_FALSE(maps->MapExists(sub));
    EXPECT_TRUE(maps->MapExists(keep));
    EXPECT_FALSE(fs::exists(folder / ModelFolderName(top)));
    EXPECT_FALSE(fs::exists(folder / ModelFolderName(sub)));
    EXPECT_TRUE(fs::exists(folder / ModelFolderName(keep)));
    EXPECT_EQ(LockCount(), 0);
}

TEST_F(ModelOperations, DeleteModelsStopsWhenOneIsOpen) {
    const std::int32_t a = Add(0, mtModel, "A");
    const std::int32_t b = Add(0, mtModel, "B");
    const std::int32_t child = Add(a, mtModel, "Child");
    LockedElsewhere(b);
    log.clear();
    EXPECT_FALSE(operations->DeleteModels(IdList({a, b}).get()));
    EXPECT_EQ(operations->LastError(), kModelMissingOrBusy);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(maps->MapExists(a));

    // Only the listed models go.
    EXPECT_TRUE(operations->DeleteModels(IdList({a}).get()));
    EXPECT_FALSE(maps->MapExists(a));
    EXPECT_TRUE(maps->MapExists(child));
}

} // namespace
