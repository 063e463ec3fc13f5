// TBinaryStreamer: typed values on a borrowed stream (little-endian integers
// and doubles, bytes, length-prefixed strings and blobs, CR LF separators).
// Short reads and writes never raise: they set a sticky Error flag, so that a
// reader can read a whole block and test once at the end.
#pragma once

#include "plat/Stream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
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

    plat::TStream* stream_ = nullptr;
    bool error_ = false;
};

// The writes of TBinaryStreamer, appended to a byte string instead of going
// through a stream: the same stored layout for a writer that builds a whole
// record in memory. Like the streamer it sets a sticky Error flag instead of
// raising, and refuses a string the reader would refuse without writing it.
// A write copies into room kept at the end of the string, which grows in
// steps, so that a record of many small pieces costs a copy per piece rather
// than a call that grows the string; Finish cuts the string to the writes,
// and until then it holds spare bytes after them.
class TBinaryAppender {
public:
    // Appends to bytes, which the appender borrows.
    explicit TBinaryAppender(std::string& bytes) : bytes_(bytes), used_(bytes.size()) {}

    bool Error() const { return error_; }

    void WriteInteger(std::int32_t value) { WriteBytes(&value, sizeof value); }
    void WriteByte(std::uint8_t value) { WriteBytes(&value, 1); }
    void WriteString(const std::string& text) {
        if (text.size() > static_cast<std::size_t>(TBinaryStreamer::kMaxStringLength)) {
            error_ = true;
            return;
        }
        WriteInteger(static_cast<std::int32_t>(text.size()));
        WriteBytes(text.data(), text.size());
    }
    void WriteSeparator() { WriteBytes("\r\n", 2); }
    void WriteZeros(std::size_t count) { std::memset(Place(count), 0, count); }
    // Writes count bytes as they are, without a length.
    void WriteBytes(const void* buffer, std::size_t count) {
        if (count > 0)
            std::memcpy(Place(count), buffer, count);
    }
    // Cuts the string to the bytes written; the appender may go on writing.
    void Finish() { bytes_.resize(used_); }

private:
    // Where the next count bytes go; they count as written.
    char* Place(std::size_t count) {
        if (bytes_.size() - used_ < count)
            Grow(count);
        char* at = bytes_.data() + used_;
        used_ += count;
        return at;
    }
    // Room for count more bytes and as much again as is written, so that a
    // record grows its string a few times only.
    void Grow(std::size_t count) {
        bytes_.resize(std::max({2 * used_, used_ + count, kLeastRoom}));
    }

    // The room of a first write: most records fit in it.
    static constexpr std::size_t kLeastRoom = 512;

    std::string& bytes_;
    std::size_t used_; // bytes_ holds the writes up to here
    bool error_ = false;
};

} // namespace qarn
