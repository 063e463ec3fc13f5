// An archive item made to claim another unpacked size than it has, in its
// local header and in the central directory, as a crafted or damaged
// archive does: a test of sizes that would take gigabytes to write for real.
#pragma once

#include <FileBytes.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace ztsupport {

// Sets the unpacked size of the item named name in archive (an archive
// without ZIP64 records, as the kit writes small ones) to size. Raises when
// the archive has no such item.
inline void ClaimItemSize(const std::filesystem::path& archive, const std::string& name,
                          std::uint32_t size) {
    std::string bytes = ReadFileBytes(archive);
    const auto get = [&bytes](std::size_t at, int width) {
        std::uint32_t value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
        return value;
    };
    const auto put = [&bytes](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.at(at + i) = static_cast<char>(value >> (8 * i) & 0xFF);
    };
    const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos)
        throw std::runtime_error("no end record in " + archive.string());
    std::size_t at = get(end + 16, 4);
    for (std::uint32_t i = 0, count = get(end + 10, 2); i < count; ++i) {
        const std::size_t nameLength = get(at + 28, 2);
        if (bytes.compare(at + 46, nameLength, name) == 0) {
            put(at + 24, size);
            put(get(at + 42, 4) + 22, size);
            WriteFileBytes(archive, bytes);
            return;
        }
        at += 46 + nameLength + get(at + 30, 2) + get(at + 32, 2);
    }
    throw std::runtime_error("no item " + name + " in " + archive.string());
}

} // namespace ztsupport
