/*
 * Wraps libzip, bound at run time, to build, read, tag, delete from and unpack zip archives on
 * disk. TZipKit holds one open archive handle and a list of its live items (items_), which
 * LoadItems rebuilds after every change so that positions and tags follow libzip's indexes. Save
 * writes the archive and reopens it. AddOneFile reports failures through OnProcessItemFailure
 * instead of throwing. Extraction tags items by mask and checks size bounds and free space up
 * front; ExtractItem then writes each item to a temporary file and renames it over its target,
 * with TExtractPlaces keeping targets inside the base folder and matching existing names without
 * regard to case.
 */
#include "pzip/ZipKit.h"

#include "plat/DeferredSync.h"
#include "plat/DynLib.h"
#include "plat/Files.h"
#include "plat/FolderNames.h"
#include "plat/Stream.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace fs = std::filesystem;

namespace pzip {
namespace {

// Brings every file written on the file system of file to the disk (nothing
// while the syncs of file are deferred); answers 0 or the errno.
int SyncFileSystem(const fs::path& file) {
    // While syncs are deferred for this file, nothing is flushed and success is reported.
    if (plat::IsSyncDeferred(file))
        return 0;
    const int fd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // errno is captured before close, which could overwrite it.
    const int code = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return code;
}

// libzip, loaded when the first archive is opened: a run that opens none
// (a conversion) does not pay the loader's binding of libzip and of the
// libraries it brings (among them the cryptography library).
class TZipLibrary {
public:
    // Each pointer takes the exact type of the libzip header's declaration through decltype, so a
    // call with wrong arguments fails to compile; the constructor either sets every one or throws.
    decltype(&::zip_close) Close = nullptr;
    decltype(&::zip_delete) Delete = nullptr;
    decltype(&::zip_discard) Discard = nullptr;
    decltype(&::zip_error_code_zip) ErrorCodeZip = nullptr;
    decltype(&::zip_error_fini) ErrorFini = nullptr;
    decltype(&::zip_error_init_with_code) ErrorInitWithCode = nullptr;
    decltype(&::zip_error_strerror) ErrorStrerror = nullptr;
    decltype(&::zip_fclose) Fclose = nullptr;
    decltype(&::zip_file_add) FileAdd = nullptr;
    decltype(&::zip_file_get_error) FileGetError = nullptr;
    decltype(&::zip_file_get_external_attributes) FileGetExternalAttributes = nullptr;
    decltype(&::zip_file_set_mtime) FileSetMtime = nullptr;
    decltype(&::zip_fopen_index) FopenIndex = nullptr;
    decltype(&::zip_fread) Fread = nullptr;
    decltype(&::zip_get_error) GetError = nullptr;
    decltype(&::zip_get_num_entries) GetNumEntries = nullptr;
    decltype(&::zip_open) Open = nullptr;
    decltype(&::zip_register_progress_callback_with_state) RegisterProgressCallbackWithState =
        nullptr;
    decltype(&::zip_source_file) SourceFile = nullptr;
    decltype(&::zip_source_free) SourceFree = nullptr;
    decltype(&::zip_stat_index) StatIndex = nullptr;

    // Loads the installed library named by ZT_LIBZIP_SONAME and binds all 21 pointers; any symbol
    // that cannot be found throws EZipError, so a constructed object never holds a null pointer.
    TZipLibrary() {
        if (!library_.LoadInstalled(ZT_LIBZIP_SONAME))
            throw EZipError("Cannot load the zip library: " + library_.LastError());
        Bind(Close, "zip_close");
        Bind(Delete, "zip_delete");
        Bind(Discard, "zip_discard");
        Bind(ErrorCodeZip, "zip_error_code_zip");
        Bind(ErrorFini, "zip_error_fini");
        Bind(ErrorInitWithCode, "zip_error_init_with_code");
        Bind(ErrorStrerror, "zip_error_strerror");
        Bind(Fclose, "zip_fclose");
        Bind(FileAdd, "zip_file_add");
        Bind(FileGetError, "zip_file_get_error");
        Bind(FileGetExternalAttributes, "zip_file_get_external_attributes");
        Bind(FileSetMtime, "zip_file_set_mtime");
        Bind(FopenIndex, "zip_fopen_index");
        Bind(Fread, "zip_fread");
        Bind(GetError, "zip_get_error");
        Bind(GetNumEntries, "zip_get_num_entries");
        Bind(Open, "zip_open");
        Bind(RegisterProgressCallbackWithState, "zip_register_progress_callback_with_state");
        Bind(SourceFile, "zip_source_file");
        Bind(SourceFree, "zip_source_free");
        Bind(StatIndex, "zip_stat_index");
    }

private:
    // Fills function with the named symbol through TDynLib::Bind and turns a failure into an
    // EZipError that names the symbol.
    template <typename F> void Bind(F& function, const char* name) {
        if (!library_.Bind(function, name))
            throw EZipError(std::string("The zip library has no ") + name);
    }

    // Keeps the loaded library open for as long as this object lives; as the static in Zip(), that
    // is the rest of the run.
    plat::TDynLib library_;
};

// The library, loaded on the first call; a failed load is tried again at the
// next call.
const TZipLibrary& Zip() {
    // A function-local static is initialised once and thread-safely; an exception from the
    // constructor leaves it uninitialised, which is why the next call tries again.
    static const TZipLibrary library;
    return library;
}

// Bit of AddFiles' searchAttr that lets hidden files be added; hidden subfolders are skipped while
// recursing regardless of it.
constexpr int kHiddenAttribute = 2;

std::string Normalised(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Splits on both separators, and the appended slash flushes the last part. Empty parts are kept,
// so "a//b/" gives "a", "", "b", "" and "a\..\x" gives "a", "..", "x".
std::vector<std::string> PathParts(const std::string& name) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : name + "/") {
        if (c == '/' || c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

// The item's path below the base folder, or nothing when the item could land
// outside it: an absolute path, a drive, or a ".." part.
std::optional<fs::path> SafeRelativePath(const std::string& name) {
    // A leading separator of either kind makes the name absolute; an empty name has no path at
    // all.
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return std::nullopt;
    const std::vector<std::string> parts = PathParts(name);
    fs::path relative;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // Any ".." is refused, even one that a later part would cancel: "a/../b" is rejected
        // rather than resolved.
        if (part == "..")
            return std::nullopt;
        // Only the first part is checked for a drive, as in "C:/x"; a colon later in the name is
        // kept.
        if (i == 0 && part.size() >= 2 && part[1] == ':')
            return std::nullopt;
        // Empty and "." parts are dropped, so "./a//b" yields "a/b".
        if (part.empty() || part == ".")
            continue;
        relative /= part;
    }
    // A name made only of separators and dots, such as "./", leaves nothing and is refused.
    if (relative.empty())
        return std::nullopt;
    return relative;
}

// Whether inner lies in outer (both canonical).
bool LiesWithin(const fs::path& inner, const fs::path& outer) {
    // Walks outer component by component; inner must repeat each of them in order. With outer
    // /o/b, both /o/b/c and /o/b pass, while /o fails and so does /o/bc, because whole components
    // are compared.
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return false;
    return true;
}

fs::perms NewFilePermissions() {
    // umask can only be read by setting it, so it is set to zero and restored at once. With mask
    // 022 the result is 0644, the same mode open with 0666 would give.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<fs::perms>(0666 & ~mask);
}

// Text of the last error recorded on the archive handle.
std::string ZipErrorText(zip_t* archive) {
    return Zip().ErrorStrerror(Zip().GetError(archive));
}

// An item failure carried from the step that failed to the report.
struct TItemFailure {
    // Both values go unchanged to OnProcessItemFailure: Code is an errno for file steps, a libzip
    // error code for Zip, and 0 where no code applies.
    TErrorClass ErrorClass;
    int Code;
};

} // namespace

// Where the items of one extraction go: the base folder, resolved and made
// canonical once, and each folder's entries, listed when an item first goes
// there and kept up to date with the files the extraction puts there.
class TZipKit::TExtractPlaces {
public:
    // base_ falls back to the given path when it cannot be resolved, and canonical() reports into
    // baseError_ instead of throwing, so a bad base fails each item later rather than failing the
    // constructor. baseError_ is declared before canonicalBase_, so it already exists when
    // canonical writes into it; reordering these fields would break that.
    explicit TExtractPlaces(const fs::path& baseDirectory)
        : base_(plat::ResolveExisting(baseDirectory).value_or(baseDirectory)),
          canonicalBase_(fs::canonical(base_, baseError_)) {}

    const fs::path& Base() const { return base_; }
    // The base folder made canonical; raises the item failure when it cannot be.
    const fs::path& CanonicalBase() const {
        // The failure is raised per item, so every tagged file is reported with the same code.
        if (baseError_)
            throw TItemFailure{TErrorClass::FileCreate, baseError_.value()};
        return canonicalBase_;
    }

    // The entry of folder that name denotes without regard to case, else name.
    std::string EntryFor(const fs::path& folder, const std::string& name) {
        // Lists the folder on first use. With "t7.db" present, the name "T7.DB" maps to "t7.db",
        // so the item overwrites that file instead of adding a second one.
        TListing& listing = ListingOf(folder);
        const auto found = listing.find(plat::FoldedFileName(name));
        return found == listing.end() ? name : found->second;
    }
    // Records that name now stands in folder.
    void Added(const fs::path& folder, const std::string& name) {
        // emplace leaves an existing entry untouched, so the spelling first recorded for a folded
        // name stays.
        ListingOf(folder).emplace(plat::FoldedFileName(name), name);
    }

private:
    // A folder's entries by their folded names; where several fold alike,
    // the first in sorted order, as the resolver takes it.
    using TListing = std::unordered_map<std::u32string, std::string>;

    // A folder is listed only when its listing is first made; if FolderNames fails, the listing
    // stays empty and is not tried again during this extraction.
    TListing& ListingOf(const fs::path& folder) {
        const auto [at, made] = listings_.try_emplace(folder);
        if (made)
            if (const plat::TFolderNames names = plat::FolderNames(folder))
                for (const std::string& name : *names) {
                    const auto [entry, added] =
                        at->second.emplace(plat::FoldedFileName(name), name);
                    // Keeps the smaller of names that fold alike: between "b.txt" and "B.txt",
                    // "B.txt" wins because uppercase letters sort first.
                    if (!added && name < entry->second)
                        entry->second = name;
                }
        return at->second;
    }

    fs::path base_;
    std::error_code baseError_;
    fs::path canonicalBase_;
    // Keyed by the folder path as given, so the same folder reached by two spellings is listed
    // twice.
    std::map<fs::path, TListing> listings_;
};

// Closing discards unsaved changes; nothing is written unless Save was called.
TZipKit::~TZipKit() {
    CloseArchive();
}

void TZipKit::CheckOpen() const {
    if (!archive_)
        throw EZipError("No archive is open");
}

void TZipKit::OpenArchive(const fs::path& fileName) {
    // An archive that was open before is discarded along with its unsaved changes.
    CloseArchive();
    fileName_ = plat::ResolveForCreate(fileName);
    int error = 0;
    // ZIP_CREATE makes a missing file a new, empty archive that is written only on Save; an
    // existing file that is not an archive fails here.
    archive_ = Zip().Open(fileName_.c_str(), ZIP_CREATE, &error);
    if (!archive_) {
        // On failure libzip gives only a code, so a zip_error_t is built around it to get the text
        // and then released.
        zip_error_t zipError;
        Zip().ErrorInitWithCode(&zipError, error);
        const std::string text = Zip().ErrorStrerror(&zipError);
        Zip().ErrorFini(&zipError);
        throw EZipError("Cannot open archive " + fileName_.string() + ": " + text);
    }
    LoadItems();
}

void TZipKit::CloseArchive() {
    // zip_discard frees the handle without writing anything.
    if (archive_)
        Zip().Discard(archive_);
    archive_ = nullptr;
    // Clearing items_ also drops the tags, so OpenArchive, which closes first, starts with none.
    items_.clear();
}

void TZipKit::LoadItems() {
    // Tags are carried over by libzip index because items_ is rebuilt from scratch.
    std::vector<std::uint64_t> tagged;
    for (const TEntry& entry : items_)
        if (entry.Item.Tagged)
            tagged.push_back(entry.Index);
    items_.clear();
    // The count includes entries deleted since the last Save; their stat fails and they are
    // skipped, so positions in items_ can differ from Index.
    const zip_int64_t count = Zip().GetNumEntries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (Zip().StatIndex(archive_, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            continue; // deleted
        TEntry entry;
        entry.Index = static_cast<std::uint64_t>(i);
        entry.Item.FileName = stat.name ? stat.name : "";
        // A size that libzip cannot give counts as 0.
        entry.Item.UncompressedSize = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        // A trailing slash or backslash marks a folder entry.
        entry.Item.Directory = !entry.Item.FileName.empty() && (entry.Item.FileName.back() == '/' ||
                                                                entry.Item.FileName.back() == '\\');
        entry.Item.Tagged = std::find(tagged.begin(), tagged.end(), entry.Index) != tagged.end();
        items_.push_back(std::move(entry));
    }
}

std::string TZipKit::StoredName(const fs::path& relative) const {
    // Stripping the path keeps only the last part: "Sub/c.db" is stored as "c.db".
    if (StoreOptions & soStripPath)
        return relative.filename().string();
    fs::path stored;
    for (const fs::path& part : relative) {
        const std::string text = part.string();
        // Only whole "." and ".." parts are dropped, so "../a" is stored as "a".
        if ((StoreOptions & soRemoveDots) && (text == "." || text == ".."))
            continue;
        // soStripDrive drops the root "/" of an absolute path, so "/srv/a" becomes "srv/a".
        if ((StoreOptions & soStripDrive) && text == "/")
            continue;
        stored /= part;
    }
    // generic_string gives forward slashes on every platform.
    return stored.generic_string();
}

// Files in folder that match mask come first, then those of each non-hidden subfolder in listing
// order. Hidden subfolders are skipped even when withHidden is set, and the mask applies only to
// files, never to the choice of which folders to enter.
std::vector<fs::path> TZipKit::FindFiles(const fs::path& folder, const std::string& mask,
                                         bool recurse, bool withHidden) {
    std::vector<fs::path> files;
    const fs::path resolved = plat::ResolveExisting(folder).value_or(folder);
    for (const plat::TFileEntry& entry : plat::ListFolder(resolved, mask))
        if (!entry.Directory && (withHidden || !entry.Hidden))
            files.push_back(resolved / entry.Name);
    if (!recurse)
        return files;
    for (const plat::TFileEntry& entry : plat::ListFolder(resolved, "*")) {
        if (!entry.Directory || entry.Hidden)
            continue;
        const std::vector<fs::path> inner =
            FindFiles(resolved / entry.Name, mask, true, withHidden);
        files.insert(files.end(), inner.begin(), inner.end());
    }
    return files;
}

bool TZipKit::MatchesFileMask(const std::string& fileName, const std::string& mask) {
    const std::string name = Normalised(fileName);
    const std::string pattern = Normalised(mask);
    if (pattern.find('/') != std::string::npos)
        return plat::MatchesMask(name, pattern);
    // Searching from size-2 skips a trailing slash so that a folder entry's own name is taken:
    // "Sub/Deeper/" finds the slash at 3 and gives "Deeper/", which is trimmed below to "Deeper".
    const std::size_t slash = name.rfind('/', name.empty() ? 0 : name.size() - 2);
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!last.empty() && last.back() == '/')
        last.pop_back();
    return plat::MatchesMask(last, pattern);
}

void TZipKit::AddFiles(const std::string& fileMask, int searchAttr) {
    CheckOpen();
    const std::string mask = Normalised(fileMask);
    // The mask splits at its last slash into a folder below the base and a file pattern: "Sub\*.*"
    // gives the folder base/Sub and the pattern "*.*".
    const std::size_t slash = mask.rfind('/');
    const fs::path folder =
        slash == std::string::npos ? baseDirectory_ : baseDirectory_ / mask.substr(0, slash);
    const std::string namePart = slash == std::string::npos ? mask : mask.substr(slash + 1);
    // Stored names are taken relative to the resolved base, the same resolution FindFiles applies
    // to the folders whose paths it returns.
    const fs::path base = plat::ResolveExisting(baseDirectory_).value_or(baseDirectory_);
    for (const fs::path& file : FindFiles(folder, namePart, (StoreOptions & soRecurse) != 0,
                                          (searchAttr & kHiddenAttribute) != 0))
        AddOneFile(file, StoredName(file.lexically_relative(base)));
    // Reloaded once after all files rather than after each one, so items_ then shows every added
    // item.
    LoadItems();
}

void TZipKit::AddFile(const fs::path& relative) {
    CheckOpen();
    // The file is read from its resolved path, while the stored name comes from relative as given.
    const fs::path file = plat::ResolveForCreate(baseDirectory_ / relative);
    AddOneFile(file, StoredName(relative));
    LoadItems();
}

// Failures are reported through ProcessItemFailure and then return, so one bad file does not stop
// AddFiles.
void TZipKit::AddOneFile(const fs::path& file, const std::string& storedName) {
    TZipItem item;
    item.FileName = storedName;
    struct stat info {};
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // Only regular files go to libzip. A folder, another kind of file, or an fstat failure is
    // reported as EISDIR; an open failure is reported with its errno.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int code = fd < 0 ? errno : EISDIR;
        if (fd >= 0)
            ::close(fd);
        ProcessItemFailure(item, TProcessType::Add, TErrorClass::FileOpen, code);
        return;
    }
    ::close(fd);
    // zip_source_file reads the file only when the archive is written, so the file must still
    // exist at Save.
    zip_source_t* source = Zip().SourceFile(archive_, file.c_str(), 0, -1);
    const zip_int64_t index =
        source ? Zip().FileAdd(archive_, storedName.c_str(), source, ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
        // The source is freed here only because zip_file_add failed; on success the archive owns
        // it.
        if (source)
            Zip().SourceFree(source);
        ProcessItemFailure(item, TProcessType::Add, TErrorClass::Zip,
                           Zip().ErrorCodeZip(Zip().GetError(archive_)));
        return;
    }
    // The item keeps the file's modification time rather than the time of the Save.
    Zip().FileSetMtime(archive_, static_cast<zip_uint64_t>(index), info.st_mtime, 0);
}

// Adds to the current tags; items that do not match keep their state.
void TZipKit::TagItems(const std::string& mask) {
    for (TEntry& entry : items_)
        if (MatchesFileMask(entry.Item.FileName, mask))
            entry.Item.Tagged = true;
}

void TZipKit::UntagItems(const std::string& mask) {
    for (TEntry& entry : items_)
        if (MatchesFileMask(entry.Item.FileName, mask))
            entry.Item.Tagged = false;
}

void TZipKit::ClearTags() {
    for (TEntry& entry : items_)
        entry.Item.Tagged = false;
}

// Tags exactly the items that match mask, dropping any earlier tags.
void TZipKit::ExtractFiles(const std::string& mask) {
    ClearTags();
    TagItems(mask);
    ExtractTaggedItems();
}

// For 3000 items, done 30 gives 1 % against 0 % for 29 and is reported, while done 31 is not. done
// == total always reports 100, so each whole percent from 1 to 100 is reported once.
void TZipKit::ReportProgress(int done, int total) {
    // Told only when the percentage moves: many small items would otherwise
    // cost a progress display each.
    if (OnArchiveProgress && total > 0 &&
        (done == total || done * 100LL / total != (done - 1) * 100LL / total))
        OnArchiveProgress(static_cast<int>(done * 100LL / total));
}

void TZipKit::ExtractTaggedItems() {
    CheckOpen();
    // These pointers into items_ stay valid because nothing below reloads the list.
    std::vector<const TEntry*> tagged;
    std::uintmax_t needed = 0;
    for (const TEntry& entry : items_)
        if (entry.Item.Tagged) {
            tagged.push_back(&entry);
            // A negative size counts as 0 in the sum.
            needed +=
                static_cast<std::uintmax_t>(std::max<std::int64_t>(0, entry.Item.UncompressedSize));
        }
    // Nothing is written when an item is larger than allowed, or when the
    // items would not fit.
    const auto tooLarge = [this](const TEntry* entry) {
        // A limit of 0 or less means there is no bound.
        return ItemSizeLimit > 0 && entry->Item.UncompressedSize > ItemSizeLimit;
    };
    if (std::any_of(tagged.begin(), tagged.end(), tooLarge)) {
        for (const TEntry* entry : tagged)
            if (tooLarge(entry))
                ProcessItemFailure(entry->Item, TProcessType::Extract, TErrorClass::TooLarge, 0);
        // When any item is too large, the items that would fit are not extracted either.
        return;
    }
    TExtractPlaces places(baseDirectory_);
    std::error_code error;
    // Free space is measured where the base folder is; if it cannot be measured, extraction goes
    // ahead unchecked.
    const fs::space_info space = fs::space(places.Base(), error);
    // Every tagged item then fails with ENOSPC, not only the ones that would not fit.
    if (!error && needed > space.available) {
        for (const TEntry* entry : tagged)
            ProcessItemFailure(entry->Item, TProcessType::Extract, TErrorClass::FileCreate, ENOSPC);
        return;
    }
    std::vector<const TEntry*> extracted;
    fs::path written;
    for (std::size_t i = 0; i < tagged.size(); ++i) {
        // A failure ends only its own item; the rest are still tried.
        try {
            // An empty path means no file was written (a folder item), so the item is neither
            // synced nor reported below.
            if (const fs::path file = ExtractItem(*tagged[i], places); !file.empty()) {
                written = file;
                extracted.push_back(tagged[i]);
            }
        } catch (const TItemFailure& failure) {
            ProcessItemFailure(tagged[i]->Item, TProcessType::Extract, failure.ErrorClass,
                               failure.Code);
        }
        // Progress counts items, failed ones included.
        ReportProgress(static_cast<int>(i + 1), static_cast<int>(tagged.size()));
    }
    // One sync on the file system of the last file written. If it fails, every item written in
    // this call is reported with its code, and the files are left in place.
    if (const int code = written.empty() ? 0 : SyncFileSystem(written); code != 0)
        for (const TEntry* entry : extracted)
            ProcessItemFailure(entry->Item, TProcessType::Extract, TErrorClass::FileCreate, code);
}

// Writes the item to a new file beside its target and renames it over the
// target, so that a damaged item never leaves half a file.
fs::path TZipKit::ExtractItem(const TEntry& entry, TExtractPlaces& places) {
    // For items made on Unix, the upper 16 bits of the external attributes hold the Unix mode, so
    // a symbolic link item is refused before anything is made.
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (Zip().FileGetExternalAttributes(archive_, entry.Index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
        throw TItemFailure{TErrorClass::UnsafePath, 0};
    const auto stored = SafeRelativePath(entry.Item.FileName);
    if (!stored)
        throw TItemFailure{TErrorClass::UnsafePath, 0};
    const bool restorePath = (ExtractOptions & eoRestorePath) != 0;
    const bool createDirs = (ExtractOptions & eoCreateDirs) != 0;
    const fs::path& base = places.Base();
    // Taken before any work, so a base that cannot be made canonical fails the item here.
    const fs::path& canonicalBase = places.CanonicalBase();
    std::error_code error;

    if (entry.Item.Directory) {
        // Folder items are made only when both options are set; otherwise they are passed over
        // without a report.
        if (restorePath && createDirs) {
            const fs::path folder = plat::ResolveForCreate(base / *stored);
            fs::create_directories(folder, error);
            if (error)
                throw TItemFailure{TErrorClass::FileCreate, error.value()};
            // Checked after creating, because a folder already on the path may be a link leading
            // out; a canonical error gives an empty path, which fails the check.
            if (!LiesWithin(fs::canonical(folder, error), canonicalBase))
                throw TItemFailure{TErrorClass::UnsafePath, 0};
        }
        return {};
    }

    // Without eoRestorePath, or for a name with no folder, the file goes straight into the base:
    // "Sub/Deeper/c.txt" lands as base/c.txt.
    const fs::path folder = restorePath && stored->has_parent_path()
                                ? plat::ResolveForCreate(base / stored->parent_path())
                                : base;
    const std::string name = stored->filename().string();
    // A folder that does not exist is an ENOENT failure unless eoCreateDirs allows creating it.
    if (!fs::is_directory(folder)) {
        if (!createDirs)
            throw TItemFailure{TErrorClass::FileCreate, ENOENT};
        fs::create_directories(folder, error);
        if (error)
            throw TItemFailure{TErrorClass::FileCreate, error.value()};
    }
    const fs::path canonicalFolder = fs::canonical(folder, error);
    // The canonical form resolves links along the path, so a folder that is, or passes through, a
    // link to outside the base is refused.
    if (error || !LiesWithin(canonicalFolder, canonicalBase))
        throw TItemFailure{TErrorClass::UnsafePath, 0};
    // Uses the name as it already stands in the folder when one differs only in case, so that file
    // is replaced.
    const fs::path target = folder / places.EntryFor(folder, name);
    const fs::file_status existing = fs::symlink_status(target, error);
    // An existing link or folder at the target is refused rather than written through or over; a
    // target that does not exist yet is accepted.
    if (fs::is_symlink(existing) || fs::is_directory(existing))
        throw TItemFailure{TErrorClass::UnsafePath, 0};

    zip_file_t* file = Zip().FopenIndex(archive_, entry.Index, 0);
    if (!file)
        throw TItemFailure{TErrorClass::Zip, Zip().ErrorCodeZip(Zip().GetError(archive_))};
    // The temporary file is made in the target's own folder, so the rename below stays on one file
    // system; mkstemp replaces the X's and creates the file readable and writable by its owner
    // only.
    std::string pattern = (canonicalFolder / ".~zip-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        const int code = errno;
        Zip().Fclose(file);
        throw TItemFailure{TErrorClass::FileCreate, code};
    }
    // Reads go 64 KiB at a time.
    std::vector<char> buffer(1 << 16);
    zip_int64_t got = 0;
    std::int64_t written = 0;
    bool ok = true;
    TItemFailure failure{TErrorClass::Zip, 0};
    // The stream writes all of each piece, however little one call takes; it
    // has a descriptor of its own, so that closing fd still tells whether
    // the file's data could be written.
    plat::TFileStream out(pattern, ::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    // A write failure clears ok, which ends the loop before the next read.
    while (ok && (got = Zip().Fread(file, buffer.data(), buffer.size())) > 0) {
        written += got;
        // More than the item said it holds: its size was not what decided
        // whether it fits.
        if (written > entry.Item.UncompressedSize) {
            // For example, an item that claims 4000 bytes but yields 5000 fails as soon as written
            // passes 4000, before those bytes are written.
            ok = false;
            failure = {TErrorClass::Zip, ZIP_ER_INCONS};
            break;
        }
        if (out.Write(buffer.data(), got) != got) {
            ok = false;
            failure = {TErrorClass::FileCreate, errno};
        }
        // written never exceeds the size at this point, so the percentage stays between 0 and 100.
        if (OnArchiveItemProgress && entry.Item.UncompressedSize > 0)
            OnArchiveItemProgress(entry.Item,
                                  static_cast<int>(written * 100 / entry.Item.UncompressedSize));
    }
    // A negative read is a libzip error on the item, such as damaged data, and is reported with
    // the item's own error code.
    if (ok && got < 0) {
        ok = false;
        failure = {TErrorClass::Zip, Zip().ErrorCodeZip(Zip().FileGetError(file))};
    }
    Zip().Fclose(file);
    // close can report a write error that the writes did not; it counts only when nothing failed
    // before.
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = {TErrorClass::FileCreate, errno};
    }
    if (ok) {
        zip_stat_t stat;
        // The file gets the permissions that open with 0666 would give under the umask; a failure
        // here is ignored.
        fs::permissions(pattern, NewFilePermissions(), error);
        if (Zip().StatIndex(archive_, entry.Index, 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_MTIME)) {
            // Access and modification times are both set to the item's time in whole seconds; a
            // failure is ignored.
            const timespec times[2] = {{stat.mtime, 0}, {stat.mtime, 0}};
            ::utimensat(AT_FDCWD, pattern.c_str(), times, 0);
        }
        // rename replaces the target in one step, so no reader ever sees a partial file.
        if (::rename(pattern.c_str(), target.c_str()) != 0) {
            ok = false;
            failure = {TErrorClass::FileCreate, errno};
        }
    }
    if (!ok) {
        ::unlink(pattern.c_str());
        throw failure;
    }
    // Recorded so that a later item in this extraction with the same folded name replaces this
    // file.
    places.Added(folder, target.filename().string());
    if (OnArchiveItemProgress)
        OnArchiveItemProgress(entry.Item, 100);
    return target;
}

// zip_delete only marks items; they leave the file at Save, while LoadItems drops them from items_
// at once.
void TZipKit::DeleteTaggedItems() {
    CheckOpen();
    for (const TEntry& entry : items_)
        if (entry.Item.Tagged && Zip().Delete(archive_, entry.Index) != 0)
            ProcessItemFailure(entry.Item, TProcessType::Delete, TErrorClass::Zip,
                               Zip().ErrorCodeZip(Zip().GetError(archive_)));
    LoadItems();
}

void TZipKit::Save() {
    CheckOpen();
    const bool empty = items_.empty();
    // The callback is called in steps of 0.01 and passes libzip's progress fraction to
    // OnArchiveProgress as a whole percent; this kit is the state pointer it gets back.
    Zip().RegisterProgressCallbackWithState(
        archive_, 0.01,
        [](zip_t*, double progress, void* kit) {
            auto* self = static_cast<TZipKit*>(kit);
            if (self->OnArchiveProgress)
                self->OnArchiveProgress(static_cast<int>(progress * 100));
        },
        nullptr, this);
    // On failure zip_close leaves the handle open and unchanged, so archive_ still holds it, and
    // the callback, which points to this kit, is removed.
    if (Zip().Close(archive_) != 0) {
        const std::string text = ZipErrorText(archive_);
        Zip().RegisterProgressCallbackWithState(archive_, 0, nullptr, nullptr, nullptr);
        throw EZipError("Cannot write archive " + fileName_.string() + ": " + text);
    }
    // On success zip_close has freed the handle.
    archive_ = nullptr;
    // libzip writes no file for an archive without items; an empty archive
    // still exists as its end record.
    if (empty && !fs::exists(fileName_)) {
        // The bytes after the signature are zero-initialised.
        const char endRecord[22] = {'P', 'K', 5, 6};
        const int fd = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        const bool written =
            fd >= 0 && plat::TFileStream(fileName_, fd).Write(endRecord, sizeof endRecord) ==
                           static_cast<std::int64_t>(sizeof endRecord);
        if (!written)
            throw EZipError("Cannot write archive " + fileName_.string());
    }
    // Reopening rebuilds items_ from the written file; tags are not kept across a Save.
    OpenArchive(fileName_);
}

void TZipKit::ProcessItemFailure(const TZipItem& item, TProcessType action, TErrorClass errorClass,
                                 int errorCode) {
    // Without a handler, failures go unreported.
    if (OnProcessItemFailure)
        OnProcessItemFailure(item, action, errorClass, errorCode);
}

} // namespace pzip
