#include "db51/Opd_Pdx.h"
#include "plat/Stream.h"
#include "plat/ui/Headless.h"
#include "qarn/L_BinStreamer.h"
#include "qarn/L_Identity.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace db51;
using plat::ui::TStandardKind;

namespace {

class LockFileTest : public ::testing::Test {
protected:
    const std::vector<std::pair<TStandardKind, std::string>>& Shown() const {
        return presenter_.StandardShown();
    }

    // Reads the two strings of an information or lock file.
    static std::pair<std::string, std::string> ReadHolder(const fs::path& file) {
        plat::TFileStream stream(file, plat::fmOpenRead);
        qarn::TBinaryStreamer reader;
        reader.SetStream(&stream);
        std::pair<std::string, std::string> holder;
        reader.ReadString(holder.first);
        EXPECT_FALSE(reader.ReadString(holder.second));
        return holder;
    }

    TScratchDir scratch_{"db51_lock"};
    const fs::path folder_ = scratch_.Path();
    plat::ui::TScriptedMessagePresenter presenter_;
    plat::ui::TScopedMessagePresenter scope_{presenter_};
};

// A second process that takes the lock under another user name and holds it
// until it is killed.
class THolderProcess {
public:
    THolderProcess(const fs::path& folder, const std::string& user) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            qarn::Identity().UserName = user;
            TDBLockFile lock;
            lock.SetProject(folder);
            const char answer = lock.Lock() ? 'y' : 'n';
            (void)!write(fds[1], &answer, 1);
            for (;;)
                pause();
        }
        close(fds[1]);
        char answer = 0;
        EXPECT_EQ(read(fds[0], &answer, 1), 1);
        close(fds[0]);
        locked_ = answer == 'y';
    }
    ~THolderProcess() { Kill(); }
    bool Locked() const { return locked_; }
    void Kill() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

} // namespace

// Files left longer by an earlier holder end up holding the new holder alone.
TEST_F(LockFileTest, LockWritesHolderAndCloseLeavesOnlyTheInformationFile) {
    std::ofstream(folder_ / "DBID.lck") << std::string(200, 'x');
    std::ofstream(folder_ / "DBID.nfo") << std::string(200, 'x');
    TDBLockFile lock;
    lock.SetProject(folder_);
    ASSERT_TRUE(lock.Lock());
    EXPECT_TRUE(lock.Held());
    const auto holder = ReadHolder(folder_ / "DBID.lck");
    EXPECT_EQ(holder.first, qarn::Identity().UserName);
    EXPECT_FALSE(holder.second.empty());
    EXPECT_EQ(ReadHolder(folder_ / "DBID.nfo"), holder);
    // Each string as its length in four bytes, then its bytes.
    const std::uintmax_t size = 8 + holder.first.size() + holder.second.size();
    EXPECT_EQ(fs::file_size(folder_ / "DBID.lck"), size);
    EXPECT_EQ(fs::file_size(folder_ / "DBID.nfo"), size);

    lock.Unlock();
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(fs::exists(folder_ / "DBID.lck"));
    EXPECT_TRUE(fs::exists(folder_ / "DBID.nfo"));
    EXPECT_TRUE(Shown().empty());
}

TEST_F(LockFileTest, SecondSessionInThisProcessIsRefusedUntilTheFirstCloses) {
    TDBLockFile first;
    TDBLockFile second;
    first.SetProject(folder_);
    second.SetProject(folder_);
    ASSERT_TRUE(first.Lock());
    EXPECT_FALSE(second.Lock());
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].first, TStandardKind::Information);
    EXPECT_EQ(Shown()[0].second.rfind(
                  "Project is locked. Opened by user " + qarn::Identity().UserName + " at ", 0),
              0u)
        << Shown()[0].second;

    first.Unlock();
    EXPECT_TRUE(second.Lock());
    // SetProject releases the lock as destruction does.
    second.SetProject(folder_);
    EXPECT_FALSE(fs::exists(folder_ / "DBID.lck"));
}

TEST_F(LockFileTest, OtherProcessIsRefusedWithTheHoldersNameAndItsStaleLockIsTakenSilently) {
    THolderProcess holder(folder_, "holderuser");
    ASSERT_TRUE(holder.Locked());

    TDBLockFile lock;
    lock.SetProject(folder_);
    EXPECT_FALSE(lock.Lock());
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].second.rfind("Project is locked. Opened by user holderuser at ", 0), 0u)
        << Shown()[0].second;
    EXPECT_TRUE(fs::exists(folder_ / "DBID.lck")) << "a held lock file is never deleted";

    holder.Kill(); // its lock file stays behind, unheld
    ASSERT_TRUE(fs::exists(folder_ / "DBID.lck"));
    EXPECT_TRUE(lock.Lock());
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(ReadHolder(folder_ / "DBID.nfo").first, qarn::Identity().UserName);
}

TEST_F(LockFileTest, LeftoverLockFileWithoutInformationIsTakenOver) {
    std::ofstream(folder_ / "DBID.lck") << "left behind";
    TDBLockFile lock;
    lock.SetProject(folder_);
    EXPECT_TRUE(lock.Lock());
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(ReadHolder(folder_ / "DBID.lck").first, qarn::Identity().UserName);
}

TEST_F(LockFileTest, RefusedWhenFolderIsMissingOrCannotTakeTheLockFile) {
    TDBLockFile lock;
    lock.SetProject(folder_ / "missing");
    EXPECT_FALSE(lock.Lock());
    EXPECT_TRUE(Shown().empty());

    fs::create_directory(folder_ / "DBID.lck"); // no file can be made under that name
    lock.SetProject(folder_);
    EXPECT_FALSE(lock.Lock());
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].first, TStandardKind::Error);
    EXPECT_EQ(Shown()[0].second, "Cannot create lock file " + (folder_ / "DBID.lck").string());
    EXPECT_FALSE(lock.Held());
}
