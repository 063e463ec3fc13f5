#include "morvane/UpdateRun.h"

#include "morvane/StatusL50.h"
#include <pdx/Table.h>
#include <plat/Files.h>
#include <plat/ui/MessagePresenter.h>
#include <qarn/L_Busy.h>
#include <qarn/L_DirReader.h>
#include <qarn/L_FileUtils.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace morvane {

namespace {

constexpr char kFormCaption[] = "Project updaten naar V5.22";
constexpr char kCopyFilesCaption[] =
    "1/4 - Kopiëren algemene project data naar tijdelijke folder...";
constexpr char kCopyModelsCaption[] = "2/4 - Kopiëren model data naar tijdleijke folder...";
constexpr char kOpenCaption[] = "3/4 - Openen project in tijdelijke folder...";
constexpr char kConvertCaption[] = "4/4 - Updaten project naar V5.22...";

constexpr char kCopyFailed[] = "Fout tijdens het kopiëren van project naar de tijdelijke folder";
constexpr char kFolderNotEmpty[] = "Nieuw project folder is niet leeg";
constexpr char kFolderNotMade[] = "Fout tijdens aanmaken nieuw project folder %s";
constexpr char kProjectNotMade[] = "Fout tijdens aanmaken nieuw project";
constexpr char kConversionFailed[] = "Fout tijdens updaten modellen. Melding : ";
constexpr char kExtraFileNotCopied[] =
    "Bestand %s kon niet naar het nieuwe project worden gekopieerd";
constexpr char kRunDone[] = "Update klaar";
constexpr char kRunFailed[] =
    "Update is niet gelukt! Gebruik eerst vorige versie om project te controleren";

// The model files copied with each model folder, in this order.
constexpr std::array<const char*, 5> kModelFiles = {"group.db", "group.mb", "group.px", "group.val",
                                                    "mapinfo.dat"};
// The old project's compressed form, and the working copy through which the
// 5.0 library serves an open compressed project.
constexpr int kCompressedDatabase = 2;
constexpr int kWorkingCopyDatabase = 3;
// Between the new folder's name and the process id in a staging folder's name.
constexpr char kStagingMarker[] = ".~update-";

bool IsStoredCompressed(int databaseType) {
    return databaseType == kCompressedDatabase || databaseType == kWorkingCopyDatabase;
}

std::string LowerName(const fs::path& file) {
    std::string name = file.filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

void ShowError(const std::string& text) {
    plat::ui::MessagePresenter().ShowStandardMessage(plat::ui::TStandardKind::Error, text);
}

std::string WithName(std::string text, const std::string& name) {
    return text.replace(text.find("%s"), 2, name);
}

// The folder without a trailing delimiter, so that it has a name and a parent.
fs::path WithoutDelimiter(const fs::path& folder) {
    return folder.has_filename() ? folder : folder.parent_path();
}

// The process id in Name when it is Prefix followed by decimal digits, else 0.
int StagingOwner(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 ||
        name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    int pid = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

bool MakeFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error);
}

// The folder as a folder name with its trailing delimiter.
fs::path WithDelimiter(fs::path folder) {
    if (!folder.empty() && folder.has_filename())
        folder /= "";
    return folder;
}

void EmptyRegister(const fs::path& folder, const char* tableName) {
    pdx::TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(tableName);
    if (!table.Exists())
        return;
    table.SetExclusive(true);
    table.Open();
    table.EmptyTable();
    table.Close();
}

} // namespace

TUpdateRunner::TUpdateRunner(TUpdateRunView& view, TOldProject& oldProject, TNewProject& newProject,
                             TModelTreeConversion& conversion)
    : view_(view), old_(oldProject), new_(newProject), conversion_(conversion) {}

fs::path TUpdateRunner::ProposeOutputFolder(const fs::path& project) {
    std::string folder = project.string();
    while (!folder.empty() && folder.back() == fs::path::preferred_separator)
        folder.pop_back();
    return fs::path(folder + "_v5.22") / "";
}

bool TUpdateRunner::IsOutputFolderUsable(const fs::path& folder) {
    // A relative folder would depend on the program's working folder, and the
    // run empties this folder when it fails.
    if (folder.empty() || !folder.is_absolute())
        return false;
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status))
        return true;
    return fs::is_directory(status) && qarn::IsFolderEmpty(folder);
}

TUpdateControlsState TUpdateRunner::UpdateControls(bool projectSelected, const fs::path& output) {
    TUpdateControlsState state;
    state.UpdateEnabled = projectSelected && IsOutputFolderUsable(output);
    state.OutputReadOnly = !projectSelected;
    state.OutputBrowseEnabled = projectSelected;
    return state;
}

bool TUpdateRunner::IsTemporaryCopyFile(const fs::path& file) {
    const std::string name = LowerName(file);
    return name.find("trans") == std::string::npos && name.find("res") == std::string::npos;
}

bool TUpdateRunner::IsExtraProjectFile(const fs::path& file) {
    const std::string name = LowerName(file);
    const std::string ext = LowerName(file.extension());
    return name == "colschem.txt" || ext == ".xpl" || ext == ".ipl";
}

bool TUpdateRunner::Run(const fs::path& oldFolder, const fs::path& newFolder) {
    running_ = true;
    oldOpen_ = newOpen_ = false;
    staging_.clear();
    view_.SetCloseEnabled(false);
    view_.ShowProgressPage(true);
    qarn::BeginBusy();

    bool success = false;
    std::string fault;
    try {
        RemoveStaleStagingFolders(newFolder);
        success = Convert(oldFolder, newFolder);
        if (!success)
            CloseProjects();
        // The extra files belong to the new project: they go in before it is
        // moved into place, and one that cannot be copied fails the run.
        success = success && CopyExtraProjectFiles(oldFolder, staging_) && Publish(newFolder);
    } catch (const std::exception& error) {
        fault = error.what();
    } catch (...) {
        fault = "Unknown error";
    }
    if (!fault.empty()) {
        success = false;
        CloseProjects();
    }
    if (!success && !staging_.empty()) {
        std::error_code error;
        fs::remove_all(staging_, error);
    }
    staging_.clear();

    qarn::EndBusy();
    view_.ShowProgressPage(false);
    view_.SetCaption(kFormCaption);
    if (!fault.empty())
        ShowError(fault);
    if (success)
        plat::ui::MessagePresenter().ShowStandardMessage(plat::ui::TStandardKind::Information,
                                                         kRunDone);
    else
        ShowError(kRunFailed);
    view_.SetCloseEnabled(true);
    view_.SetUpdateEnabled(false);
    running_ = false;
    return success;
}

bool TUpdateRunner::Convert(const fs::path& oldFolder, const fs::path& newFolder) {
    fs::path tempFolder;
    CopyProjectToTempFolder(oldFolder, tempFolder);
    view_.SetCaption(kOpenCaption);
    if (tempFolder.empty())
        return false;
    EmptyOpenRegisters(tempFolder);
    if (!old_.Open(tempFolder))
        return false;
    oldOpen_ = true;
    if (StatusLine50)
        StatusLine50->SetText(0, "");

    const bool success = MakeNewProject(newFolder) && ConvertAndClose(newFolder);
    oldOpen_ = false;
    old_.Close();
    return success;
}

// The project is made in the staging folder; the new folder itself is not
// touched until the finished project is moved into place.
bool TUpdateRunner::MakeNewProject(const fs::path& newFolder) {
    if (!IsOutputFolderUsable(newFolder)) {
        ShowError(kFolderNotEmpty);
        return false;
    }
    const fs::path staging = StagingFolder(newFolder, ::getpid());
    std::error_code error;
    fs::create_directories(staging.parent_path(), error);
    if (!fs::create_directory(staging, error)) {
        ShowError(WithName(kFolderNotMade, newFolder.string()));
        return false;
    }
    staging_ = staging;
    const std::string description = old_.GetDescription();
    if (!new_.CreateNewDatabase(staging_, description)) {
        ShowError(kProjectNotMade);
        return false;
    }
    if (!new_.Open(staging_))
        return false; // the 5.1 library has shown why
    newOpen_ = true;
    // Opening names the staging folder as the last project; the setting is
    // to name the folder the project will have.
    new_.RememberProject(WithDelimiter(WithoutDelimiter(newFolder)));
    return true;
}

bool TUpdateRunner::ConvertAndClose(const fs::path& newFolder) {
    view_.SetCaption(kConvertCaption);
    bool success = false;
    try {
        conversion_.ConvertModelTree();
        success = true;
    } catch (const std::exception& error) {
        ShowError(kConversionFailed + std::string(error.what()));
    }
    try {
        newOpen_ = false;
        new_.Close();
        // A compressed old project gives a compressed new one; a new project
        // left uncompressed would not be what the user had.
        if (success && IsStoredCompressed(old_.GetDatabaseType())) {
            success = new_.Compress(staging_);
            if (success)
                new_.RememberProject(WithDelimiter(WithoutDelimiter(newFolder)));
        }
    } catch (...) {
        // Closing or compressing the new project failed: the libraries have
        // reported what they could, the run reports its failure.
        success = false;
    }
    return success;
}

// The last step: the whole project takes the new folder's name in one rename
// (onto the empty folder when there is one).
bool TUpdateRunner::Publish(const fs::path& newFolder) {
    const fs::path target = WithoutDelimiter(newFolder);
    if (!IsOutputFolderUsable(target) || !plat::RenameFile(staging_, target)) {
        ShowError(WithName(kFolderNotMade, newFolder.string()));
        return false;
    }
    staging_.clear();
    new_.RememberProject(WithDelimiter(target));
    return true;
}

fs::path TUpdateRunner::StagingFolder(const fs::path& newFolder, int processId) {
    const fs::path target = WithoutDelimiter(newFolder);
    return target.parent_path() /
           ("." + target.filename().string() + kStagingMarker + std::to_string(processId));
}

void TUpdateRunner::RemoveStaleStagingFolders(const fs::path& newFolder) {
    const fs::path target = WithoutDelimiter(newFolder);
    const std::string prefix = "." + target.filename().string() + kStagingMarker;
    std::vector<fs::path> stale;
    for (const plat::TFileEntry& entry : plat::ListFolder(target.parent_path(), prefix + "*")) {
        const int owner = StagingOwner(entry.Name, prefix);
        if (entry.Directory && owner != 0 && owner != ::getpid() && !plat::ProcessExists(owner))
            stale.push_back(target.parent_path() / entry.Name);
    }
    for (const fs::path& folder : stale) {
        std::error_code error;
        if (!fs::is_symlink(folder, error))
            fs::remove_all(folder, error);
    }
}

void TUpdateRunner::CloseProjects() {
    // Called while a failure is being handled: a close that fails as well
    // must not hide the first failure.
    if (newOpen_) {
        newOpen_ = false;
        try {
            new_.Close();
        } catch (...) {
        }
    }
    if (oldOpen_) {
        oldOpen_ = false;
        try {
            old_.Close();
        } catch (...) {
        }
    }
}

void TUpdateRunner::Progress(int position) {
    view_.SetProgressPosition(position);
    qarn::ProcessPendingMessages();
}

bool TUpdateRunner::CopyProjectToTempFolder(const fs::path& source, fs::path& tempFolder) {
    bool ok = false;
    tempFolder = qarn::NewTempFileName("");
    if (!tempFolder.empty()) {
        std::error_code error;
        fs::remove(tempFolder, error);
        tempFolder = WithDelimiter(tempFolder.replace_extension());
        ok = MakeFolder(tempFolder);
    }
    if (ok) {
        qarn::TDirectoryReader reader;
        reader.ReadFolder(source);

        const std::vector<qarn::TFileItem> files = reader.GetFiles();
        view_.SetProgressMax(static_cast<int>(files.size()));
        view_.SetProgressPosition(0);
        view_.SetCaption(kCopyFilesCaption);
        for (std::size_t i = 0; ok && i < files.size(); ++i) {
            const fs::path& file = files[i].FileName;
            if (!IsTemporaryCopyFile(file))
                continue;
            ok = qarn::CopyFileOver(file, tempFolder / file.filename());
            Progress(static_cast<int>(i));
        }

        const std::vector<fs::path> folders = reader.GetFolders();
        view_.SetProgressMax(static_cast<int>(folders.size()));
        view_.SetProgressPosition(0);
        view_.SetCaption(kCopyModelsCaption);
        for (std::size_t i = 0; ok && i < folders.size(); ++i) {
            Progress(static_cast<int>(i));
            const fs::path model = tempFolder / folders[i].filename();
            if (!MakeFolder(model))
                continue;
            qarn::TDirectoryReader modelReader;
            modelReader.ReadFolder(folders[i]);
            const std::vector<qarn::TFileItem> modelFiles = modelReader.GetFiles();
            for (const char* wanted : kModelFiles) {
                const auto found = std::find_if(
                    modelFiles.begin(), modelFiles.end(),
                    [&](const qarn::TFileItem& f) { return LowerName(f.FileName) == wanted; });
                if (found == modelFiles.end())
                    continue;
                ok = qarn::CopyFileOver(found->FileName, model / found->FileName.filename());
                if (!ok)
                    break;
            }
        }
        view_.SetProgressPosition(0);
    }
    if (!ok) {
        ShowError(kCopyFailed);
        tempFolder.clear();
    }
    return ok;
}

void TUpdateRunner::EmptyOpenRegisters(const fs::path& tempFolder) {
    EmptyRegister(tempFolder, "OPENDB");
    EmptyRegister(tempFolder, "OPENMAP");
}

bool TUpdateRunner::CopyExtraProjectFiles(const fs::path& oldFolder, const fs::path& newFolder) {
    qarn::TDirectoryReader reader;
    reader.ReadFolder(oldFolder);
    const std::vector<qarn::TFileItem> files = reader.GetFiles();
    view_.SetProgressMax(static_cast<int>(files.size()));
    view_.SetProgressPosition(0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path& file = files[i].FileName;
        if (IsExtraProjectFile(file) && !qarn::CopyFileOver(file, newFolder / file.filename())) {
            ShowError(WithName(kExtraFileNotCopied, file.filename().string()));
            return false;
        }
        Progress(static_cast<int>(i));
    }
    return true;
}

} // namespace morvane
