// The print preview without widgets: which page is shown and which of the
// navigation actions are enabled, the three zoom steps and the size and
// place of the page image in the window, the form-level keys and the
// answers of the print and close requests.
#pragma once

#include <cstdint>
#include <string>

namespace appc {

enum class TPreviewZoom : std::uint8_t { WholePage = 0, PageWidth = 1, Detail = 2 };

// The four navigation actions.
struct TPreviewNavigation {
    bool First = false;
    bool Previous = false;
    bool Next = false;
    bool Last = false;
};

// The window's parts that the page image is fitted into, in pixels.
struct TPreviewClient {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t StatusBarHeight = 0;
    std::int32_t ToolBarHeight = 0;
};

// The size of the page image, its place in the scroll box and the scroll
// ranges (1: nothing to scroll).
struct TPreviewLayout {
    std::int32_t ImageWidth = 10;
    std::int32_t ImageHeight = 10;
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t HorzRange = 1;
    std::int32_t VertRange = 1;
};

// The keys the form handles itself.
enum class TPreviewKey : std::uint8_t {
    PageUp,
    PageDown,
    Home,
    End,
    Left,
    Right,
    Up,
    Down,
    Plus,
    Minus,
    PrintShortcut, // Ctrl+P
    CloseShortcut, // Ctrl+A
    Enter,
    Escape,
};

// What a key asks of the form besides what the model did.
struct TPreviewKeyAnswer {
    std::int32_t ScrollX = 0; // added to the horizontal scroll position
    std::int32_t ScrollY = 0;
    bool Print = false; // close with the print request
    bool Close = false; // close without it
};

class TPrintPreviewModel {
public:
    // The scroll-bar sizes of the system.
    TPrintPreviewModel(std::int32_t vertBarWidth, std::int32_t horzBarHeight)
        : vertBarWidth_(vertBarWidth), horzBarHeight_(horzBarHeight) {}

    void SetPageCount(std::int32_t count) { pageCount_ = count; }
    std::int32_t PageCount() const { return pageCount_; }
    void SetPageWidth(std::int32_t width) { pageWidth_ = width; }
    void SetPageHeight(std::int32_t height) { pageHeight_ = height; }

    // -1 before the first page is shown.
    std::int32_t CurrentPage() const { return currentPage_; }
    // Shows page index, below 0 the first, past the end the last; answers
    // whether the page shown changed (then the image is repainted).
    bool ShowPage(std::int32_t index);
    TPreviewNavigation Navigation() const;
    // "Page %d of %d" of the page shown.
    std::string StatusText() const;

    TPreviewZoom Zoom() const { return zoom_; }
    // Answers whether the step changed (then the image is rescaled).
    bool SetZoom(TPreviewZoom zoom);
    // One step towards detail (or back); nothing at either end.
    bool ZoomIn();
    bool ZoomOut();

    // The image for the window's client: its size by the zoom step and the
    // page's proportions, and where it goes.
    TPreviewLayout Rescale(const TPreviewClient& client) const;

    // A key at form level: moves pages and zoom steps, answers scrolling and
    // closing for a window whose client is client.
    TPreviewKeyAnswer KeyPressed(TPreviewKey key, const TPreviewClient& client);

private:
    std::int32_t vertBarWidth_;
    std::int32_t horzBarHeight_;
    std::int32_t pageCount_ = 0;
    std::int32_t currentPage_ = -1;
    std::int32_t pageWidth_ = 0;
    std::int32_t pageHeight_ = 0;
    TPreviewZoom zoom_ = TPreviewZoom::WholePage;
};

} // namespace appc
