#include "qarn/L_ProjectArchive.h"

#include "qarn/L_Zip.h"
#include "qarn/ModelFolder.h"
#include <plat/Files.h>
#include <plat/ui/MessagePresenter.h>
#include <pzip/ZipKit.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <system_error>
#include <utility>

namespace qarn {

namespace fs = std::filesystem;

namespace {

// Strip drive, remove dots, recurse.
constexpr std::uint8_t kArchiveStoreFlags = 13;

bool SameFolder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::weakly_canonical(a, error).lexically_normal() ==
           fs::weakly_canonical(b, error).lexically_normal();
}

// An item name as the archive compares it: forward slashes, any case.
std::string StoredKey(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// Removes folder and the folders in it, deepest first, as far as they are empty.
void RemoveEmptyFolders(const fs::path& folder) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.is_directory(error) && !entry.is_symlink(error))
            RemoveEmptyFolders(entry.path());
    fs::remove(folder, error); // only an empty folder goes
}

} // namespace

fs::path ArchiveFile(const fs::path& folder) {
    return folder / "DBID.ZAN";
}

fs::path WorkingArchiveFile(const fs::path& folder) {
    return folder / "DBID.zip";
}

bool ArchiveHoldsFiles(const fs::path& archive, const fs::path& filesFolder,
                       const std::vector<fs::path>& gathered) {
    pzip::TZipKit check;
    check.OpenArchive(archive);
    std::set<std::pair<std::string, std::int64_t>> stored;
    for (int i = 0; i < check.Count(); ++i)
        stored.emplace(StoredKey(check.Items(i).FileName), check.Items(i).UncompressedSize);
    check.CloseArchive();
    return std::all_of(gathered.begin(), gathered.end(), [&](const fs::path& relative) {
        std::error_code error;
        const auto size = static_cast<std::int64_t>(fs::file_size(filesFolder / relative, error));
        return !error && stored.count({StoredKey(relative.generic_string()), size}) == 1;
    });
}

bool Exists(const fs::path& file) {
    return plat::ResolveExisting(file).has_value();
}

void RemoveFile(const fs::path& file) {
    if (const auto existing = plat::ResolveExisting(file)) {
        std::error_code error;
        fs::remove(*existing, error);
    }
}

void RenameFile(const fs::path& from, const fs::path& to) {
    if (const auto existing = plat::ResolveExisting(from))
        fs::rename(*existing, to);
}

std::optional<std::vector<fs::path>> PackProjectFiles(const fs::path& filesFolder,
                                                      const fs::path& archiveFolder,
                                                      const std::vector<std::string>& masks,
                                                      const std::function<void(int)>& progress) {
    // Packing in place starts a new archive.
    if (SameFolder(filesFolder, archiveFolder))
        RemoveFile(ArchiveFile(archiveFolder));
    RemoveFile(WorkingArchiveFile(archiveFolder));
    TArchiveName restore(archiveFolder);
    RenameFile(ArchiveFile(archiveFolder), WorkingArchiveFile(archiveFolder));

    std::vector<fs::path> gathered;
    {
        TQARNZipKit kit;
        kit.SetBaseDirectory(filesFolder);
        kit.SetStoreFlags(kArchiveStoreFlags);
        kit.Include = masks;
        kit.OnArchiveProgress = progress;
        kit.OpenArchive(WorkingArchiveFile(archiveFolder));
        kit.ApplyMasks(1);
        kit.DeleteMasked();
        // The files gathered now are the ones the saved archive must hold.
        kit.ApplyMasks(0);
        gathered = kit.GatheredFiles();
        kit.AddMaskedFiles();
        kit.Save();
        kit.CloseArchive();
    }
    if (!ArchiveHoldsFiles(WorkingArchiveFile(archiveFolder), filesFolder, gathered))
        return std::nullopt;
    return gathered;
}

void RemovePackedFiles(const fs::path& folder, const std::vector<fs::path>& packed,
                       const std::function<bool(const fs::path&)>& removable) {
    for (const fs::path& relative : packed)
        if (removable(relative))
            RemoveFile(folder / relative);
    for (const plat::TFileEntry& entry : plat::ListFolder(folder, kModelFolderMask))
        if (entry.Directory && !entry.Name.starts_with("."))
            RemoveEmptyFolders(folder / entry.Name);
}

int AskDecompressAgain() {
    plat::ui::TMessageRequest request;
    request.Kind = plat::ui::TMessageKind::Question;
    request.Text = "Compressed project is already opened by you. Do you want to decompress again";
    request.Buttons = {"&Yes", "&No", "Cancel"};
    request.CancelButton = 2;
    const int answer = plat::ui::MessagePresenter().ShowMessage(request);
    return answer < 0 ? 2 : answer;
}

TArchiveName::TArchiveName(fs::path folder) : folder_(std::move(folder)) {}

TArchiveName::~TArchiveName() {
    try {
        if (Exists(WorkingArchiveFile(folder_)))
            RenameFile(WorkingArchiveFile(folder_), ArchiveFile(folder_));
    } catch (...) {
        // The archive stays whole under its working name.
    }
}

} // namespace qarn
