// The frame every stored record block shares: a tag string and the version 1
// before the fields, CR LF after them.
#pragma once

#include "qarn/L_BinStreamer.h"

#include <cstdint>

namespace db51::detail {

inline constexpr std::int32_t kBlockVersion = 1;

inline void WriteBlockHead(qarn::TBinaryStreamer& streamer, const char* tag) {
    streamer.WriteString(tag);
    streamer.WriteInteger(kBlockVersion);
}

// True when the block starts with tag and version 1; nothing further is read
// otherwise.
inline bool ReadBlockHead(qarn::TBinaryStreamer& streamer, const char* tag) {
    std::string found;
    if (streamer.ReadString(found) || found != tag)
        return false;
    return streamer.ReadInteger() == kBlockVersion && !streamer.Error();
}

// Runs read up to count times, stopping at the streamer's first error. Every
// entry consumes bytes, so a corrupt count ends with the data instead of
// looping or allocating on.
template <class ReadEntry>
void ReadCountedEntries(qarn::TBinaryStreamer& streamer, std::int32_t count, ReadEntry&& read) {
    for (std::int32_t i = 0; i < count && !streamer.Error(); ++i)
        read();
}

} // namespace db51::detail
