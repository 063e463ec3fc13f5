/*
 * Writes and reads integers, doubles, bytes, length-prefixed strings and blobs as their in-memory
 * bytes on the plat::TStream given to SetStream. A sticky error flag records any short write or
 * read, and SetStream clears it. ReadExact does nothing once the flag is set, and the read methods
 * then return zero or empty. A caller can therefore read a whole record and check the flag once.
 * Lengths are checked against their limits and against the bytes left before anything is
 * allocated.
 */
#include "qarn/L_BinStreamer.h"

#include "plat/Exceptions.h"

#include <cstring>

namespace qarn {

void TBinaryStreamer::SetStream(plat::TStream* stream) {
    stream_ = stream;
    error_ = false;
}

// The write methods return the flag, true meaning failure, and it stays set even when this write
// succeeds. The read methods return true on success.
bool TBinaryStreamer::WriteExact(const void* buffer, std::int64_t count) {
    if (stream_->Write(buffer, count) != count)
        error_ = true;
    return error_;
}

bool TBinaryStreamer::WriteInteger(std::int32_t value) {
    return WriteExact(&value, sizeof value);
}

bool TBinaryStreamer::WriteDouble(double value) {
    return WriteExact(&value, sizeof value);
}

bool TBinaryStreamer::WriteByte(std::uint8_t value) {
    return WriteExact(&value, sizeof value);
}

// A string the reader would refuse is not written at all.
bool TBinaryStreamer::WriteString(const std::string& text) {
    if (text.size() > static_cast<std::size_t>(kMaxStringLength)) {
        error_ = true;
        return error_;
    }
    // The size check above keeps this cast within the limit.
    const auto length = static_cast<std::int32_t>(text.size());
    WriteInteger(length);
    if (length > 0)
        WriteExact(text.data(), length);
    return error_;
}

void TBinaryStreamer::WriteBlob(plat::TStream& source) {
    const std::int64_t size = source.GetSize();
    // Unlike WriteString, an oversized blob throws instead of setting the flag.
    if (size > kMaxBlobSize)
        throw plat::EStreamError("TBinaryStreamer.WriteBlob - Blob too large to stream");
    WriteInteger(static_cast<std::int32_t>(size));
    if (size > 0)
        stream_->CopyFrom(source, 0);
}

bool TBinaryStreamer::WriteSeparator() {
    static const char separator[2] = {'\r', '\n'};
    return WriteExact(separator, sizeof separator);
}

std::int64_t TBinaryStreamer::BytesLeft() const {
    return stream_->GetSize() - stream_->GetPosition();
}

bool TBinaryStreamer::ReadExact(void* buffer, std::int64_t count) {
    if (error_)
        return false;
    if (stream_->Read(buffer, count) != count)
        error_ = true;
    return !error_;
}

std::int32_t TBinaryStreamer::ReadInteger() {
    std::int32_t value = 0;
    return ReadExact(&value, sizeof value) ? value : 0;
}

double TBinaryStreamer::ReadDouble() {
    double value = 0;
    return ReadExact(&value, sizeof value) ? value : 0.0;
}

std::uint8_t TBinaryStreamer::ReadByte() {
    std::uint8_t value = 0;
    return ReadExact(&value, sizeof value) ? value : 0;
}

template <class TText> bool TBinaryStreamer::ReadText(TText& text) {
    text.clear();
    const std::int32_t length = ReadInteger();
    // A negative length, one above the limit or one longer than the bytes left sets the flag. For
    // example, a prefix of 1000 with 10 bytes left leaves text empty and allocates nothing.
    if (length < 0 || length > kMaxStringLength || length > BytesLeft())
        error_ = true;
    if (!error_ && length > 0) {
        // The bytes are read into a temporary, so text stays empty if the read comes up short.
        TText characters(static_cast<std::size_t>(length), '\0');
        if (ReadExact(characters.data(), length))
            text = std::move(characters);
    }
    return error_;
}

bool TBinaryStreamer::ReadString(std::string& text) {
    return ReadText(text);
}

bool TBinaryStreamer::ReadString(plat::TArenaString& text) {
    return ReadText(text);
}

std::unique_ptr<plat::TMemoryStream> TBinaryStreamer::ReadBlob() {
    auto blob = std::make_unique<plat::TMemoryStream>();
    // The returned stream is never null; after any error it is empty.
    if (error_)
        return blob;
    const std::int32_t size = ReadInteger();
    if (error_)
        return blob;
    if (size < 0 || size > kMaxBlobSize || size > BytesLeft()) {
        error_ = true;
        return blob;
    }
    if (size > 0)
        blob->CopyFrom(*stream_, size);
    return blob;
}

bool TBinaryStreamer::ReadSeparator() {
    char bytes[2] = {};
    // The bytes are read even after an earlier error. A separator counts only when the flag was
    // clear and the bytes are CR then LF, and a mismatch never sets the flag.
    if (stream_->Read(bytes, sizeof bytes) != 2)
        return false;
    return !error_ && bytes[0] == '\r' && bytes[1] == '\n';
}

} // namespace qarn
