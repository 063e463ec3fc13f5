// Errors of the binary reader/writer framework.
#pragma once

#include "plat/Exceptions.h"

namespace qarn {

// A value or string would start at or run past the end of its block, or a
// block is closed at another position than its end.
class ERWBlockSizeMismatch : public plat::Exception {
public:
    ERWBlockSizeMismatch() : plat::Exception("Block size mismatch") {}
};

// A block claims more bytes than the stream holds.
class ERWFileTruncated : public plat::Exception {
public:
    ERWFileTruncated() : plat::Exception("File truncated") {}
};

// A blob's stored size differs from the size the caller expects.
class ERWBlobSizeMismatch : public plat::Exception {
public:
    ERWBlobSizeMismatch() : plat::Exception("Blob size mismatch") {}
};

} // namespace qarn
