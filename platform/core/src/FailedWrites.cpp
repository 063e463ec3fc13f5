#include "plat/FailedWrites.h"

#include "PathText.h"
#include "plat/DeferredSync.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace plat {

namespace {

struct TWatches {
    std::mutex Lock;
    std::vector<TFailedWriteWatch*> List;
};

TWatches& Watches() {
    static TWatches watches;
    return watches;
}

} // namespace

void NoteFailedWrite(const std::filesystem::path& file, int error) {
    // Callers go on to report errno themselves.
    const int kept = errno;
    TWatches& watches = Watches();
    {
        const std::lock_guard<std::mutex> lock(watches.Lock);
        const std::string path = watches.List.empty() ? std::string() : CanonicalText(file);
        for (TFailedWriteWatch* watch : watches.List)
            // A file of a folder built to be published is named where it
            // will stand: the user knows that name, not the staging folder's.
            if (watch->failure_.empty() && LiesInTree(path, watch->folder_))
                watch->failure_ = PublishedPath(file).string() + ": " + std::strerror(error);
    }
    errno = kept;
}

TFailedWriteWatch::TFailedWriteWatch(const std::filesystem::path& folder)
    : folder_(CanonicalText(folder)) {
    TWatches& watches = Watches();
    const std::lock_guard<std::mutex> lock(watches.Lock);
    watches.List.push_back(this);
}

TFailedWriteWatch::~TFailedWriteWatch() {
    TWatches& watches = Watches();
    const std::lock_guard<std::mutex> lock(watches.Lock);
    std::erase(watches.List, this);
}

std::string TFailedWriteWatch::Failure() const {
    const std::lock_guard<std::mutex> lock(Watches().Lock);
    return failure_;
}

} // namespace plat
