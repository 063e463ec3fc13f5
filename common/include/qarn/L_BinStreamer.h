// TBinaryStreamer: typed values on a borrowed stream (little-endian integers
// and doubles, bytes, length-prefixed strings and blobs, CR LF separators).
// Short reads and writes never raise: they set a sticky Error flag, so that a
// reader can read a whole block and test once at the end.
#pragma once

#include "plat/ObjectArena.h"
#include "plat/Stream.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <string>

namespace qarn {

static_assert(std::endian::native == std::endian::little,
              "the stored byte format is little-endian");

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
    // Writes source whole, from its beginning. Raises plat::EStreamError,
    // writing nothing, when source is larger than kMaxBlobSize.
    void WriteBlob(plat::TStream& source);
    bool WriteSeparator();

    // Once Error is set these read nothing and answer 0.
    std::int32_t ReadInteger();
    double ReadDouble();
    std::uint8_t ReadByte();
    // Answers Error; text is empty unless the whole string arrived.
    bool ReadString(std::string& text);
    bool ReadString(plat::TArenaString& text);
    // A new stream holding the blob, positioned at its end; empty on failure.
    std::unique_ptr<plat::TMemoryStream> ReadBlob();
    // Reads two bytes even after a failure; True only for CR LF while Error is
    // clear. Never changes Error.
    bool ReadSeparator();
    // What the stream holds from here: the bound of every stored length.
    std::int64_t BytesLeft() const;

private:
    // Writes count bytes and sets Error unless the stream took exactly count.
    bool WriteExact(const void* buffer, std::int64_t count);
    // Reads count bytes unless Error is set; sets Error when fewer arrived.
    bool ReadExact(void* buffer, std::int64_t count);
    template <class TText> bool ReadText(TText& text);

    plat::TStream* stream_ = nullptr;
    bool error_ = false;
};

} // namespace qarn
