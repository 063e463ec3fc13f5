#include "ProcessStamp.h"

#include <cstdint>
#include <cstdlib>
#include <sys/auxv.h>

namespace plat {

const std::string& ProcessStamp() {
    static const std::string stamp = [] {
        const auto* bytes = reinterpret_cast<const unsigned char*>(::getauxval(AT_RANDOM));
        if (bytes == nullptr)
            return std::string();
        std::uint32_t hash = 2166136261U;
        for (int i = 0; i < 16; ++i)
            hash = (hash ^ bytes[i]) * 16777619U;
        return "#" + std::to_string(hash);
    }();
    return stamp;
}

std::optional<std::string_view> StampedByThisProcess(const char* text) {
    const std::string& stamp = ProcessStamp();
    if (text == nullptr || stamp.empty())
        return std::nullopt;
    const std::string_view whole = text;
    if (!whole.starts_with(stamp) || whole.size() == stamp.size() || whole[stamp.size()] != '\n')
        return std::nullopt;
    return whole.substr(stamp.size() + 1);
}

std::optional<std::string> ProcessValue(const char* variable) {
    const std::optional<std::string_view> value = StampedByThisProcess(std::getenv(variable));
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

void SetProcessValue(const char* variable, const std::string& value) {
    if (!ProcessStamp().empty())
        ::setenv(variable, (ProcessStamp() + '\n' + value).c_str(), 1);
}

} // namespace plat
