// A printer with fixed metrics for the report tests: every character 10
// device units wide, lines 20 high with the baseline 16 below their top, on a
// page of 800 x 800 units that measures 80 x 80 mm (10 units a millimetre).
// It records the documents it is given, and lays a recorded page out again as
// lines of text for comparison.
#pragma once

#include "appc/PrintDevice.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace appc::testing {

inline constexpr std::int32_t kCharWidth = 10;
inline constexpr std::int32_t kLineHeight = 20;
inline constexpr std::int32_t kAscent = 16;

class TFakePrinter : public TPrinterDevice {
public:
    TPageGeometry Geometry() const override { return {800, 800, 80, 80}; }
    TTextMetrics Metrics(const TPrintFont&) const override {
        return {kLineHeight, kAscent, kCharWidth};
    }
    std::int32_t TextWidth(const TPrintFont&, std::string_view text) const override {
        return static_cast<std::int32_t>(text.size()) * kCharWidth;
    }
    void SetOrientation(TPrinterOrientation orientation) override { Orientation = orientation; }
    TPrinterOrientation GetOrientation() const override { return Orientation; }
    void BeginDocument(const std::string& title) override {
        ++DocumentsBegun;
        Title = title;
        Pages.clear();
    }
    void PrintPage(const TPageImage& page) override {
        if (Pages.size() + 1 == FailOnPage)
            throw std::runtime_error("printer failure");
        Pages.push_back(page);
    }
    void EndDocument() override { ++DocumentsEnded; }
    void AbortDocument() override { ++DocumentsAborted; }

    TPrinterOrientation Orientation = TPrinterOrientation::poPortrait;
    std::string Title;
    std::vector<TPageImage> Pages;
    int DocumentsBegun = 0;
    int DocumentsEnded = 0;
    int DocumentsAborted = 0;
    std::size_t FailOnPage = 0; // 1-based; 0: never
};

// Installs a printer for the lifetime of a test.
class TInstalledPrinter {
public:
    explicit TInstalledPrinter(TPrinterDevice& printer) : previous_(SetPrinter(&printer)) {}
    ~TInstalledPrinter() { SetPrinter(previous_); }
    TInstalledPrinter(const TInstalledPrinter&) = delete;
    TInstalledPrinter& operator=(const TInstalledPrinter&) = delete;

private:
    TPrinterDevice* previous_;
};

// The text of a page as lines: line k holds the runs whose baseline lies k
// line heights below the first line at top; each run at its character column
// from left. Trailing blanks are removed.
inline std::vector<std::string> PageText(const TPageImage& page, std::int32_t left,
                                         std::int32_t top) {
    std::vector<std::string> lines;
    for (const auto& item : page.Items) {
        const auto* run = std::get_if<TTextRun>(&item);
        if (!run)
            continue;
        const auto row = static_cast<std::size_t>((run->Y - top - kAscent) / kLineHeight);
        const auto column = static_cast<std::size_t>((run->X - left) / kCharWidth);
        if (lines.size() <= row)
            lines.resize(row + 1);
        std::string& line = lines[row];
        if (line.size() < column + run->Text.size())
            line.resize(column + run->Text.size(), ' ');
        line.replace(column, run->Text.size(), run->Text);
    }
    for (std::string& line : lines)
        line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

} // namespace appc::testing
