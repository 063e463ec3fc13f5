// The project lock keeps a second holder out, in this process and in another
// one, and leaves nothing held once it is given back.
#include "ProjectFixture.h"
#include <db50/ProjectLock.h>
#include <db50/WorkDb.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using db50::TProjectLock;

// Answers whether a child process gets the lock of folder.
bool ChildGetsLock(const std::filesystem::path& folder) {
    // The lock is tried by a separate process. _exit leaves out the static destructors copied from
    // the parent, such as the scratch folder's, which would otherwise remove the folder.
    const pid_t pid = ::fork();
    if (pid == 0) {
        TProjectLock lock;
        ::_exit(lock.Lock(folder) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that crashed or was killed counts as not getting the lock.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ProjectLock, RefusesASecondHolderHereAndInAnotherProcess) {
    const auto folder = db50::testing::NewFolder("lock");
    TProjectLock first;
    ASSERT_TRUE(first.Lock(folder));
    TProjectLock second;
    EXPECT_FALSE(second.Lock(folder));
    EXPECT_FALSE(ChildGetsLock(folder));

    // Once given back, the lock can be taken by another process. Because that child has exited,
    // the second holder in this process can take it too.
    first.Unlock();
    EXPECT_TRUE(ChildGetsLock(folder));
    EXPECT_TRUE(second.Lock(folder));
}

TEST(ProjectLock, AFolderThatCannotHoldTheLockFileIsRefused) {
    TProjectLock lock;
    // The folder does not exist, so no lock file can be made; Lock fails and nothing is held.
    EXPECT_FALSE(lock.Lock(db50::testing::NewFolder("gone") / "missing"));
    EXPECT_FALSE(lock.Held());
}

TEST(ProjectLock, InUseAnswersAndGivesTheLockBack) {
    const auto folder = db50::testing::NewFolder("inuse");
    db50::TZtWorkDatabase db("ZANLOCAL");
    // LockDatabase fails before Connect has given the object a folder.
    EXPECT_FALSE(db.LockDatabase()) << "no lock without a connection";
    db.Connect(folder);
    // IsDatabaseInUse only asks: afterwards no lock is held, and a child can still take the lock.
    EXPECT_FALSE(db.IsDatabaseInUse());
    EXPECT_FALSE(db.HoldsLock());
    EXPECT_TRUE(ChildGetsLock(folder));

    TProjectLock other;
    ASSERT_TRUE(other.Lock(folder));
    EXPECT_TRUE(db.IsDatabaseInUse());
    EXPECT_FALSE(db.HoldsLock());
}

TEST(ProjectLock, VerifyRefusedWhileAnotherHolderHasTheProject) {
    const auto folder = db50::testing::NewFolder("verify");
    db50::TZtWorkDatabase db("ZANLOCAL");
    db.Connect(folder);
    std::vector<std::string> lines;
    db.OnLog = [&](const std::string& line) { lines.push_back(line); };
    TProjectLock other;
    ASSERT_TRUE(other.Lock(folder));
    // While another holder has the lock, VerifyAndRepair fails and logs exactly these two lines
    // through OnLog.
    EXPECT_FALSE(db.VerifyAndRepair(folder));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Repair fails!!",
                         "Verify and repair is already in progress at another workstation!"}));
}

} // namespace
