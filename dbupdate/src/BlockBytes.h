// Values at a byte offset of a stored block (little-endian, as the blocks
// are stored and as the build targets).
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace dbup50 {

template <typename T> T GetAt(std::string_view block, std::size_t offset) {
    T value{};
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

template <typename T> void PutAt(std::string& block, std::size_t offset, T value) {
    std::memcpy(block.data() + offset, &value, sizeof value);
}

} // namespace dbup50
