#include "qarn/BinReader.h"

#include "qarn/ReaderWriterConst.h"

namespace qarn {

TBinReader::TBinReader(plat::TStream& stream) : stream_(stream) {
    blockEnds_.push_back(stream_.GetSize());
}

TBinReader::TBinReader(std::unique_ptr<plat::TStream> stream)
    : owned_(std::move(stream)), stream_(*owned_) {
    stream_.SetPosition(0);
    blockEnds_.push_back(stream_.GetSize());
}

void TBinReader::CheckRoom(std::int64_t count) {
    if (stream_.GetPosition() + count > blockEnds_.back())
        throw ERWBlockSizeMismatch();
}

void TBinReader::Get(void* buffer, std::int64_t count) {
    CheckRoom(count);
    stream_.ReadBuffer(buffer, count);
}

std::int32_t TBinReader::GetInteger() {
    std::int32_t value = 0;
    Get(&value, sizeof value);
    return value;
}

std::string TBinReader::GetString() {
    const std::int32_t length = GetInteger();
    if (length < 1)
        return {};
    // The stored length is checked against the bytes left before anything
    // is allocated for it.
    CheckRoom(length);
    std::string value(static_cast<std::size_t>(length), '\0');
    Get(value.data(), length);
    return value;
}

void TBinReader::ReadHeader(std::string& tag) {
    tag = GetString();
}

// A block must lie inside the stream and inside the block that holds it.
void TBinReader::BeginBlock(std::string& tag, const std::string&) {
    tag = GetString();
    const std::int32_t size = GetInteger();
    const std::int64_t end = stream_.GetPosition() + size;
    if (end > blockEnds_.front())
        throw ERWFileTruncated();
    if (size < 0 || end > blockEnds_.back())
        throw ERWBlockSizeMismatch();
    blockEnds_.push_back(end);
}

void TBinReader::EndBlock() {
    if (blockEnds_.size() < 2 || stream_.GetPosition() != blockEnds_.back())
        throw ERWBlockSizeMismatch();
    blockEnds_.pop_back();
}

void TBinReader::SkipBlock() {
    stream_.SetPosition(blockEnds_.back());
    EndBlock();
}

void TBinReader::PeekString(std::string& value, std::string& name) {
    const std::int64_t position = stream_.GetPosition();
    value = GetString();
    name.clear();
    stream_.SetPosition(position);
}

bool TBinReader::AtBlockEnd() {
    return stream_.GetPosition() == blockEnds_.back();
}

void TBinReader::ReadString(std::string& value, const std::string&) {
    value = GetString();
}

void TBinReader::ReadInteger(std::int32_t& value, const std::string&) {
    value = GetInteger();
}

void TBinReader::Read8A(double& value, const std::string&) {
    Get(&value, sizeof value);
}

void TBinReader::Read8B(std::int64_t& value, const std::string&) {
    Get(&value, sizeof value);
}

void TBinReader::ReadBoolean(bool& value, const std::string&) {
    std::uint8_t byte = 0;
    Get(&byte, 1);
    value = byte != 0;
}

void TBinReader::ReadStrings(std::vector<std::string>& list, const std::string&) {
    list.clear();
    const std::int32_t count = GetInteger();
    // Every string takes at least its 4-byte length.
    if (count > 0)
        CheckRoom(static_cast<std::int64_t>(count) * 4);
    for (std::int32_t i = 0; i < count; ++i)
        list.push_back(GetString());
}

void TBinReader::ReadStream(plat::TStream& stream, const std::string&) {
    const std::int32_t size = GetInteger();
    if (size > 0)
        CheckRoom(size);
    stream.SetPosition(0);
    stream.SetSize(0);
    if (size > 0)
        stream.CopyFrom(stream_, size);
    stream.SetPosition(0);
}

void TBinReader::ReadBlob(void* buffer, std::int32_t size, const std::string&) {
    if (GetInteger() != size)
        throw ERWBlobSizeMismatch();
    if (size > 0)
        Get(buffer, size);
}

} // namespace qarn
