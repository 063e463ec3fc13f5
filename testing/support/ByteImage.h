// Builds expected byte images of stored blocks field by field: little-endian
// integers (32 and 16 bits) and doubles, single bytes, length-prefixed strings and CR LF.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

class ByteImage {
public:
    ByteImage& Int(std::int32_t value) { return Raw(&value, sizeof value); }
    ByteImage& Short(std::int16_t value) { return Raw(&value, sizeof value); }
    ByteImage& Dbl(double value) { return Raw(&value, sizeof value); }
    ByteImage& Byte(std::uint8_t value) { return Raw(&value, 1); }
    ByteImage& Str(const std::string& text) {
        Int(static_cast<std::int32_t>(text.size()));
        bytes_ += text;
        return *this;
    }
    ByteImage& Crlf() {
        bytes_ += "\r\n";
        return *this;
    }
    ByteImage& Add(const std::string& bytes) {
        bytes_ += bytes;
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    ByteImage& Raw(const void* value, std::size_t size) {
        bytes_.append(static_cast<const char*>(value), size);
        return *this;
    }
    std::string bytes_;
};
