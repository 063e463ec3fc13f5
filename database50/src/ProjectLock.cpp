/*
 * Holds an exclusive lock on a fixed-name file inside a project folder. The lock lasts as long as
 * the owned file-lock object, so Unlock, a new Lock or destruction releases it.
 */
#include "db50/ProjectLock.h"

#include <plat/Exceptions.h>
#include <plat/Files.h>

namespace db50 {

TProjectLock::TProjectLock() = default;

TProjectLock::~TProjectLock() = default;

bool TProjectLock::Lock(const std::filesystem::path& folder) {
    // Any earlier lock is dropped first. A failed Lock therefore leaves nothing held.
    Unlock();
    try {
        auto file = std::make_unique<plat::TFileLock>(folder / kLockFileName);
        if (!file->TryLock(plat::TLockKind::Exclusive))
            return false;
        file_ = std::move(file);
        return true;
    } catch (const plat::EFOpenError&) {
        return false;
    }
}

void TProjectLock::Unlock() {
    file_.reset();
}

bool TProjectLock::Held() const {
    return file_ != nullptr;
}

} // namespace db50
