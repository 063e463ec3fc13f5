#include "FolderNames.h"

#include <plat/DeferredSync.h>

#include <algorithm>
#include <map>
#include <sys/stat.h>

namespace pdx {

namespace fs = std::filesystem;

namespace {

// What changes when a folder's entries change: its identity and its times.
struct TStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Modified{};
    timespec Changed{};
    bool operator==(const TStamp& other) const {
        return Device == other.Device && Inode == other.Inode &&
               Modified.tv_sec == other.Modified.tv_sec &&
               Modified.tv_nsec == other.Modified.tv_nsec &&
               Changed.tv_sec == other.Changed.tv_sec && Changed.tv_nsec == other.Changed.tv_nsec;
    }
};

bool StampOf(const fs::path& folder, TStamp& stamp) {
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0)
        return false;
    stamp = {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
    return true;
}

struct TListing {
    std::shared_ptr<std::vector<std::string>> Names;
    TStamp Stamp;
};

std::map<std::string, TListing>& Listings() {
    static std::map<std::string, TListing> listings;
    return listings;
}

std::string KeyOf(const fs::path& folder) {
    std::string key = folder.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

bool PrivateFolder(const fs::path& folder) {
    // Deferred syncs are asked for by a file inside the folder.
    return plat::IsSyncDeferred(folder / "_");
}

std::shared_ptr<std::vector<std::string>> List(const fs::path& folder) {
    auto names = std::make_shared<std::vector<std::string>>();
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        names->push_back(it->path().filename().string());
    return names;
}

} // namespace

TFolderNames FolderNames(const fs::path& folder) {
    TStamp stamp;
    if (!PrivateFolder(folder) || !StampOf(folder, stamp))
        return List(folder);
    TListing& listing = Listings()[KeyOf(folder)];
    if (!listing.Names || !(listing.Stamp == stamp)) {
        // Stamped before it is listed: a change meanwhile has it listed again.
        listing.Names = List(folder);
        listing.Stamp = stamp;
    }
    return listing.Names;
}

TFolderChange::TFolderChange(const fs::path& folder) : folder_(folder) {
    if (!PrivateFolder(folder))
        return;
    auto& listings = Listings();
    const auto it = listings.find(KeyOf(folder));
    if (it == listings.end())
        return;
    TStamp stamp;
    tracked_ = StampOf(folder, stamp) && it->second.Stamp == stamp;
    if (!tracked_)
        listings.erase(it);
}

TFolderChange::~TFolderChange() {
    if (!tracked_)
        return;
    auto& listings = Listings();
    const auto it = listings.find(KeyOf(folder_));
    if (it == listings.end())
        return;
    TListing& listing = it->second;
    if (!StampOf(folder_, listing.Stamp)) {
        listings.erase(it);
        return;
    }
    // A listing being walked stays as it was.
    if (listing.Names.use_count() > 1)
        listing.Names = std::make_shared<std::vector<std::string>>(*listing.Names);
    std::vector<std::string>& names = *listing.Names;
    for (const auto& [name, made] : edits_) {
        const auto at = std::find(names.begin(), names.end(), name);
        if (made && at == names.end())
            names.push_back(name);
        else if (!made && at != names.end())
            names.erase(at);
    }
}

} // namespace pdx
