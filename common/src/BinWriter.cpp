#include "qarn/BinWriter.h"

namespace qarn {

TBinWriter::TBinWriter(std::unique_ptr<plat::TStream> stream)
    : owned_(std::move(stream)), stream_(*owned_) {
    stream_.SetPosition(0);
}

void TBinWriter::PutInteger(std::int32_t value) {
    stream_.WriteBuffer(&value, sizeof value);
}

void TBinWriter::PutString(const std::string& value) {
    PutInteger(static_cast<std::int32_t>(value.size()));
    stream_.WriteBuffer(value.data(), static_cast<std::int64_t>(value.size()));
}

void TBinWriter::WriteHeader(const std::string& tag) {
    PutString(tag);
}

void TBinWriter::BeginBlock(const std::string& tag, const std::string&) {
    PutString(tag);
    PutInteger(0);
    blockStarts_.push_back(stream_.GetPosition());
}

void TBinWriter::EndBlock() {
    const std::int64_t start = blockStarts_.back();
    blockStarts_.pop_back();
    const std::int64_t end = stream_.GetPosition();
    stream_.SetPosition(start - 4);
    PutInteger(static_cast<std::int32_t>(end - start));
    stream_.SetPosition(end);
}

void TBinWriter::WriteString(const std::string& value, const std::string&) {
    PutString(value);
}

void TBinWriter::WriteInteger(std::int32_t value, const std::string&) {
    PutInteger(value);
}

void TBinWriter::Write8A(double value, const std::string&) {
    stream_.WriteBuffer(&value, sizeof value);
}

void TBinWriter::Write8B(std::int64_t value, const std::string&) {
    stream_.WriteBuffer(&value, sizeof value);
}

void TBinWriter::WriteBoolean(bool value, const std::string&) {
    const std::uint8_t byte = value ? 1 : 0;
    stream_.WriteBuffer(&byte, 1);
}

void TBinWriter::WriteStrings(const std::vector<std::string>& list, const std::string&) {
    PutInteger(static_cast<std::int32_t>(list.size()));
    for (const std::string& value : list)
        PutString(value);
}

void TBinWriter::WriteStream(plat::TStream& stream, const std::string&) {
    stream.SetPosition(0);
    const std::int64_t size = stream.GetSize();
    PutInteger(static_cast<std::int32_t>(size));
    if (size > 0)
        stream_.CopyFrom(stream, size);
}

void TBinWriter::WriteBlob(const void* buffer, std::int32_t size, const std::string&) {
    PutInteger(size);
    if (size > 0)
        stream_.WriteBuffer(buffer, size);
}

} // namespace qarn
