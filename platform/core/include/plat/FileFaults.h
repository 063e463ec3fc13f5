// A seam through which tests make the file layer's writes and renames fail as
// they fail on a full or broken disk, without root and without filling a
// real disk. The layer asks the installed hook before each write and rename
// it makes; production code never installs one. The hook belongs to the
// deliverable it is installed in (the platform is linked into each one).
#pragma once

#include <filesystem>
#include <functional>

namespace plat {

enum class TFileStep { Write, Rename };

// Answers 0 to let the step run, or the errno the step is to fail with.
using TFileFaultHook = std::function<int(TFileStep step, const std::filesystem::path& file)>;

// Installs hook (an empty one removes it) and answers the one it replaces.
TFileFaultHook SetFileFaultHook(TFileFaultHook hook);

// The errno the installed hook asks step on file to fail with, also set as
// errno; 0 without a hook or when it lets the step run.
int InjectedFileFault(TFileStep step, const std::filesystem::path& file);

} // namespace plat
