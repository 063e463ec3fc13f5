// The 5.1 library as the update program uses it: bound by name, its three
// exports called in the program's order, and a new project made, opened and
// filled with a model through the project object.
#include "contracts/db51/Exports.h"

#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/ModelInfo.h"
#include "plat/ui/Headless.h"
#include "qarn/ReleasePtr.h"
#include <RecordingStatusLine.h>
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(Exports, TheProgramsOrderOfCalls) {
    const TScratchDir scratch("db51_exports");
    const fs::path& root = scratch.Path();
    fs::create_directories(root / "project");
    fs::create_directories(root / "config");
    ::setenv("ZT_CONFIG_DIR", (root / "config").c_str(), 1);

    db51::TDataTypesbaseInterface* db = GetZantorDatabase();
    ASSERT_NE(db, nullptr);
    TRecordingStatusLine statusLine(1, 0);
    SetStatusLine(&statusLine);
    plat::ui::THeadlessUiHost host;
    SetApplication(&host);

    ASSERT_TRUE(db->CreateNewDatabase(root / "project", "Converted"));
    ASSERT_TRUE(db->Open(root / "project"));
    EXPECT_EQ(db->GetProjectPath(), root / "project/");
    EXPECT_EQ(db->GetDescription(), "Converted");

    qarn::TReleasePtr<db51::TMapInfo> info = qarn::Adopt(new db51::TMapInfo());
    info->MapType = db51::mtModel;
    info->Description = "Model";
    const std::int32_t id = db->AddModel(*info);
    ASSERT_GT(id, 0);
    EXPECT_EQ(info->MapId, id);
    ASSERT_TRUE(db->OpenModel(id));
    EXPECT_TRUE(fs::is_directory(db->GetModelFolder(id)));
    EXPECT_NE(db->GetElmTable(), nullptr);
    EXPECT_NE(db->GetMapTable()->GetMapInfo(id), nullptr);
    EXPECT_TRUE(db->CloseModel(id));
    EXPECT_TRUE(db->Close());
    // The library's busy cursor ran on the program's host.
    EXPECT_FALSE(host.Calls().empty());
    EXPECT_FALSE(host.BusyCursorShown());

    db->Release();
}

} // namespace
