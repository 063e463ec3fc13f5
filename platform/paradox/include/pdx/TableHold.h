// Holding a table's files still while another program copies them: the copy
// of a table that another process is writing takes every file of one state
// of it, never the data file of one write and the index of another.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

namespace pdx {

class TFileLatch;

// The folder's PDXENGINE.LCK, through which the holds of its tables are
// taken one after another (a copy of the folder's tables): opened for the
// first hold and kept for the next ones, so that holding each table does not
// open the file again. While the folder has no lock file, each hold looks
// for one afresh: an open that writes a table makes it meanwhile.
class TFolderLockFile {
public:
    explicit TFolderLockFile(std::filesystem::path folder);
    ~TFolderLockFile();
    TFolderLockFile(const TFolderLockFile&) = delete;
    TFolderLockFile& operator=(const TFolderLockFile&) = delete;

private:
    friend class TTableHold;
    // The open lock file, or -1 when the folder has none.
    int Get();

    std::filesystem::path folder_;
    int fd_ = -1;
};

// While it lives, no write of the table whose data file is dbFile runs: it
// holds the table's write byte in the folder's PDXENGINE.LCK (lockFile, of
// the folder holding dbFile) shared, as an open does while it reads the
// files, after waiting (up to 30 s, then a lock conflict) for a write under
// way to end. It never writes the folder: without a lock file there no open
// has written the table. A write that a killed process left unfinished stays
// as it is, for the copy's first open to complete or undo.
class TTableHold {
public:
    TTableHold(TFolderLockFile& lockFile, const std::filesystem::path& dbFile);
    ~TTableHold();
    TTableHold(const TTableHold&) = delete;
    TTableHold& operator=(const TTableHold&) = delete;

    // What an unfinished write of the table left beside it (its journal and
    // the files staged for it), which a copy of the table's files takes
    // along.
    std::vector<std::filesystem::path> UnfinishedWriteFiles() const;

private:
    std::filesystem::path dbFile_;
    std::unique_ptr<TFileLatch> latch_;
};

} // namespace pdx
