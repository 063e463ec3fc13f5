// The update run: copies an old project into a temporary folder, opens the
// copy through the 5.0 library, creates and opens the new project through the
// 5.1 library, converts the model tree, closes both projects, compresses the
// new one when the old one was stored compressed and copies a few extra files.
// The new project is built in a staging folder and moved into place as the
// run's last step, so that a run that fails never leaves a partial project
// under the new folder's name (nor one that is killed: a project killed while
// it moves up into an existing folder is finished, or taken out again, by the
// next start, morvane/StagingFolder.h).
// The run knows its window only through TUpdateRunView, and the two libraries
// and the conversion only through the small interfaces below, so that it runs
// the same behind the update form and without a window. Messages go to the
// message presenter's standard message box, kept until the run has ended and
// handed to TUpdateRunView::ShowMessages (the window shows them from its
// event loop, after the run's call has returned); a file of the staging
// folder or the temporary copy that a message names, the run's or one a
// library shows while the run works (plat/ShownFolders.h), is named where
// the user knows it, in the new folder or the old project. The busy cursor goes
// through qarn::BeginBusy.
//
// How the run keeps the user's folders safe:
// - Before anything is copied it checks the new folder (absolute, outside
//   the old project, new or empty, a link followed to where it leads; not
//   being made by another live run, which is named) and makes its staging
//   folder (morvane/StagingFolder.h: inside an existing empty new folder,
//   else beside it), so that a folder it cannot write ends the run at once
//   with its reason, without the advice to check the old project. A run
//   removes the staging folders that ended runs left where it makes its own.
// - The new project is built, compressed when the old one was (type 2, and
//   type 3: the 5.0 library serves an open compressed project through its
//   working copy), given the extra files and moved into place as the last
//   step (every failure to make, write or move the new folder names the
//   system's reason); a failed run removes
//   its staging folder and sets the last-project setting back to the old
//   project. Until the project is published the setting names the old
//   project (the 5.1 library names no project in a staging folder, and the
//   run sets it after each of the library's steps that could): only the
//   published project is named there, so that a killed run never leaves it
//   naming a new folder that does not exist.
// - Files in the staging folder and the temporary copy are not synced on
//   each flush (plat/DeferredSync.h): the staging folder is synced whole
//   just before its rename and the copy never. There the 5.1 identity table
//   stays open from its first id block to the project's close, and the blob
//   tables hold new records back for large writes; a failure of those late
//   writes fails the run.
// - Each table goes into the temporary copy whole: its files are copied
//   together while the table is held against writes (morvane/TableCopy.h),
//   so the copy of a project another session is writing is not torn.
// - The temporary copy's OPENDB and OPENMAP are emptied before the 5.0
//   library opens it, so the copy of a project open elsewhere is neither
//   refused nor taken for that session. Each run removes its copy when it
//   ends. A repair of the copy while it opens (its "PDREPAIR.LOG" grew) is
//   kept: in the new project, or after a failure beside the new folder as
//   "NAME-PDREPAIR.LOG", which a last message names; after a success that
//   message warns that the repair may have lost data (the report counts the
//   records each table lost).
// - The new project is closed, opened again and compared with what the
//   conversion stored (TModelTreeConversion::Differences) before it is
//   compressed and moved into place: a close that answers failure (the 5.1
//   library answers failure from its first failed write on) or any
//   difference fails the run, naming what is missing, without the advice to
//   check the old project. Only what the conversion left out on purpose
//   (LeftOut) may be missing.
// - A file of the old project that is no regular file (a named pipe, a
//   device) is never opened: it is left out of the copy and named in the
//   run's log and its last warning. A file that cannot be copied (a broken
//   link, a read error) fails the run naming the file and the system's
//   reason, without the advice to check the old project.
// - Any exception closes both projects, removes the staging folder and
//   restores the form. Every copy into the new project is whole or fails the
//   run: an extra file that cannot be copied, or a model's print file
//   (through the conversion, each named after its own day: copies keep their
//   modification time), fails it, named in the message; a refused
//   compression fails it too. An entry whose record the 5.0 library cannot
//   read is left out with its sub-tree, and the conversion lists it
//   (TModelTreeConversion::LeftOut).
//
// A run can be stopped (RequestStop: the user's stop, the session's end). It
// stops at its next safe point: between the files it copies, after the old
// project's open, between the models of the conversion (the conversion
// reports its progress through ConversionView, which is that safe point) and
// before the finished project is moved into place; once the move has begun
// the run finishes. A stopped run rolls back as a failed one does (both
// projects closed, the staging folder and the temporary copy removed, the
// old project untouched), keeps no report beside the new folder and ends
// with the one message kRunStopped. The old project's open is a call into
// the 5.0 library; the version update it runs reads the program's stop
// request (plat::RequestStop, which RequestStop sets), through the
// application the program lends it, between its steps and while it works
// through a table's rows, and ends without a message, so the open fails and
// the run stops after it.
#pragma once

#include "morvane/RepairReport.h"
#include "morvane/RunLog.h"
#include "morvane/StagingFolder.h"
#include <plat/ShownFolders.h>
#include <plat/ui/MessagePresenter.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace plat::ui {
class TUiHost;
}

namespace morvane {

class TStatusLineAbstract;

// The update form as the run sees it.
class TUpdateRunView {
public:
    virtual ~TUpdateRunView() = default;

    virtual void SetCaption(const std::string& caption) = 0;
    // True: the progress page replaces the selection page.
    virtual void ShowProgressPage(bool progress) = 0;
    virtual void SetCloseEnabled(bool enabled) = 0;
    virtual void SetUpdateEnabled(bool enabled) = 0;
    virtual void SetProgressMax(int max) = 0;
    virtual void SetProgressPosition(int position) = 0;
    // Shows the messages of a run that has ended (show shows them all, in
    // order); a window may show them later, from its event loop.
    virtual void ShowMessages(const std::function<void()>& show) { show(); }
};

// The old project, through the 5.0 library.
class TOldProject {
public:
    virtual ~TOldProject() = default;

    virtual bool Open(const std::filesystem::path& folder) = 0;
    // Whether the open brings a project of this older data version (below
    // the last 5.0 version) up to date: the version update has every step
    // from there on.
    virtual bool CanUpdateVersion(std::int32_t version) = 0;
    virtual std::string GetDescription() = 0;
    // 2: the project is stored compressed; 3: the project is served through
    // the working copy of a compressed project.
    virtual int GetDatabaseType() = 0;
    virtual bool Close() = 0;
    // What the version update noted while the last Open brought the project
    // up to date, as lines of text; empty when it noted nothing.
    virtual std::string VersionUpdateNotes() = 0;
};

// The new project, through the 5.1 library.
class TNewProject {
public:
    virtual ~TNewProject() = default;

    virtual bool CreateNewDatabase(const std::filesystem::path& folder,
                                   const std::string& description) = 0;
    virtual bool Open(const std::filesystem::path& folder) = 0;
    virtual bool Close() = 0;
    virtual bool Compress(const std::filesystem::path& folder) = 0;
    // Makes the 5.1 library's last-project setting name folder.
    virtual void RememberProject(const std::filesystem::path& folder) = 0;
};

// The conversion of the open old project's model tree into the open new one.
class TModelTreeConversion {
public:
    virtual ~TModelTreeConversion() = default;

    // Raises on failure; the exception's message is shown to the user.
    virtual void ConvertModelTree() = 0;
    // What the last ConvertModelTree left out, one line per entry, ready for
    // the user: each entry of the old tree that was not converted (and why)
    // and each model that was converted without part of its data.
    virtual std::vector<std::string> LeftOut() const = 0;
    // Reads the new project back (open again after its close) and compares
    // it with what the last ConvertModelTree stored: per entry of the tree
    // its place, and per model its items, groups, categories and control
    // values. One line per entry that differs, ready for the user; empty
    // when everything converted is there.
    virtual std::vector<std::string> Differences() = 0;
};

// The database libraries and the conversion as the update form binds them
// when it is made.
class TUpdateLibraries {
public:
    virtual ~TUpdateLibraries() = default;

    // Binds the 5.0 library with the 5.0 status line and the 5.1 library with
    // statusLine51, both with application; the conversion shows its model
    // progress on view.
    virtual void Bind(TStatusLineAbstract* statusLine51, plat::ui::TUiHost* application,
                      TUpdateRunView& view) = 0;
    virtual TOldProject& OldProject() = 0;
    virtual TNewProject& NewProject() = 0;
    virtual TModelTreeConversion& Conversion() = 0;
};

// The enabling of the selection page's controls.
struct TUpdateControlsState {
    bool UpdateEnabled = false;
    bool OutputReadOnly = true;
    bool OutputBrowseEnabled = false;
    // Why the new folder cannot take the project; empty when it can.
    std::string Reason;

    bool operator==(const TUpdateControlsState&) const = default;
};

class TUpdateRunner {
public:
    TUpdateRunner(TUpdateRunView& view, TOldProject& oldProject, TNewProject& newProject,
                  TModelTreeConversion& conversion);

    // The folder proposed for the new project: the project folder without its
    // trailing delimiter, followed by "_v5.22" and a delimiter.
    static std::filesystem::path ProposeOutputFolder(const std::filesystem::path& project);
    // The new project goes into an absolute folder that is new or empty.
    static bool IsOutputFolderUsable(const std::filesystem::path& folder);
    // Why output cannot take the new project of the old project in
    // oldFolder (not absolute, inside the old project, not empty); empty
    // when it can.
    static std::string OutputFolderProblem(const std::filesystem::path& oldFolder,
                                           const std::filesystem::path& output);
    static TUpdateControlsState UpdateControls(bool projectSelected,
                                               const std::filesystem::path& oldFolder,
                                               const std::filesystem::path& output);

    // Whether a project file goes into the temporary copy: its name holds
    // neither "trans" nor "res", in any letter case.
    static bool IsTemporaryCopyFile(const std::filesystem::path& file);
    // Whether a file of the old folder is copied beside the new project:
    // "colschem.txt" and the ".xpl" and ".ipl" files, in any letter case.
    static bool IsExtraProjectFile(const std::filesystem::path& file);

    // The whole run; answers whether it succeeded. Every outcome has been
    // shown to the user when it returns.
    bool Run(const std::filesystem::path& oldFolder, const std::filesystem::path& newFolder);
    bool IsRunning() const { return running_; }
    // Asks the run that works to stop at its next safe point; nothing when
    // no run works.
    void RequestStop();
    bool IsStopping() const { return running_ && stopRequested_; }
    // The view the conversion shows its model progress on: the window's, with
    // the run's safe point between the models.
    TUpdateRunView& ConversionView() { return conversionView_; }

    // Copies the project's files and its model folders' group tables and
    // model files into a new sub-folder of the program's temporary folder;
    // answers false (with tempFolder empty) after showing the failure.
    bool CopyProjectToTempFolder(const std::filesystem::path& source,
                                 std::filesystem::path& tempFolder);
    // Copies one file of the old project into the temporary copy; a file
    // that is no regular file is left out (named in the run's log), one that
    // mayBeGone and is gone is passed over, and a copy that fails is shown
    // with the file and the system's reason. While a large file is copied the
    // window answers, the progress bar moves from firstStep over steps (none:
    // it stays) and a stop ends the run within the file.
    bool CopyIntoTempFolder(const std::filesystem::path& file, const std::filesystem::path& target,
                            bool special, bool mayBeGone, int firstStep, int steps);
    // Empties the open-project and open-model registers of a temporary copy,
    // so that the copy's open is neither refused for sessions of the original
    // nor handled as one of them.
    static void EmptyOpenRegisters(const std::filesystem::path& tempFolder);
    // Copies the extra files (moving the temporary copy's where it can);
    // answers false after showing the first file that could not be copied
    // (no part of it is left behind).
    bool CopyExtraProjectFiles(const std::filesystem::path& oldFolder,
                               const std::filesystem::path& newFolder);
    // Where the report of a repair of the temporary copy is kept when the
    // run fails: beside the new folder, named after it.
    static std::filesystem::path KeptRepairLog(const std::filesystem::path& newFolder);
    // Where the run's log is kept when the run fails, likewise.
    static std::filesystem::path KeptRunLog(const std::filesystem::path& newFolder);

    // The staging folder in which a run of this process builds the project
    // for newFolder (TStagingFolder::For, links followed).
    static std::filesystem::path StagingFolder(const std::filesystem::path& newFolder,
                                               int processId);
    // Removes the staging folders that ended runs left where a run for
    // newFolder makes its own; answers what became of the projects they were
    // moving up.
    static std::vector<TUnfinishedPublish>
    RemoveStaleStagingFolders(const std::filesystem::path& newFolder);

private:
    // Forwards to the window's view; each model's progress is a safe point.
    class TConversionView : public TUpdateRunView {
    public:
        explicit TConversionView(TUpdateRunner& runner) : runner_(runner) {}
        void SetCaption(const std::string& caption) override;
        void ShowProgressPage(bool progress) override;
        void SetCloseEnabled(bool enabled) override;
        void SetUpdateEnabled(bool enabled) override;
        void SetProgressMax(int max) override;
        void SetProgressPosition(int position) override;

    private:
        TUpdateRunner& runner_;
    };

    // Raises the run's stop when it has been asked to stop.
    void StopPoint() const;
    bool PrepareNewFolder(const std::filesystem::path& oldFolder,
                          const std::filesystem::path& newFolder);
    bool Convert(const std::filesystem::path& oldFolder);
    void NoteRepairLog(std::uintmax_t sizeBefore);
    void KeepRepairLog(const std::filesystem::path& folder, const std::filesystem::path& oldFolder,
                       bool inside);
    void RemoveTemporaryCopy();
    std::jthread RemoveTemporaryCopyMeanwhile();
    bool MakeNewProject();
    bool ConvertAndClose();
    // Opens the closed new project again and compares it with what the
    // conversion stored; reports every difference.
    bool VerifyNewProject();
    bool Publish(const std::filesystem::path& newFolder);
    void RememberOldProject();
    void CloseProjects();
    void Progress(int position);
    // Writes the run's log into the new project when there is anything in it.
    void WriteRunLog(const std::filesystem::path& oldFolder,
                     const std::filesystem::path& newFolder);
    // The message a successful run ends with.
    void ReportSuccess(const std::filesystem::path& newFolder);
    void ForgetStoppedRun();
    // The message that names the kept repair report, after a repair.
    void ReportRepair(const std::filesystem::path& newFolder, bool success);
    // Keeps the run's log beside the new folder after a failure, when it
    // holds the version update's notes.
    void KeepRunLog(const std::filesystem::path& oldFolder, const std::filesystem::path& newFolder);
    // Shows a message, or, while the run works, keeps it for its end; files
    // of the run's own folders are named in the user's.
    void Report(plat::ui::TStandardKind kind, const std::string& text);
    // Reports a failure with its whole reason, which does not lie in the old
    // project: the run fails without the closing advice to check it.
    // Answers false.
    bool Explain(const std::string& text);
    // Messages name usersFolder where they name runFolder, the libraries'
    // too, until the run has ended (plat/ShownFolders.h).
    void StandFor(const std::filesystem::path& runFolder, const std::filesystem::path& usersFolder);

    TUpdateRunView& view_;
    TOldProject& old_;
    TNewProject& new_;
    TModelTreeConversion& conversion_;
    TConversionView conversionView_{*this};
    bool running_ = false;
    bool stopRequested_ = false;
    bool oldOpen_ = false;
    bool newOpen_ = false;
    TStagingFolder staging_;           // made by this run
    std::filesystem::path tempFolder_; // this run's temporary copy
    std::filesystem::path repairLog_;  // the copy's repair report, when repaired
    TRepairLosses repairLosses_;       // what that repair lost
    TRunLog runLog_;
    // How the run ends: done; stopped (it says so and nothing else); failed
    // (its reasons, if any, are followed by the advice to check the old
    // project); failed and explained (its whole reason has been shown, and
    // does not lie in the old project, so the advice does not apply).
    enum class TRunOutcome { Done, Stopped, Failed, FailedAndExplained };
    TRunOutcome outcome_ = TRunOutcome::Failed;
    // The 5.1 library has set its last-project setting in this run.
    bool lastProjectSet_ = false;
    std::filesystem::path oldProject_; // the old folder, as the setting names it
    // The run's own folders and the user's folders they stand for.
    std::vector<std::unique_ptr<plat::TShownAs>> shownAs_;
    std::vector<std::pair<plat::ui::TStandardKind, std::string>> messages_;
};

} // namespace morvane
