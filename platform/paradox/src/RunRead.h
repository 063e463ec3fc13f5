// Pieces of a file that lie close together, read in one call: each piece
// straight to where it goes, the bytes between two pieces (block links, the
// room after a block's records) into room that is dropped.
#pragma once

#include <pdx/DataFile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/uio.h>
#include <vector>

namespace pdx {

class TRunRead {
public:
    // Pieces at most gapMost bytes apart join one read.
    TRunRead(const TRawFile& file, std::size_t gapMost);
    TRunRead(const TRunRead&) = delete;
    TRunRead& operator=(const TRunRead&) = delete;
    // Bytes of the file from offset on go to room. A piece before the end of
    // the one added last, or far from it, first reads what is gathered.
    void Add(std::int64_t offset, std::uint8_t* room, std::size_t bytes);
    // Reads what is gathered; raises the data-corrupt error when the file
    // ends before.
    void Finish();

private:
    static constexpr std::size_t kPartsPerRead = 1024;
    const TRawFile& file_;
    std::size_t gapMost_;
    std::unique_ptr<std::uint8_t[]> dropped_;
    std::vector<iovec> parts_;
    std::int64_t start_ = 0; // where the parts begin in the file
    std::int64_t end_ = 0;   // and end
};

} // namespace pdx
