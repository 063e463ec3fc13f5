// The persistent lock of a 5.0 project folder: held while a program updates,
// verifies or repairs the project, and tried and given back at once to learn
// whether another program has the project. It is an exclusive lock on the
// folder's lock file "PDREPAIR.LCK", so every process that asks for the same
// lock on the same folder is refused while it is held, and nothing is left
// behind that another process could mistake for a held lock: the file is never
// deleted, only its lock is released.
#pragma once

#include <filesystem>
#include <memory>

namespace plat {
class TFileLock;
}

namespace db50 {

class TProjectLock {
public:
    TProjectLock();
    ~TProjectLock();
    TProjectLock(const TProjectLock&) = delete;
    TProjectLock& operator=(const TProjectLock&) = delete;

    // Takes the lock of folder; False when another holder has it or the lock
    // file cannot be opened. A lock held before is given back first.
    bool Lock(const std::filesystem::path& folder);
    void Unlock();
    bool Held() const;

    static constexpr char kLockFileName[] = "PDREPAIR.LCK";

private:
    std::unique_ptr<plat::TFileLock> file_;
};

} // namespace db50
