// The registers as the work database uses them, over the project's real
// OPENMAP and OPENDB tables.
#include "ProjectFixture.h"
#include <db50/PdxRegisters.h>
#include <db50/WorkDb.h>
#include <qarn/L_Identity.h>

#include <gtest/gtest.h>

namespace {

using namespace db50;

// Each test starts from a new folder with an identity written and the work database connected, and
// makes sure the open-model register table exists.
class PdxRegisters : public ::testing::Test {
protected:
    void SetUp() override {
        qarn::SetProductIdentity("V5.05");
        folder_ = db50::testing::NewFolder("registers");
        db50::testing::WriteIdentity(folder_, 1031, ptNormal);
        db_.Connect(folder_);
        register_.EnsureTable();
    }

    // A lock row of another user, written straight into the table.
    void OtherUserHolds(std::int32_t mapId, std::int32_t type) {
        // Goes around the register so the row carries a user and machine other than this
        // session's.
        pdx::TTable table;
        table.SetDatabaseName(folder_);
        table.SetTableName("OPENMAP");
        table.Open();
        table.Append();
        table.FieldByName("MAPID").SetAsInteger(mapId);
        table.FieldByName("USERNAME").SetAsString("OTHER");
        table.FieldByName("MACHINE").SetAsString("PC2");
        table.FieldByName("DATETIME").SetAsDateTime(46000.5);
        table.FieldByName("OPENTYPE").SetAsInteger(type);
        table.Post();
        table.Close();
    }

    // Runs step with the register's table open, as the work database does.
    template <typename F> auto WithTable(F step) {
        // The step must return a value, so steps that run only for their effect return true.
        register_.Table().OpenTable();
        auto result = step();
        register_.Table().CloseTable();
        return result;
    }

    std::filesystem::path folder_;
    TZtWorkDatabase db_{"ZANLOCAL"};
    TOpenModelRegisterTable register_{db_};
};

TEST_F(PdxRegisters, ExistingRegisterKeepsOtherSessionsLocks) {
    OtherUserHolds(7, 2);
    // Ensuring a register that already exists keeps its rows: the other user's type 2 lock is
    // still read, and map 7 is not free for a shared open.
    register_.EnsureTable();
    EXPECT_EQ(WithTable([&] { return register_.Table().GetOpenType(7); }), 2);
    EXPECT_FALSE(register_.IsMapFree(7, omShared));
}

TEST_F(PdxRegisters, OwnLocksComeAndGo) {
    OtherUserHolds(8, 1);
    EXPECT_TRUE(WithTable([&] { return register_.LockShared(7); }));
    EXPECT_TRUE(WithTable([&] { return register_.HasOwnLock(7); }));
    EXPECT_FALSE(WithTable([&] { return register_.HasOwnLock(8); }));
    // Map 8 is held with type 1 by the other user, so an exclusive lock is refused. A short lock
    // is still granted, and it is taken without opening the table here.
    EXPECT_FALSE(WithTable([&] { return register_.LockExclusive(8); }));
    EXPECT_TRUE(register_.LockShort(8));

    const qarn::TIdentity& me = qarn::Identity();
    WithTable([&] {
        // Removes only the rows of this user on this machine.
        register_.RemoveSessionLocks(me.UserName, me.ComputerName);
        return true;
    });
    EXPECT_FALSE(WithTable([&] { return register_.HasOwnLock(7); }));
    EXPECT_EQ(WithTable([&] { return register_.Table().GetOpenType(8); }), 1)
        << "the other user's lock stays";
    EXPECT_FALSE(register_.IsMapFree(8, omExclusive)) << "this session's short lock stays";
    register_.ReleaseShort(8);
    // After the short lock is released only the other user's row is expected, and FirstMapLock
    // answers 1; EndLocks is called to finish.
    EXPECT_EQ(WithTable([&] { return register_.Table().FirstMapLock(8); }), 1);
    register_.Table().EndLocks();
}

TEST_F(PdxRegisters, OpenProjectRegisterAdmitsAndForgetsThisSession) {
    // Registers this session for the project folder and removes it again, with the table opened
    // around both calls.
    TOpenDbRegisterTable openDb(db_);
    openDb.CreateTable();
    openDb.OpenTable();
    EXPECT_TRUE(openDb.RegisterSession(folder_));
    openDb.UnregisterSession();
    openDb.CloseTable();
}

} // namespace
