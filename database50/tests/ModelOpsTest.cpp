/*
 * Tests the model operations (copy, move and delete, singly and by id list) against a real map
 * table and open-map lock register in a project folder, with the per-model tables replaced by
 * loggers. The fixture wires a TModelTables set whose table slots record each CopyMap and
 * DeleteMap as text, whose CopyElements callback records copies with their results flag and whose
 * FlushTables callback counts calls. Tests then compare that log, the map tree, the model folders
 * and files, the ini settings and the remaining lock rows. A refused operation must leave the log
 * empty and the lock count unchanged.
 */
#include "db50/ModelOps.h"

#include "TableTestSupport.h"
#include "db50/Map_Pdx.h"
#include "db50/OpenMap_Pdx.h"
#include "qarn/ReleasePtr.h"
#include <FileBytes.h>
#include <pdx/Table.h>
#include <plat/IniFile.h>
#include <qarn/L_IdList.h>
#include <qarn/L_Identity.h>
#include <qarn/ModelFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace db50;
using db50::testing::TFolderDatabase;
namespace fs = std::filesystem;

namespace {

using TLog = std::vector<std::string>;

// A per-model table that only notes the copies and deletions asked of it.
class TNotingTable : public TZtTableAbstract {
public:
    // Keeps a reference to the fixture's log, so the log must outlive the table; TearDown clears
    // tables_ so no table is left holding it.
    TNotingTable(std::string name, TLog& log) : name_(std::move(name)), log_(log) {}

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
    // Logs as "name src>dst", e.g. "grp 3>5" when model 3's rows are copied to model 5.
    void CopyMap(std::int32_t src, std::int32_t dst) override {
        log_.push_back(name_ + " " + std::to_string(src) + ">" + std::to_string(dst));
    }
    // Logs as "name -id", e.g. "ctl -1" when model 1 is deleted.
    void DeleteMap(std::int32_t mapId) override {
        log_.push_back(name_ + " -" + std::to_string(mapId));
    }
    void ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) override {}

private:
    std::string name_;
    TLog& log_;
};

// Builds a reference-counted id list in the order given, as the list operations take it; the
// caller keeps it alive and passes get().
qarn::TReleasePtr<qarn::TLongIntListCom> IdList(std::initializer_list<std::int32_t> ids) {
    qarn::TReleasePtr<qarn::TLongIntListCom> list(new qarn::TLongIntListCom());
    for (const std::int32_t id : ids)
        list->Add(id);
    return list;
}

class ModelOperations : public db50::testing::TModelTableTest {
protected:
    void SetUp() override {
        TModelTableTest::SetUp();
        // The lock register shares the fixture's database, and its table is created here so lock
        // rows can be written and counted.
        openMaps_ = std::make_unique<TOpenMapTable>(database_.get());
        openMaps_->CreateTable();
        // Order matters: indexes 0 to 4 are assigned to the Ctl, Elm, Grp, MapMethod and Mes slots
        // below, and the logged names follow that order.
        for (const char* name : {"ctl", "elm", "grp", "met", "mes"})
            tables_.push_back(std::make_unique<TNotingTable>(name, log_));
        TModelTables set;
        set.MapTable = maps_.get();
        set.OpenMapTable = openMaps_.get();
        set.CtlTable = tables_[0].get();
        set.ElmTable = tables_[1].get();
        set.GrpTable = tables_[2].get();
        set.MapMethodTable = tables_[3].get();
        set.MesTable = tables_[4].get();
        // Element copies are logged with the same "elm src>dst" text as the Elm table, plus "
        // results" when results are carried, so a test can see the flag passed through.
        set.CopyElements = [this](std::int32_t src, std::int32_t dst, bool withResults) {
            log_.push_back("elm " + std::to_string(src) + ">" + std::to_string(dst) +
                           (withResults ? " results" : ""));
        };
        // Counted so a test can check how often one operation flushes the tables.
        set.FlushTables = [this] { ++flushes_; };
        operations_ = std::make_unique<TModelOperations>(folder_, set);
    }
    void TearDown() override {
        // Operations go first, because the set it was given points into tables_ and openMaps_.
        operations_.reset();
        tables_.clear();
        openMaps_.reset();
        TModelTableTest::TearDown();
    }

    // Adds a map row through the map table and returns the id it assigns; in these tests ids come
    // out as 1, 2, 3 in the order of adding.
    std::int32_t Add(std::int32_t parentId, std::uint8_t mapType, const std::string& desc,
                     std::uint8_t locked = 0) {
        TMapInfo info;
        info.PARENTID = parentId;
        info.MAPTYPE = mapType;
        info.DESC = desc;
        info.LOCKED = locked;
        // A nonzero DBASEID, so that a move can be seen clearing it to 0.
        info.DBASEID = 77;
        return maps_->AddMap(&info);
    }

    // The map info comes back owned by a release pointer; found is not looked at.
    qarn::TReleasePtr<TMapInfo> Info(std::int32_t mapId) {
        bool found = false;
        return qarn::TReleasePtr<TMapInfo>(maps_->GetMapInfo(mapId, found));
    }

    // Counts lock rows through FirstLock and then calls EndLocks, the same pairing the register
    // test uses with FirstMapLock.
    std::int32_t LockCount() {
        const std::int32_t count = openMaps_->FirstLock();
        openMaps_->EndLocks();
        return count;
    }

    // An exclusive lock on mapId held by another user.
    void LockedElsewhere(std::int32_t mapId) {
        // The user name is changed only while the second register is constructed, so its lock is
        // written under "someone" while the process identity is put back at once.
        qarn::TIdentity& identity = qarn::Identity();
        const std::string user = identity.UserName;
        identity.UserName = "someone";
        TOpenMapTable other(database_.get());
        identity.UserName = user;
        other.OpenTable();
        ASSERT_TRUE(other.LockExclusive(mapId));
        other.CloseTable();
    }

    // Settings keyed by a model id in eight-digit hex, such as Print0000002A, live in this file in
    // the project folder.
    fs::path IniFile() { return folder_ / "Zantor.ini"; }

    std::unique_ptr<TOpenMapTable> openMaps_;
    std::vector<std::unique_ptr<TNotingTable>> tables_;
    std::unique_ptr<TModelOperations> operations_;
    TLog log_;
    int flushes_ = 0;
};

TEST(CopyDescription, PrefixesAndCuts) {
    EXPECT_EQ(CopyDescription("Road"), "Copy of Road");
    // Descriptions get the "Copy of " prefix and are cut to 45 characters: the 8 prefix characters
    // plus 37 of the 45 x's.
    EXPECT_EQ(CopyDescription(std::string(45, 'x')), "Copy of " + std::string(37, 'x'));
}

TEST_F(ModelOperations, CopyModelCopiesTheSubTreeBesideTheSource) {
    // Ids are 1, 2 and 3; copying folder 2 yields 4 for its copy and 5 for the model below it.
    const std::int32_t top = Add(0, mtTopMap, "Top");
    const std::int32_t folderId = Add(top, mtFolder, std::string(45, 'F'), 1);
    const std::int32_t model = Add(folderId, mtModel, "Model", 1);
    // Distinct LastKid values on the two entries show that each copy carries its own entry's
    // value.
    maps_->SetLastKid(folderId, -4);
    maps_->SetLastKid(model, -9);
    log_.clear();

    // withResults is false, so no element copy carries the " results" suffix.
    const std::int32_t copy = operations_->CopyModel(folderId, false);
    ASSERT_EQ(copy, 4);
    EXPECT_EQ(operations_->LastError(), 0);
    EXPECT_EQ(Info(copy)->DESC, "Copy of " + std::string(37, 'F'));
    EXPECT_EQ(Info(copy)->PARENTID, top);
    EXPECT_EQ(Info(copy)->LOCKED, 1); // kept for the copied entry itself
    EXPECT_EQ(maps_->GetLastKid(copy), -4);

    const qarn::TReleasePtr<TMapList> children(maps_->GetChildren(copy));
    ASSERT_EQ(children->Count(), 1);
    const std::int32_t modelCopy = children->GetItem(0)->MapId;
    EXPECT_EQ(Info(modelCopy)->DESC, "Model");
    // The sub-model's copy has its lock flag cleared, unlike the copied entry itself.
    EXPECT_EQ(Info(modelCopy)->LOCKED, 0);
    EXPECT_EQ(maps_->GetLastKid(modelCopy), -9);
    // The copied model gets its own folder, named from its id and holding MAPINFO.DAT.
    EXPECT_TRUE(fs::exists(folder_ / qarn::ModelFolderName(modelCopy) / "MAPINFO.DAT"));

    // Sub-models first, each with the same rule for results.
    EXPECT_EQ(log_, (TLog{"grp 3>5", "ctl 3>5", "elm 3>5", "met 3>5", "grp 2>4", "ctl 2>4",
                          "elm 2>4", "met 2>4"}));
    // The log above also shows that the Mes table is never asked to copy. Every lock taken for the
    // copy is released, and the tables are flushed once for the whole sub-tree.
    EXPECT_EQ(LockCount(), 0);
    EXPECT_EQ(flushes_, 1);
}

TEST_F(ModelOperations, CopyCarriesPrintFilesAndSettings) {
    // Make the source model id 42, so that its copy is 43 (hexadecimal 2A, 2B).
    {
        // Writes a bare MAP row with id 41 straight into the table so that the next AddMap returns
        // 42.
        pdx::TTable map;
        map.SetDatabaseName(folder_);
        map.SetTableName("MAP");
        map.Open();
        map.Insert();
        map.FieldByName("MAPID").SetAsInteger(41);
        map.Post();
    }
    const std::int32_t model = Add(0, mtModel, "Model");
    ASSERT_EQ(model, 42);
    // Only the .pNN files under the model's hex name count as print files; the .txt file is not
    // copied.
    std::ofstream(folder_ / "0000002A.p01") << "first page";
    std::ofstream(folder_ / "0000002A.p02") << "second page";
    std::ofstream(folder_ / "0000002A.txt") << "not a print file";
    // Two whole sections named by the hex id, and one key named by it inside the shared Display
    // section.
    plat::TIniFile ini(IniFile());
    ini.WriteString("Print0000002A", "Paper", "A4");
    ini.WriteString("Contours0000002A", "Levels", "5");
    ini.WriteString("Display", "Labels0000002A", "on");

    ASSERT_EQ(operations_->CopyModel(model, true), 43);
    EXPECT_EQ(ReadFileBytes(folder_ / "0000002B.p01"), "first page");
    EXPECT_EQ(ReadFileBytes(folder_ / "0000002B.p02"), "second page");
    EXPECT_FALSE(fs::exists(folder_ / "0000002B.txt"));
    EXPECT_EQ(ini.ReadString("Print0000002B", "Paper", ""), "A4");
    EXPECT_EQ(ini.ReadString("Contours0000002B", "Levels", ""), "5");
    EXPECT_EQ(ini.ReadString("Display", "Labels0000002B", ""), "on");
    // withResults true reaches the element copy as the " results" suffix.
    EXPECT_NE(std::find(log_.begin(), log_.end(), "elm 42>43 results"), log_.end());

    // Deleting the copy takes its files and sections, but not its labels key.
    EXPECT_TRUE(operations_->DeleteModel(43));
    EXPECT_FALSE(fs::exists(folder_ / "0000002B.p01"));
    EXPECT_FALSE(fs::exists(folder_ / "0000002B.p02"));
    EXPECT_TRUE(fs::exists(folder_ / "0000002A.p01"));
    EXPECT_FALSE(ini.SectionExists("Print0000002B"));
    EXPECT_FALSE(ini.SectionExists("Contours0000002B"));
    EXPECT_TRUE(ini.SectionExists("Print0000002A"));
    EXPECT_EQ(ini.ReadString("Display", "Labels0000002B", ""), "on");
}

TEST_F(ModelOperations, RefusedLocksLeaveNothingBehind) {
    // Ids are top 1, sub 2 and other 3; sub is locked by another user, so any operation that
    // reaches it is refused.
    const std::int32_t top = Add(0, mtTopMap, "Top");
    const std::int32_t sub = Add(top, mtModel, "Sub");
    const std::int32_t other = Add(0, mtTopMap, "Other");
    LockedElsewhere(sub);
    const std::int32_t locksBefore = LockCount();
    log_.clear();

    // Locks are checked across the whole sub-tree, so the busy sub-model makes the copy of top
    // return -1.
    EXPECT_EQ(operations_->CopyModel(top, true), -1);
    EXPECT_EQ(operations_->LastError(), kModelMissingOrBusy);
    EXPECT_FALSE(operations_->DeleteModel(top));
    EXPECT_EQ(operations_->LastError(), kModelMissingOrBusy);
    EXPECT_FALSE(operations_->MoveModel(top, other)); // the sub-model is busy
    // Unlike copy and delete, a refused move leaves LastError at 0.
    EXPECT_EQ(operations_->LastError(), 0);
    // Id 99 does not exist, and the whole list is refused with nothing copied for model 3: the log
    // stays empty.
    EXPECT_FALSE(operations_->CopyModels(IdList({other, 99}).get(), true));
    EXPECT_EQ(operations_->LastError(), kModelMissingOrBusy);
    EXPECT_EQ(operations_->CopyModel(99, true), -1);
    EXPECT_EQ(operations_->LastError(), kModelMissingOrBusy);

    // No lock taken during a refused call stays behind.
    EXPECT_EQ(LockCount(), locksBefore);
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(maps_->MapExists(top));
    EXPECT_FALSE(maps_->MapExists(4));

    // A stale exclusive lock on the id the copy gets: the copy is taken back
    // and the source is not left locked.
    LockedElsewhere(4);
    // Model 3's copy would get id 4, which is locked elsewhere, so the new row is removed and -1
    // returned. The count rises by one only for the lock written by LockedElsewhere.
    EXPECT_EQ(operations_->CopyModel(other, true), -1);
    EXPECT_FALSE(maps_->MapExists(4));
    EXPECT_EQ(LockCount(), locksBefore + 1);
    EXPECT_TRUE(log_.empty());
}

TEST_F(ModelOperations, CopyModelsClearsTheLockFlagAndCopiesTheGroundModel) {
    // Ids a 1 and b 2 are copied as 3 and 4, in list order.
    const std::int32_t a = Add(0, mtModel, "A", 1);
    const std::int32_t b = Add(0, mtModel, "B", 1);
    qarn::TReleasePtr<TGroundInfo> ground(new TGroundInfo(a));
    ground->SetLayer2Valid(true);
    maps_->SaveGroundInfo(a, ground.get());

    ASSERT_TRUE(operations_->CopyModels(IdList({a, b}).get(), false));
    EXPECT_EQ(Info(3)->DESC, "Copy of A");
    // Unlike the entry copied by CopyModel, copies made from a list have LOCKED cleared.
    EXPECT_EQ(Info(3)->LOCKED, 0);
    EXPECT_EQ(Info(4)->DESC, "Copy of B");
    // The ground info saved for model 1 is loaded for its copy 3 with Layer2Valid still set.
    qarn::TReleasePtr<TGroundInfo> copied(maps_->LoadGroundInfo(3));
    EXPECT_TRUE(copied->Layer2Valid());
    EXPECT_EQ(LockCount(), 0);
}

TEST_F(ModelOperations, MoveModelChangesTheParentAndClearsTheOrigin) {
    // Tree: T1 1 and T2 2 at the root, folder 3 under T1, and model 4 under the folder.
    const std::int32_t t1 = Add(0, mtTopMap, "T1");
    const std::int32_t t2 = Add(0, mtTopMap, "T2");
    const std::int32_t folderId = Add(t1, mtFolder, "F");
    const std::int32_t model = Add(folderId, mtModel, "M");

    // Moving the folder keeps its model below it and clears DBASEID to 0 on both, while T1 keeps
    // its 77.
    ASSERT_TRUE(operations_->MoveModel(folderId, t2));
    EXPECT_EQ(maps_->GetParentId(folderId), t2);
    EXPECT_EQ(maps_->GetParentId(model), folderId);
    EXPECT_EQ(Info(folderId)->DBASEID, 0);
    EXPECT_EQ(Info(model)->DBASEID, 0);
    EXPECT_EQ(Info(t1)->DBASEID, 77);
    EXPECT_EQ(LockCount(), 0);

    // Below itself or its own sub-model the entry would leave the tree.
    EXPECT_FALSE(operations_->MoveModel(folderId, model));
    EXPECT_FALSE(operations_->MoveModel(folderId, folderId));
    // T2 cannot go under model 4, which lies below T2 through the folder.
    EXPECT_FALSE(operations_->MoveModels(IdList({t2}).get(), model));
    EXPECT_EQ(maps_->GetParentId(folderId), t2);
    EXPECT_EQ(maps_->GetParentId(t2), 0);
    EXPECT_EQ(LockCount(), 0);

    // A list moves only the listed entries.
    ASSERT_TRUE(operations_->MoveModels(IdList({folderId}).get(), t1));
    EXPECT_EQ(maps_->GetParentId(folderId), t1);
    EXPECT_EQ(maps_->GetParentId(model), folderId);
    EXPECT_EQ(LockCount(), 0);

    EXPECT_FALSE(operations_->MoveModel(folderId, 99));
    EXPECT_EQ(operations_->LastError(), kModelMissingOrBusy);
}

TEST_F(ModelOperations, DeleteModelTakesTheWholeSubTree) {
    // Ids are top 1, sub 2 and keep 3.
    const std::int32_t top = Add(0, mtTopMap, "Top");
    const std::int32_t sub = Add(top, mtModel, "Sub");
    const std::int32_t keep = Add(0, mtTopMap, "Keep");
    // A file left in the sub-model's folder does not stop that folder from being removed.
    std::ofstream(folder_ / qarn::ModelFolderName(sub) / "GROUP.DB") << "x";
    log_.clear();

    ASSERT_TRUE(operations_->DeleteModel(top));
    // Deletion goes parent first, each model through all five tables in slot order with the Mes
    // table included, the reverse of the copy order.
    EXPECT_EQ(log_, (TLog{"ctl -1", "elm -1", "grp -1", "met -1", "mes -1", "ctl -2", "elm -2",
                          "grp -2", "met -2", "mes -2"}));
    EXPECT_FALSE(maps_->MapExists(top));
    EXPECT_FALSE(maps_->MapExists(sub));
    EXPECT_TRUE(maps_->MapExists(keep));
    EXPECT_FALSE(fs::exists(folder_ / qarn::ModelFolderName(top)));
    EXPECT_FALSE(fs::exists(folder_ / qarn::ModelFolderName(sub)));
    EXPECT_TRUE(fs::exists(folder_ / qarn::ModelFolderName(keep)));
    EXPECT_EQ(LockCount(), 0);
}

TEST_F(ModelOperations, DeleteModelsStopsWhenOneIsOpen) {
    // Ids are a 1, b 2 and child 3 under a; b is locked elsewhere.
    const std::int32_t a = Add(0, mtModel, "A");
    const std::int32_t b = Add(0, mtModel, "B");
    const std::int32_t child = Add(a, mtModel, "Child");
    LockedElsewhere(b);
    log_.clear();
    EXPECT_FALSE(operations_->DeleteModels(IdList({a, b}).get()));
    EXPECT_EQ(operations_->LastError(), kModelMissingOrBusy);
    // The list is checked as a whole: a, listed before the busy b, loses nothing.
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(maps_->MapExists(a));
    EXPECT_TRUE(maps_->MapExists(child));
}

TEST_F(ModelOperations, DeleteModelsTakesEachListedModelsSubTree) {
    // Ids are a 1, child 2 under a, grandChild 3 under child, and keep 4.
    const std::int32_t a = Add(0, mtTopMap, "A");
    const std::int32_t child = Add(a, mtTopMap, "Child");
    const std::int32_t grandChild = Add(child, mtModel, "Grandchild");
    const std::int32_t keep = Add(0, mtModel, "Keep");

    // A sub-model open elsewhere stops the whole list.
    LockedElsewhere(grandChild);
    // keep is listed first yet stays, since the busy grandChild below a refuses the whole list.
    EXPECT_FALSE(operations_->DeleteModels(IdList({keep, a}).get()));
    EXPECT_EQ(operations_->LastError(), kModelMissingOrBusy);
    EXPECT_TRUE(maps_->MapExists(keep));
    EXPECT_TRUE(maps_->MapExists(grandChild));
    // Removing the register row directly frees grandChild for the next step.
    openMaps_->OpenTable();
    openMaps_->DeleteMap(grandChild); // the other session ended
    openMaps_->CloseTable();

    // A model listed below another listed one goes once.
    log_.clear();
    ASSERT_TRUE(operations_->DeleteModels(IdList({a, grandChild}).get()));
    for (const std::int32_t id : {a, child, grandChild}) {
        EXPECT_FALSE(maps_->MapExists(id)) << id;
        EXPECT_FALSE(fs::exists(folder_ / qarn::ModelFolderName(id))) << id;
    }
    // grandChild is reached both through a and from the list, yet its Ctl rows are deleted only
    // once.
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "ctl -" + std::to_string(grandChild)), 1);
    EXPECT_TRUE(maps_->MapExists(keep));
}

} // namespace
