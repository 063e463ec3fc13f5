// Failures of the file layer for one test, in every deliverable of the
// process at once (the test program exports the hook each copy of the
// platform asks, see <plat/FileFaults.h>): from the Nth write or rename on
// (counted from 1 among the steps on files that pass the filter), every such
// step fails with the given error, as on a disk that has filled up; with
// Once, only the Nth fails. Counts the steps it saw, so that a first run with
// a fault that never comes (N = 0) tells how many steps there are. Short
// writes are none of its steps (a hook of its own asks for them).
#pragma once

#include <plat/FileFaults.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <utility>

// Answers 0 to let the step run, or the errno the step is to fail with.
using TFileFaultHook = std::function<int(plat::TFileStep step, const std::filesystem::path& file)>;

// Installs hook as the process's (an empty one removes it) and answers the
// one it replaces.
TFileFaultHook SetFileFaultHook(TFileFaultHook hook);

class TFileFaults {
public:
    using TFilter = std::function<bool(plat::TFileStep, const std::filesystem::path&)>;

    explicit TFileFaults(int failFrom, TFilter filter = {}, int error = ENOSPC, bool once = false)
        : failFrom_(failFrom), filter_(std::move(filter)), error_(error), once_(once) {
        previous_ =
            SetFileFaultHook([this](plat::TFileStep step, const std::filesystem::path& file) {
                if (step == plat::TFileStep::ShortWrite || (filter_ && !filter_(step, file)))
                    return 0;
                ++seen_;
                const bool fails =
                    failFrom_ > 0 && (once_ ? seen_ == failFrom_ : seen_ >= failFrom_);
                if (fails)
                    ++failed_;
                return fails ? error_ : 0;
            });
    }
    ~TFileFaults() { SetFileFaultHook(std::move(previous_)); }
    TFileFaults(const TFileFaults&) = delete;
    TFileFaults& operator=(const TFileFaults&) = delete;

    int Seen() const { return seen_; }
    int Failed() const { return failed_; }

private:
    int failFrom_;
    TFilter filter_;
    int error_;
    bool once_;
    int seen_ = 0;
    int failed_ = 0;
    TFileFaultHook previous_;
};
