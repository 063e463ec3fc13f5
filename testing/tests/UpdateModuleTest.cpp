// The 5.0 library opening a project below the last data version loads the
// version-update library the build ships (not a stand-in) and lets it check
// the project before it refuses the update.
#include <FileBytes.h>
#include <ScratchDir.h>
#include <db50/DataTypesbase.h>
#include <db50/ProjectLock.h>
#include <pdx/Table.h>
#include <plat/ScopeExit.h>
#include <plat/Settings.h>
#include <plat/ui/Headless.h>
#include <qarn/L_Identity.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;

TEST(UpdateModule, OpenOfAnOlderProjectRunsTheShippedLibrary) {
    qarn::SetProductIdentity("V5.05");
    TScratchDir config("zt-config");
    plat::SetConfigFolder(config.Path());
    // The loaded library keeps its own settings store (its carried server
    // settings): it finds the same folder through the environment.
    ::setenv("ZT_CONFIG_DIR", config.Path().c_str(), 1);
    const auto unset = plat::OnScopeExit([] { ::unsetenv("ZT_CONFIG_DIR"); });
    TScratchDir project("zt-old-project");
    {
        db50::TDataTypesbase creator("ZANLOCAL");
        ASSERT_TRUE(creator.CreateNewDatabase(project.Path(), "Old project"));
        creator.Close();
    }
    {
        pdx::TTable dbid;
        dbid.SetDatabaseName(project.Path());
        dbid.SetTableName("DBID");
        dbid.Open();
        dbid.First();
        dbid.Edit();
        dbid.FieldByName("DBVRS").SetAsInteger(1030);
        dbid.Post();
    }
    WriteFileBytes(project / "TRANS.DB", "left by an old calculation");
    WriteFileBytes(project / "resgd.px", "left by an old calculation");

    plat::ui::TScriptedMessagePresenter presenter;
    plat::ui::TScopedMessagePresenter installed(presenter);
    db50::TDataTypesbase db("ZANLOCAL");
    db.ModuleFolder = ZT_BIN_DIR;
    ASSERT_TRUE(fs::exists(fs::path(ZT_BIN_DIR) / "ZTS_DBUP50.so"));
    // The shipped library brings the project from 1030 to 1031 and it opens.
    EXPECT_TRUE(db.Open(project.Path()));
    db.Close();
    {
        pdx::TTable dbid;
        dbid.SetDatabaseName(project.Path());
        dbid.SetTableName("DBID");
        dbid.Open();
        dbid.First();
        EXPECT_EQ(dbid.FieldByName("DBVRS").AsInteger(), 1031);
    }
    EXPECT_FALSE(fs::exists(project / "TRANS.DB")) << "the shipped library's first pass ran";
    EXPECT_FALSE(fs::exists(project / "resgd.px"));
    EXPECT_FALSE(fs::exists(project / "update-call.txt")) << "no stand-in was loaded";
    EXPECT_TRUE(presenter.Shown().empty()) << "the 5.0 library adds no message of its own";
    db50::TProjectLock lock;
    EXPECT_TRUE(lock.Lock(project.Path())) << "the project lock was given back";
}

} // namespace
