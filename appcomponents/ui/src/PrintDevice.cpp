/*
 * Adapts Qt printing to the report print-device interface. TQtPrinter wraps a QPrinter aimed
 * either at a system printer or at an A4 PDF file. It reports page geometry and font metrics in
 * the printer's device units, and replays recorded page images (text runs and lines) onto the
 * printer with a QPainter. A document runs BeginDocument, then PrintPage once per page, then
 * EndDocument or AbortDocument, and the painter exists only between those calls. TQtPrinterList
 * lists the system's printers, keeps the one chosen by index alive in a process-wide owner and
 * installs it with SetPrinter.
 */
#include "appc/ui/PrintDevice.h"

#include "plat/Exceptions.h"
#include "plat/Text.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinterInfo>

#include <algorithm>
#include <type_traits>

namespace appc {

namespace {

// Text arrives as Cp1252 bytes and is turned into UTF-8 first, so QString builds the intended
// characters instead of reading the bytes as UTF-8.
QString ToQString(std::string_view text) {
    return QString::fromStdString(plat::Cp1252ToUtf8(text));
}

// The printer made current from the system's list, and its name.
struct TChosenPrinter {
    std::unique_ptr<TQtPrinter> Printer;
    std::string Name;
};

// A lazily created function-local static shared by CurrentIndex and MakeCurrent, alive until the
// program exits; an empty Printer means nothing has been chosen yet.
TChosenPrinter& ChosenPrinter() {
    static TChosenPrinter chosen;
    return chosen;
}

} // namespace

// Point sizes below 1 are raised to 1 because QFont needs a positive size; the family name is
// passed as is, without the Cp1252 conversion used for text.
QFont ToQFont(const TPrintFont& font) {
    QFont result(QString::fromStdString(font.Name));
    result.setPointSize(std::max(font.Size, 1));
    return result;
}

// Each item is either a TTextRun or a line, and std::visit picks the branch at compile time. When
// resolution is positive, text is sized in device pixels as points * resolution / 72: for example,
// 10 pt at 300 units per inch gives 41.67, rounded to 42. save and restore keep the caller's font
// and pen.
void ReplayPage(QPainter& painter, const TPageImage& page, int resolution) {
    painter.save();
    for (const auto& item : page.Items) {
        std::visit(
            [&](const auto& element) {
                using TItem = std::decay_t<decltype(element)>;
                if constexpr (std::is_same_v<TItem, TTextRun>) {
                    QFont font = ToQFont(element.Font);
                    if (resolution > 0)
                        font.setPixelSize(
                            std::max(1, qRound(element.Font.Size * resolution / 72.0)));
                    painter.setFont(font);
                    painter.setPen(Qt::black);
                    // The point given to drawText is the start of the text's baseline, so Y is a
                    // baseline position, not a top edge.
                    painter.drawText(QPoint(element.X, element.Y), ToQString(element.Text));
                } else {
                    // Every item that is not a text run lands here and is drawn as a line with its
                    // own pen width.
                    painter.setPen(QPen(Qt::black, element.PenWidth));
                    painter.drawLine(element.X1, element.Y1, element.X2, element.Y2);
                }
            },
            item);
    }
    painter.restore();
}

TQtPrinter::TQtPrinter(const QPrinterInfo& printer)
    : printer_(std::make_unique<QPrinter>(printer, QPrinter::HighResolution)) {
    // Full-page mode puts the origin at the sheet's corner, so page images and Geometry cover the
    // whole paper rather than only the printable area.
    printer_->setFullPage(true);
}

TQtPrinter::TQtPrinter(const std::filesystem::path& pdfFile)
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)), pdfFile_(pdfFile) {
    printer_->setOutputFormat(QPrinter::PdfFormat);
    // The path is kept in pdfFile_ so that AbortDocument can delete a partly written file.
    printer_->setOutputFileName(QString::fromStdString(pdfFile.string()));
    printer_->setPageSize(QPageSize(QPageSize::A4));
    printer_->setFullPage(true);
}

TQtPrinter::~TQtPrinter() {
    // Destroying the printer in the middle of a document aborts it, which for a PDF target also
    // removes the file.
    if (painter_ && painter_->isActive())
        AbortDocument();
}

TPageGeometry TQtPrinter::Geometry() const {
    const QPageLayout layout = printer_->pageLayout();
    // Both rectangles are full-page rectangles: pixels at the printer's own resolution,
    // millimetres rounded to whole numbers.
    const QRect pixels = layout.fullRectPixels(printer_->resolution());
    const QRectF millimetres = layout.fullRect(QPageLayout::Millimeter);
    return {pixels.width(), pixels.height(), qRound(millimetres.width()),
            qRound(millimetres.height())};
}

TTextMetrics TQtPrinter::Metrics(const TPrintFont& font) const {
    const QFontMetrics metrics(ToQFont(font), printer_.get());
    return {metrics.height(), metrics.ascent(), metrics.averageCharWidth()};
}

// Measuring against the printer device gives widths in the same units as Geometry's pixel sizes,
// not in screen pixels.
std::int32_t TQtPrinter::TextWidth(const TPrintFont& font, std::string_view text) const {
    const QFontMetrics metrics(ToQFont(font), printer_.get());
    return metrics.horizontalAdvance(ToQString(text));
}

void TQtPrinter::SetOrientation(TPrinterOrientation orientation) {
    printer_->setPageOrientation(orientation == TPrinterOrientation::poLandscape
                                     ? QPageLayout::Landscape
                                     : QPageLayout::Portrait);
}

TPrinterOrientation TQtPrinter::GetOrientation() const {
    return printer_->pageLayout().orientation() == QPageLayout::Landscape
               ? TPrinterOrientation::poLandscape
               : TPrinterOrientation::poPortrait;
}

void TQtPrinter::BeginDocument(const std::string& title) {
    printer_->setDocName(ToQString(title));
    // A new painter is made for each document. If begin fails it is reset, so PrintPage throws "no
    // document" instead of drawing on an inactive painter; the page counter is reset only after a
    // successful begin.
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_.get())) {
        painter_.reset();
        throw plat::Exception("The printer could not begin the document");
    }
    pagesPrinted_ = 0;
}

void TQtPrinter::PrintPage(const TPageImage& page) {
    if (!painter_)
        throw plat::Exception("The printer has no document");
    // begin already opens the first page, so only later pages need newPage: three pages cost two
    // newPage calls.
    if (pagesPrinted_ > 0 && !printer_->newPage())
        throw plat::Exception("The printer could not start a new page");
    ReplayPage(*painter_, page);
    ++pagesPrinted_;
}

void TQtPrinter::EndDocument() {
    if (!painter_)
        return;
    const bool ended = painter_->end();
    // The painter is dropped before the failure is reported, so a later BeginDocument starts from
    // a clean state.
    painter_.reset();
    if (!ended)
        throw plat::Exception("The printer could not end the document");
}

void TQtPrinter::AbortDocument() {
    // The job is aborted before the painter is ended, and removing the file ignores errors such as
    // a file that was never created.
    printer_->abort();
    if (painter_ && painter_->isActive())
        painter_->end();
    painter_.reset();
    if (!pdfFile_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(pdfFile_, ignored);
    }
}

std::vector<std::string> TQtPrinterList::Names() const {
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        names.push_back(name.toStdString());
    return names;
}

int TQtPrinterList::CurrentIndex() const {
    // The chosen printer's name is used if there is one, otherwise the system default; -1 when
    // that name is not in the current list (for example, when there are no printers).
    const std::string current = ChosenPrinter().Printer
                                    ? ChosenPrinter().Name
                                    : QPrinterInfo::defaultPrinterName().toStdString();
    const std::vector<std::string> names = Names();
    const auto found = std::find(names.begin(), names.end(), current);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

void TQtPrinterList::MakeCurrent(int index) {
    const std::vector<std::string> names = Names();
    // An index out of range returns with the installed printer left unchanged.
    if (index < 0 || static_cast<std::size_t>(index) >= names.size())
        return;
    TChosenPrinter& chosen = ChosenPrinter();
    const std::string& name = names[static_cast<std::size_t>(index)];
    // Choosing the same printer again reuses the existing object, so settings made on it, such as
    // orientation, survive.
    if (!chosen.Printer || chosen.Name != name) {
        auto printer =
            std::make_unique<TQtPrinter>(QPrinterInfo::printerInfo(QString::fromStdString(name)));
        // SetPrinter installs the new printer before the assignment below destroys the previously
        // chosen one.
        SetPrinter(printer.get());
        chosen = {std::move(printer), name};
        return;
    }
    SetPrinter(chosen.Printer.get());
}

} // namespace appc
