// The clipboard of the desktop: data under a numbered format. Until a desktop
// installs its own, the clipboard is one held in this process.
#pragma once

#include <cstdint>
#include <string>

namespace plat::ui {

// The plain-text format (1): bytes ended by a zero byte.
inline constexpr std::uint16_t kClipboardText = 1;

class TClipboard {
public:
    virtual ~TClipboard() = default;
    // Replaces the clipboard's contents with data under format.
    virtual void SetData(std::uint16_t format, std::string data) = 0;
    virtual bool HasFormat(std::uint16_t format) const = 0;
    // The data under format; empty when there is none.
    virtual std::string GetData(std::uint16_t format) const = 0;
};

TClipboard& Clipboard();
// Installs clipboard (not owned; null puts back the process's own) and answers
// the one installed before.
TClipboard* SetClipboard(TClipboard* clipboard);

} // namespace plat::ui
