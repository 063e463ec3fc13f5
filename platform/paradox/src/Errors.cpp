#include <pdx/Errors.h>

namespace pdx {

EDBEngineError::EDBEngineError(std::uint16_t code, const std::string& message)
    : plat::Exception(message) {
    errors_.push_back({static_cast<std::uint8_t>(code >> 8), code, message});
}

void EDBEngineError::Push(std::uint16_t code, const std::string& message) {
    errors_.push_back({static_cast<std::uint8_t>(code >> 8), code, message});
}

void RaiseEngineError(std::uint16_t code, const std::string& message) {
    throw EDBEngineError(code, message);
}

void RaiseCorrupt(const std::string& fileName, const std::string& what, std::uint16_t code) {
    throw EDBEngineError(code, "Corrupt table: " + what + " in " + fileName);
}

} // namespace pdx
