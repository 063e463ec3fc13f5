// The registers as the work database uses them, over the project's real
// OPENMAP and OPENDB tables.
#include "ProjectFixture.h"

#include <db50/PdxRegisters.h>
#include <db50/WorkDb.h>
#include <gtest/gtest.h>
#include <qarn/L_Identity.h>

namespace {

using namespace db50;

class PdxRegisters : public ::testing::Test {
protected:
    void SetUp() override {
        qarn::SetProductIdentity("V5.05");
        Folder = db50::testing::NewFolder("registers");
        db50::testing::WriteIdentity(Folder, 1031, ptNormal);
        Db.Connect(Folder);
        Register.EnsureTable();
    }

    // A lock row of another user, written straight into the table.
    void OtherUserHolds(std::int32_t MapId, std::int32_t Type) {
        pdx::TTable table;
        table.SetDatabaseName(Folder);
        table.SetTableName("OPENMAP");
        table.Open();
        table.Append();
        table.FieldByName("MAPID").SetAsInteger(MapId);
        table.FieldByName("USERNAME").SetAsString("OTHER");
        table.FieldByName("MACHINE").SetAsString("PC2");
        table.FieldByName("DATETIME").SetAsDateTime(46000.5);
        table.FieldByName("OPENTYPE").SetAsInteger(Type);
        table.Post();
        table.Close();
    }

    // Runs Step with the register's table open, as the work database does.
    template <typename F> auto WithTable(F Step) {
        Register.Table().OpenTable();
        auto result = Step();
        Register.Table().CloseTable();
        return result;
    }

    std::filesystem::path Folder;
    TZtWorkDatabase Db{"ZANLOCAL"};
    TOpenModelRegisterTable Register{Db};
};

TEST_F(PdxRegisters, ExistingRegisterKeepsOtherSessionsLocks) {
    OtherUserHolds(7, 2);
    Register.EnsureTable();
    EXPECT_EQ(WithTable([&] { return Register.Table().GetOpenType(7); }), 2);
    EXPECT_FALSE(Register.IsMapFree(7, omShared));
}

TEST_F(PdxRegisters, OwnLocksComeAndGo) {
    OtherUserHolds(8, 1);
    EXPECT_TRUE(WithTable([&] { return Register.LockShared(7); }));
    EXPECT_TRUE(WithTable([&] { return Register.HasOwnLock(7); }));
    EXPECT_FALSE(WithTable([&] { return Register.HasOwnLock(8); }));
    EXPECT_FALSE(WithTable([&] { return Register.LockExclusive(8); }));
    EXPECT_TRUE(Register.LockShort(8));

    const qarn::TIdentity& me = qarn::Identity();
    WithTable([&] {
        Register.RemoveSessionLocks(me.UserName, me.ComputerName);
        return true;
    });
    EXPECT_FALSE(WithTable([&] { return Register.HasOwnLock(7); }));
    EXPECT_EQ(WithTable([&] { return Register.Table().GetOpenType(8); }), 1)
        << "the other user's lock stays";
    EXPECT_FALSE(Register.IsMapFree(8, omExclusive)) << "this session's short lock stays";
    Register.ReleaseShort(8);
    EXPECT_EQ(WithTable([&] { return Register.Table().FirstMapLock(8); }), 1);
    Register.Table().EndLocks();
}

TEST_F(PdxRegisters, OpenProjectRegisterAdmitsAndForgetsThisSession) {
    TOpenDbRegisterTable openDb(Db);
    openDb.CreateTable();
    openDb.OpenTable();
    EXPECT_TRUE(openDb.RegisterSession(Folder));
    openDb.UnregisterSession();
    openDb.CloseTable();
}

} // namespace
