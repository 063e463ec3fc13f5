// What the print jobs see of a printer: page geometry, text metrics, the
// printer document and its pages. A page is recorded as a display list
// (text runs with their font and baseline position, and lines) that the
// printer replays, the preview draws and tests read. The program's current
// printer is installed here; the Qt backend lives in the print target.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace appc {

struct TPrintFont {
    std::string Name = "Courier New";
    std::int32_t Size = 11; // points
    bool operator==(const TPrintFont&) const = default;
};

// Metrics of a font on the printer, in device units.
struct TTextMetrics {
    std::int32_t Height = 0;
    std::int32_t Ascent = 0;
    std::int32_t AveCharWidth = 0;
};

// The printable page: size in device units and in millimetres.
struct TPageGeometry {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t WidthMM = 0;
    std::int32_t HeightMM = 0;
};

enum class TPrinterOrientation : std::uint8_t { poPortrait = 0, poLandscape = 1 };

// Text (Windows-1252 bytes) drawn with its baseline at (X, Y).
struct TTextRun {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    TPrintFont Font;
    std::string Text;
};

// A black line PenWidth device units wide.
struct TRuleLine {
    std::int32_t X1 = 0;
    std::int32_t Y1 = 0;
    std::int32_t X2 = 0;
    std::int32_t Y2 = 0;
    std::int32_t PenWidth = 1;
};

// One recorded page, as large as the printer page.
struct TPageImage {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::variant<TTextRun, TRuleLine>> Items;
};

class TPrinterDevice {
public:
    virtual ~TPrinterDevice() = default;

    virtual TPageGeometry Geometry() const = 0;
    virtual TTextMetrics Metrics(const TPrintFont& font) const = 0;
    // Width of text (Windows-1252 bytes) in font, in device units.
    virtual std::int32_t TextWidth(const TPrintFont& font, std::string_view text) const = 0;
    virtual void SetOrientation(TPrinterOrientation orientation) = 0;
    virtual TPrinterOrientation GetOrientation() const = 0;

    // A document of pages: begun with its title, one call per page in order,
    // then ended, or aborted so that nothing of it is printed.
    virtual void BeginDocument(const std::string& title) = 0;
    virtual void PrintPage(const TPageImage& page) = 0;
    virtual void EndDocument() = 0;
    virtual void AbortDocument() = 0;
};

// The program's current printer; raises when none is installed.
TPrinterDevice& Printer();
// Whether a current printer is installed.
bool HasPrinter();
// Installs the current printer (not owned; null: none) and answers the one before.
TPrinterDevice* SetPrinter(TPrinterDevice* printer);

} // namespace appc
