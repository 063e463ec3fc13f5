// The clipboard of the Qt desktop. Plain text goes over as the text up to
// its zero byte (UTF-8); other formats under a MIME type of their number.
#pragma once

#include "plat/ui/Clipboard.h"

namespace plat::ui {

class TQtClipboard : public TClipboard {
public:
    void SetData(std::uint16_t format, std::string data) override;
    bool HasFormat(std::uint16_t format) const override;
    std::string GetData(std::uint16_t format) const override;
};

} // namespace plat::ui
