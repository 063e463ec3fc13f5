/*
 * File and folder helpers built on std::filesystem, POSIX calls and the plat file layer. They
 * delete files and folder trees while leaving read-only files in place, measure folders, and
 * locate the program, the module and a per-process temp folder. They also open file streams after
 * existence and read-only checks. TTempDirStream works on a temporary copy: writes go to the copy,
 * and when the stream is destroyed without a failure or a new exception, the copy replaces the
 * file by rename. Paths pass through plat::ResolveExisting, so existing names are used as spelt on
 * disk.
 */
#include "qarn/L_FileUtils.h"

#include "plat/Exceptions.h"
#include "plat/Files.h"
#include "plat/Settings.h"
#include "qarn/L_DirReader.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qarn {
namespace {

fs::path Resolved(const fs::path& path) {
    return plat::ResolveExisting(path).value_or(path);
}

bool IsReadOnly(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A status error counts as writable, so the removal is attempted and its own result decides.
    return !error && (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Deletes one file. As on the file systems the projects come from, a
// read-only file is not deleted.
bool DeleteOneFile(const fs::path& file) {
    if (IsReadOnly(file))
        return false;
    std::error_code error;
    return fs::remove(file, error) && !error;
}

// The running deliverable's file; empty when it cannot be told.
fs::path ModuleFile() {
    Dl_info info{};
    // dladdr on a function of this file names the shared object that contains it, not necessarily
    // the main program.
    if (dladdr(reinterpret_cast<void*>(&ModuleFile), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

// The running deliverable's file name up to its first ".", e.g. "ZTS_DB51".
std::string ModuleBaseName() {
    const std::string name = ModuleFile().filename().string();
    const std::string base = name.substr(0, name.find('.'));
    // An empty name, or one starting with '.', gives "module".
    return base.empty() ? "module" : base;
}

// Owner is the process id the path was made for, which lets a forked child tell that the inherited
// path is not its own.
struct TModuleTempFolder {
    fs::path Path;
    pid_t Owner = 0;
    // Removes the folder when the deliverable unloads.
    ~TModuleTempFolder() { DeleteModuleTempFolder(); }
};

TModuleTempFolder& ModuleTempFolderState() {
    static TModuleTempFolder state;
    return state;
}

[[noreturn]] void RaiseNotFound(const fs::path& fileName) {
    throw plat::EFOpenError("Could not open file. File " + fileName.string() + " not found.");
}

// The file to open under mode, as spelt on disk, after the library's checks:
// a read-only file cannot be opened for writing, and only fmCreate makes a
// file that does not exist.
fs::path CheckedFileName(const fs::path& fileName, std::uint32_t mode) {
    const auto existing = plat::ResolveExisting(fileName);
    if (existing && plat::ModeWrites(mode) && IsReadOnly(*existing))
        throw plat::EFOpenError("Can not write to file. File " + fileName.string() +
                                " is readonly.");
    if (existing)
        return *existing;
    if (mode != plat::fmCreate)
        RaiseNotFound(fileName);
    return plat::ResolveForCreate(fileName);
}

// Permissions a newly created file gets: 0666 less the process's umask.
fs::perms NewFilePermissions() {
    // umask can only be read by setting it, so it is set to 0 and restored at once. For example, a
    // mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<fs::perms>(0666 & ~mask);
}

// A new empty file with a unique name from Pattern's "XXXXXX"; empty on failure.
fs::path MakeUniqueFile(const fs::path& folder, const std::string& prefix) {
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    // mkstemp replaces the six X's in place and creates the file exclusively, so the returned name
    // belonged to no earlier file.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return pattern;
}

} // namespace

// Failed deletions, read-only files among them, are ignored. A subfolder that still holds a file
// therefore fails RemoveFolder and stays.
void ClearFolder(const fs::path& folder, bool recursive) {
    TDirectoryReader reader;
    reader.ReadFolder(folder);
    for (const TFileItem& file : reader.GetFiles())
        DeleteOneFile(file.FileName);
    if (!recursive)
        return;
    for (const fs::path& sub : reader.GetFolders()) {
        ClearFolder(sub, true);
        RemoveFolder(sub);
    }
}

bool DeleteFolderTree(const fs::path& folder) {
    const fs::path resolved = Resolved(folder);
    // A failure is recorded but does not stop the walk, so as much as possible is removed before
    // the result is reported.
    bool ok = DeleteFilesByMask(resolved / "*.*");
    for (const plat::TFileEntry& entry :
         plat::ListFolder(resolved, "*.*", plat::TListDetail::Kinds))
        if (entry.Directory && !DeleteFolderTree(resolved / entry.Name))
            ok = false;
    // RemoveFolder is evaluated first, so the folder goes whenever it became empty, even if a
    // deletion failed.
    return RemoveFolder(resolved) && ok;
}

bool DeleteFilesByMask(const fs::path& mask) {
    // An empty mask deletes nothing and reports success.
    if (mask.empty())
        return true;
    const fs::path folder = Resolved(mask.parent_path());
    std::error_code error;
    // The listing has looked at each file already: a read-only one stays.
    for (const plat::TFileEntry& entry : plat::ListFolder(folder, mask.filename().string()))
        if (!entry.Directory &&
            (entry.ReadOnly || !fs::remove(folder / entry.Name, error) || error))
            return false;
    return true;
}

bool RemoveFolder(const fs::path& folder) {
    const fs::path resolved = Resolved(folder);
    std::error_code error;
    // symlink_status does not follow links, so a link, even one to a folder, is left alone and
    // gives false.
    if (!fs::is_directory(fs::symlink_status(resolved, error)))
        return false;
    return fs::remove(resolved, error) && !error;
}

bool IsFolderWritable(const fs::path& folder) {
    if (folder.empty())
        return false;
    // Probes the names ##-0.!!! to ##-9998.!!! with O_EXCL, so no existing file is touched. EEXIST
    // moves on to the next name, and any other error means not writable.
    for (int n = 0; n <= 9998; ++n) {
        const fs::path test = folder / ("##-" + std::to_string(n) + ".!!!");
        const int fd = ::open(test.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            fs::remove(test);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool IsFolderEmpty(const fs::path& folder) {
    return plat::ListFolder(Resolved(folder), "*.*", plat::TListDetail::Kinds).empty();
}

std::int64_t GetFolderSize(const fs::path& folder, bool& readOnlySeen) {
    const fs::path resolved = Resolved(folder);
    std::int64_t size = 0;
    // readOnlySeen is only ever set, never cleared, so the caller must start it false. Subfolders
    // add their own size recursively.
    for (const plat::TFileEntry& entry : plat::ListFolder(resolved, "*.*")) {
        if (entry.ReadOnly)
            readOnlySeen = true;
        size += entry.Directory ? GetFolderSize(resolved / entry.Name, readOnlySeen) : entry.Size;
    }
    return size;
}

bool IsDotEntry(const std::string& name) {
    return name == "." || name == "..";
}

fs::path GetWindowsFolder() {
    return plat::WindowsFolder();
}

fs::path GetApplicationFolder() {
    // The running program's file is named once: it does not move while it runs.
    static const fs::path program = [] {
        std::error_code error;
        fs::path file = fs::read_symlink("/proc/self/exe", error);
        return error ? fs::path() : file;
    }();
    // If /proc/self/exe cannot be read, the current working folder is used instead.
    return program.empty() ? fs::current_path() : program.parent_path();
}

fs::path GetModuleFolder() {
    const fs::path file = ModuleFile();
    std::error_code error;
    // A program started by its bare name is named so by dladdr.
    if (file.empty() || !file.has_parent_path())
        return GetApplicationFolder();
    const fs::path resolved = fs::canonical(file, error);
    // If canonical fails, the name is kept as dladdr gave it.
    return (error ? file : resolved).parent_path();
}

fs::path GetModuleTempFolder() {
    TModuleTempFolder& state = ModuleTempFolderState();
    // The name is rebuilt when none is held or when a forked child inherited its parent's, so each
    // process takes its own from plat::ProcessTempFolder.
    if (state.Path.empty() || state.Owner != ::getpid()) {
        state.Path = plat::ProcessTempFolder() / ModuleBaseName();
        state.Owner = ::getpid();
    }
    std::error_code error;
    // The folder is created on every call, so one removed in the meantime comes back; failing
    // that, the call throws.
    fs::create_directories(state.Path, error);
    if (error || !fs::is_directory(state.Path))
        throw plat::EFCreateError("Could not create temp directory " + state.Path.string());
    return state.Path;
}

void DeleteModuleTempFolder() {
    TModuleTempFolder& state = ModuleTempFolderState();
    // A forked child inherits the name, not the folder: only its maker removes it.
    if (state.Path.empty() || state.Owner != ::getpid())
        return;
    std::error_code error;
    // Errors are ignored. Clearing the name makes the next GetModuleTempFolder build it again.
    fs::remove_all(state.Path, error);
    state.Path.clear();
}

bool CopyFileOver(const fs::path& source, const fs::path& dest) {
    bool exists = false;
    // An existing target is deleted first, and a read-only target makes the copy fail instead of
    // being overwritten.
    const fs::path target = plat::ResolveForCreate(dest, exists);
    if (exists && !DeleteOneFile(target))
        return false;
    return plat::CopyToNewFile(Resolved(source), target);
}

fs::path NewTempFileName(const std::string& prefix) {
    try {
        // A plat exception from making the temp folder becomes an empty path, the same result as a
        // failed mkstemp.
        return MakeUniqueFile(GetModuleTempFolder(), prefix);
    } catch (const plat::Exception&) {
        return {};
    }
}

std::unique_ptr<plat::TFileStream> OpenFileStream(const fs::path& fileName, std::uint32_t mode) {
    return std::make_unique<plat::TFileStream>(CheckedFileName(fileName, mode), mode);
}

std::unique_ptr<plat::TBufferedStream> OpenBufferedStream(const fs::path& fileName,
                                                          std::uint32_t mode, bool viaTempCopy) {
    std::unique_ptr<plat::TStream> inner;
    if (viaTempCopy)
        inner = std::make_unique<TTempDirStream>(CheckedFileName(fileName, mode), mode);
    else
        inner = OpenFileStream(fileName, mode);
    return std::make_unique<plat::TBufferedStream>(std::move(inner));
}

// ---------------------------------------------------------------------------

TTempDirStream::TTempDirStream(const fs::path& fileName, std::uint32_t mode)
    : mode_(mode), unwindingAtOpen_(std::uncaught_exceptions()) {
    const auto existing = plat::ResolveExisting(fileName);
    fileName_ = existing.value_or(plat::ResolveForCreate(fileName));
    // Unless the mode is fmCreate, the file must already exist.
    if (mode != plat::fmCreate && !existing) {
        failed_ = true;
        RaiseNotFound(fileName);
    }
    const bool writes = plat::ModeWrites(mode);
    // A writing stream puts its copy beside the original as name.~XXXXXX, so the later rename
    // stays on one file system. A reading stream copies into the module temp folder.
    tempFileName_ =
        writes ? MakeUniqueFile(fileName_.parent_path(), fileName_.filename().string() + ".~")
               : NewTempFileName("");
    // fmCreate starts from the new empty temp file; every other mode first copies the original
    // over it.
    const bool copied = !tempFileName_.empty() &&
                        (mode == plat::fmCreate || CopyFileOver(fileName_, tempFileName_));
    if (!copied) {
        failed_ = true;
        if (!tempFileName_.empty())
            fs::remove(tempFileName_);
        throw plat::EFOpenError("Access to file " + fileName.string() + " denied.");
    }
    try {
        stream_ = std::make_unique<plat::TFileStream>(tempFileName_, mode);
    } catch (...) {
        failed_ = true;
        fs::remove(tempFileName_);
        throw;
    }
}

TTempDirStream::~TTempDirStream() {
    // The copy is committed only for a writing mode with no failed write or resize, and with no
    // exception raised since construction. A stream destroyed while an exception unwinds therefore
    // drops its changes.
    const bool commit =
        !failed_ && plat::ModeWrites(mode_) && std::uncaught_exceptions() <= unwindingAtOpen_;
    try {
        if (commit)
            Commit();
    } catch (...) {
        // The original stays as it was; the copy is dropped below.
    }
    // The stream is closed before the temp file is removed. After a successful commit the rename
    // has already moved the file, so the removal finds nothing.
    stream_.reset();
    std::error_code error;
    fs::remove(tempFileName_, error);
}

// The copy reaches the disk before it replaces the file in one rename.
void TTempDirStream::Commit() {
    stream_->Flush();
    stream_.reset();
    std::error_code error;
    const fs::file_status original = fs::status(fileName_, error);
    // The copy takes the original's permissions, or 0666 less the umask for a new file, because
    // mkstemp created it as owner-only.
    fs::permissions(tempFileName_,
                    fs::exists(original) ? original.permissions() : NewFilePermissions(), error);
    // A rename error is left in error. The temp file then remains, and the destructor removes it.
    fs::rename(tempFileName_, fileName_, error);
}

std::int64_t TTempDirStream::Read(void* buffer, std::int64_t count) {
    return stream_->Read(buffer, count);
}

std::int64_t TTempDirStream::Write(const void* buffer, std::int64_t count) {
    const std::int64_t written = stream_->Write(buffer, count);
    // A short write marks the stream failed, so the destructor will not commit.
    if (written != count)
        failed_ = true;
    return written;
}

std::int64_t TTempDirStream::Seek(std::int64_t offset, plat::SeekOrigin origin) {
    return stream_->Seek(offset, origin);
}

void TTempDirStream::SetSize(std::int64_t size) {
    try {
        stream_->SetSize(size);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

std::int64_t TTempDirStream::GetSize() {
    return stream_->GetSize();
}

} // namespace qarn
