// The folder in which a run builds the new project before it takes the new
// folder's name.
//
// Where: inside the new folder when that is an existing (empty) folder, else
// beside it. A folder that already exists may be a mount point (a stick's
// root), which no rename can replace, under a parent the user cannot write;
// inside it the finished project is moved up entry by entry on the same file
// system, the identity table (DBID) last, so that a run killed half-way
// leaves no project that opens there. A new folder that does not exist yet
// is made by one rename of the staging folder, so a killed run never leaves
// part of a project under its name. The name is short, ".~update-PID-RUN"
// (the process and its run), so that every valid new folder name has a
// staging folder, and hidden.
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
#pragma once

#include <filesystem>
#include <string>

namespace morvane {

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
    // make its own (inside target, beside it); answers the id of a live
    // process staging target, or 0 when there is none.
    static int RemoveStale(const std::filesystem::path& target);
    // Removes the listed staging folders of ended runs and their entries in
    // the list; answers how many folders it removed.
    static int RemoveOrphaned();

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
    void Sync() const;
    // Moves the finished project into target (while it is free); answers
    // false with errno set when it could not, target then as it was.
    bool Publish();
    // Removes the staging folder with everything in it.
    void Remove();

private:
    bool MoveEntriesUp();
    void ReleaseOwner();
    // The entry of this process's staging folder in the config folder's list.
    static std::filesystem::path ListEntry();

    std::filesystem::path path_;
    std::filesystem::path target_;
    int ownerFd_ = -1;
};

} // namespace morvane
