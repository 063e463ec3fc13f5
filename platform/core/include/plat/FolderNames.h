// The entries of a folder, as the engine looks for a table's files (index,
// blob and validity files, journals, stray temporary files) and the
// case-insensitive resolver for a name spelled in another case.
//
// A folder the run declared private (its syncs deferred: a working copy or a
// staging folder that no other process reaches) keeps its listing from one
// look to the next, kept up to date by the system's notices of the folder's
// changes (inotify): every create, rename and delete there, the engine's own
// and anyone else's in this process or another, is taken in before the next
// look. Every other folder is listed afresh at each look, as it may be on a
// network share, where another machine's change sends no notice; except
// that a folder on a local disk whose entries were left alone for two
// seconds keeps its listing while a stat of it shows the same times (a
// change of its entries after the listing can no longer fall within the
// times' granularity): the engine's open has that stat at hand.
//
// The same notices tell, for such a folder, whether a file there changed
// since a mark (its contents, times or place, by any process of this
// machine): a file unchanged since it was last read or written needs no
// look at its stamp. Notices lost (the system's queue overflowed) or a
// watch gone void every mark taken before. A change through a hard link in
// another folder, or through a writable mapping, sends no notice here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace plat {

using TFolderNames = std::shared_ptr<const std::vector<std::string>>;

// The names of folder's entries, in no order; none for a folder that cannot
// be listed.
TFolderNames FolderNames(const std::filesystem::path& folder);

// A folder as a stat of it shows it: which folder it is, and when its
// entries last changed (every entry made, renamed or removed there sets both
// times to the system's time of the change).
struct TFolderState {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t ModifySeconds = 0;
    std::int64_t ModifyNanoseconds = 0;
    std::int64_t ChangeSeconds = 0;
    std::int64_t ChangeNanoseconds = 0;

    static TFolderState Of(const struct stat& st);
    bool operator==(const TFolderState&) const = default;
};

// The same as FolderNames(folder), state being a stat of folder taken
// before this look. Elsewhere than in a private folder the listing is also
// kept for StandingFolderNames, where state shows a folder on a local disk
// whose modification time lies two seconds or more before now: any later
// change of its entries then gives it another (a change within the times'
// granularity of the listing would not, nor would a network share, whose
// client may answer a stat with times it kept).
TFolderNames FolderNames(const std::filesystem::path& folder, const TFolderState& state);

// The listing kept by FolderNames(folder, state) while folder stands as
// state (a stat of it just now) shows it: the same folder, its entries not
// changed since. None otherwise. Asks the system for nothing.
// Folder is the text of its path.
TFolderNames StandingFolderNames(const std::string& folder, const TFolderState& state);

// Whether folder, on device (its st_dev), lies on a file system of a local
// disk or memory (ext2/3/4, xfs, btrfs, tmpfs, f2fs): one whose times this
// machine's clock sets and a stat reads back as set, to the nanosecond
// where the inodes have room for it (ext4 made with small inodes keeps
// whole seconds). Network shares, FAT and exFAT, and file systems not
// known here answer false. Asked of the system once per device.
bool OnLocalDisk(const std::filesystem::path& folder, std::uint64_t device);

// Whether folder keeps its listing between looks (a private folder): a look
// there asks the system for nothing but the notices of its changes.
bool FolderNamesKept(const std::filesystem::path& folder);

// The listing of folder where it keeps one (FolderNamesKept), else none:
// both of the above in one question.
TFolderNames KeptFolderNames(const std::filesystem::path& folder);

// A point in the notices of a kept folder's changes; empty for a folder that
// keeps no listing (or when the system gives no watch).
struct TFolderMark {
    std::uint64_t Watch = 0;
    std::uint64_t Notice = 0;
    bool Empty() const { return Watch == 0; }
};

// Marks where the notices of folder's changes taken in stand: those still
// waiting count as after the mark (a look at the folder's names takes them
// in first, as one should just before what the mark stands for).
TFolderMark MarkFolder(const std::filesystem::path& folder);

// Whether no notice since mark named any of names (entries of folder);
// when none did, mark moves up to now. False, and mark emptied, when one
// did, when notices were lost since, or when mark is empty. The notices
// waiting are taken in first, unless the caller has just taken them in by a
// look at the folder's names and has since neither changed the folder nor
// taken a lock (takeNotices false).
bool UnchangedSince(const std::filesystem::path& folder, TFolderMark& mark,
                    const std::vector<std::string>& names, bool takeNotices = true);

// Whether the entry name of folder, one that keeps its listing (the caller
// has asked FolderNamesKept), is still the one that stood there at mark:
// listed, and no notice since mark named it; the notices waiting are taken
// in first, unless the caller has just taken them in by a look at the
// folder's names (takeNotices false). False, and mark emptied, otherwise.
bool EntryStandsSince(const std::filesystem::path& folder, TFolderMark& mark,
                      const std::string& name, bool takeNotices = true);

// Forgets what this module keeps of folder and of the folders below it,
// once they are gone from their place (moved away or removed): their
// listings and their watches, which the system then retires in the
// background rather than when the process ends. A later look watches anew.
void ForgetFolderTree(const std::filesystem::path& folder);

// Has tell called with a folder's path (absolute and normal) whenever what
// this module keeps of that folder's tree is dropped: by ForgetFolderTree,
// or when the notices show the folder gone from its place. A unit that keeps
// something of a folder for as long as it stands there lets it go then.
// Called from the notices' intake: tell asks this module nothing.
void TellWhenFolderTreeForgotten(void (*tell)(const std::string& folder));

// Renames folder's entry from to to, as std::filesystem::rename does (ec
// says why it failed). In a kept folder the entry moved in is not a change
// for UnchangedSince: it keeps what was noticed of it under its old name.
void RenameOwnEntry(const std::filesystem::path& folder, const std::string& from,
                    const std::string& to, std::error_code& ec);

} // namespace plat
