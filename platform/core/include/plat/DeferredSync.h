// Folders whose files are not synced on every flush but once, whole, by the
// one who made them: a project built in a staging folder that becomes
// visible only through one rename (synced just before it), and a throwaway
// working copy that is never synced. The list lives in the process
// environment, so that every library loaded into the process (each links its
// own copy of the platform) sees the same folders; so does the list of
// descriptors the writers of a staging folder's files keep for its sync. Both
// carry the stamp of the process that set them: a child inherits them, but
// never takes them for its own (a child that believed them would write the
// tables of another run's folders without syncs or journals).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plat {

// Restores, when it goes, the list of deferred folders it found, and closes
// the descriptors kept since for a pass (DeferFileSync) that none has taken.
class TDeferredSyncScope {
public:
    TDeferredSyncScope();
    ~TDeferredSyncScope();
    TDeferredSyncScope(const TDeferredSyncScope&) = delete;
    TDeferredSyncScope& operator=(const TDeferredSyncScope&) = delete;

private:
    std::optional<std::string> previous_;
    std::optional<std::string> previousOwed_;
};

// Files in folder's tree are no longer synced on flush; only inside a
// TDeferredSyncScope, which takes the folder off the list again. A folder
// that is built to be renamed to publishedAs once it is complete names it
// here, so that what its files record of their own name is the final one;
// such a folder, and only such, is synced whole before it is renamed.
void DeferSyncIn(const std::filesystem::path& folder,
                 const std::filesystem::path& publishedAs = {});

// True when file lies in a folder whose syncs are deferred.
bool IsSyncDeferred(const std::filesystem::path& file);
// True when the files inside folder do: it is a folder whose syncs are
// deferred, or lies in one's tree.
bool IsSyncDeferredInside(const std::filesystem::path& folder);

// For a writer about to sync the file it has open as fd: true when file lies
// in a folder whose syncs are deferred, and the sync is to be left out.
// Where that folder is one built to be published, which SyncFolderTree
// syncs whole before it is, a duplicate of fd is kept for that pass, so that
// the pass need not open the file again: one per file, none for a file with
// a lock on it (a duplicate would hold its open's locks past the writer's
// close; whoever locks a file must do so before its first sync), and no more
// than a few hundred.
bool DeferFileSync(int fd, const std::filesystem::path& file);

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
// it returns. A file is synced through the descriptor DeferFileSync kept for
// it, if any, rather than opened again; every descriptor kept for the
// tree's files has been closed when it returns or raises. Raises EWriteError
// naming the first one, in that order, that fails, or a folder that cannot
// be listed.
void SyncFolderTree(const std::filesystem::path& folder, const std::string& leftOut = {});

// Syncs folder's own entry list (a rename into it); errors are dropped.
void SyncFolderEntries(const std::filesystem::path& folder);

} // namespace plat
