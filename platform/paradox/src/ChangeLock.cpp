// Writers of one table in several processes take turns: each holds the
// table's change byte from its first change to the flush that writes it,
// and reads the table again before that first change when another process
// wrote it since, so that no change is written over another unseen.
#include "FileLatch.h"
#include "TableStore.h"

#include <unistd.h>

namespace pdx {

namespace {

// How long a writer waits for another process to write its changes.
constexpr int kChangeWaitMs = 5000;

// Takes byte of file exclusively, waiting while waited (in milliseconds, on
// from what it holds) stays within the bound; false when it runs out.
bool TakeByte(const TLockFile& file, std::int64_t byte, int& waited) {
    while (!file.TryLock(plat::TLockKind::Exclusive, byte)) {
        if (waited >= kChangeWaitMs)
            return false;
        ::usleep(1000);
        ++waited;
    }
    return true;
}

[[noreturn]] void RaiseChangeLocked(const std::filesystem::path& file) {
    RaiseEngineError(errTableLocked, "Table is being changed by another session: " + file.string());
}

} // namespace

bool TTableStore::TakeChangeByte() {
    // An exclusive open has no other writer (BeginChange); without a lock
    // file it can write (or a lock file it could only read) no other
    // process can.
    if (!locks_.File().Writable())
        return false;
    // The turn byte first: a writer that has just let the change byte go
    // and wants it again queues behind the one that waited for it.
    int waited = 0;
    if (!TakeByte(locks_.File(), locks_.TurnByte(), waited))
        RaiseChangeLocked(dbFile_);
    const bool taken = TakeByte(locks_.File(), locks_.ChangeByte(), waited);
    locks_.File().Unlock(locks_.TurnByte());
    if (!taken)
        RaiseChangeLocked(dbFile_);
    locks_.NoteChangeHeld();
    const std::uint64_t version = version_;
    Refresh();
    AfterTransition();
    return version_ != version;
}

void TTableStore::EndChange() {
    locks_.LetChangeGo();
}

void TStoreLocks::LetChangeGo() {
    if (!changeHeld_)
        return;
    file_.Unlock(ChangeByte());
    changeHeld_ = false;
}

} // namespace pdx
