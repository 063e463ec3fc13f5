// Errors of the Paradox engine. Every failure is an EDBEngineError carrying a
// stack of (category, code) entries with the engine's own numbers, so that the
// database layers can react to the category (data corrupt, key violation, lock
// conflict) or to the last code (index out of date, missing file or path).
#pragma once

#include <plat/Exceptions.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pdx {

// Error categories (the high byte of an error code).
inline constexpr std::uint8_t ecDataCorrupt = 0x23;
inline constexpr std::uint8_t ecIO = 0x24;
inline constexpr std::uint8_t ecLimit = 0x25;
inline constexpr std::uint8_t ecIntegrity = 0x26;
inline constexpr std::uint8_t ecInvalidRequest = 0x27;
inline constexpr std::uint8_t ecLockConflict = 0x28;
inline constexpr std::uint8_t ecSecurity = 0x29;
inline constexpr std::uint8_t ecOSError = 0x2B;
inline constexpr std::uint8_t ecVersion = 0x2F;
inline constexpr std::uint8_t ecNotFound = 0x22;

// Error codes: category in the high byte, detail in the low byte.
inline constexpr std::uint16_t errFileCorrupt = 0x2301;
inline constexpr std::uint16_t errHeaderCorrupt = 0x2302;
inline constexpr std::uint16_t errBlobCorrupt = 0x2304;
inline constexpr std::uint16_t errIndexCorrupt = 0x2306;
inline constexpr std::uint16_t errKeyViolation = 0x2601;
inline constexpr std::uint16_t errRequiredField = 0x2604; // 9732, "Field value required"
inline constexpr std::uint16_t errTableLocked = 0x2801;
inline constexpr std::uint16_t errFileBusy = 0x2803;
inline constexpr std::uint16_t errPassword = 0x2902;
inline constexpr std::uint16_t errNoSuchFile = 0x2B02;     // 11010
inline constexpr std::uint16_t errNoSuchPath = 0x2B03;     // 11011
inline constexpr std::uint16_t errIndexOutOfDate = 0x2F02; // 12034
// A file of a table level whose layout this engine does not know: not damage.
inline constexpr std::uint16_t errUnknownLayout = 0x2F04;
inline constexpr std::uint16_t errRecordNotFound = 0x2201;
inline constexpr std::uint16_t errNoSuchIndex = 0x270D;
inline constexpr std::uint16_t errNoSuchField = 0x2711;
inline constexpr std::uint16_t errInvalidRequest = 0x2701;
inline constexpr std::uint16_t errTableFull = 0x2502;
inline constexpr std::uint16_t errOSError = 0x2B00;

struct TErrorEntry {
    std::uint8_t Category;
    std::uint16_t ErrorCode;
    std::string Message;
};

class EDBEngineError : public plat::Exception {
public:
    EDBEngineError(std::uint16_t code, const std::string& message);

    // The stack of entries, the first one pushed first.
    const std::vector<TErrorEntry>& Errors() const { return errors_; }
    int ErrorCount() const { return static_cast<int>(errors_.size()); }
    // Category and code of the last entry: what callers test.
    std::uint8_t Category() const { return errors_.back().Category; }
    std::uint16_t ErrorCode() const { return errors_.back().ErrorCode; }
    // Adds an entry on top, keeping the ones below (context of the failure).
    void Push(std::uint16_t code, const std::string& message);

private:
    std::vector<TErrorEntry> errors_;
};

// Raises EDBEngineError with one entry.
[[noreturn]] void RaiseEngineError(std::uint16_t code, const std::string& message);
// Raises the data-corrupt error for a file: "<what> in <file>".
[[noreturn]] void RaiseCorrupt(const std::string& fileName, const std::string& what,
                               std::uint16_t code = errFileCorrupt);

} // namespace pdx
