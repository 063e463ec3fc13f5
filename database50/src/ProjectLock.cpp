#include "db50/ProjectLock.h"

#include <plat/Exceptions.h>
#include <plat/Files.h>

namespace db50 {

TProjectLock::TProjectLock() = default;

TProjectLock::~TProjectLock() = default;

bool TProjectLock::Lock(const std::filesystem::path& Folder) {
    Unlock();
    try {
        auto file = std::make_unique<plat::TFileLock>(Folder / kLockFileName);
        if (!file->TryLock(plat::TLockKind::Exclusive))
            return false;
        File = std::move(file);
        return true;
    } catch (const plat::EFOpenError&) {
        return false;
    }
}

void TProjectLock::Unlock() {
    File.reset();
}

bool TProjectLock::Held() const {
    return File != nullptr;
}

} // namespace db50
