// A seam through which tests make the file layer's and the table engine's
// writes, resizes, renames and syncs fail as they fail on a full or broken disk,
// without root and without filling a real disk. Each step asks the process's
// hook first: a function the test program defines and exports
// (ZtFileFault, see testing/support/FileFaults.h), so that every
// deliverable's copy of the platform asks the same one and a test reaches the
// libraries' writes as well as the program's. A program without it (every
// production build) makes no step fail.
#pragma once

#include <filesystem>

namespace plat {

// Sync is an fsync that must succeed; WritebackHint a request to start
// writing a file back before its fsync, which may fail without harm;
// ShortWrite, asked of a file stream's write that its Write step let run,
// makes the system take only part of its bytes, as it may (any answer but 0
// does), and the writer go on with the rest.
enum class TFileStep { Write, Rename, Sync, WritebackHint, ShortWrite };

// The errno the process's hook asks step on file to fail with, also set as
// errno; 0 without a hook or when it lets the step run.
int InjectedFileFault(TFileStep step, const std::filesystem::path& file);

} // namespace plat
