// The library's exports as the program binds them: under the library's own
// symbol version, handing out objects that are freed inside the library; and
// the library's application, which the program lends through them.
#include <contracts/db50/Exports.h>
#include <db50/Db50Library.h>
#include <plat/ui/Headless.h>
#include <qarn/L_FileUtils.h>
#include <qarn/L_Identity.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

namespace {

class Db50Exports : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = ::dlopen((std::filesystem::path(ZT_BIN_DIR) / "ZTS_DB50.so").c_str(),
                           RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << ::dlerror();
    }
    void TearDown() override {
        if (handle_)
            ::dlclose(handle_);
    }
    template <typename F> F Versioned(const char* name) {
        return reinterpret_cast<F>(::dlvsym(handle_, name, db50::kDb50SymbolVersion));
    }

    void* handle_ = nullptr;
};

TEST_F(Db50Exports, EveryExportUnderTheLibrarysVersion) {
    EXPECT_NE(Versioned<void*>(db50::kGetZantorDatabase), nullptr);
    EXPECT_NE(Versioned<void*>(db50::kGetClipboardDatabase), nullptr);
    EXPECT_NE(Versioned<void*>(db50::kSetStatusLine), nullptr);
    EXPECT_NE(Versioned<void*>(db50::kSetApplication), nullptr);
}

TEST_F(Db50Exports, ProjectAndClipboardObjects) {
    auto getDatabase = Versioned<db50::TGetZantorDatabase>(db50::kGetZantorDatabase);
    auto getClipboard = Versioned<db50::TGetClipboardDatabase>(db50::kGetClipboardDatabase);
    ASSERT_TRUE(getDatabase && getClipboard);

    db50::TDataTypesbaseInterface* db = getDatabase();
    ASSERT_NE(db, nullptr);
    EXPECT_FALSE(db->IsConnected());
    std::string text;
    db->GetDescription(text);
    EXPECT_EQ(text, "[no project]");
    EXPECT_FALSE(db->Open(""));

    db50::TZtClipboardInterface* clipboard = getClipboard();
    ASSERT_NE(clipboard, nullptr);
    clipboard->SetTargetDatabase(db);
    EXPECT_EQ(clipboard->GetTargetDatabase(), db);
    db50::TClipboardStatus status;
    clipboard->GetStatus(status);
    EXPECT_EQ(status.Valid, 0);
    clipboard->Release();
    db->Release();
}

// Help asked for in the library (or in the update module running on its
// application) reaches the program's application with the library's help file.
TEST(LibraryApplication, HelpComesWithTheLibrarysHelpFile) {
    db50::NameLibraryHelpFile();
    EXPECT_EQ(db50::LibraryHelpFile(), qarn::GetApplicationFolder() / "ZANTOR.HLP");
    EXPECT_EQ(db50::LibraryApplication(), &plat::ui::UiHost()) << "nothing lent yet";
    plat::ui::THeadlessUiHost program;
    db50::SetLibraryApplication(&program);
    qarn::HostApplicationHost().ShowHelp("", 1350);
    db50::LibraryApplication()->ShowHelp("OTHER.HLP", 7);
    db50::SetLibraryApplication(nullptr);
    EXPECT_EQ(qarn::Identity().HostApplication, nullptr);
    const std::vector<std::pair<std::string, int>> expected = {
        {(qarn::GetApplicationFolder() / "ZANTOR.HLP").string(), 1350}, {"OTHER.HLP", 7}};
    EXPECT_EQ(program.HelpRequests(), expected);
}

} // namespace
