// The folder in which a run builds the new project before it takes the new
// folder's name.
//
// Where: inside the new folder when that is an existing (empty) folder, else
// beside it. A folder that already exists may be a mount point (a stick's
// root), which no rename can replace, under a parent the user cannot write;
// inside it the finished project is moved up entry by entry on the same file
// system, the identity table (DBID) last, so that a run killed half-way
// leaves no project that opens there; the next start finishes it (below). A new folder that does
// not exist yet is made by one rename of the staging folder, so a killed run never leaves part of a
// project under its name. The name is short, ".~update-PID-RUN" (the process and its run), so that
// every valid new folder name has a staging folder, and hidden.
//
// Whose: the staging folder holds an owner file (".~owner") that names the
// new folder it is for and that its run keeps locked (an open-file-
// description lock, as the temporary folders' owner locks) until the folder
// is published or removed. A staging folder whose lock nobody holds is left
// from a run that ended (killed, crashed) and is removed; one whose lock is
// held names the live run that is making the new folder. Each staging folder
// is also listed, while its run lives, in the user's config folder
// ("staging/PID", a link to it), so that the program's start-up removes
// those of ended runs wherever they lie (RemoveOrphaned), as it removes the
// temporary folders of ended processes.
//
// Moving up: before the first entry moves into the target, the owner file
// gets the names of the entries to move, in their order (the identity table
// last, its data file DBID.DB the very last), ended by an empty name; it is written only once the
// whole folder has been synced (Sync), so a staging folder whose owner file lists its entries is
// complete on the disk, while one without the list may still have been being written when its run
// ended. A run that ended between two moves left a complete project, part of it already in the
// target: the clean-up of ended runs (RemoveOrphaned, RemoveStale) moves the rest up, the identity
// table last, and answers that the project was completed; where an entry cannot be moved up (its
// name taken in the target, a rename refused) it moves those already up back into the staging
// folder and removes that whole, so that the target is as it was before the run. Should even that
// fail, the staging folder stays for the next clean-up.
#pragma once

#include <plat/ui/MessagePresenter.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace morvane {

// What the clean-up made of the project of a run that ended while it moved
// the project up into its target.
struct TUnfinishedPublish {
    enum class TOutcome {
        Completed,  // the whole project now stands in Target
        RolledBack, // Target is as it was before the run
        Left,       // part stands in Target; the next clean-up tries again
    };
    std::filesystem::path Target;
    TOutcome Outcome = TOutcome::Completed;
    // Why it could not be completed (the system's reason); empty when it was.
    std::string Reason;
};

// The message that tells the user what became of such a project.
std::pair<plat::ui::TStandardKind, std::string>
UnfinishedPublishMessage(const TUnfinishedPublish& publish);

class TStagingFolder {
public:
    TStagingFolder() = default;
    ~TStagingFolder();
    TStagingFolder(const TStagingFolder&) = delete;
    TStagingFolder& operator=(const TStagingFolder&) = delete;

    // Where the next run of process processId builds the project for target
    // (an absolute folder name, links resolved, without a trailing
    // delimiter).
    static std::filesystem::path For(const std::filesystem::path& target, int processId);
    // Removes the staging folders of ended runs where a run for target would
    // make its own (inside target, beside it), finishing or undoing those
    // that were moving up, which it adds to unfinished; answers the id of a
    // live process staging target, or 0 when there is none.
    static int RemoveStale(const std::filesystem::path& target,
                           std::vector<TUnfinishedPublish>& unfinished);
    // Removes the listed staging folders of ended runs and their entries in
    // the list, finishing or undoing those that were moving up.
    struct TOrphans {
        int Removed = 0; // folders gone (moved up or removed)
        std::vector<TUnfinishedPublish> Unfinished;
    };
    static TOrphans RemoveOrphaned();

    // Makes the staging folder for target and takes its owner lock; raises
    // plat::Exception with the system's reason.
    void Make(const std::filesystem::path& target);
    const std::filesystem::path& Path() const { return path_; }
    bool Made() const { return !path_.empty(); }
    // Whether the target can still take the project: new or empty, but for
    // the staging folder inside it.
    bool TargetIsFree() const;
    // Syncs the project built in the folder to the disk, every file and
    // folder of it but the owner file, which goes as it is published;
    // raises plat::EWriteError naming what could not be synced.
    void Sync();
    // Moves the finished project into target (while it is free); answers
    // false with errno set when it could not, target then as it was. A
    // project moved up entry by entry is finished by the next clean-up when
    // its run ends half-way, provided Sync went before.
    bool Publish();
    // Removes the staging folder with everything in it.
    void Remove();

private:
    bool MoveEntriesUp();
    // Writes the names to move up into the owner file, on the disk before
    // the first move.
    bool NoteMoving(const std::vector<std::string>& names);
    void ReleaseOwner();
    // The entry of this process's staging folder in the config folder's list.
    static std::filesystem::path ListEntry();

    std::filesystem::path path_;
    std::filesystem::path target_;
    int ownerFd_ = -1;
    bool synced_ = false; // Sync has gone through since Make
};

} // namespace morvane
