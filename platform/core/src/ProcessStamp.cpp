#include "ProcessStamp.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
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

std::optional<std::string> ProcessValue(const char* variable) {
    const std::string& stamp = ProcessStamp();
    const char* value = std::getenv(variable);
    if (value == nullptr || stamp.empty())
        return std::nullopt;
    const std::string_view text = value;
    if (!text.starts_with(stamp) || text.size() == stamp.size() || text[stamp.size()] != '\n')
        return std::nullopt;
    return std::string(text.substr(stamp.size() + 1));
}

void SetProcessValue(const char* variable, const std::string& value) {
    if (!ProcessStamp().empty())
        ::setenv(variable, (ProcessStamp() + '\n' + value).c_str(), 1);
}

} // namespace plat
