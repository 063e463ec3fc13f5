// Has the engine see the times of files rounded, as a file system of coarse
// times keeps them, for as long as it lives.
#pragma once

#include "../src/FileStamp.h"

class TRoundedStamps {
public:
    explicit TRoundedStamps(std::int64_t nanoseconds) { pdx::RoundFileStamps(nanoseconds); }
    ~TRoundedStamps() { pdx::RoundFileStamps(0); }
    TRoundedStamps(const TRoundedStamps&) = delete;
    TRoundedStamps& operator=(const TRoundedStamps&) = delete;
};
