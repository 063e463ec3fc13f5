#include "plat/ui/Clipboard.h"

#include <map>

namespace plat::ui {

namespace {

class TProcessClipboard : public TClipboard {
public:
    void SetData(std::uint16_t format, std::string data) override {
        contents_.clear();
        contents_[format] = std::move(data);
    }
    bool HasFormat(std::uint16_t format) const override { return contents_.count(format) > 0; }
    std::string GetData(std::uint16_t format) const override {
        const auto it = contents_.find(format);
        return it == contents_.end() ? std::string() : it->second;
    }

private:
    std::map<std::uint16_t, std::string> contents_;
};

TProcessClipboard ProcessClipboard;
TClipboard* Current = &ProcessClipboard;

} // namespace

TClipboard& Clipboard() {
    return *Current;
}

TClipboard* SetClipboard(TClipboard* clipboard) {
    TClipboard* previous = Current == &ProcessClipboard ? nullptr : Current;
    Current = clipboard ? clipboard : &ProcessClipboard;
    return previous;
}

} // namespace plat::ui
