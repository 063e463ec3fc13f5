// TBinaryStreamer: typed values on a borrowed stream (little-endian integers
// and doubles, bytes, length-prefixed strings and blobs, CR LF separators).
// Short reads and writes never raise: they set a sticky Error flag, so that a
// reader can read a whole block and test once at the end.
#pragma once

#include "plat/Stream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qarn {

class TBinaryStreamer {
public:
    // Longest string a reader accepts; longer ones are refused on writing too.
    static constexpr std::int32_t kMaxStringLength = 5000;
    static constexpr std::int64_t kMaxBlobSize = 50'000'000;

    TBinaryStreamer() = default;

    // Borrows the stream from its current position and clears Error.
    void SetStream(plat::TStream* stream);
    bool Error() const { return error_; }

    // Each write answers Error after it.
    bool WriteInteger(std::int32_t value);
    bool WriteDouble(double value);
    bool WriteByte(std::uint8_t value);
    bool WriteString(const std::string& text);
    // Writes Source whole, from its beginning. Raises plat::EStreamError,
    // writing nothing, when Source is larger than kMaxBlobSize.
    void WriteBlob(plat::TStream& source);
    bool WriteSeparator();

    // Once Error is set these read nothing and answer 0.
    std::int32_t ReadInteger();
    double ReadDouble();
    std::uint8_t ReadByte();
    // Answers Error; Text is empty unless the whole string arrived.
    bool ReadString(std::string& text);
    // A new stream holding the blob, positioned at its end; empty on failure.
    std::unique_ptr<plat::TMemoryStream> ReadBlob();
    // Reads two bytes even after a failure; True only for CR LF while Error is
    // clear. Never changes Error.
    bool ReadSeparator();
    // What the stream holds from here: the bound of every stored length.
    std::int64_t BytesLeft() const;

private:
    // Writes Count bytes and sets Error unless the position moved by exactly Count.
    bool WriteExact(const void* buffer, std::int64_t count);
    // Reads Count bytes unless Error is set; sets Error when fewer arrived.
    bool ReadExact(void* buffer, std::int64_t count);

    plat::TStream* stream_ = nullptr;
    bool error_ = false;
};

} // namespace qarn
