// A controller whose error hints are recorded instead of shown.
#pragma once

#include "qarn/C_QARN.h"

#include <string>
#include <vector>

struct TRecordingHints {
    std::vector<std::string> Shown;

    qarn::THintWindowFactory Factory() {
        return [this] {
            struct Window : qarn::THintWindow {
                explicit Window(TRecordingHints& owner) : Owner(owner) {}
                qarn::TSize Measure(const std::string& text) override {
                    return {static_cast<int>(6 * text.size()), 20};
                }
                qarn::TSize ScreenSize() const override { return {1024, 768}; }
                void ShowAt(qarn::TPoint, const std::string& text) override {
                    Owner.Shown.push_back(text);
                }
                TRecordingHints& Owner;
            };
            return std::make_unique<Window>(*this);
        };
    }
    std::string Last() const { return Shown.empty() ? std::string() : Shown.back(); }
};
