// Folders whose files are not synced on every flush but once, whole, by the
// one who made them: a project built in a staging folder that becomes
// visible only through one rename (synced just before it), and a throwaway
// working copy that is never synced. The list lives in the process
// environment, so that every library loaded into the process (each links its
// own copy of the platform) sees the same folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plat {

// Restores, when it goes, the list of deferred folders it found.
class TDeferredSyncScope {
public:
    TDeferredSyncScope();
    ~TDeferredSyncScope();
    TDeferredSyncScope(const TDeferredSyncScope&) = delete;
    TDeferredSyncScope& operator=(const TDeferredSyncScope&) = delete;

private:
    std::optional<std::string> previous_;
};

// Files in folder's tree are no longer synced on flush; only inside a
// TDeferredSyncScope, which takes the folder off the list again. A folder
// that is built to be renamed to publishedAs once it is complete names it
// here, so that what its files record of their own name is the final one.
void DeferSyncIn(const std::filesystem::path& folder,
                 const std::filesystem::path& publishedAs = {});

// True when file lies in a folder whose syncs are deferred.
bool IsSyncDeferred(const std::filesystem::path& file);

// True when some folder's syncs are deferred: a look at the environment
// only, for callers that would first build a path to ask IsSyncDeferred.
bool AnySyncDeferred();

// Where file will lie once the deferred folder holding it has been renamed
// to the name it is published as (absolute and normal, without a trailing
// delimiter; that name itself for the folder); file as given when no such
// folder holds it.
std::filesystem::path PublishedPath(const std::filesystem::path& file);

// Syncs every file and folder in folder's tree, folder last in their order,
// but a file named leftOut directly in folder (one that goes before the tree
// is published); the syncs themselves run together, and all have ended when
// it returns. Raises EWriteError naming the first one, in that order, that
// fails, or a folder that cannot be listed.
void SyncFolderTree(const std::filesystem::path& folder, const std::string& leftOut = {});

// Syncs folder's own entry list (a rename into it); errors are dropped.
void SyncFolderEntries(const std::filesystem::path& folder);

} // namespace plat
