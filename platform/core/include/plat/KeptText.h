// The text of the small files read on every call of their readers (the
// settings store, ini files, a model's grid-result index), kept per file with the stamp it was read
// at, so that a call that finds the file as it was looks at it once rather than opening and reading
// it again.
#pragma once

#include <filesystem>
#include <string>

namespace plat {

// The whole text of file as it stands; empty when it is not there or cannot
// be read. Read again whenever the file's device, inode, size, modification
// or change time differ from those it was last read at, and always while its
// last change is recent enough that a change within the same tick of the
// file system's clock would leave those the same.
std::string KeptFileText(const std::filesystem::path& file);

} // namespace plat
