#include "plat/DynLib.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace plat;

TEST(DynLib, WindowsNamesMapToSharedObjects) {
    const std::pair<fs::path, fs::path> cases[] = {
        {"/opt/zt/ZTS_DBUP50.DLL", "/opt/zt/ZTS_DBUP50.so"},
        {"bin/ztm1538.dll", "bin/ztm1538.so"},
        {"/opt/zt/ZTM*.DLL", "/opt/zt/ZTM*.so"},
        {"/opt/zt/ZTS_DB51.so", "/opt/zt/ZTS_DB51.so"},
        {"/opt/zt/README.TXT", "/opt/zt/README.TXT"},
    };
    for (const auto& [windows, linux] : cases)
        EXPECT_EQ(LibraryFileName(windows), linux) << windows;
}

TEST(DynLib, LoadsLooksUpAndFrees) {
    TDynLib lib;
    ASSERT_TRUE(lib.Load(fs::path(ZT_PROBE_DIR) / "DYNPROBE.DLL")) << lib.LastError();
    using TProbe = int (*)(int);
    const auto probe = lib.Function<TProbe>("ProbeAnswer");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe(20), 41);
    EXPECT_EQ(lib.Symbol("NoSuchExport"), nullptr);

    TDynLib moved = std::move(lib);
    EXPECT_FALSE(lib.Loaded());
    EXPECT_TRUE(moved.Loaded());
    moved.Free();
    EXPECT_FALSE(moved.Loaded());
    EXPECT_EQ(moved.Symbol("ProbeAnswer"), nullptr);
}

TEST(DynLib, MissingLibraryFailsWithReason) {
    TDynLib lib;
    EXPECT_FALSE(lib.Load(fs::path(ZT_PROBE_DIR) / "ABSENT.DLL"));
    EXPECT_FALSE(lib.Loaded());
    EXPECT_NE(lib.LastError().find("ABSENT.so"), std::string::npos) << lib.LastError();
}

TEST(DynLib, InstalledLibrariesLoadByTheirSharedName) {
    TDynLib lib;
    ASSERT_TRUE(lib.LoadInstalled("libm.so.6")) << lib.LastError();
    double (*cosine)(double) = nullptr;
    ASSERT_TRUE(lib.Bind(cosine, "cos"));
    EXPECT_EQ(cosine(0.0), 1.0);
    int (*absent)(int) = &std::abs;
    EXPECT_FALSE(lib.Bind(absent, "NoSuchExport"));
    EXPECT_EQ(absent, nullptr);

    EXPECT_FALSE(lib.LoadInstalled("libzt-absent.so.1"));
    EXPECT_FALSE(lib.Loaded());
    EXPECT_NE(lib.LastError().find("libzt-absent.so.1"), std::string::npos) << lib.LastError();
}
