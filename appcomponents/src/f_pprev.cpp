/*
 * Keeps the state of a print preview without drawing it: the current page, the zoom step, and the
 * layout of the page image in the client area. ShowPage clamps page numbers and reports whether
 * anything changed. Rescale turns the zoom and page ratio into an image size, offsets and scroll
 * ranges. KeyPressed changes the page or zoom directly and returns scroll amounts or print and
 * close flags for the caller to act on.
 */
#include "appc/f_pprev.h"

#include "plat/Text.h"

#include <algorithm>
#include <cmath>

namespace appc {

namespace {

// The room left around the page image.
constexpr std::int32_t kBorder = 40;
// Offset of the image from the client edge when it needs scrolling.
constexpr std::int32_t kEdge = 20;
// Image sides stay positive and far from overflowing the scroll arithmetic.
constexpr double kMaxSide = 1 << 24;

// Truncates, then clamps to 1 through 2^24, so a negative or tiny size becomes 1.
std::int32_t Side(double value) {
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), 1.0, kMaxSide));
}

} // namespace

// Returns true only when the page changes. For example, index 9 of 5 pages becomes 4.
bool TPrintPreviewModel::ShowPage(std::int32_t index) {
    if (pageCount_ <= 0)
        return false;
    index = std::clamp(index, 0, pageCount_ - 1);
    if (index == currentPage_)
        return false;
    currentPage_ = index;
    return true;
}

// Before any page is shown, every flag is false. The first two flags are off on the first page and
// the last two on the last page.
TPreviewNavigation TPrintPreviewModel::Navigation() const {
    if (currentPage_ < 0)
        return {};
    const bool first = currentPage_ == 0;
    const bool last = currentPage_ == pageCount_ - 1;
    return {!first, !first, !last, !last};
}

std::string TPrintPreviewModel::StatusText() const {
    // Pages are shown counting from 1.
    return plat::Format("Page %d of %d", {currentPage_ + 1, pageCount_});
}

bool TPrintPreviewModel::SetZoom(TPreviewZoom zoom) {
    if (zoom == zoom_)
        return false;
    zoom_ = zoom;
    return true;
}

bool TPrintPreviewModel::ZoomIn() {
    // Steps one enum value at a time and stops at Detail; ZoomOut stops at WholePage.
    return zoom_ != TPreviewZoom::Detail &&
           SetZoom(static_cast<TPreviewZoom>(static_cast<int>(zoom_) + 1));
}

bool TPrintPreviewModel::ZoomOut() {
    return zoom_ != TPreviewZoom::WholePage &&
           SetZoom(static_cast<TPreviewZoom>(static_cast<int>(zoom_) - 1));
}

// For example, WholePage with 840 pixels of height and an A4 ratio of about 1.414 gives an image
// 800 high and 565 wide.
TPreviewLayout TPrintPreviewModel::Rescale(const TPreviewClient& client) const {
    // A page without a size is shown square rather than with an endless ratio.
    const double ratio =
        pageWidth_ > 0 && pageHeight_ > 0 ? static_cast<double>(pageHeight_) / pageWidth_ : 1.0;
    const std::int32_t avail = client.Height - client.StatusBarHeight - client.ToolBarHeight;
    TPreviewLayout layout;
    switch (zoom_) {
    case TPreviewZoom::WholePage:
        layout.ImageHeight = Side(avail - kBorder);
        layout.ImageWidth = Side((avail - kBorder) / ratio);
        break;
    case TPreviewZoom::PageWidth:
        layout.ImageWidth = Side(client.Width - kBorder);
        layout.ImageHeight = Side(ratio * (client.Width - kBorder));
        break;
    case TPreviewZoom::Detail:
        layout.ImageWidth = Side(2.0 * client.Width - kBorder);
        layout.ImageHeight = Side(ratio * (2.0 * client.Width - kBorder));
        break;
    }
    // An image wider than the room gets a horizontal scroll range and sits at kEdge. Otherwise it
    // is centred in the width left beside the vertical bar.
    if (client.Width - kBorder < layout.ImageWidth) {
        layout.HorzRange = layout.ImageWidth + vertBarWidth_ + kEdge;
        layout.Left = kEdge;
    } else {
        layout.Left = (client.Width - layout.ImageWidth - vertBarWidth_) / 2;
    }
    if (avail - kBorder < layout.ImageHeight) {
        layout.VertRange = layout.ImageHeight + horzBarHeight_ + kEdge;
        layout.Top = kEdge;
    } else {
        layout.Top = (avail - layout.ImageHeight - horzBarHeight_) / 2;
    }
    return layout;
}

// Page and zoom keys change the model state; scroll keys only return half the client size for the
// caller to scroll.
TPreviewKeyAnswer TPrintPreviewModel::KeyPressed(TPreviewKey key, const TPreviewClient& client) {
    TPreviewKeyAnswer answer;
    switch (key) {
    case TPreviewKey::PageUp:
        ShowPage(currentPage_ - 1);
        break;
    case TPreviewKey::PageDown:
        ShowPage(currentPage_ + 1);
        break;
    case TPreviewKey::Home:
        ShowPage(0);
        break;
    case TPreviewKey::End:
        ShowPage(pageCount_ - 1);
        break;
    case TPreviewKey::Left:
        answer.ScrollX = -client.Width / 2;
        break;
    case TPreviewKey::Right:
        answer.ScrollX = client.Width / 2;
        break;
    case TPreviewKey::Up:
        answer.ScrollY = -client.Height / 2;
        break;
    case TPreviewKey::Down:
        answer.ScrollY = client.Height / 2;
        break;
    case TPreviewKey::Plus:
        ZoomIn();
        break;
    case TPreviewKey::Minus:
        ZoomOut();
        break;
    case TPreviewKey::PrintShortcut:
    case TPreviewKey::Enter:
        answer.Print = true;
        break;
    case TPreviewKey::CloseShortcut:
    case TPreviewKey::Escape:
        answer.Close = true;
        break;
    }
    return answer;
}

} // namespace appc
