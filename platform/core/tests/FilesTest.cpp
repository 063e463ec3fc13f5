#include "plat/Files.h"

#include "plat/DeferredSync.h"
#include "plat/Exceptions.h"
#include "plat/FailedWrites.h"
#include "plat/FileCopy.h"
#include "plat/FolderNames.h"
#include <DatedFile.h>
#include <FileBytes.h>
#include <FileFaults.h>
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace plat;
using namespace std::chrono_literals;

namespace {

// A fresh folder for one test, inside the process's temporary folder.
fs::path TestFolder(const std::string& name) {
    const fs::path folder = ProcessTempFolder() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void Touch(const fs::path& file, const std::string& content = "x") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << content;
}

} // namespace

TEST(MatchesMask, WindowsRules) {
    struct Case {
        const char* Name;
        const char* Mask;
        bool Matches;
    } cases[] = {
        {"MAPINFO.DAT", "*.*", true},
        {"README", "*.*", true},
        {".hidden", "*.*", true},
        {"a.b.c", "*", true},
        {"", "*.*", true},
        {"a.", "*.*", true},
        {"group.db", "GROUP.DB", true},
        {"group.db", "group.d", false},
        {"TABLE.XG0", "*.XG?", true},
        {"table.xg12", "*.XG?", false},
        {"TABLE.XG", "*.XG?", true},
        {"TABLE.YG0", "*.XG?", false},
        {"0000001A.p01", "0000001A.p??", true},
        {"0000001a.P1", "0000001A.p??", true},
        {"0000001A.prn", "0000001A.p??", true},
        {"0000001A.x01", "0000001A.p??", false},
        {"0000001A.p001", "0000001A.p??", false},
        {"noext", "*.", true},
        {"with.ext", "*.", false},
        {"noext", "noext.*", true},
        {"a.tar.gz", "*.gz", true},
        {"a.tar.gz", "*.tar", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"Kopiëren.txt", "KOPIËREN.*", true},
        {"x", "", false},
        {"abc.xpl", "*.XPL", true},
        {"abc.xpl2", "*.xpl", false},
        {"GRO", "GROUP.*", false},
        {"Kopieren.txt", "KOPIËREN.*", false},
        {"\xFF.DB", "\xFF.*", true},
        {"\xFE.DB", "\xFF.*", false},
        {"", "a*", false},
        {"ABC", "abc", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(c.Name, c.Mask), c.Matches) << c.Name << " ~ " << c.Mask;
}

TEST(Resolver, FindsMixedCasePaths) {
    const fs::path root = TestFolder("resolver");
    Touch(root / "Project" / "0000001A.MAP" / "MapInfo.dat");
    Touch(root / "Project" / "dbid.DB");
    struct Case {
        fs::path Asked;
        std::optional<fs::path> Found;
    } cases[] = {
        {root / "PROJECT" / "0000001a.map" / "MAPINFO.DAT",
         root / "Project" / "0000001A.MAP" / "MapInfo.dat"},
        {root / "project" / "DBID.db", root / "Project" / "dbid.DB"},
        {root / "Project" / "dbid.DB", root / "Project" / "dbid.DB"},
        {root / "project" / "missing.db", std::nullopt},
        {root / "project" / "dbid.db" / "below", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveExisting(c.Asked), c.Found) << c.Asked;
    EXPECT_EQ(ResolveForCreate(root / "PROJECT" / "0000001a.map" / "New.BTB"),
              root / "Project" / "0000001A.MAP" / "New.BTB");
    EXPECT_EQ(ResolveForCreate(root / "PROJECT" / "NewDir" / "x"),
              root / "Project" / "NewDir" / "x");
    // Its folder spelled as stored, a name still finds its file in another case.
    EXPECT_EQ(ResolveForCreate(root / "Project" / "DBID.db"), root / "Project" / "dbid.DB");
    EXPECT_EQ(ResolveForCreate(root / "Project" / "0000001A.MAP" / "New.BTB"),
              root / "Project" / "0000001A.MAP" / "New.BTB");
}

// Links are entries like any other: a folder reached through a link keeps
// the link in the path, a link to a file in another case is found by its own
// name, and a dangling one exists as an entry but leads nowhere.
TEST(Resolver, LinksResolveAsEntriesAndTellWhetherAllExists) {
    const fs::path root = TestFolder("links");
    Touch(root / "Real" / "dbid.DB");
    fs::create_directory(root / "Empty");
    fs::create_directory_symlink(root / "Real", root / "Link");
    fs::create_symlink(root / "Real" / "dbid.DB", root / "Alias.DB");
    fs::create_symlink(root / "nowhere", root / "Broken");
    struct Case {
        fs::path Asked;
        fs::path Answer;
        bool Exists;
    } cases[] = {
        {root / "Link" / "DBID.db", root / "Link" / "dbid.DB", true},
        {root / "LINK" / "dbid.DB", root / "Link" / "dbid.DB", true},
        {root / "link" / "New.DB", root / "Link" / "New.DB", false},
        {root / "alias.db", root / "Alias.DB", true},
        {root / "broken", root / "Broken", true},
        {root / "broken" / "x.DB", root / "Broken" / "x.DB", false},
        {root / "Empty" / "New.DB", root / "Empty" / "New.DB", false},
        {root / "empty" / "new" / "x", root / "Empty" / "new" / "x", false},
    };
    for (const Case& c : cases) {
        bool exists = !c.Exists;
        EXPECT_EQ(ResolveForCreate(c.Asked, exists), c.Answer) << c.Asked;
        EXPECT_EQ(exists, c.Exists) << c.Asked;
        EXPECT_EQ(ResolveExisting(c.Asked).has_value(), c.Exists) << c.Asked;
    }
}

TEST(Resolver, EntriesDifferingOnlyByCaseResolveDeterministically) {
    const fs::path root = TestFolder("twins");
    Touch(root / "map.db");
    Touch(root / "MAP.db");
    Touch(root / "Map.DB");
    EXPECT_EQ(ResolveExisting(root / "Map.DB"), root / "Map.DB"); // exact spelling wins
    EXPECT_EQ(ResolveExisting(root / "map.DB"), root / "MAP.db"); // else first in sorted order
    // A name looked up in one folder is chosen by the same rule.
    EXPECT_EQ(FindEntryNoCase(root, "Map.DB"), "Map.DB");
    EXPECT_EQ(FindEntryNoCase(root, "map.DB"), "MAP.db");
    EXPECT_EQ(FindEntryNoCase(root, "map.px"), std::nullopt);
}

// A folder of the run's own keeps its listing between looks: every change
// made there without the resolver must still be seen by its next look.
TEST(Resolver, KeptListingOfAPrivateFolderFollowsItsChanges) {
    const fs::path root = TestFolder("private");
    const TDeferredSyncScope scope;
    DeferSyncIn(root);
    EXPECT_EQ(ResolveExisting(root / "MAP.db"), std::nullopt);
    std::ofstream(root / "map.DB") << "x";
    EXPECT_EQ(ResolveExisting(root / "MAP.db"), root / "map.DB");
    fs::rename(root / "map.DB", root / "Map.Db");
    EXPECT_EQ(ResolveExisting(root / "MAP.db"), root / "Map.Db");
    std::ofstream(root / "MAP.dB") << "x";
    EXPECT_EQ(ResolveExisting(root / "map.db"), root / "MAP.dB");
    // A name there as spelled is itself, whatever else matches it.
    EXPECT_EQ(ResolveExisting(root / "Map.Db"), root / "Map.Db");
    EXPECT_EQ(FindEntryNoCase(root, "Map.Db"), "Map.Db");
    fs::remove(root / "MAP.dB");
    EXPECT_EQ(ResolveExisting(root / "MAP.dB"), root / "Map.Db");
    // A file that takes another's place by an exchange of names.
    std::ofstream(root / "Map.Db.new") << "y";
    ASSERT_TRUE(ReplaceFile(root / "Map.Db.new", root / "Map.Db"));
    EXPECT_EQ(ResolveExisting(root / "MAP.db"), root / "Map.Db");
    EXPECT_EQ(ResolveExisting(root / "Map.Db.new"), std::nullopt);
    fs::remove(root / "Map.Db");
    EXPECT_EQ(ResolveExisting(root / "MAP.db"), std::nullopt);
    EXPECT_EQ(FindEntryNoCase(root, "Map.Db"), std::nullopt);
    // Entries of every kind, and what the names "." and ".." stand for.
    fs::create_directory(root / "Sub.MAP");
    fs::create_symlink(root / "gone", root / "dangling.db");
    EXPECT_EQ(ResolveExisting(root / "SUB.map" / "x.db"), std::nullopt);
    EXPECT_EQ(ResolveForCreate(root / "SUB.map" / "x.db"), root / "Sub.MAP" / "x.db");
    EXPECT_EQ(ResolveExisting(root / "dangling.db"), root / "dangling.db");
    EXPECT_EQ(ResolveExisting(root / "Sub.MAP" / ".."), root / "Sub.MAP" / "..");
    EXPECT_EQ(FindEntryNoCase(root, ".."), "..");
}

// More changes at once than one read of the notices hands over: every one
// of them is in the next look.
TEST(Resolver, KeptListingTakesInChangesBeyondOneReadOfNotices) {
    const fs::path root = TestFolder("many");
    const TDeferredSyncScope scope;
    DeferSyncIn(root);
    EXPECT_TRUE(FolderNames(root)->empty());
    const std::string name(200, 'n');
    for (int i = 0; i < 300; ++i)
        std::ofstream(root / (name + std::to_string(i))) << "x";
    EXPECT_EQ(FolderNames(root)->size(), 300u);
    EXPECT_EQ(ResolveExisting(root / ("N" + name.substr(1) + "299")), root / (name + "299"));
}

TEST(SameFileName, FoldsAsciiAndLatin1LettersOnly) {
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    } cases[] = {
        {"DBID.DB", "dbid.db", true},
        {"\xC3\x89T\xC3\x89.DB", "\xC3\xA9t\xC3\xA9.db", true}, // É and é
        {"\xC3\x97", "\xC3\xB7", false},                        // × is no letter
        {"\xC4\x80", "\xC4\x81", false},                        // beyond Latin-1
        {"A\xC3", "a\xC3", true},                               // a cut sequence stays itself
        {"\xC3", "\xC3\x83", false},                            // ... and is no letter
        {"MAP.DB", "MAP.DBX", false},
        {"MAP.DB", "map.dc", false},
        {"MAP.D[", "map.d{", false},                      // 0x20 apart, but no letters: at the end
        {"K@Y", "k`y", false},                            // ... and inside
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true}, // Latin-1 at the end
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameFileName(c.A, c.B), c.Same) << c.A << " / " << c.B;
}

TEST(ListFolder, AttributesAndMask) {
    const fs::path root = TestFolder("listing");
    Touch(root / "b.DB", "12345");
    Touch(root / ".hidden");
    Touch(root / "readonly.txt");
    fs::permissions(root / "readonly.txt", fs::perms::owner_write, fs::perm_options::remove);
    fs::create_directory(root / "Sub.MAP");
    fs::create_symlink(root / "gone", root / "dangling.db");

    const auto all = ListFolder(root);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].Name, ".hidden");
    EXPECT_TRUE(all[0].Hidden);
    EXPECT_EQ(all[1].Name, "Sub.MAP");
    EXPECT_TRUE(all[1].Directory);
    EXPECT_EQ(all[2].Name, "b.DB");
    EXPECT_EQ(all[2].Size, 5);
    EXPECT_FALSE(all[2].ReadOnly || all[2].Hidden || all[2].Directory);
    EXPECT_EQ(all[2].ModifyTime, fs::last_write_time(root / "b.DB"));
    EXPECT_EQ(all[3].Name, "dangling.db");
    EXPECT_FALSE(all[3].Directory || all[3].ReadOnly);
    EXPECT_EQ(all[3].ModifyTime, fs::file_time_type::min());
    EXPECT_EQ(all[4].Name, "readonly.txt");
    EXPECT_TRUE(all[4].ReadOnly);

    const auto tables = ListFolder(root, "*.db");
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].Name, "b.DB");
    EXPECT_EQ(tables[1].Name, "dangling.db");
    EXPECT_TRUE(ListFolder(root / "absent").empty());
}

// A listing of kinds alone tells each entry's kind as the full listing does,
// behind links too, without a look at the entries the folder describes.
TEST(ListFolder, KindsAgreeWithTheFullListing) {
    const fs::path root = TestFolder("kinds");
    Touch(root / "a.DB", "12345");
    Touch(root / ".hidden");
    fs::create_directory(root / "Sub.MAP");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    fs::create_directory_symlink(root / "Sub.MAP", root / "folder-link");
    fs::create_symlink(root / "a.DB", root / "file-link");
    fs::create_symlink(root / "pipe", root / "pipe-link");
    fs::create_symlink(root / "gone", root / "dangling");

    const auto full = ListFolder(root);
    const auto kinds = ListFolder(root, "*", TListDetail::Kinds);
    ASSERT_EQ(kinds.size(), 8u);
    ASSERT_EQ(kinds.size(), full.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(kinds[i].Name, full[i].Name);
        EXPECT_EQ(kinds[i].Directory, full[i].Directory) << full[i].Name;
        EXPECT_EQ(kinds[i].Hidden, full[i].Hidden) << full[i].Name;
        EXPECT_EQ(kinds[i].Special, full[i].Special) << full[i].Name;
    }
    const auto named = [&](const std::string& name) {
        return *std::find_if(kinds.begin(), kinds.end(),
                             [&](const TFileEntry& entry) { return entry.Name == name; });
    };
    EXPECT_TRUE(named("folder-link").Directory);
    EXPECT_TRUE(named("pipe-link").Special);
    EXPECT_FALSE(named("dangling").Directory || named("dangling").Special);
    EXPECT_FALSE(named("a.DB").Directory || named("a.DB").Special);
}

// In a folder of the run's own the listing answers from the names kept there:
// after creates, renames and removes since the first look it answers as a
// fresh look would, kinds and attributes included, and a folder removed
// lists nothing.
TEST(ListFolder, KeptListingOfAPrivateFolderAnswersAsAFreshLook) {
    const fs::path root = TestFolder("kept-listing");
    Touch(root / "a.DB", "12345");
    Touch(root / "gone.DB");
    const TDeferredSyncScope scope;
    DeferSyncIn(root);
    ASSERT_EQ(ListFolder(root, "*.db").size(), 2u);

    fs::remove(root / "gone.DB");
    fs::rename(root / "a.DB", root / "b.DB");
    Touch(root / ".hidden");
    fs::create_directory(root / "Sub.MAP");
    fs::create_directory_symlink(root / "Sub.MAP", root / "folder-link");
    fs::create_symlink(root / "gone", root / "dangling.db");

    struct Expected {
        std::string Name;
        bool Directory;
        bool Hidden;
    };
    const std::vector<Expected> expected = {{".hidden", false, true},
                                            {"Sub.MAP", true, false},
                                            {"b.DB", false, false},
                                            {"dangling.db", false, false},
                                            {"folder-link", true, false}};
    for (const TListDetail detail : {TListDetail::Kinds, TListDetail::Full}) {
        const auto all = ListFolder(root, "*", detail);
        ASSERT_EQ(all.size(), expected.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i].Name, expected[i].Name);
            EXPECT_EQ(all[i].Directory, expected[i].Directory) << all[i].Name;
            EXPECT_EQ(all[i].Hidden, expected[i].Hidden) << all[i].Name;
        }
    }
    const auto tables = ListFolder(root, "*.db");
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].Name, "b.DB");
    EXPECT_EQ(tables[0].Size, 5);
    EXPECT_EQ(tables[1].Name, "dangling.db");

    fs::remove_all(root);
    EXPECT_TRUE(ListFolder(root).empty());
}

// A tree goes whole, read-only files and special files too; a link in it goes
// without what it leads to. A file or a link given goes alone, and a missing
// path is no failure.
TEST(RemoveTree, RemovesEverythingInsideAndFollowsNoLink) {
    const fs::path root = TestFolder("remove-tree");
    const fs::path outside = root / "outside";
    Touch(outside / "KEEP.DB");
    const fs::path tree = root / "tree";
    Touch(tree / "A.DB");
    Touch(tree / "00000002.MAP" / "GROUP.DB");
    Touch(tree / "00000002.MAP" / "deeper" / "empty" / "x");
    fs::remove(tree / "00000002.MAP" / "deeper" / "empty" / "x");
    fs::permissions(tree / "00000002.MAP" / "GROUP.DB", fs::perms::owner_read);
    ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);
    fs::create_directory_symlink(outside, tree / "00000009.MAP");
    fs::create_symlink(outside / "KEEP.DB", tree / "KEEP.DB");
    fs::create_symlink(root / "gone", tree / "dangling");

    EXPECT_TRUE(RemoveTree(tree));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(outside / "KEEP.DB"));

    fs::create_symlink(outside, root / "link");
    EXPECT_TRUE(RemoveTree(root / "link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "link")));
    EXPECT_TRUE(RemoveTree(outside / "KEEP.DB"));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 0);
    EXPECT_TRUE(RemoveTree(root / "absent"));
}

// A folder emptied but for one entry keeps that entry (a file or a folder,
// with what it holds) and itself; the rest goes as RemoveTree removes it,
// and a link goes without what it leads to.
TEST(RemoveTree, AFolderIsEmptiedButForTheEntryLeftOut) {
    const fs::path root = TestFolder("empty-but");
    Touch(root / "outside" / "KEEP.DB");
    const fs::path tree = root / "tree";
    for (const std::string leftOut : {"PDREPAIR.LOG", "00000001.MAP"}) {
        SCOPED_TRACE(leftOut);
        Touch(tree / "PDREPAIR.LOG");
        Touch(tree / "A.DB");
        Touch(tree / "00000001.MAP" / "GROUP.DB");
        fs::create_directory_symlink(root / "outside", tree / "00000009.MAP");
        EXPECT_TRUE(EmptyFolderBut(tree, leftOut));
        EXPECT_EQ(std::distance(fs::directory_iterator(tree), fs::directory_iterator()), 1);
        EXPECT_TRUE(fs::exists(tree / leftOut));
        EXPECT_TRUE(fs::exists(root / "outside" / "KEEP.DB"));
        ASSERT_TRUE(RemoveTree(tree));
    }
    EXPECT_TRUE(EmptyFolderBut(root / "absent", "x"));
}

TEST(TempFolder, MadeOnceAndRemovedOnRequest) {
    const fs::path folder = ProcessTempFolder();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ProcessTempFolder(), folder);
    EXPECT_NE(folder.filename().string().find(std::to_string(getpid())), std::string::npos);
    Touch(folder / "inner" / "file");
    RemoveProcessTempFolder();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_NE(ProcessTempFolder(), folder);
}

// The temporary folders of every deliverable of every process are told
// apart from project folders, also through a symbolic link or a "..".
TEST(TempFolder, PathsInsideAnyTemporaryFolderAreRecognised) {
    const fs::path own = ProcessTempFolder();
    const fs::path other = own.parent_path() / "zantor-1-abcdef";
    const TScratchDir outside("zt-temp-check");
    const fs::path link = outside / "link";
    fs::create_directory_symlink(own, link);
    const std::pair<fs::path, bool> cases[] = {
        {own, true},
        {own / "Morvane" / "ABC123" / "", true},
        {other / "ZTS_DB50" / "copy", true},
        {link / "Morvane", true},
        {own / ".." / "zantor-notes", false},
        {own.parent_path(), false},
        {own.parent_path() / "zantor-" / "x", false},
        {outside / "project", false},
        {"", false},
    };
    for (const auto& [path, inside] : cases)
        EXPECT_EQ(IsInsideTempFolder(path), inside) << path;
}

namespace {

// A forked child that runs Body, reports its answer and then keeps running
// (holding whatever Body took) until the parent lets it finish.
class TChildProcess {
public:
    explicit TChildProcess(const std::function<std::string()>& body) {
        if (pipe(toParent_) != 0 || pipe(toChild_) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            const std::string answer = body() + "\n";
            (void)!write(toParent_[1], answer.data(), answer.size());
            char go;
            (void)!read(toChild_[0], &go, 1);
            _exit(0);
        }
    }
    ~TChildProcess() { Finish(); }

    std::string Answer() {
        std::string answer;
        char c;
        while (read(toParent_[0], &c, 1) == 1 && c != '\n')
            answer += c;
        return answer;
    }

    void Finish() {
        if (pid_ <= 0)
            return;
        (void)!write(toChild_[1], "g", 1);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        for (int fd : {toParent_[0], toParent_[1], toChild_[0], toChild_[1]})
            close(fd);
    }

private:
    pid_t pid_ = -1;
    int toParent_[2]{};
    int toChild_[2]{};
};

std::string Yes(bool b) {
    return b ? "y" : "n";
}

} // namespace

TEST(FileLock, ExclusiveLockOfChildIsRefusedInParent) {
    const fs::path file = TestFolder("lock-child") / "DBID.lck";
    TChildProcess child([&] {
        auto* lock = new TFileLock(file); // kept until the child exits
        return Yes(lock->TryLock(TLockKind::Exclusive));
    });
    ASSERT_EQ(child.Answer(), "y");
    TFileLock mine(file);
    EXPECT_TRUE(mine.LockedByOther(TLockKind::Shared));
    EXPECT_FALSE(mine.TryLock(TLockKind::Shared));
    EXPECT_FALSE(mine.TryLock(TLockKind::Exclusive));
    EXPECT_FALSE(mine.Locked());
    child.Finish(); // the lock goes with the child's open file
    EXPECT_FALSE(mine.LockedByOther(TLockKind::Exclusive));
    EXPECT_TRUE(mine.TryLock(TLockKind::Exclusive));
}

TEST(FileLock, SharedLockOfParentAdmitsSharedRefusesExclusiveInChild) {
    const fs::path file = TestFolder("lock-parent") / "OPENDB.DB";
    TFileLock mine(file);
    ASSERT_TRUE(mine.TryLock(TLockKind::Shared));
    TChildProcess child([&] {
        TFileLock lock(file);
        const std::string answer = Yes(lock.LockedByOther(TLockKind::Exclusive)) +
                                   Yes(lock.TryLock(TLockKind::Exclusive)) +
                                   Yes(lock.TryLock(TLockKind::Shared));
        return answer;
    });
    EXPECT_EQ(child.Answer(), "yny");
    child.Finish();
    mine.Unlock();
    TChildProcess after([&] { return Yes(TFileLock(file).TryLock(TLockKind::Exclusive)); });
    EXPECT_EQ(after.Answer(), "y");
}

// A private folder's listing is kept by the system's notices; a forked child
// that looks at the folder takes in notices of its own, never its parent's.
TEST(FolderNames, ChildOfAWatchingProcessLeavesItsParentsNoticesAlone) {
    const fs::path folder = TestFolder("watched");
    const TDeferredSyncScope scope;
    DeferSyncIn(folder);
    const auto has = [&](const std::string& name) {
        const TFolderNames names = FolderNames(folder);
        return std::find(names->begin(), names->end(), name) != names->end();
    };
    ASSERT_FALSE(has("NEW.DB"));
    TChildProcess child([&] {
        Touch(folder / "NEW.DB");
        return Yes(has("NEW.DB"));
    });
    EXPECT_EQ(child.Answer(), "y");
    EXPECT_TRUE(has("NEW.DB"));
}

// In a kept folder, the notices of its changes tell whether files changed
// since a mark: any change to their contents, times or place, by this
// process or another, and none for a file this process moved with
// RenameOwnEntry but what it noticed of the file under its old name.
TEST(FolderNames, NoticesTellWhetherFilesChangedSinceAMark) {
    struct TCase {
        const char* What;
        std::function<void(const fs::path&)> Change;
        std::vector<std::string> Names; // asked about after the change
        bool Unchanged;
    };
    const std::vector<std::string> ab = {"A.DB", "A.PX"};
    const auto ownMove = [](const fs::path& folder, const char* from, const char* to) {
        std::error_code ec;
        RenameOwnEntry(folder, from, to, ec);
        ASSERT_FALSE(ec) << ec.message();
    };
    const std::vector<TCase> cases = {
        {"nothing", [](const fs::path&) {}, ab, true},
        {"another file written", [](const fs::path& f) { Touch(f / "B.DB", "new"); }, ab, true},
        {"contents written", [](const fs::path& f) { Touch(f / "A.PX", "new"); }, ab, false},
        {"time set",
         [](const fs::path& f) {
             fs::last_write_time(f / "A.DB", fs::last_write_time(f / "A.DB") - 1h);
         },
         ab, false},
        {"removed and made again",
         [](const fs::path& f) {
             fs::remove(f / "A.DB");
             Touch(f / "A.DB");
         },
         ab, false},
        {"put back by a rename",
         [](const fs::path& f) {
             Touch(f / "A.DB.old");
             fs::rename(f / "A.DB.old", f / "A.DB");
         },
         ab, false},
        {"put in its place by an exchange of names",
         [](const fs::path& f) {
             Touch(f / "A.DB.new", "new");
             ASSERT_TRUE(ReplaceFile(f / "A.DB.new", f / "A.DB"));
         },
         ab, false},
        {"written by another process",
         [](const fs::path& f) {
             const pid_t pid = ::fork();
             if (pid == 0) {
                 Touch(f / "A.DB", "child");
                 ::_exit(0);
             }
             ::waitpid(pid, nullptr, 0);
         },
         ab, false},
        {"moved here",
         [&](const fs::path& f) { ownMove(f, "A.PX", "Z.PX"); },
         {"A.DB", "Z.PX"},
         true},
        {"moved here over a changed file",
         [&](const fs::path& f) {
             Touch(f / "Z.PX", "changed");
             ownMove(f, "A.PX", "Z.PX");
         },
         {"A.DB", "Z.PX"},
         true},
        {"written, then moved here",
         [&](const fs::path& f) {
             Touch(f / "A.PX", "new");
             ownMove(f, "A.PX", "Z.PX");
         },
         {"A.DB", "Z.PX"},
         false},
        {"moved here, then written",
         [&](const fs::path& f) {
             ownMove(f, "A.PX", "Z.PX");
             Touch(f / "Z.PX", "new");
         },
         {"A.DB", "Z.PX"},
         false},
        {"moved by another rename after one here failed",
         [](const fs::path& f) {
             Touch(f / "Z.PX" / "in");
             std::error_code ec;
             RenameOwnEntry(f, "A.PX", "Z.PX", ec);
             ASSERT_TRUE(ec);
             fs::remove_all(f / "Z.PX");
             fs::rename(f / "A.PX", f / "Z.PX");
         },
         {"A.DB", "Z.PX"},
         false},
    };
    const TDeferredSyncScope scope;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const fs::path folder = TestFolder("marked");
        DeferSyncIn(folder);
        Touch(folder / "A.DB");
        Touch(folder / "A.PX");
        FolderNames(folder);
        TFolderMark mark = MarkFolder(folder);
        ASSERT_FALSE(mark.Empty());
        c.Change(folder);
        EXPECT_EQ(UnchangedSince(folder, mark, c.Names), c.Unchanged);
        // Answered, the mark stands at now: nothing changed since.
        if (c.Unchanged)
            EXPECT_TRUE(UnchangedSince(folder, mark, c.Names));
        else
            EXPECT_TRUE(mark.Empty());
    }
}

// Notices lost to a full queue, or a folder that keeps no listing: no mark
// tells that a file is unchanged.
// Outside a private folder a listing is kept while the folder's times show
// its entries unchanged, once they were left alone for a while: an entry
// made, renamed or removed since ends it, and a folder changed just before
// it was listed keeps none.
TEST(FolderNames, ListingStandsWhileTheFolderIsLeftAlone) {
    const fs::path folder = TestFolder("standing");
    struct statfs disk {};
    ASSERT_EQ(::statfs(folder.c_str(), &disk), 0);
    if (disk.f_type != 0xEF53 && disk.f_type != 0x01021994 && disk.f_type != 0x58465342 &&
        disk.f_type != static_cast<decltype(disk.f_type)>(0x9123683E))
        GTEST_SKIP() << "the temporary folder is not on a local disk";
    const auto state = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(folder.c_str(), &st), 0);
        return TFolderState::Of(st);
    };
    const auto settle = [&] { fs::last_write_time(folder, fs::file_time_type::clock::now() - 1h); };
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"an entry made", [&] { Touch(folder / "B.DB"); }},
        {"an entry renamed", [&] { fs::rename(folder / "A.DB", folder / "A.db"); }},
        {"an entry removed", [&] { fs::remove(folder / "A.db"); }},
    };
    Touch(folder / "A.DB");
    // Changed just now: listed, and nothing kept.
    EXPECT_EQ(FolderNames(folder, state())->size(), 1u);
    EXPECT_EQ(StandingFolderNames(folder, state()), nullptr);
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        settle();
        const std::vector<std::string> listed = *FolderNames(folder, state());
        const TFolderNames standing = StandingFolderNames(folder, state());
        ASSERT_NE(standing, nullptr);
        EXPECT_EQ(*standing, listed);
        EXPECT_EQ(StandingFolderNames(folder / ".", state()), nullptr);
        change();
        EXPECT_EQ(StandingFolderNames(folder, state()), nullptr);
    }
}

// Folders whose entries fit in one read of the listing, just fill it, or
// take several are listed whole.
TEST(FolderNames, ListingOfALocalFolderTakesEveryRead) {
    const fs::path folder = TestFolder("many entries");
    struct stat st {};
    const std::string longName(200, 'n');
    std::size_t made = 0;
    // Each entry of a 200-letter name takes 224 bytes of a 32 KB read.
    for (const std::size_t count : {1u, 145u, 146u, 147u, 300u, 600u}) {
        SCOPED_TRACE(count);
        for (; made < count; ++made)
            Touch(folder / (longName + std::to_string(100000 + made)));
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        std::vector<std::string> names = *FolderNames(folder, TFolderState::Of(st));
        ASSERT_EQ(names.size(), count);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names.front(), longName + "100000");
        EXPECT_EQ(names.back(), longName + std::to_string(100000 + count - 1));
    }
}

TEST(FolderNames, NoMarkHoldsWhereNoticesMayBeLost) {
    const TDeferredSyncScope scope;
    const fs::path listed = TestFolder("listed");
    Touch(listed / "A.DB");
    TFolderMark unwatched = MarkFolder(listed);
    EXPECT_TRUE(unwatched.Empty());
    EXPECT_FALSE(UnchangedSince(listed, unwatched, {"A.DB"}));

    const fs::path folder = TestFolder("flooded");
    DeferSyncIn(folder);
    Touch(folder / "A.DB");
    TFolderMark mark = MarkFolder(folder);
    long queued = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued > 200000)
        GTEST_SKIP() << "a queue of " << queued << " notices takes too long to fill";
    for (long i = 0; i <= queued; ++i)
        ::close(::open((folder / ("F" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0644));
    EXPECT_FALSE(UnchangedSince(folder, mark, {"A.DB"}));
    // Listed again: every file made is there.
    EXPECT_EQ(FolderNames(folder)->size(), static_cast<std::size_t>(queued) + 2);
    mark = MarkFolder(folder);
    EXPECT_TRUE(UnchangedSince(folder, mark, {"A.DB"}));
}

// A kept folder that goes from its place takes the folders below it along:
// folders made anew under their names are listed as they are, whether the
// move is seen in the notices or told (ForgetFolderTree).
TEST(FolderNames, AFolderMovedAwayIsListedAnewUnderItsNameAndTheNamesBelow) {
    const fs::path root = TestFolder("moved");
    const TDeferredSyncScope scope;
    DeferSyncIn(root);
    for (const bool told : {false, true}) {
        SCOPED_TRACE(told);
        const fs::path tree = root / (told ? "told" : "seen");
        Touch(tree / "SUB" / "OLD.DB");
        EXPECT_EQ(*FolderNames(tree), std::vector<std::string>{"SUB"});
        EXPECT_EQ(*FolderNames(tree / "SUB"), std::vector<std::string>{"OLD.DB"});
        fs::rename(tree, root / (tree.filename().string() + "-away"));
        if (told)
            ForgetFolderTree(tree);
        Touch(tree / "SUB" / "NEW.DB");
        EXPECT_EQ(*FolderNames(tree / "SUB"), std::vector<std::string>{"NEW.DB"});
        EXPECT_EQ(*FolderNames(tree), std::vector<std::string>{"SUB"});
    }
}

// Locks belong to the open file: two opens in one process exclude each other,
// and ranges lock independently.
TEST(FileLock, OpensInOneProcessExcludeEachOtherByRange) {
    const fs::path file = TestFolder("lock-ranges") / "table.db";
    TFileLock first(file);
    TFileLock second(file);
    ASSERT_TRUE(TryLockRange(first.Handle(), TLockKind::Exclusive, 100, 10));
    EXPECT_FALSE(TryLockRange(second.Handle(), TLockKind::Shared, 105, 1));
    EXPECT_TRUE(TryLockRange(second.Handle(), TLockKind::Exclusive, 110, 5));
    EXPECT_TRUE(RangeLockedByOther(second.Handle(), TLockKind::Shared, 0, 0));
    EXPECT_FALSE(RangeLockedByOther(first.Handle(), TLockKind::Exclusive, 100, 10));
    UnlockRange(first.Handle(), 100, 10);
    EXPECT_TRUE(TryLockRange(second.Handle(), TLockKind::Shared, 105, 1));
}

// The probe of a lock file that a session may hold neither makes the file
// nor needs to write it.
TEST(FileLock, HeldIsSeenFromAnotherOpenWithoutMakingTheFile) {
    const fs::path folder = TestFolder("lock-held");
    EXPECT_FALSE(FileLockHeld(folder / "DBID.lck"));
    EXPECT_FALSE(fs::exists(folder / "DBID.lck"));
    {
        TFileLock holder(folder / "DBID.lck");
        EXPECT_FALSE(FileLockHeld(folder / "DBID.lck"));
        ASSERT_TRUE(holder.TryLock(TLockKind::Exclusive));
        EXPECT_TRUE(FileLockHeld(folder / "DBID.lck"));
        fs::permissions(folder / "DBID.lck", fs::perms::owner_read);
        EXPECT_TRUE(FileLockHeld(folder / "DBID.lck"));
    }
    EXPECT_FALSE(FileLockHeld(folder / "DBID.lck"));
}

// A copy that fails anywhere leaves no target behind, so no half file can
// pass for the whole one; a target that exists is never written.
TEST(CopyToNewFile, WholeOrNothing) {
    const fs::path folder = TestFolder("copy");
    std::string content(300 * 1024, 'a');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    std::ofstream(folder / "source", std::ios::binary) << content;
    fs::permissions(folder / "source", fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_TRUE(CopyToNewFile(folder / "source", folder / "whole"));
    EXPECT_EQ(ReadFileBytes(folder / "whole"), content);
    EXPECT_EQ(fs::status(folder / "whole").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    for (const int failingWrite : {1, 2, 5}) {
        SCOPED_TRACE(failingWrite);
        int writes = 0;
        const TFileFaultHook previous = SetFileFaultHook([&](TFileStep step, const fs::path&) {
            return step == TFileStep::Write && ++writes >= failingWrite ? ENOSPC : 0;
        });
        errno = 0;
        EXPECT_FALSE(CopyToNewFile(folder / "source", folder / "partial"));
        EXPECT_EQ(errno, ENOSPC);
        SetFileFaultHook(previous);
        EXPECT_FALSE(fs::exists(folder / "partial"));
    }

    Touch(folder / "taken", "mine");
    EXPECT_FALSE(CopyToNewFile(folder / "source", folder / "taken"));
    EXPECT_EQ(ReadFileBytes(folder / "taken"), "mine");
    EXPECT_FALSE(CopyToNewFile(folder / "missing", folder / "none"));
    EXPECT_FALSE(fs::exists(folder / "none"));
    // A named pipe is refused at once, never waited on.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(CopyToNewFile(folder / "pipe", folder / "piped"));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(fs::exists(folder / "piped"));
}

// Where the kernel refuses to copy between the files, at the start or after
// some of it, the copy goes on by reading and writing from where it stood.
TEST(CopyToNewFile, GoesOnWhereTheKernelRefuses) {
    const fs::path folder = TestFolder("refused");
    std::string content(300 * 1024, 'a');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 13);
    std::ofstream(folder / "source", std::ios::binary) << content;
    for (const int refusal : {EXDEV, ENOSYS, EINVAL, EOPNOTSUPP})
        for (const int refusedStep : {1, 3}) {
            SCOPED_TRACE(std::to_string(refusal) + " at " + std::to_string(refusedStep));
            int steps = 0;
            const TFileFaultHook previous = SetFileFaultHook([&](TFileStep step, const fs::path&) {
                return step == TFileStep::Write && ++steps == refusedStep ? refusal : 0;
            });
            const fs::path target =
                folder / ("copy" + std::to_string(refusal) + "-" + std::to_string(refusedStep));
            EXPECT_TRUE(CopyToNewFile(folder / "source", target));
            SetFileFaultHook(previous);
            EXPECT_EQ(ReadFileBytes(target), content);
        }
}

// A copy tells its progress step by step, in the kernel and through the
// buffer where the kernel refuses; ended from there it leaves no target and
// no failed write behind.
TEST(CopyToNewFile, ReportsProgressAndEndsOnRequest) {
    const fs::path folder = TestFolder("progress");
    const std::string content(300 * 1024, 'p');
    std::ofstream(folder / "source", std::ios::binary) << content;
    for (const bool kernelRefuses : {false, true}) {
        SCOPED_TRACE(kernelRefuses ? "through the buffer" : "in the kernel");
        // The kernel refuses each copy's first step; the buffer takes the rest.
        int writes = 0;
        const TFileFaultHook previous = SetFileFaultHook([&](TFileStep step, const fs::path&) {
            return kernelRefuses && step == TFileStep::Write && ++writes == 1 ? EXDEV : 0;
        });
        std::vector<std::uint64_t> steps;
        const auto record = [&](std::uint64_t copied, std::uint64_t size) {
            EXPECT_EQ(size, content.size());
            steps.push_back(copied);
            return true;
        };
        const fs::path whole = folder / ("whole" + std::to_string(kernelRefuses));
        ASSERT_TRUE(CopyToNewFile(folder / "source", whole, record));
        EXPECT_EQ(ReadFileBytes(whole), content);
        ASSERT_GT(steps.size(), 1u);
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        EXPECT_EQ(steps.back(), content.size());

        TFailedWriteWatch watch(folder);
        writes = 0;
        int calls = 0;
        const fs::path ended = folder / ("ended" + std::to_string(kernelRefuses));
        errno = 0;
        EXPECT_FALSE(CopyToNewFile(folder / "source", ended,
                                   [&](std::uint64_t, std::uint64_t) { return ++calls < 2; }));
        EXPECT_EQ(errno, ECANCELED);
        EXPECT_EQ(calls, 2);
        EXPECT_FALSE(fs::exists(ended));
        EXPECT_EQ(watch.Failure(), "");
        SetFileFaultHook(previous);
    }
}

// A watch on a folder keeps the first write in its tree that failed, with
// the file and the system's reason, whoever caught the error; failures
// elsewhere, or before it began, are not its own.
TEST(FailedWriteWatch, KeepsTheFirstFailedWriteInItsFolder) {
    const fs::path folder = TestFolder("watched");
    Touch(folder / "source", "bytes");
    fs::create_directories(folder / "project");
    NoteFailedWrite(folder / "project" / "before", EIO);
    TFailedWriteWatch watch(folder / "project");
    const TFileFaultHook previous =
        SetFileFaultHook([](TFileStep, const fs::path&) { return ENOSPC; });
    EXPECT_FALSE(CopyToNewFile(folder / "source", folder / "elsewhere"));
    EXPECT_EQ(watch.Failure(), "");
    EXPECT_FALSE(CopyToNewFile(folder / "source", folder / "project" / "first"));
    EXPECT_FALSE(RenameFile(folder / "source", folder / "project" / "second"));
    SetFileFaultHook(previous);
    EXPECT_EQ(watch.Failure(),
              (folder / "project" / "first").string() + ": No space left on device");
}

// In a folder built to be published under another name, the file is named
// where it will be: the user never chose the folder it is built in.
TEST(FailedWriteWatch, NamesAFileOfAStagingFolderAsItWillBePublished) {
    const fs::path folder = TestFolder("watched-staging");
    fs::create_directories(folder / ".~update-1-1" / "00000007.MAP");
    const TDeferredSyncScope scope;
    DeferSyncIn(folder / ".~update-1-1", folder / "Project");
    TFailedWriteWatch watch(folder / ".~update-1-1");
    NoteFailedWrite(folder / ".~update-1-1" / "00000007.MAP" / "TRANS.VAL", ENOSPC);
    EXPECT_EQ(watch.Failure(), (folder / "Project" / "00000007.MAP" / "TRANS.VAL").string() +
                                   ": No space left on device");
}

// The copy's date is its source's, to the nanosecond: code that names or
// orders files by their date reads the same day from a copy.
TEST(CopyToNewFile, KeepsTheModificationTime) {
    const fs::path folder = TestFolder("copy-time");
    WriteDatedFile(folder / "0000000A.P01", "print", 2004, 3, 3);
    const fs::file_time_type dated = fs::last_write_time(folder / "0000000A.P01") + 123ns;
    fs::last_write_time(folder / "0000000A.P01", dated);

    ASSERT_TRUE(CopyToNewFile(folder / "0000000A.P01", folder / "copy"));
    EXPECT_EQ(fs::last_write_time(folder / "copy"), dated);
}

TEST(RenameFile, MovesAFolderOntoAnEmptyOneOrFailsAsTheSeamSays) {
    const fs::path folder = TestFolder("rename");
    Touch(folder / "staging" / "DBID.DB");
    fs::create_directories(folder / "target");
    {
        const TFileFaultHook previous = SetFileFaultHook(
            [](TFileStep step, const fs::path&) { return step == TFileStep::Rename ? EIO : 0; });
        EXPECT_FALSE(RenameFile(folder / "staging", folder / "target"));
        EXPECT_EQ(errno, EIO);
        SetFileFaultHook(previous);
    }
    EXPECT_TRUE(fs::exists(folder / "staging" / "DBID.DB"));
    EXPECT_TRUE(RenameFile(folder / "staging", folder / "target"));
    EXPECT_TRUE(fs::exists(folder / "target" / "DBID.DB"));
    EXPECT_FALSE(fs::exists(folder / "staging"));
}

TEST(ReplaceFile, PutsTheNewFileInTheOldOnesPlaceOrFailsAsARenameWould) {
    const fs::path folder = TestFolder("replace");
    const auto write = WriteFileBytes;
    const auto read = ReadFileBytes;
    write(folder / "MAPINFO.DAT", "old");
    write(folder / "MAPINFO.DAT.new", "new");
    ASSERT_TRUE(ReplaceFile(folder / "MAPINFO.DAT.new", folder / "MAPINFO.DAT"));
    EXPECT_EQ(read(folder / "MAPINFO.DAT"), "new");
    EXPECT_FALSE(fs::exists(folder / "MAPINFO.DAT.new"));

    // No file to replace: a rename.
    write(folder / "first.new", "first");
    ASSERT_TRUE(ReplaceFile(folder / "first.new", folder / "first"));
    EXPECT_EQ(read(folder / "first"), "first");
    EXPECT_FALSE(fs::exists(folder / "first.new"));

    // Nothing to put there, a folder in the place, the seam: refused, nothing moved.
    EXPECT_FALSE(ReplaceFile(folder / "missing", folder / "first"));
    EXPECT_EQ(errno, ENOENT);
    fs::create_directories(folder / "sub" / "inside");
    write(folder / "sub.new", "file");
    EXPECT_FALSE(ReplaceFile(folder / "sub.new", folder / "sub"));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(fs::exists(folder / "sub" / "inside"));
    EXPECT_EQ(read(folder / "sub.new"), "file");
    {
        const TFileFaultHook previous = SetFileFaultHook(
            [](TFileStep step, const fs::path&) { return step == TFileStep::Rename ? EIO : 0; });
        EXPECT_FALSE(ReplaceFile(folder / "sub.new", folder / "first"));
        EXPECT_EQ(errno, EIO);
        SetFileFaultHook(previous);
    }
    EXPECT_EQ(read(folder / "first"), "first");
    EXPECT_EQ(read(folder / "sub.new"), "file");
}

// A killed process's temporary folder goes at the next start; the folder of
// a process that lives, or whose lock is still held, stays.
TEST(TempFolder, OnlyTheFoldersOfEndedProcessesAreRemoved) {
    const fs::path base = TestFolder("tmpdir");
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", base.c_str(), 1);

    const auto childFolder = [] {
        const fs::path folder = ProcessTempFolder();
        Touch(folder / "copy" / "DBID.DB");
        return folder.string();
    };
    // Ends with _exit, as a killed process ends: nothing removes its folder.
    TChildProcess ended(childFolder);
    const fs::path endedFolder = ended.Answer();
    ended.Finish();
    TChildProcess living(childFolder);
    const fs::path livingFolder = living.Answer();
    // A folder whose process id is free but whose owner still holds its lock
    // (a process of another id namespace).
    const fs::path lockedFolder = base / (endedFolder.filename().string() + "x");
    fs::create_directories(lockedFolder);
    TFileLock ownerLock(lockedFolder / ".owner.lck");
    ASSERT_TRUE(ownerLock.TryLock(TLockKind::Exclusive));
    const fs::path otherName = base / "zantor-notes";
    fs::create_directories(otherName);
    // Named as the ended process's folders are, but a link to a folder
    // elsewhere and a file: neither is a temporary folder.
    const fs::path outside = TestFolder("outside");
    Touch(outside / "kept.txt");
    const fs::path link = base / (endedFolder.filename().string() + "-link");
    fs::create_directory_symlink(outside, link);
    const fs::path file = base / (endedFolder.filename().string() + "-file");
    Touch(file);

    EXPECT_TRUE(fs::exists(endedFolder / "copy" / "DBID.DB"));
    EXPECT_EQ(RemoveOrphanedTempFolders(), 1);
    EXPECT_FALSE(fs::exists(endedFolder));
    EXPECT_TRUE(fs::exists(livingFolder / "copy" / "DBID.DB"));
    EXPECT_TRUE(fs::exists(lockedFolder));
    EXPECT_TRUE(fs::exists(otherName));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(outside / "kept.txt"));
    EXPECT_TRUE(fs::exists(file));
    living.Finish();

    if (oldTmp)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// A working copy marked to outlive its process keeps the process's temporary
// folder through the process's own removal and through the sweep after a
// crash, while its project's register names it or cannot be read; once the
// working copy is removed, or the register names it no more, the next sweep
// takes the folder. A copy of a project in a temporary folder (a throwaway
// copy that no later session opens) is not marked at all.
TEST(TempFolder, AFolderMarkedToOutliveItsProcessKeepsItsTemporaryFolder) {
    const fs::path project = TestFolder("lasting-project");
    const fs::path registerFile = project / "OPENDB.DB";
    const fs::path base = TestFolder("tmpdir-lasting");
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", base.c_str(), 1);
    const auto crashedCopy = [&](const fs::path& registerIn) {
        TChildProcess crashed([&] {
            const fs::path copy = ProcessTempFolder() / "module" / "copy";
            Touch(copy / "DBID.DB");
            MarkToOutliveProcess(copy, registerIn);
            Touch(registerFile, std::string("JAN\0\0PC1\0\0", 10) + copy.string() + '\0');
            return copy.string();
        });
        const fs::path copy = crashed.Answer();
        crashed.Finish();
        return copy;
    };

    const fs::path named = crashedCopy(registerFile);
    EXPECT_EQ(RemoveOrphanedTempFolders(), 0);
    fs::rename(registerFile, project / "OPENDB.OLD");
    EXPECT_EQ(RemoveOrphanedTempFolders(), 0) << "a register that cannot be read may name it";
    fs::rename(project / "OPENDB.OLD", project / "opendb.db");
    EXPECT_EQ(RemoveOrphanedTempFolders(), 0) << "the register found whatever its case";
    fs::rename(project / "opendb.db", registerFile);
    EXPECT_TRUE(fs::exists(named / "DBID.DB"));
    fs::remove_all(named);
    EXPECT_EQ(RemoveOrphanedTempFolders(), 1);
    EXPECT_FALSE(fs::exists(named.parent_path().parent_path()));

    const fs::path dropped = crashedCopy(registerFile);
    Touch(registerFile, "JAN PC1 " + (base / "other").string());
    EXPECT_EQ(RemoveOrphanedTempFolders(), 1) << "no register names it any more";
    EXPECT_FALSE(fs::exists(dropped));

    const fs::path throwaway = crashedCopy(base / "zantor-1-x" / "OPENDB.DB");
    EXPECT_EQ(RemoveOrphanedTempFolders(), 1) << "its project was a throwaway copy";
    EXPECT_FALSE(fs::exists(throwaway));

    TChildProcess exiting([&] {
        const fs::path copy = ProcessTempFolder() / "copy";
        Touch(copy / "DBID.DB");
        MarkToOutliveProcess(copy, registerFile);
        Touch(registerFile, copy.string());
        RemoveProcessTempFolder();
        return copy.string();
    });
    EXPECT_TRUE(fs::exists(fs::path(exiting.Answer()) / "DBID.DB"));
    exiting.Finish();
    // Marked folders would keep this process's own temporary folder too.
    fs::remove_all(base);

    if (oldTmp)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}
