// The Qt printer behind the print jobs: a system printer, or a PDF file where
// no printer is installed. Recorded pages are replayed on it with QPainter.
#pragma once

#include "appc/F_RepSet.h"
#include "appc/PrintDevice.h"

#include <QPrinter>

#include <filesystem>
#include <memory>

class QPainter;
class QPrinterInfo;
class QFont;

namespace appc {

class TQtPrinter : public TPrinterDevice {
public:
    // A system printer.
    explicit TQtPrinter(const QPrinterInfo& printer);
    // Prints into the PDF file pdfFile (A4).
    explicit TQtPrinter(const std::filesystem::path& pdfFile);
    ~TQtPrinter() override;
    TQtPrinter(const TQtPrinter&) = delete;
    TQtPrinter& operator=(const TQtPrinter&) = delete;

    TPageGeometry Geometry() const override;
    TTextMetrics Metrics(const TPrintFont& font) const override;
    std::int32_t TextWidth(const TPrintFont& font, std::string_view text) const override;
    void SetOrientation(TPrinterOrientation orientation) override;
    TPrinterOrientation GetOrientation() const override;
    void BeginDocument(const std::string& title) override;
    void PrintPage(const TPageImage& page) override;
    void EndDocument() override;
    // Stops the print run; a PDF file begun is removed.
    void AbortDocument() override;

    std::int32_t PagesPrinted() const { return pagesPrinted_; }

private:
    // QPrinter's metrics need a mutable paint device.
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    std::filesystem::path pdfFile_;
    std::int32_t pagesPrinted_ = 0;
};

// The system's printers. The printer made current from one of them is kept
// here and installed with SetPrinter until another is made current.
class TQtPrinterList : public TPrinterList {
public:
    std::vector<std::string> Names() const override;
    // The printer made current last, else the system's default printer.
    int CurrentIndex() const override;
    void MakeCurrent(int index) override;
};

QFont ToQFont(const TPrintFont& font);
// Draws page with QPainter in the page's own device units; the caller scales.
// The page's device units per inch, which size its fonts, are resolution; 0:
// the painter's device's own.
void ReplayPage(QPainter& painter, const TPageImage& page, int resolution = 0);

} // namespace appc
