// Writes that did not arrive. The file layer and the table engine note here
// every create, write, resize, flush and rename of a file that fails,
// whoever catches the error afterwards. The owner of a folder (a project
// object) keeps a watch on it, so that a write lost inside a step that went
// on regardless (a close that drops its error, a register that is only a
// courtesy) still fails what the owner answers. The notes are the
// deliverable's own, as the platform linked into it is: a watch sees the
// writes that its deliverable made.
#pragma once

#include <filesystem>
#include <string>

namespace plat {

// Notes that a step that changes file failed with error (an errno value).
void NoteFailedWrite(const std::filesystem::path& file, int error);

class TFailedWriteWatch {
public:
    explicit TFailedWriteWatch(const std::filesystem::path& folder);
    ~TFailedWriteWatch();
    TFailedWriteWatch(const TFailedWriteWatch&) = delete;
    TFailedWriteWatch& operator=(const TFailedWriteWatch&) = delete;

    // The first failure noted in the folder's tree since the watch began:
    // the file and the system's reason; empty while there is none.
    std::string Failure() const;

private:
    friend void NoteFailedWrite(const std::filesystem::path& file, int error);

    std::string folder_;
    std::string failure_;
};

} // namespace plat
