#include "LockFiles.h"

#include <pdx/ClosingTogether.h>
#include <pdx/Table.h>
#include <plat/FolderNames.h>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace pdx {

namespace fs = std::filesystem;

namespace {

// How many TClosingTogether scopes are open.
int& ClosingTogether() {
    static int scopes = 0;
    return scopes;
}

} // namespace

// The descriptor of a held folder's lock file, with the bytes each of its
// opens holds through it.
struct THeldLockFile {
    fs::path Folder; // absolute and normal, as the folder's notices name it
    int Fd = -1;
    plat::TFolderMark Mark; // the folder's notices when the file was opened
    bool LetGo = false;     // handed out no more; closed with its last open
    int Opens = 0;
    std::uint64_t LastOpen = 0;
    struct THold {
        std::uint64_t Open = 0;
        std::int64_t Byte = 0;
        plat::TLockKind Kind = plat::TLockKind::Shared;
    };
    std::vector<THold> Holds;
    // Bytes no open holds any more, still held by the description until the
    // closes made together end (TClosingTogether).
    std::vector<std::int64_t> Releasing;

    // How the description holds byte: the strongest way any open holds it.
    std::optional<plat::TLockKind> Held(std::int64_t byte) const {
        std::optional<plat::TLockKind> kind;
        for (const THold& hold : Holds)
            if (hold.Byte == byte && (!kind || hold.Kind == plat::TLockKind::Exclusive))
                kind = hold.Kind;
        return kind;
    }

    // Whether an open other than open holds byte so that kind is refused.
    bool HeldAgainst(std::uint64_t open, plat::TLockKind kind, std::int64_t byte) const {
        return std::any_of(Holds.begin(), Holds.end(), [&](const THold& hold) {
            return hold.Byte == byte && hold.Open != open &&
                   (kind == plat::TLockKind::Exclusive || hold.Kind == plat::TLockKind::Exclusive);
        });
    }

    // Sets the description's lock of byte to how its opens now hold it,
    // from was; false when the system refuses it.
    bool Apply(std::int64_t byte, std::optional<plat::TLockKind> was) {
        const std::optional<plat::TLockKind> now = Held(byte);
        if (now == was)
            return true;
        if (!now) {
            if (ClosingTogether() > 0)
                Releasing.push_back(byte);
            else
                plat::UnlockRange(Fd, byte, 1);
            return true;
        }
        return plat::TryLockRange(Fd, *now, byte, 1);
    }

    // Releases the bytes left to release, each run of them with no byte
    // still held between in one call.
    void Release() {
        std::sort(Releasing.begin(), Releasing.end());
        std::vector<std::int64_t> held;
        for (const THold& hold : Holds)
            held.push_back(hold.Byte);
        std::sort(held.begin(), held.end());
        for (std::size_t first = 0; first < Releasing.size();) {
            const auto nextHeld = std::upper_bound(held.begin(), held.end(), Releasing[first]);
            std::size_t last = first;
            while (last + 1 < Releasing.size() &&
                   (nextHeld == held.end() || Releasing[last + 1] < *nextHeld))
                ++last;
            plat::UnlockRange(Fd, Releasing[first], Releasing[last] - Releasing[first] + 1);
            first = last + 1;
        }
        Releasing.clear();
    }
};

namespace {

// The folder's path absolute and normal, without a trailing delimiter, as
// the folder's notices name it; most paths asked for are so already.
std::string FolderKey(std::string_view text) {
    bool normal = !text.empty() && text.front() == '/';
    for (std::size_t at = 0; normal && at < text.size();) {
        const std::size_t next = std::min(text.find('/', at + 1), text.size());
        const std::string_view part = std::string_view(text).substr(at + 1, next - at - 1);
        normal = !(part.empty() && next < text.size()) && part != "." && part != "..";
        at = next;
    }
    std::string key =
        normal ? std::string(text) : fs::absolute(fs::path(text)).lexically_normal().string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

// The held folders' lock files of this module.
class THeldLockFiles {
public:
    static THeldLockFiles& Instance() {
        static THeldLockFiles files;
        return files;
    }

    // The descriptor of folder's lock file while it stands as opened; none
    // where it was let go (it is then opened anew).
    THeldLockFile* Find(const std::string& folder, bool check) {
        THeldLockFile* file = Standing(folder);
        if (!file || !check)
            return file;
        return Stands(*file, true) ? file : nullptr;
    }

    // Whether file is still the lock file of its folder, as the notices
    // (taken in first when takeNotices) show; else it is let go.
    bool Stands(THeldLockFile& file, bool takeNotices) {
        // Taking the notices in may let it go (its folder gone): it stays
        // until they are taken in.
        ++file.Opens;
        const bool stands =
            plat::EntryStandsSince(file.Folder, file.Mark, kEngineLockFile, takeNotices);
        --file.Opens;
        if (stands && !file.LetGo)
            return true;
        LetGo(file);
        return false;
    }

    // Holds fd, just opened for writing, as folder's lock file.
    THeldLockFile* Hold(std::string folder, int fd) {
        // The notices up to now, the file's own making among them, come
        // before the mark.
        plat::KeptFolderNames(folder);
        // A folder removed while its lock file is held sends no notice of
        // its own going (the open file keeps it), only of its entries': the
        // descriptors no open uses are looked at as the notices now show
        // them, and those whose file is gone, or whose folder is no longer
        // held, are let go.
        std::vector<THeldLockFile*> idle;
        for (const auto& file : files_)
            if (file->Opens == 0 && !file->LetGo)
                idle.push_back(file.get());
        for (THeldLockFile* file : idle)
            if (!plat::FolderNamesKept(file->Folder))
                LetGo(*file);
            else
                Stands(*file, false);
        auto file = std::make_unique<THeldLockFile>();
        file->Mark = plat::MarkFolder(folder);
        file->Folder = std::move(folder);
        file->Fd = fd;
        files_.push_back(std::move(file));
        return files_.back().get();
    }

    void Close(THeldLockFile& file) {
        if (--file.Opens == 0 && file.LetGo)
            Drop(file);
    }

    // Releases what the closes made together left held.
    void ReleaseClosed() {
        for (const auto& file : files_)
            file->Release();
    }

    // Lets go of the descriptors of folder's tree.
    void LetGoTree(const std::string& folder) {
        std::vector<THeldLockFile*> tree;
        for (const auto& file : files_)
            if (const std::string& text = file->Folder.native();
                text.compare(0, folder.size(), folder) == 0 &&
                (text.size() == folder.size() || text[folder.size()] == '/' || folder == "/"))
                tree.push_back(file.get());
        for (THeldLockFile* file : tree)
            LetGo(*file);
    }

private:
    THeldLockFile* Standing(const std::string& folder) const {
        const auto it = std::find_if(files_.begin(), files_.end(), [&](const auto& file) {
            return !file->LetGo && file->Folder.native() == folder;
        });
        return it != files_.end() ? it->get() : nullptr;
    }

    THeldLockFiles() {
        plat::TellWhenFolderTreeForgotten(
            [](const std::string& folder) { Instance().LetGoTree(folder); });
        // A child made by fork shares the parent's descriptions: a lock it
        // took through one would be the parent's, and the bytes held there
        // are the parent's to let go. It opens its own; its copies of the
        // parent's descriptors close as their opens go (which leaves the
        // parent's locks with the parent's descriptors).
        ::pthread_atfork(nullptr, nullptr, [] {
            std::vector<THeldLockFile*> files;
            for (const auto& file : Instance().files_) {
                file->Holds.clear();
                file->Releasing.clear();
                files.push_back(file.get());
            }
            for (THeldLockFile* file : files)
                Instance().LetGo(*file);
        });
    }

    void LetGo(THeldLockFile& file) {
        file.LetGo = true;
        if (file.Opens == 0)
            Drop(file);
    }

    void Drop(THeldLockFile& file) {
        ::close(file.Fd);
        std::erase_if(files_, [&](const auto& held) { return held.get() == &file; });
    }

    std::vector<std::unique_ptr<THeldLockFile>> files_;
};

} // namespace

TLockFile TLockFile::Open(const fs::path& folder, bool create) {
    return Open(folder.native(), create, plat::FolderNamesKept(folder), true);
}

TLockFile TLockFile::OpenToCheck(std::string_view folder, bool create, bool held) {
    return Open(folder, create, held, false);
}

TLockFile TLockFile::Open(std::string_view folder, bool create, bool held, bool check) {
    std::string key;
    if (held) {
        key = FolderKey(folder);
        if (THeldLockFile* file = THeldLockFiles::Instance().Find(key, check)) {
            TLockFile lockFile(file->Fd, true);
            lockFile.held_ = file;
            lockFile.open_ = ++file->LastOpen;
            ++file->Opens;
            return lockFile;
        }
    }
    const std::string path = plat::JoinedPathText(folder, kEngineLockFile);
    const int fd = ::open(path.c_str(), O_RDWR | (create ? O_CREAT : 0) | O_CLOEXEC, 0666);
    if (fd < 0)
        return TLockFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC), false);
    TLockFile lockFile(fd, true);
    if (held) {
        lockFile.held_ = THeldLockFiles::Instance().Hold(std::move(key), fd);
        lockFile.open_ = ++lockFile.held_->LastOpen;
        ++lockFile.held_->Opens;
    }
    return lockFile;
}

bool TLockFile::StandsAsOpened() const {
    return !held_ || THeldLockFiles::Instance().Stands(*held_, false);
}

void TLockFile::Close() {
    if (held_) {
        std::vector<std::int64_t> bytes;
        for (const THeldLockFile::THold& hold : held_->Holds)
            if (hold.Open == open_)
                bytes.push_back(hold.Byte);
        for (const std::int64_t byte : bytes)
            Unlock(byte);
        THeldLockFiles::Instance().Close(*held_);
    } else if (fd_ >= 0) {
        ::close(fd_);
    }
    *this = TLockFile();
}

bool TLockFile::TryLock(plat::TLockKind kind, std::int64_t byte) const {
    if (!held_)
        return plat::TryLockRange(fd_, kind, byte, 1);
    // A byte a close left to release is taken anew, as after its release.
    if (std::erase(held_->Releasing, byte) != 0)
        plat::UnlockRange(held_->Fd, byte, 1);
    if (held_->HeldAgainst(open_, kind, byte))
        return false;
    auto& holds = held_->Holds;
    const auto own = std::find_if(holds.begin(), holds.end(), [&](const THeldLockFile::THold& h) {
        return h.Open == open_ && h.Byte == byte;
    });
    const std::optional<plat::TLockKind> was = held_->Held(byte);
    const std::optional<plat::TLockKind> ownWas =
        own != holds.end() ? std::optional(own->Kind) : std::nullopt;
    if (own != holds.end())
        own->Kind = kind;
    else
        holds.push_back({open_, byte, kind});
    if (held_->Apply(byte, was))
        return true;
    // Refused: this open holds the byte as it did.
    const auto mine = std::find_if(holds.begin(), holds.end(), [&](const THeldLockFile::THold& h) {
        return h.Open == open_ && h.Byte == byte;
    });
    if (ownWas)
        mine->Kind = *ownWas;
    else
        holds.erase(mine);
    return false;
}

void TLockFile::Unlock(std::int64_t byte) const {
    if (!held_) {
        plat::UnlockRange(fd_, byte, 1);
        return;
    }
    const std::optional<plat::TLockKind> was = held_->Held(byte);
    std::erase_if(held_->Holds,
                  [&](const THeldLockFile::THold& h) { return h.Open == open_ && h.Byte == byte; });
    // Fewer holders never ask for more than the description holds.
    held_->Apply(byte, was);
}

bool TLockFile::LockedByOther(plat::TLockKind kind, std::int64_t byte) const {
    return (held_ && held_->HeldAgainst(open_, kind, byte)) ||
           plat::RangeLockedByOther(fd_, kind, byte, 1);
}

TClosingTogether::TClosingTogether() {
    ++ClosingTogether();
}

TClosingTogether::~TClosingTogether() {
    if (--ClosingTogether() == 0)
        THeldLockFiles::Instance().ReleaseClosed();
}

} // namespace pdx
