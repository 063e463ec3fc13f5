/*
 * Tests TZipKit end to end in a scratch folder. Archives are built with the kit itself, with
 * libzip directly, or byte by byte, and are then read back, tagged, deleted from and extracted.
 * Failures are collected through OnProcessItemFailure and progress through the progress hooks, and
 * the tests compare names, file contents and folder listings. They cover folder-tree round trips,
 * store options, empty and broken archives, names that would leave the base folder, damaged data,
 * items too large for the disk or the bound, file masks, and case-insensitive replacement under
 * short writes.
 */
#include "pzip/ZipKit.h"

#include <FileBytes.h>
#include <FileFaults.h>
#include <ScratchDir.h>
#include <ZipItemSize.h>

#include <gtest/gtest.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace pzip;

namespace {

class ZipKitTest : public ::testing::Test {
protected:
    // Each test starts with empty base and out folders inside its own scratch folder.
    void SetUp() override {
        fs::create_directories(root_ / "base");
        fs::create_directories(root_ / "out");
    }

    // Creates the parent folders first and returns the full path.
    fs::path Make(const fs::path& relative, const std::string& bytes) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << bytes;
        return root_ / relative;
    }
    // Names in the kit's item order.
    static std::vector<std::string> Names(const TZipKit& kit) {
        std::vector<std::string> names;
        for (int i = 0; i < kit.Count(); ++i)
            names.push_back(kit.Items(i).FileName);
        return names;
    }

    // scratch_ is declared first, so it exists when root_ takes its path.
    TScratchDir scratch_{"zt-zip"};
    const fs::path root_ = scratch_.Path();
};

// What a test keeps of each reported failure; the error code is dropped.
struct TFailure {
    std::string Name;
    TProcessType Action;
    TErrorClass ErrorClass;
};

} // namespace

TEST_F(ZipKitTest, FolderTreeRoundTrip) {
    Make("base/a.db", "alpha");
    Make("base/Sub/b.DB", std::string(100000, 'b'));
    Make("base/Sub/Deeper/c.txt", "");
    // Expected to stay out, since AddFiles below gets a searchAttr of 0.
    Make("base/.hidden", "h");
    // Backdated two days so the extracted file's age shows that the modification time travelled
    // through the archive; the 47-hour check leaves slack.
    fs::last_write_time(root_ / "base/a.db",
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
    {
        TZipKit kit;
        kit.SetBaseDirectory(root_ / "base");
        // soRecurse takes in Sub and Sub/Deeper, and names are stored relative to base.
        kit.StoreOptions = soStripDrive | soRemoveDots | soRecurse;
        kit.OpenArchive(root_ / "p.zip");
        kit.AddFiles("*.*", 0);
        EXPECT_EQ(Names(kit), (std::vector<std::string>{"a.db", "Sub/b.DB", "Sub/Deeper/c.txt"}));
        int lastProgress = -1;
        kit.OnArchiveProgress = [&](int percent) { lastProgress = percent; };
        kit.Save();
        // The last report of Save is 100.
        EXPECT_EQ(lastProgress, 100);
        // After Save, the count comes from the reopened archive.
        EXPECT_EQ(kit.Count(), 3);
    }
    TZipKit kit;
    kit.SetBaseDirectory(root_ / "out");
    kit.ExtractOptions = eoCreateDirs | eoRestorePath;
    kit.OpenArchive(root_ / "P.ZIP"); // found whatever the case
    kit.ExtractFiles("*.*");
    EXPECT_EQ(ReadFileBytes(root_ / "out/a.db"), "alpha");
    EXPECT_EQ(ReadFileBytes(root_ / "out/Sub/b.DB"), std::string(100000, 'b'));
    EXPECT_TRUE(fs::exists(root_ / "out/Sub/Deeper/c.txt"));
    EXPECT_FALSE(fs::exists(root_ / "out/.hidden"));
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(root_ / "out/a.db");
    EXPECT_GT(age, std::chrono::hours(47));

    // Without restore-path items land in the base folder itself.
    fs::create_directories(root_ / "flat");
    kit.SetBaseDirectory(root_ / "flat");
    kit.ExtractOptions = 0;
    // ExtractFiles retags, so only c.txt is written, directly under the new base.
    kit.ExtractFiles("*.txt");
    EXPECT_TRUE(fs::exists(root_ / "flat/c.txt"));
}

TEST_F(ZipKitTest, TagUntagDeleteAndStoreOptions) {
    Make("base/a.db", "a");
    Make("base/b.txt", "b");
    Make("base/Sub/c.db", "c");
    TZipKit kit;
    kit.SetBaseDirectory(root_ / "base");
    // With soStripPath, Sub/c.db is stored as plain "c.db".
    kit.StoreOptions = soRecurse | soStripPath;
    kit.OpenArchive(root_ / "t.zip");
    kit.AddFiles("*.DB", 0);
    EXPECT_EQ(Names(kit), (std::vector<std::string>{"a.db", "c.db"}));
    kit.StoreOptions = 0;
    // soRecurse is off now; the backslash mask names Sub and the names keep their folder, so
    // "Sub/c.db" sits beside "c.db".
    kit.AddFiles("Sub\\*.*", 0);
    kit.AddFile("b.txt");
    EXPECT_EQ(Names(kit), (std::vector<std::string>{"a.db", "c.db", "Sub/c.db", "b.txt"}));
    kit.Save();

    kit.TagItems("*.*");
    kit.UntagItems("sub/*.db");
    kit.UntagItems("B.TXT");
    kit.DeleteTaggedItems();
    kit.Save();
    EXPECT_EQ(Names(kit), (std::vector<std::string>{"Sub/c.db", "b.txt"}));
    // Adding an item of an existing name replaces it.
    Make("base/b.txt", "changed");
    kit.AddFile("b.txt");
    kit.Save();
    // Still two items, because the new b.txt replaced the old one.
    EXPECT_EQ(kit.Count(), 2);
    kit.SetBaseDirectory(root_ / "out");
    kit.ExtractOptions = eoCreateDirs | eoRestorePath;
    kit.ExtractFiles("b.txt");
    EXPECT_EQ(ReadFileBytes(root_ / "out/b.txt"), "changed");
}

TEST_F(ZipKitTest, EmptyArchiveIsWrittenAndReadBack) {
    TZipKit kit;
    kit.OpenArchive(root_ / "empty.zip");
    kit.Save();
    // These are the 22 bytes Save writes itself, since libzip writes nothing for an archive
    // without items.
    EXPECT_EQ(fs::file_size(root_ / "empty.zip"), 22u);
    TZipKit again;
    again.OpenArchive(root_ / "empty.zip");
    EXPECT_EQ(again.Count(), 0);
    Make("bad.zip", "this is no archive");
    // again already has an archive open; OpenArchive closes it and then fails on a file that is
    // not a zip.
    EXPECT_THROW(again.OpenArchive(root_ / "bad.zip"), EZipError);
}

TEST_F(ZipKitTest, CraftedItemsNeverLeaveTheBaseFolder) {
    const fs::path archive = root_ / "crafted.zip";
    {
        int error = 0;
        // Built with libzip directly to set exact item names and attributes.
        zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(za, nullptr);
        const auto add = [&](const char* name, const char* text) {
            zip_source_t* source = zip_source_buffer(za, text, std::strlen(text), 0);
            return zip_file_add(za, name, source, 0);
        };
        add("../x", "up");
        add("/etc/x", "absolute");
        add("C:/x", "drive");
        // Backslashes are split like slashes, so the ".." parts are found.
        add("a\\..\\..\\x", "backslashes");
        const zip_int64_t link = add("link", "/tmp");
        // Marks the item as a Unix symbolic link; its content would be the link's target.
        zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(link), 0, ZIP_OPSYS_UNIX,
                                         (S_IFLNK | 0777) << 16);
        add("ok.txt", "fine");
        ASSERT_EQ(zip_close(za), 0);
    }
    // The base lies two levels down, so both out/x and x can be checked for escapes.
    fs::create_directories(root_ / "out/inner");
    TZipKit kit;
    std::vector<TFailure> failures;
    kit.OnProcessItemFailure = [&](const TZipItem& item, TProcessType action, TErrorClass cls,
                                   int) {
        failures.push_back({item.FileName, action, cls});
    };
    kit.SetBaseDirectory(root_ / "out/inner");
    kit.ExtractOptions = eoCreateDirs | eoRestorePath;
    kit.OpenArchive(archive);
    kit.ExtractFiles("*.*");
    EXPECT_EQ(ReadFileBytes(root_ / "out/inner/ok.txt"), "fine");
    EXPECT_FALSE(fs::exists(root_ / "out/x"));
    EXPECT_FALSE(fs::exists(root_ / "x"));
    EXPECT_FALSE(fs::exists(root_ / "out/inner/link"));
    // Five are refused: every name except ok.txt.
    ASSERT_EQ(failures.size(), 5u);
    for (const TFailure& failure : failures) {
        EXPECT_EQ(failure.Action, TProcessType::Extract) << failure.Name;
        EXPECT_EQ(failure.ErrorClass, TErrorClass::UnsafePath) << failure.Name;
    }
    // Only our own file was written in the base folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "out/inner"), {}), 1);
}

TEST_F(ZipKitTest, DamagedItemFailsAndTheRestIsExtracted) {
    Make("base/a.txt", std::string(5000, 'a'));
    Make("base/b.txt", "second");
    {
        TZipKit kit;
        kit.SetBaseDirectory(root_ / "base");
        kit.OpenArchive(root_ / "d.zip");
        kit.AddFiles("*.txt", 0);
        kit.Save();
    }
    // Damage the compressed data of the first item.
    std::string bytes = ReadFileBytes(root_ / "d.zip");
    bytes[30 + 5 + 4] ^= 0x55;
    bytes[30 + 5 + 8] ^= 0x55;
    std::ofstream(root_ / "d.zip", std::ios::binary) << bytes;

    TZipKit kit;
    std::vector<TFailure> failures;
    kit.OnProcessItemFailure = [&](const TZipItem& item, TProcessType action, TErrorClass cls,
                                   int) {
        failures.push_back({item.FileName, action, cls});
    };
    kit.SetBaseDirectory(root_ / "out");
    kit.OpenArchive(root_ / "d.zip");
    kit.ExtractFiles("*.*");
    // Only a.txt fails, with a libzip read error, and b.txt is still written.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Name, "a.txt");
    EXPECT_EQ(failures[0].ErrorClass, TErrorClass::Zip);
    EXPECT_FALSE(fs::exists(root_ / "out/a.txt"));
    EXPECT_EQ(ReadFileBytes(root_ / "out/b.txt"), "second");
    // Nothing remains of a.txt's temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "out"), {}), 1);
}

// An archive whose items would not fit beside the base folder is refused
// before anything is written: each tagged item fails with ENOSPC. The item
// here says (in its ZIP64 sizes) that it unpacks to a petabyte.
TEST_F(ZipKitTest, ItemsThatDoNotFitAreRefusedBeforeExtracting) {
    // Appends value in width bytes, low byte first.
    const auto le = [](std::string& bytes, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const std::string name = "big.db";
    // 1 << 50 bytes, far beyond the free space, so the space check refuses the item.
    const std::uint64_t unpacked = std::uint64_t{1} << 50;
    const auto zip64Sizes = [&](std::string& bytes) {
        le(bytes, 0x0001, 2);
        le(bytes, 16, 2);
        le(bytes, unpacked, 8);
        le(bytes, 1, 8);
    };
    const std::uint32_t crc = 0x8CDC1683; // CRC-32 of "x"
    std::string bytes;
    le(bytes, 0x04034b50, 4); // local header
    le(bytes, 45, 2);
    le(bytes, 0, 2);
    le(bytes, 0, 2); // stored
    le(bytes, 0, 2);
    le(bytes, 0x21, 2);
    le(bytes, crc, 4);
    le(bytes, 0xFFFFFFFF, 4);
    le(bytes, 0xFFFFFFFF, 4);
    le(bytes, name.size(), 2);
    le(bytes, 20, 2);
    bytes += name;
    zip64Sizes(bytes);
    bytes += "x";
    // directory is where the central directory starts and directorySize is its length; both go
    // into the end record.
    const std::size_t directory = bytes.size();
    le(bytes, 0x02014b50, 4); // central directory
    le(bytes, 45, 2);
    le(bytes, 45, 2);
    le(bytes, 0, 2);
    le(bytes, 0, 2);
    le(bytes, 0, 2);
    le(bytes, 0x21, 2);
    le(bytes, crc, 4);
    le(bytes, 0xFFFFFFFF, 4);
    le(bytes, 0xFFFFFFFF, 4);
    le(bytes, name.size(), 2);
    le(bytes, 20, 2);
    le(bytes, 0, 2);
    le(bytes, 0, 2);
    le(bytes, 0, 2);
    le(bytes, 0, 4);
    le(bytes, 0, 4);
    bytes += name;
    zip64Sizes(bytes);
    const std::size_t directorySize = bytes.size() - directory;
    le(bytes, 0x06054b50, 4); // end of central directory
    le(bytes, 0, 2);
    le(bytes, 0, 2);
    le(bytes, 1, 2);
    le(bytes, 1, 2);
    le(bytes, directorySize, 4);
    le(bytes, directory, 4);
    le(bytes, 0, 2);
    Make("big.zip", bytes);

    TZipKit kit;
    std::vector<int> codes;
    kit.OnProcessItemFailure = [&](const TZipItem&, TProcessType, TErrorClass, int code) {
        codes.push_back(code);
    };
    kit.SetBaseDirectory(root_ / "out");
    kit.OpenArchive(root_ / "big.zip");
    // libzip reads the hand-built archive as one item.
    ASSERT_EQ(kit.Count(), 1);
    kit.ExtractFiles("*.*");
    // Exactly one ENOSPC: the space check stopped extraction, not a read.
    EXPECT_EQ(codes, std::vector<int>{ENOSPC});
    // Refused before any file or folder was made.
    EXPECT_TRUE(fs::is_empty(root_ / "out"));
}

TEST_F(ZipKitTest, FileMasks) {
    const struct {
        const char* Name;
        const char* Mask;
        bool Matches;
    } cases[] = {
        {"Sub/RESSD.DB", "RES*.*", true},
        {"Sub/RESSD.DB", "sub\\*.db", true},
        {"Sub/RESSD.DB", "other/*.db", false},
        {"ZTProj_2004-01-01.zip", "*PROJ*.zip", true},
        {"a.db", "*.*", true},
        {"noext", "*.*", true},
        {"Sub\\x.BGR", "*.bgr", true},
        {"a.db", "*.DBX", false},
    };
    // Covers backslashes in names and masks, case, and names without a dot; masks without a slash
    // look only at the last part.
    for (const auto& c : cases)
        EXPECT_EQ(TZipKit::MatchesFileMask(c.Name, c.Mask), c.Matches) << c.Name << " " << c.Mask;
}

// Items whose name already stands in another case replace that file, in a
// folder of many items listed once; the system may take only part of each
// write, and every item is still written whole.
TEST_F(ZipKitTest, ManyItemsInOneFolderAndShortWritesAreExtractedWhole) {
    constexpr int kItems = 3000;
    for (int i = 0; i < kItems; ++i)
        Make("base/T" + std::to_string(i) + ".DB", std::string(static_cast<std::size_t>(i), 'r'));
    // Larger than the 64 KiB read buffer, so it is written in several pieces.
    Make("base/Big.MB", std::string(300000, 'm'));
    {
        TZipKit kit;
        kit.SetBaseDirectory(root_ / "base");
        kit.OpenArchive(root_ / "many.zip");
        kit.AddFiles("*.*", 0);
        kit.Save();
    }
    // These already exist in another case: extraction must replace them rather than add T7.DB and
    // Big.MB beside them.
    Make("out/t7.db", "old");
    Make("out/BIG.mb", "old");
    int shortWrites = 0;
    // The hook counts every ShortWrite step it is asked about and is swapped back for the previous
    // hook after extracting.
    const TFileFaultHook previous = SetFileFaultHook([&](plat::TFileStep step, const fs::path&) {
        return step == plat::TFileStep::ShortWrite ? ++shortWrites : 0;
    });
    TZipKit kit;
    std::vector<TFailure> failures;
    kit.OnProcessItemFailure = [&](const TZipItem& item, TProcessType action, TErrorClass cls,
                                   int) {
        failures.push_back({item.FileName, action, cls});
    };
    std::vector<int> progress;
    kit.OnArchiveProgress = [&](int percent) { progress.push_back(percent); };
    kit.SetBaseDirectory(root_ / "out");
    kit.OpenArchive(root_ / "many.zip");
    kit.ExtractFiles("*.*");
    SetFileFaultHook(previous);
    EXPECT_TRUE(failures.empty());
    EXPECT_GT(shortWrites, kItems);
    EXPECT_EQ(ReadFileBytes(root_ / "out/t7.db"), std::string(7, 'r'));
    EXPECT_EQ(ReadFileBytes(root_ / "out/BIG.mb"), std::string(300000, 'm'));
    EXPECT_EQ(ReadFileBytes(root_ / "out/T2999.DB"), std::string(2999, 'r'));
    // kItems + 1 files: the two old files were replaced rather than joined by new spellings, and
    // no temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "out"), {}), kItems + 1);
    // 3001 items give one report per whole percent, 1 through 100.
    EXPECT_EQ(progress.size(), 100u) << "told once per percent";
}

// An item larger than the kit's bound is refused before anything is
// written, also the items that would fit; one that unpacks to more than it
// claims fails as soon as it does, and leaves no file.
TEST_F(ZipKitTest, ItemsBeyondTheBoundOrTheirOwnSizeAreRefused) {
    Make("base/a.db", "alpha");
    Make("base/huge.mb", std::string(5000, 'h'));
    {
        TZipKit kit;
        kit.SetBaseDirectory(root_ / "base");
        kit.OpenArchive(root_ / "b.zip");
        kit.AddFiles("*.*", 0);
        kit.Save();
    }
    fs::copy_file(root_ / "b.zip", root_ / "lying.zip");
    // 3u << 30 is 3 GiB, above the 2 GiB bound of the first case.
    ztsupport::ClaimItemSize(root_ / "b.zip", "huge.mb", 3u << 30);
    // 4000 is less than the 5000 bytes huge.mb holds.
    ztsupport::ClaimItemSize(root_ / "lying.zip", "huge.mb", 4000);

    struct Case {
        const char* Archive;
        std::int64_t Bound;
        std::vector<std::string> Failed;
        TErrorClass ErrorClass;
        int Written;
    };
    const Case cases[] = {
        {"b.zip", std::int64_t{2} << 30, {"huge.mb"}, TErrorClass::TooLarge, 0},
        {"lying.zip", std::int64_t{2} << 30, {"huge.mb"}, TErrorClass::Zip, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Archive);
        // A fresh out folder for each case, so Written counts only that case's files.
        fs::remove_all(root_ / "out");
        fs::create_directories(root_ / "out");
        TZipKit kit;
        std::vector<std::string> failed;
        std::vector<TErrorClass> classes;
        kit.OnProcessItemFailure = [&](const TZipItem& item, TProcessType, TErrorClass cls, int) {
            failed.push_back(item.FileName);
            classes.push_back(cls);
        };
        kit.ItemSizeLimit = c.Bound;
        kit.SetBaseDirectory(root_ / "out");
        kit.OpenArchive(root_ / c.Archive);
        kit.ExtractFiles("*.*");
        EXPECT_EQ(failed, c.Failed);
        EXPECT_EQ(classes, std::vector<TErrorClass>(c.Failed.size(), c.ErrorClass));
        EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "out"), {}), c.Written);
    }
}
