// The built ZTS_DBUP50.so as the 5.0 library loads it: its exports, its
// identification record, its version information, the server settings it
// starts and its answers at both ends of the version range.
#include "UpdateTestSupport.h"
#include <FileBytes.h>
#include <ScratchDir.h>
#include <appc/Server_Types.h>
#include <contracts/db50/Exports.h>
#include <dbup/DBUP_DLL.h>
#include <dbup/Db_UpdUtils.h>
#include <dbup/Db_upd.h>
#include <dbup/RunLog.h>
#include <plat/DynLib.h>
#include <plat/Settings.h>
#include <plat/ui/Headless.h>
#include <qarn/L_Identity.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The version information in the section "zt_version" of an ELF file: its
// "name=value" lines as name and value.
std::map<std::string, std::string> VersionInfo(const fs::path& file) {
    // Reads the whole file into one string; every header below is found through the byte offsets
    // that the ELF headers store, counted from the start of this string.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    Elf64_Ehdr header;
    // The ELF64 file header at offset 0 gives the section header table's offset (e_shoff), its
    // entry size (e_shentsize), its entry count (e_shnum) and which entry holds the section names
    // (e_shstrndx).
    std::memcpy(&header, bytes.data(), sizeof header);
    // Section header index is read from e_shoff + index * e_shentsize; for example, with e_shoff
    // 4096 and e_shentsize 64, index 3 is read from byte 4288.
    const auto section = [&](int index) {
        Elf64_Shdr entry;
        std::memcpy(&entry, bytes.data() + header.e_shoff + index * header.e_shentsize,
                    sizeof entry);
        return entry;
    };
    // Each section's sh_name is a byte offset into this string table, so a name is read from
    // names.sh_offset + sh_name up to its terminating zero byte.
    const Elf64_Shdr names = section(header.e_shstrndx);
    std::map<std::string, std::string> info;
    for (int i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr entry = section(i);
        // Only sections named exactly zt_version count; if several carry that name, their lines
        // all go into the one map.
        if (std::string(bytes.data() + names.sh_offset + entry.sh_name) != "zt_version")
            continue;
        // The section's sh_size bytes become the text, which getline splits at each newline; a
        // carriage return before the newline would stay in the value.
        std::istringstream lines(std::string(bytes.data() + entry.sh_offset, entry.sh_size));
        // A line is split at its first '=', so "a=b=c" gives name "a" and value "b=c"; lines
        // without '=' are skipped, and emplace keeps the first value of a repeated name.
        for (std::string line; std::getline(lines, line);)
            if (const std::size_t equals = line.find('='); equals != std::string::npos)
                info.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    // A file without the section gives an empty map, which the comparison in the test reports as
    // every expected entry missing.
    return info;
}

// Each test gets its own scratch folder, a settings location inside it and a loaded copy of the
// built library taken from ZT_BIN_DIR.
class Module : public ::testing::Test {
protected:
    // The variable must be set before Load, because loading already starts the server settings,
    // which write their key into the store of that folder, as the first test checks.
    void SetUp() override {
        // The library reads and writes the settings store of this folder.
        ::setenv("ZT_CONFIG_DIR", (dir_ / "config").c_str(), 1);
        // A copy in a folder of its own: the record names the file as loaded.
        fs::copy_file(fs::path(ZT_BIN_DIR) / "ZTS_DBUP50.so", dir_ / "ZTS_DBUP50.so");
        // A failed load is a fatal failure in SetUp, so the test body does not run; LastError
        // gives the loader's reason.
        ASSERT_TRUE(module_.Load(dir_ / "ZTS_DBUP50.so")) << module_.LastError();
    }
    // Unsetting it keeps later tests in the same process, such as the in-process UpdateProject
    // ones, from reading this test's folder.
    void TearDown() override { ::unsetenv("ZT_CONFIG_DIR"); }

    // Members are destroyed in reverse order of declaration, so module_ is destroyed before dir_.
    TScratchDir dir_{"dbup-module"};
    plat::TDynLib module_;
};

// Loading the library starts its own copy of the carried server settings,
// which makes their key in the settings store.
TEST_F(Module, LoadingStartsTheServerSettings) {
    // Opens the settings.ini under the folder that ZT_CONFIG_DIR named when the library loaded.
    plat::TSettings store(dir_ / "config" / "settings.ini");
    EXPECT_TRUE(store.KeyExists(appc::kServerSettingsKey));
}

// The whole map must be equal: a missing name, an extra name or a differing value in the section
// each fails the test.
TEST_F(Module, TheFileCarriesItsVersionInformation) {
    const std::map<std::string, std::string> expected = {
        {"FileVersion", "5.1.0.0"},
        {"ProductVersion", "5.1.0.0"},
        {"FileDescription", "Zantor - Database update"},
        {"InternalName", "ZTS_DBUP"},
        {"OriginalFilename", "ZTS_DBUP50.DLL"},
        {"ProductName", "Zantor"},
        {"Comments", "Only for use in combination with Morvane.exe program"},
        {"ProgramShort", "ZT"},
        {"ProductNumber", "0001"},
        {"ModuleType", "mtSystem"},
        {"ModuleDescription", "Database update"}};
    EXPECT_EQ(VersionInfo(dir_ / "ZTS_DBUP50.so"), expected);
}

TEST_F(Module, ExportsItsIdentity) {
    const auto getProductNumber =
        module_.Function<db50::TGetProductNumber>(db50::kGetProductNumber);
    const auto initModule = module_.Function<db50::TInitModule>(db50::kInitModule);
    const auto identify =
        module_.Function<db50::TGetModuleIdentification>(db50::kGetModuleIdentification);
    // ASSERT stops the test here if any export is missing, so none of them is called unresolved.
    ASSERT_TRUE(getProductNumber && initModule && identify);
    EXPECT_EQ(getProductNumber(), 1);
    EXPECT_EQ(initModule(), 0);
    db50::TModuleIdentification record;
    identify(&record);
    EXPECT_EQ(record.Kind, 6);
    EXPECT_EQ(record.FileName, "ZTS_DBUP50.so");
    EXPECT_EQ(record.SecondText, "");
    EXPECT_EQ(record.Version, "V4.00");
    EXPECT_EQ(record.Number, 0);
    EXPECT_EQ(record.Description, "Module for updating project from version 1008 to version 1012");
}

// What a program asks before it copies a project; versions outside the
// range are never updated, whatever steps are built.
TEST_F(Module, AnswersWhichVersionsItUpdates) {
    const auto canUpdate = module_.Function<db50::TCanUpdateVersion>(db50::kCanUpdateVersion);
    ASSERT_TRUE(canUpdate);
    // Values below the range and 1031 and up, where 1031 is the version the next test treats as
    // needing no step, must all be refused.
    for (const std::int32_t version : {0, 1008, 1010, 1031, 1032})
        EXPECT_FALSE(canUpdate(version)) << version;
    // Inside the range, the exported function only has to agree with the in-process one, version
    // by version, whatever each of them answers.
    for (std::int32_t version = 1011; version < 1031; ++version)
        EXPECT_EQ(canUpdate(version), dbup50::CanUpdateVersion(version)) << version;
}

TEST_F(Module, UpdateDatabaseAnswersAtBothEndsOfTheRange) {
    const auto update = module_.Function<db50::TUpdateDatabase>(db50::kUpdateDatabase);
    ASSERT_TRUE(update);
    dbup50::testing::TRecordingStatusLine status;
    plat::ui::THeadlessUiHost host;

    TScratchDir current("dbup-1031");
    dbup50::testing::WritePlanProject(current.Path(), 1031);
    // A project already at 1031 counts as updated: the call answers true and the status line
    // receives no call.
    EXPECT_TRUE(update(current.Path().c_str(), "Zantor", "V5.05", &status, &host));
    EXPECT_TRUE(status.Calls.empty()) << "no step ran";

    // The loaded library has no desktop to show its message on here; it
    // answers false all the same.
    TScratchDir old("dbup-1010");
    // 1010 is below the range, so the update is refused before any step runs.
    dbup50::testing::WritePlanProject(old.Path(), 1010);
    EXPECT_FALSE(update(old.Path().c_str(), "Zantor", "V5.05", &status, &host));

    // An empty scratch folder has no project tables at all, and the failure must come back as
    // false, not as an exception out of the library.
    TScratchDir none("dbup-none");
    EXPECT_FALSE(update(none.Path().c_str(), "Zantor", "V5.05", &status, &host))
        << "a folder without an identity table is no failure raised across the boundary";
}

// The same run inside this process, where its message can be read.
TEST(UpdateProject, VersionBelowTheFirstShowsNotSupported) {
    TScratchDir dir("dbup-1010");
    dbup50::testing::WritePlanProject(dir.Path(), 1010);
    // While it is installed for this scope, the scripted presenter receives the message box;
    // Answer(0) gives it the reply to return when the message is shown.
    plat::ui::TScriptedMessagePresenter presenter;
    plat::ui::TScopedMessagePresenter installed(presenter);
    plat::ui::THeadlessUiHost host;
    presenter.Answer(0);
    // The status line may be null here; the refusal still shows exactly one message.
    EXPECT_FALSE(dbup50::UpdateProject(dir.Path(), "Zantor", "V5.05", nullptr, &host));
    ASSERT_EQ(presenter.Shown().size(), 1u);
    EXPECT_EQ(presenter.Shown()[0].Text,
              "Project update is not supported for this project version.");
    // After the run, even a refused one, no update is registered as running.
    EXPECT_EQ(dbup50::RunningUpdate(), nullptr);
}

TEST(UpdateProject, StepsRunOnTheCallersApplication) {
    TScratchDir dir("dbup-1030");
    dbup50::testing::WritePlanProject(dir.Path(), 1030);
    plat::ui::THeadlessUiHost host;
    bool hosted = false;
    // SetStepForVersion replaces the step that runs at 1030 and returns the one it replaced, which
    // is put back right after the run.
    const dbup50::TStepEntry previous =
        dbup50::SetStepForVersion(1030, [&](const fs::path&, dbup50::TTableList& tables) {
            // This is checked while the step runs: both the UI host and the application host must
            // be the one passed to UpdateProject.
            hosted = &plat::ui::UiHost() == &host && &qarn::HostApplicationHost() == &host;
            // The step raises the project by writing 1031 into field 4 of the first DBID row,
            // which is where ReadVersion below finds the new version.
            pdx::TTable* dbid = dbup50::FindOpenTable(tables, "DBID");
            dbid->First();
            dbid->Edit();
            dbid->Fields(4).SetAsInteger(1031);
            dbid->Post();
        });
    EXPECT_TRUE(dbup50::UpdateProject(dir.Path(), "Zantor", "V5.05", nullptr, &host));
    dbup50::SetStepForVersion(1030, previous);
    EXPECT_TRUE(hosted) << "events, dialogs and help go to the caller's application";
    // Once the run returns, the UI host is no longer the caller's.
    EXPECT_NE(&plat::ui::UiHost(), &host) << "and come back after the run";
    EXPECT_EQ(dbup50::testing::ReadVersion(dir.Path()), 1031);
    // The log file is written only when the run noted something, which the next test does.
    EXPECT_FALSE(fs::exists(dir / db50::kUpdateLogName)) << "a run that noted nothing keeps no log";
}

TEST(UpdateProject, WhatTheRunNotedIsLeftInTheProjectsLog) {
    TScratchDir dir("dbup-1030");
    dbup50::testing::WritePlanProject(dir.Path(), 1030);
    plat::ui::THeadlessUiHost host;
    const dbup50::TStepEntry previous =
        dbup50::SetStepForVersion(1030, [](const fs::path&, dbup50::TTableList& tables) {
            // NoteInRunLog adds a line while the step runs; in the project's log file it comes
            // after the line for the version change.
            dbup50::NoteInRunLog("Road record 4 of element 5 in model 3 left as it was");
            pdx::TTable* dbid = dbup50::FindOpenTable(tables, "DBID");
            dbid->First();
            dbid->Edit();
            dbid->Fields(4).SetAsInteger(1031);
            dbid->Post();
        });
    EXPECT_TRUE(dbup50::UpdateProject(dir.Path(), "Zantor", "V5.05", nullptr, &host));
    dbup50::SetStepForVersion(1030, previous);
    const std::string log = ReadFileBytes(dir / db50::kUpdateLogName);
    // regex_match must cover the whole file: a timestamp, two spaces, the version change, then
    // each noted line, with every line ended by CR LF.
    EXPECT_TRUE(std::regex_match(log, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  "
                                                 "data version 1030 -> 1031\r\n"
                                                 "Road record 4 of element 5 in model 3 left as "
                                                 "it was\r\n")))
        << log;
}

} // namespace
