#include "morvane/UpdateRun.h"

#include "morvane/RepairReport.h"
#include "morvane/StagingFolder.h"
#include "morvane/StatusL50.h"
#include "morvane/TableCopy.h"
#include <pdx/Table.h>
#include <plat/DeferredSync.h>
#include <plat/FileCopy.h>
#include <plat/Files.h>
#include <plat/FolderNames.h>
#include <plat/ShownFolders.h>
#include <plat/StopRequest.h>
#include <plat/SystemError.h>
#include <plat/Text.h>
#include <plat/ui/MessagePresenter.h>
#include <qarn/L_Busy.h>
#include <qarn/L_DirReader.h>
#include <qarn/L_FileUtils.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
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
constexpr char kFileLeftOut[] = "Bestand %s niet overgezet, het is geen gewoon bestand";
constexpr char kFolderNotEmpty[] = "Nieuw project folder is niet leeg";
constexpr char kFolderNotMade[] = "Fout tijdens aanmaken nieuw project folder %s";
// Followed by the other run's process id and ")".
constexpr char kFolderBeingMade[] =
    "Nieuw project folder %s wordt al door een andere update gemaakt (proces ";
constexpr char kProjectNotMade[] = "Fout tijdens aanmaken nieuw project";
constexpr char kNewProjectNotWritten[] =
    "Het nieuwe project kon niet volledig worden geschreven; er is geen nieuw project gemaakt";
constexpr char kConversionFailed[] = "Fout tijdens updaten modellen. Melding : ";
constexpr char kExtraFileNotCopied[] =
    "Bestand %s kon niet naar het nieuwe project worden gekopieerd";
constexpr char kOutputRelative[] = "Geef het volledige pad van de nieuwe project folder op";
constexpr char kOutputInsideOld[] =
    "De nieuwe project folder mag niet in de oude project folder liggen";
constexpr char kOutputNoFolder[] = "Nieuw project folder is een bestand";
constexpr char kRepairLogKept[] =
    "Het verslag van de controle en reparatie van het project is bewaard in %s";
constexpr char kRepairLogName[] = "PDREPAIR.LOG";
// Followed by the repair's counts: the records not saved, then those saved
// with an empty value.
constexpr char kRepairedProject[] =
    "Update klaar, maar het oude project was beschadigd en is tijdens de update gerepareerd: "
    "%d records niet gered, %d records gered met een lege waarde. Controleer het nieuwe project.";
constexpr char kRunDone[] = "Update klaar";
constexpr char kRunDoneWithLeftOut[] = "Update klaar, maar niet alles is overgezet:";
constexpr char kLeftOutListKept[] = "Deze lijst staat ook in %s";
constexpr char kRunDoneWithNotes[] =
    "Update klaar. Bij het bijwerken van het oude project zijn opmerkingen genoteerd in %s";
constexpr char kRunLogKept[] = "Het logboek van de update is bewaard in %s";
constexpr char kRunStopped[] =
    "Update afgebroken. Er is geen nieuw project gemaakt; het oude project is niet gewijzigd.";
constexpr char kRunFailed[] =
    "Update is niet gelukt! Gebruik eerst vorige versie om project te controleren";

// The model files copied with each model folder, in this order. The group
// table's journal goes along (with the files it names): a write our engine
// left unfinished is then completed or undone in the copy instead of the
// half-written table being read.
constexpr std::array<const char*, 6> kModelFiles = {"group.db",  "group.mb",  "group.px",
                                                    "group.val", "group.jnl", "mapinfo.dat"};
// The masks that take every name of kModelFiles from the model folder's one
// listing: the model's results beside them are passed over.
constexpr std::array<const char*, 2> kModelFileMasks = {"group.*", "mapinfo.dat"};
// The old project's compressed form, and the working copy through which the
// 5.0 library serves an open compressed project.
constexpr int kCompressedDatabase = 2;
constexpr int kWorkingCopyDatabase = 3;
// The progress bar counts each file of the project's folder in steps, so
// that it moves within a large file too.
constexpr int kFileSteps = 100;
// Within a file's copy the window answers and a stop is taken after each
// kCopyStepBytes copied, or sooner where the disk is slow.
constexpr std::uint64_t kCopyStepBytes = std::uint64_t{1} << 20;
constexpr auto kCopyStepInterval = std::chrono::milliseconds(100);
// How a safe point ends a run that is to stop; no std::exception, so that no
// handler of the run's failures takes it for one.
struct TRunStopped {};

bool IsStoredCompressed(int databaseType) {
    return databaseType == kCompressedDatabase || databaseType == kWorkingCopyDatabase;
}

std::string LowerName(const fs::path& file) {
    std::string name = file.filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

std::string WithName(std::string text, const std::string& name) {
    return text.replace(text.find("%s"), 2, name);
}

// The folder without a trailing delimiter, so that it has a name and a parent.
fs::path WithoutDelimiter(const fs::path& folder) {
    return folder.has_filename() ? folder : folder.parent_path();
}

// Answers folder made absolute and normal, links followed as far as they exist.
fs::path Canonical(const fs::path& folder) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(folder, error);
    if (error)
        canonical = folder.lexically_normal();
    return WithoutDelimiter(canonical);
}

// Whether path is folder or lies inside it.
bool IsWithin(const fs::path& path, const fs::path& folder) {
    const fs::path relative = Canonical(path).lexically_relative(Canonical(folder));
    return !relative.empty() && *relative.begin() != "..";
}

// The size of the repair report in folder, in whatever letter case an old
// project holds it; 0 when there is none.
std::uintmax_t RepairLogSize(const fs::path& folder) {
    const std::optional<fs::path> log = plat::ResolveExisting(folder / kRepairLogName);
    std::error_code error;
    const std::uintmax_t size = log ? fs::file_size(*log, error) : 0;
    return error ? 0 : size;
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
    // A register without rows (no session had the project open) stays as it
    // was copied: emptying it would only write its files again.
    if (table.RecordCount() > 0)
        table.EmptyTable();
    table.Close();
}

// Adds to special the files of a listing that are no regular files.
void NoteSpecialFiles(const std::vector<qarn::TFileItem>& files, std::set<fs::path>& special) {
    for (const qarn::TFileItem& file : files)
        if (file.Special)
            special.insert(file.FileName);
}

// The model files in a model folder, in the order of kModelFiles, each the
// first by name where letter case alone tells two apart; those that are no
// regular file are added to special.
std::vector<fs::path> ModelFilesIn(const fs::path& folder, std::set<fs::path>& special) {
    std::vector<plat::TFileEntry> entries;
    for (plat::TFileEntry& entry : plat::ListFolder(folder, "*", plat::TListDetail::Kinds))
        if (!entry.Directory && !entry.Hidden &&
            std::any_of(kModelFileMasks.begin(), kModelFileMasks.end(),
                        [&](const char* mask) { return plat::MatchesMask(entry.Name, mask); }))
            entries.push_back(std::move(entry));
    std::vector<fs::path> files;
    for (const char* wanted : kModelFiles) {
        const auto found =
            std::find_if(entries.begin(), entries.end(), [&](const plat::TFileEntry& entry) {
                return LowerName(entry.Name) == wanted;
            });
        if (found == entries.end())
            continue;
        files.push_back(folder / found->Name);
        if (found->Special)
            special.insert(files.back());
    }
    return files;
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

std::string TUpdateRunner::OutputFolderProblem(const fs::path& oldFolder, const fs::path& output) {
    if (output.empty() || !output.is_absolute())
        return kOutputRelative;
    // The old project is never written, and a run would copy its new
    // project into the project it converts.
    if (!oldFolder.empty() && IsWithin(output, oldFolder))
        return kOutputInsideOld;
    if (IsOutputFolderUsable(output))
        return {};
    std::error_code error;
    return fs::is_directory(output, error) ? kFolderNotEmpty : kOutputNoFolder;
}

TUpdateControlsState TUpdateRunner::UpdateControls(bool projectSelected, const fs::path& oldFolder,
                                                   const fs::path& output) {
    TUpdateControlsState state;
    if (projectSelected)
        state.Reason = OutputFolderProblem(oldFolder, output);
    state.UpdateEnabled = projectSelected && state.Reason.empty();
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

void TUpdateRunner::RequestStop() {
    if (!running_)
        return;
    stopRequested_ = true;
    plat::RequestStop();
}

void TUpdateRunner::StopPoint() const {
    if (stopRequested_)
        throw TRunStopped();
}

void TUpdateRunner::TConversionView::SetCaption(const std::string& caption) {
    runner_.view_.SetCaption(caption);
}
void TUpdateRunner::TConversionView::ShowProgressPage(bool progress) {
    runner_.view_.ShowProgressPage(progress);
}
void TUpdateRunner::TConversionView::SetCloseEnabled(bool enabled) {
    runner_.view_.SetCloseEnabled(enabled);
}
void TUpdateRunner::TConversionView::SetUpdateEnabled(bool enabled) {
    runner_.view_.SetUpdateEnabled(enabled);
}
void TUpdateRunner::TConversionView::SetProgressMax(int max) {
    runner_.view_.SetProgressMax(max);
}
void TUpdateRunner::TConversionView::SetProgressPosition(int position) {
    runner_.view_.SetProgressPosition(position);
    runner_.StopPoint();
}

bool TUpdateRunner::Run(const fs::path& oldFolder, const fs::path& newFolder) {
    running_ = true;
    stopRequested_ = false;
    plat::ClearStopRequest();
    oldOpen_ = newOpen_ = false;
    tempFolder_.clear();
    repairLog_.clear();
    runLog_ = {};
    outcome_ = TRunOutcome::Failed;
    lastProjectSet_ = false;
    oldProject_ = WithDelimiter(WithoutDelimiter(oldFolder));
    shownAs_.clear();
    view_.SetCloseEnabled(false);
    view_.ShowProgressPage(true);
    qarn::BeginBusy();
    // The staging folder and the temporary copy are not synced file by file:
    // the one is synced whole before it is moved into place, the other is
    // thrown away.
    const plat::TDeferredSyncScope deferredSync;

    std::string fault;
    try {
        bool success = PrepareNewFolder(oldFolder, newFolder) && Convert(oldFolder);
        if (!success)
            CloseProjects();
        // The extra files and the report of a repair belong to the new
        // project: they go in before it is moved into place, and an extra
        // file that cannot be copied fails the run.
        if (success) {
            KeepRepairLog(staging_.Path(), oldFolder, true);
            WriteRunLog(oldFolder, newFolder);
        }
        success = success && CopyExtraProjectFiles(oldFolder, staging_.Path());
        if (success)
            StopPoint();
        if (success && Publish(newFolder))
            outcome_ = TRunOutcome::Done;
    } catch (const TRunStopped&) {
        outcome_ = TRunOutcome::Stopped;
        CloseProjects();
    } catch (const std::exception& error) {
        fault = error.what();
    } catch (...) {
        fault = "Unknown error";
    }
    // An unguarded failure is told as it stands, whatever was told before.
    if (!fault.empty()) {
        outcome_ = TRunOutcome::Failed;
        CloseProjects();
    }
    const bool success = outcome_ == TRunOutcome::Done;
    if (!success)
        staging_.Remove();
    if (outcome_ == TRunOutcome::Stopped)
        ForgetStoppedRun();
    if (!success && outcome_ != TRunOutcome::Stopped) {
        KeepRepairLog(KeptRepairLog(newFolder), oldFolder, false);
        KeepRunLog(oldFolder, newFolder);
    }
    // No new project came of it: the project selection starts again at the
    // old one.
    if (!success && lastProjectSet_)
        new_.RememberProject(oldProject_);
    RemoveTemporaryCopy();

    qarn::EndBusy();
    view_.ShowProgressPage(false);
    view_.SetCaption(kFormCaption);
    if (!fault.empty())
        Report(plat::ui::TStandardKind::Error, fault);
    if (success)
        ReportSuccess(newFolder);
    else if (outcome_ == TRunOutcome::Failed)
        Report(plat::ui::TStandardKind::Error, kRunFailed);
    ReportRepair(newFolder, success);
    if (!success && !runLog_.Empty())
        Report(plat::ui::TStandardKind::Information,
               WithName(kRunLogKept, KeptRunLog(newFolder).string()));
    // Every message of the run has been given its text.
    shownAs_.clear();
    view_.SetCloseEnabled(true);
    view_.SetUpdateEnabled(false);
    running_ = false;
    stopRequested_ = false;
    plat::ClearStopRequest();
    // The run's messages are shown once it has ended, in their order: the
    // view decides when (the window shows them from its event loop, after the
    // run's call has returned and the window has been drawn again).
    view_.ShowMessages([messages = std::move(messages_)] {
        for (const auto& [kind, text] : messages)
            plat::ui::MessagePresenter().ShowStandardMessage(kind, text);
    });
    messages_.clear();
    return success;
}

// The conversion's left-out entries and the version update's notes go into
// the new project, which the last message names; a log that cannot be
// written fails the run.
void TUpdateRunner::WriteRunLog(const fs::path& oldFolder, const fs::path& newFolder) {
    runLog_.AddLeftOut(conversion_.LeftOut());
    if (!runLog_.Empty())
        runLog_.Write(staging_.Path() / TRunLog::kFileName, oldFolder, newFolder);
}

// A run that went through a repair ends with one warning, which says what
// the repair lost and names its report, in place of "Update klaar".
void TUpdateRunner::ReportSuccess(const fs::path& newFolder) {
    const std::string logFile = (WithDelimiter(newFolder) / TRunLog::kFileName).string();
    std::string repaired;
    if (!repairLog_.empty())
        repaired =
            plat::Format(kRepairedProject, {repairLosses_.Unsaved, repairLosses_.Incomplete}) +
            "\n" + WithName(kRepairLogKept, (WithDelimiter(newFolder) / kRepairLogName).string()) +
            "\n";
    if (!runLog_.LeftOut().empty()) {
        std::string text = kRunDoneWithLeftOut;
        for (const std::string& line : runLog_.LeftOut())
            text += "\n" + line;
        Report(plat::ui::TStandardKind::Warning,
               repaired + text + "\n" + WithName(kLeftOutListKept, logFile));
    } else if (!runLog_.Empty()) {
        Report(repaired.empty() ? plat::ui::TStandardKind::Information
                                : plat::ui::TStandardKind::Warning,
               repaired + WithName(kRunDoneWithNotes, logFile));
    } else if (!repaired.empty()) {
        repaired.pop_back();
        Report(plat::ui::TStandardKind::Warning, repaired);
    } else {
        Report(plat::ui::TStandardKind::Information, kRunDone);
    }
}

// A stopped run leaves nothing behind, not even its reports, and says only
// that it stopped.
void TUpdateRunner::ForgetStoppedRun() {
    repairLog_.clear();
    runLog_ = {};
    messages_.clear();
    Report(plat::ui::TStandardKind::Information, kRunStopped);
}

// A failed run that went through a repair names the report it kept beside
// the new folder, which lists the records the repair could not save (a
// successful run says so in its last message).
void TUpdateRunner::ReportRepair(const fs::path& newFolder, bool success) {
    if (repairLog_.empty() || success)
        return;
    Report(plat::ui::TStandardKind::Information,
           WithName(kRepairLogKept, KeptRepairLog(newFolder).string()));
}

// A failed run keeps what the version update noted beside the new folder, as
// it keeps the repair report; a log that cannot be kept is not mentioned.
void TUpdateRunner::KeepRunLog(const fs::path& oldFolder, const fs::path& newFolder) {
    if (runLog_.Empty())
        return;
    try {
        runLog_.Write(KeptRunLog(newFolder), oldFolder, newFolder);
    } catch (const std::exception&) {
        runLog_ = {};
    }
}

fs::path TUpdateRunner::KeptRunLog(const fs::path& newFolder) {
    const fs::path target = WithoutDelimiter(newFolder);
    return target.parent_path() / (target.filename().string() + "-" + TRunLog::kFileName);
}

void TUpdateRunner::Report(plat::ui::TStandardKind kind, const std::string& text) {
    if (running_)
        messages_.emplace_back(kind, plat::InUsersFolders(text));
    else
        plat::ui::MessagePresenter().ShowStandardMessage(kind, plat::InUsersFolders(text));
}

bool TUpdateRunner::Explain(const std::string& text) {
    Report(plat::ui::TStandardKind::Error, text);
    outcome_ = TRunOutcome::FailedAndExplained;
    return false;
}

// The staging folder and the temporary copy are the run's own: a failure
// that names a file in them (a write, a sync, the engine's reason) names it
// where the user knows it, in the new folder or the old project.
void TUpdateRunner::StandFor(const fs::path& runFolder, const fs::path& usersFolder) {
    if (!runFolder.empty())
        shownAs_.push_back(std::make_unique<plat::TShownAs>(runFolder, usersFolder));
}

// Everything that can be known of the new folder is checked before the old
// project is copied: a run that cannot write its result ends at once, saying
// why, and the staging folder it made proves that the folder's parent takes
// the new project.
bool TUpdateRunner::PrepareNewFolder(const fs::path& oldFolder, const fs::path& newFolder) {
    // A link to a folder is followed here: the project is made where it leads.
    const fs::path target = Canonical(newFolder);
    // Another live run making the same folder is named before the folder's
    // emptiness is judged: its staging folder may lie inside.
    std::vector<TUnfinishedPublish> unfinished;
    if (const int other =
            newFolder.is_absolute() ? TStagingFolder::RemoveStale(target, unfinished) : 0;
        other != 0)
        return Explain(WithName(kFolderBeingMade, newFolder.string()) + std::to_string(other) +
                       ")");
    // A project an ended run was moving into this folder has been finished:
    // the folder holds it now, which its message says.
    bool completed = false;
    for (const TUnfinishedPublish& publish : unfinished) {
        const auto [kind, text] = UnfinishedPublishMessage(publish);
        Report(kind, text);
        completed = completed || publish.Outcome == TUnfinishedPublish::TOutcome::Completed;
    }
    if (completed) {
        outcome_ = TRunOutcome::FailedAndExplained;
        return false;
    }
    if (const std::string problem = OutputFolderProblem(oldFolder, newFolder); !problem.empty())
        return Explain(problem);
    try {
        staging_.Make(target);
    } catch (const std::exception& error) {
        return Explain(WithName(kFolderNotMade, newFolder.string()) + ": " + error.what());
    }
    // Synced once, whole; what its files record of their names is the new folder.
    plat::DeferSyncIn(staging_.Path(), newFolder);
    StandFor(staging_.Path(), newFolder);
    return true;
}

bool TUpdateRunner::Convert(const fs::path& oldFolder) {
    fs::path tempFolder;
    try {
        CopyProjectToTempFolder(oldFolder, tempFolder);
    } catch (const TRunStopped&) {
        tempFolder_ = tempFolder; // removed with the rest of the run
        throw;
    }
    tempFolder_ = tempFolder;
    StandFor(tempFolder, oldFolder);
    view_.SetCaption(kOpenCaption);
    if (tempFolder.empty())
        return false;
    EmptyOpenRegisters(tempFolder);
    // A damaged copy is verified and repaired while it opens; the report of
    // that repair goes where the user can read it.
    const std::uintmax_t logBefore = RepairLogSize(tempFolder);
    const bool opened = old_.Open(tempFolder);
    NoteRepairLog(logBefore);
    runLog_.AddVersionUpdateNotes(old_.VersionUpdateNotes());
    // An open that failed because the version update stopped ends as stopped.
    oldOpen_ = opened;
    StopPoint();
    if (!opened)
        return false;
    if (StatusLine50)
        StatusLine50->SetText(0, "");

    const bool success = MakeNewProject() && ConvertAndClose();
    oldOpen_ = false;
    old_.Close();
    return success;
}

void TUpdateRunner::NoteRepairLog(std::uintmax_t sizeBefore) {
    const std::optional<fs::path> log = plat::ResolveExisting(tempFolder_ / kRepairLogName);
    repairLosses_ = {};
    if (log && RepairLogSize(tempFolder_) > sizeBefore) {
        repairLog_ = *log;
        repairLosses_ = CountRepairLosses(*log, sizeBefore);
    }
}

// Copies the repair report to target (into the new project when inside, else
// beside the new folder), naming the old project where it named the copy; a
// report that cannot be kept is not mentioned.
void TUpdateRunner::KeepRepairLog(const fs::path& target, const fs::path& oldFolder, bool inside) {
    if (repairLog_.empty())
        return;
    if (!KeepRepairReport(repairLog_, inside ? target / kRepairLogName : target, tempFolder_,
                          oldFolder))
        repairLog_.clear();
}

fs::path TUpdateRunner::KeptRepairLog(const fs::path& newFolder) {
    const fs::path target = WithoutDelimiter(newFolder);
    return target.parent_path() / (target.filename().string() + "-" + kRepairLogName);
}

// The copy is this run's alone: it goes whole when the run ends, each entry
// removed from its folder's listing, and a link in it without what it leads to.
void TUpdateRunner::RemoveTemporaryCopy() {
    if (tempFolder_.empty())
        return;
    plat::RemoveTree(WithoutDelimiter(tempFolder_));
    tempFolder_.clear();
}

// The copy is read no more once the new project is written: what it holds
// goes on a thread of its own while the new project is synced, which mostly
// waits for the disk. Only the repair report, which a run that fails from
// here keeps, stays with the folder until RemoveTemporaryCopy. With no
// thread to be had, all of it waits for RemoveTemporaryCopy.
std::jthread TUpdateRunner::RemoveTemporaryCopyMeanwhile() {
    if (tempFolder_.empty())
        return {};
    const fs::path copy = WithoutDelimiter(tempFolder_);
    plat::ForgetFolderTree(copy);
    try {
        return std::jthread([copy, report = repairLog_.filename().string()] {
            plat::EmptyFolderBut(copy, report);
        });
    } catch (const std::system_error&) {
        return {};
    }
}

// The project is made in the staging folder; the new folder itself is not
// touched until the finished project is moved into place.
bool TUpdateRunner::MakeNewProject() {
    if (!staging_.TargetIsFree())
        return Explain(kFolderNotEmpty);
    const std::string description = old_.GetDescription();
    // The library has shown why its writes failed; the old project is not
    // at fault.
    if (!new_.CreateNewDatabase(staging_.Path(), description))
        return Explain(kProjectNotMade);
    if (!new_.Open(staging_.Path()))
        return false; // the 5.1 library has shown why
    newOpen_ = true;
    lastProjectSet_ = true;
    RememberOldProject();
    return true;
}

bool TUpdateRunner::ConvertAndClose() {
    view_.SetCaption(kConvertCaption);
    std::string conversionFault;
    try {
        conversion_.ConvertModelTree();
    } catch (const std::exception& error) {
        conversionFault = kConversionFailed + std::string(error.what());
    }
    bool closed = false;
    bool closeRaised = false;
    try {
        newOpen_ = false;
        closed = new_.Close();
    } catch (...) {
        // The library has reported what it could.
        closeRaised = true;
    }
    // A project whose writes failed (the library answers so from its first
    // failed write on, or from a failure its element table answered, and has
    // shown the reason) is not whole; the old project is not at fault. Such
    // a failure is also what stopped a conversion that failed: it is told
    // once, by the library.
    if (!closed && !closeRaised)
        return Explain(kNewProjectNotWritten);
    if (!conversionFault.empty()) {
        Report(plat::ui::TStandardKind::Error, conversionFault);
        return false;
    }
    if (closeRaised)
        return false;
    try {
        if (!VerifyNewProject())
            return false;
        // A compressed old project gives a compressed new one; a new project
        // left uncompressed would not be what the user had.
        if (!IsStoredCompressed(old_.GetDatabaseType()))
            return true;
        if (!new_.Compress(staging_.Path()))
            return false;
        RememberOldProject();
        return true;
    } catch (...) {
        // Compressing the new project failed: the libraries have reported
        // what they could, the run reports its failure.
        return false;
    }
}

// The closed project is read back as the next user will read it; anything
// converted that is not there fails the run, named.
bool TUpdateRunner::VerifyNewProject() {
    if (!new_.Open(staging_.Path()))
        return Explain(kNewProjectNotWritten);
    newOpen_ = true;
    std::vector<std::string> differences;
    try {
        differences = conversion_.Differences();
    } catch (const std::exception& error) {
        differences.emplace_back(error.what());
    }
    newOpen_ = false;
    const bool closed = new_.Close();
    RememberOldProject();
    if (differences.empty() && closed)
        return true;
    std::string text = kNewProjectNotWritten;
    for (const std::string& line : differences)
        text += "\n" + line;
    return Explain(text);
}

// After each open, close and compression of the new project, whatever the
// 5.1 library made of its last-project setting (it names no folder built to
// be published), the setting names the old project, as after a failed run:
// until the project stands under its name, a run killed meanwhile leaves no
// setting that names a folder that does not exist.
void TUpdateRunner::RememberOldProject() {
    new_.RememberProject(oldProject_);
}

// The last step: the whole project, synced to the disk, takes the new
// folder's name (TStagingFolder::Publish); a failure says why.
bool TUpdateRunner::Publish(const fs::path& newFolder) {
    // Nothing in the new project or in the copy is looked up any more: this
    // module's watches on them go before the tree is synced, so that the
    // system retires them while the syncs run rather than at the exit.
    plat::ForgetFolderTree(staging_.Path());
    const std::jthread copyRemoval = RemoveTemporaryCopyMeanwhile();
    std::string problem;
    try {
        staging_.Sync();
    } catch (const std::exception& error) {
        problem = error.what();
    }
    if (problem.empty() && !staging_.Publish())
        problem = errno == ENOTEMPTY ? kFolderNotEmpty : plat::SystemErrorText(errno);
    if (!problem.empty())
        return Explain(WithName(kFolderNotMade, newFolder.string()) + ": " + problem);
    new_.RememberProject(WithDelimiter(WithoutDelimiter(newFolder)));
    return true;
}

fs::path TUpdateRunner::StagingFolder(const fs::path& newFolder, int processId) {
    return TStagingFolder::For(Canonical(newFolder), processId);
}

std::vector<TUnfinishedPublish>
TUpdateRunner::RemoveStaleStagingFolders(const fs::path& newFolder) {
    std::vector<TUnfinishedPublish> unfinished;
    TStagingFolder::RemoveStale(Canonical(newFolder), unfinished);
    return unfinished;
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
    StopPoint();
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
        plat::DeferSyncIn(tempFolder);
        qarn::TDirectoryReader reader;
        reader.ReadFolder(source);

        const std::vector<qarn::TFileItem> files = reader.GetFiles();
        // A folder of more files than the bar can count in steps moves it
        // file by file.
        const int fileSteps = files.size() < INT_MAX / kFileSteps ? kFileSteps : 0;
        view_.SetProgressMax(static_cast<int>(
            std::min<std::size_t>(files.size() * std::max(fileSteps, 1), INT_MAX)));
        view_.SetProgressPosition(0);
        view_.SetCaption(kCopyFilesCaption);
        // The listings tell which files are no regular files: no second look.
        std::set<fs::path> special;
        NoteSpecialFiles(files, special);
        // Each file's first step on the bar in the folder's copy; none for
        // the model files.
        std::map<fs::path, int> firstSteps;
        const TCopyFile copyFile = [&](const fs::path& file, const fs::path& target,
                                       bool mayBeGone) {
            const auto first = firstSteps.find(file);
            return CopyIntoTempFolder(file, target, special.contains(file), mayBeGone,
                                      first == firstSteps.end() ? 0 : first->second,
                                      first == firstSteps.end() ? 0 : fileSteps);
        };
        // Each table's files go over together, held against writes.
        std::vector<fs::path> copied;
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < files.size(); ++i)
            if (IsTemporaryCopyFile(files[i].FileName)) {
                copied.push_back(files[i].FileName);
                positions.push_back(i);
                firstSteps.emplace(files[i].FileName, static_cast<int>(i) * fileSteps);
            }
        ok = CopyFilesByTable(copied, tempFolder, copyFile, [&](std::size_t i) {
            Progress(static_cast<int>(positions[i] + 1) * std::max(fileSteps, 1));
        });
        firstSteps.clear();

        const std::vector<fs::path> folders = reader.GetFolders();
        view_.SetProgressMax(static_cast<int>(folders.size()));
        view_.SetProgressPosition(0);
        view_.SetCaption(kCopyModelsCaption);
        for (std::size_t i = 0; ok && i < folders.size(); ++i) {
            Progress(static_cast<int>(i));
            const fs::path model = tempFolder / folders[i].filename();
            if (!MakeFolder(model))
                continue;
            ok = CopyFilesByTable(ModelFilesIn(folders[i], special), model, copyFile,
                                  [](std::size_t) {});
        }
        view_.SetProgressPosition(0);
    }
    if (!ok && outcome_ != TRunOutcome::FailedAndExplained)
        Report(plat::ui::TStandardKind::Error, kCopyFailed);
    if (!ok)
        tempFolder.clear();
    return ok;
}

// A file listed as no regular file (a named pipe, a device) is never opened:
// it is left out, named in the run's log. A copy that fails names the file
// and the system's reason, which do not lie in the project's data.
// The file's name is the listing's and the target's folder new and the run's
// own: neither is looked up before the copy's own open. Only a copy that
// failed for want of the file asks whether the file itself is gone (a link
// to nothing is there, and fails).
bool TUpdateRunner::CopyIntoTempFolder(const fs::path& file, const fs::path& target, bool special,
                                       bool mayBeGone, int firstStep, int steps) {
    if (special) {
        runLog_.AddLeftOut({WithName(kFileLeftOut, file.string())});
        return true;
    }
    std::uint64_t lastCopied = 0;
    auto lastStep = std::chrono::steady_clock::now();
    const auto step = [&](std::uint64_t copied, std::uint64_t size) {
        const auto now = std::chrono::steady_clock::now();
        if (copied - lastCopied < kCopyStepBytes && now - lastStep < kCopyStepInterval)
            return true;
        lastCopied = copied;
        lastStep = now;
        if (steps > 0 && size > 0)
            view_.SetProgressPosition(firstStep +
                                      static_cast<int>(std::min(copied, size) *
                                                       static_cast<std::uint64_t>(steps) / size));
        qarn::ProcessPendingMessages();
        return !stopRequested_;
    };
    if (plat::CopyToNewFile(file, target, step))
        return true;
    const int reason = errno;
    // A copy ended by the run's stop leaves nothing of the file behind.
    StopPoint();
    std::error_code error;
    if (mayBeGone && reason == ENOENT && !fs::exists(fs::symlink_status(file, error)))
        return true;
    return Explain(std::string(kCopyFailed) + ": " + file.string() + ": " +
                   plat::SystemErrorText(reason));
}

void TUpdateRunner::EmptyOpenRegisters(const fs::path& tempFolder) {
    EmptyRegister(tempFolder, "OPENDB");
    EmptyRegister(tempFolder, "OPENMAP");
}

// The temporary copy holds each extra file as the run found it in the old
// folder, and nothing reads or changes it there: it is moved into the new
// project, in one step of the file system and without a second read of the
// old file. Where it cannot be (another file system, a file the copy left
// out), the old folder's file is copied.
bool TUpdateRunner::CopyExtraProjectFiles(const fs::path& oldFolder, const fs::path& newFolder) {
    qarn::TDirectoryReader reader;
    reader.ReadFolder(oldFolder);
    const std::vector<qarn::TFileItem> files = reader.GetFiles();
    view_.SetProgressMax(static_cast<int>(files.size()));
    view_.SetProgressPosition(0);
    const auto moveOrCopy = [&](const fs::path& file) {
        bool exists = false;
        const fs::path target = plat::ResolveForCreate(newFolder / file.filename(), exists);
        return (!tempFolder_.empty() && plat::RenameFile(tempFolder_ / file.filename(), target)) ||
               qarn::CopyFileOver(file, target);
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path& file = files[i].FileName;
        if (IsExtraProjectFile(file) && !moveOrCopy(file)) {
            const int reason = errno;
            Report(plat::ui::TStandardKind::Error,
                   WithName(kExtraFileNotCopied, file.filename().string()) + ": " +
                       plat::SystemErrorText(reason));
            return false;
        }
        Progress(static_cast<int>(i));
    }
    return true;
}

} // namespace morvane
