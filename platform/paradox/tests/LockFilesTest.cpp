// The lock bytes of a folder's lock file: two opens in one process (two
// stores, or the stores of two copies of the engine) hold their bytes
// against each other as two processes do, whether each has a descriptor of
// its own or, in a folder this process holds alone, they share one.
#include "../src/LockFiles.h"

#include <ScratchDir.h>
#include <plat/DeferredSync.h>

#include <gtest/gtest.h>

using namespace pdx;
using plat::TLockKind;

TEST(LockFiles, TwoOpensInOneProcessHoldBytesAgainstEachOther) {
    constexpr std::int64_t kByte = 7;
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "a held folder" : "a folder of the user's");
        TScratchDir dir;
        const plat::TDeferredSyncScope scope;
        if (held)
            plat::DeferSyncIn(dir.Path());
        TLockFile a = TLockFile::Open(dir.Path(), true);
        TLockFile b = TLockFile::Open(dir.Path(), true);
        ASSERT_TRUE(a.Valid() && b.Valid());
        EXPECT_TRUE(a.TryLock(TLockKind::Exclusive, kByte));
        EXPECT_FALSE(b.TryLock(TLockKind::Shared, kByte)) << "held exclusively by the other";
        a.Unlock(kByte);
        EXPECT_TRUE(b.TryLock(TLockKind::Shared, kByte));
        EXPECT_TRUE(a.TryLock(TLockKind::Shared, kByte)) << "shared by both";
        EXPECT_FALSE(a.TryLock(TLockKind::Exclusive, kByte)) << "the other shares it";
        b.Close();
        EXPECT_TRUE(a.TryLock(TLockKind::Exclusive, kByte)) << "the other let it go";
        a.Close();
    }
}
