/*
 * Draws the status lines with Qt. A panel's width or text change schedules a repaint of its bar,
 * and the bar lays its panels out left to right on every paint through PanelRect, with the last
 * panel stretching to the right edge. A gauge widget takes its place and size from a panel
 * rectangle and fills by FillFraction in its stored colours. Timers wrap a heap QTimer whose
 * callback runs on the Qt event loop; the QTimer is stopped and deleted later when the wrapper
 * goes.
 */
#include "morvane/ui/StatusLineCore.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace morvane {

// The low byte is red and the third byte is blue, so 0x0000FF gives (255, 0, 0). The top byte is
// ignored.
QColor ToQColor(std::uint32_t color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

void TQtStatusPanel::SetWidth(int width) {
    // A negative width is stored as 0. update() only schedules a repaint, so several changes in a
    // row are drawn once.
    width_ = std::max(width, 0);
    bar_.update();
}

void TQtStatusPanel::SetText(const std::string& text) {
    text_ = QString::fromStdString(text);
    bar_.update();
}

TQtStatusBar::TQtStatusBar(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(fontMetrics().height() + 8);
}

TQtStatusBar::~TQtStatusBar() = default;

TQtStatusPanel& TQtStatusBar::AddPanel(int width) {
    panels_.push_back(std::make_unique<TQtStatusPanel>(*this, width));
    update();
    return *panels_.back();
}

// Sums the earlier panels' widths to find each left edge. Example: widths 100 and 400 in a
// 600-wide bar give 0–100 and 100–600, because the last panel's own width is ignored and it
// reaches the bar's edge. If the earlier panels already pass the edge, the last gets zero width. A
// panel not in this bar gets an empty rectangle.
TPanelRect TQtStatusBar::PanelRect(const TStatusPanelView& panel) const {
    int left = 0;
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        const bool last = i + 1 == panels_.size();
        const int right = last ? std::max(width(), left) : left + panels_[i]->Width();
        if (panels_[i].get() == &panel)
            return {left, 0, right, height()};
        left = right;
    }
    return {};
}

void TQtStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (const auto& panel : panels_) {
        const TPanelRect r = PanelRect(*panel);
        // Zero-width panels, such as a last one pushed past the edge, draw nothing.
        if (r.Right <= r.Left)
            continue;
        const QRect rect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        painter.setPen(palette().color(QPalette::Mid));
        // Inset so the frame's right and bottom lines fall inside the widget.
        painter.drawRect(rect.adjusted(0, 1, -1, -1));
        // The text stays readable while the window is locked for the work it
        // reports on.
        painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        painter.drawText(rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         panel->Text());
    }
}

TQtGauge::TQtGauge(QWidget* parent) : QWidget(parent) {}

// Geometry is relative to the gauge's parent, which the form sets to the bar. raise() keeps the
// gauge above its sibling widgets.
void TQtGauge::SetBounds(const TPanelRect& rect) {
    setGeometry(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
    raise();
}

void TQtGauge::SetMaxValue(int value) {
    max_ = value;
    update();
}

void TQtGauge::SetProgress(int value) {
    progress_ = value;
    update();
}

void TQtGauge::SetShowText(bool show) {
    showText_ = show;
    update();
}

void TQtGauge::SetForeColor(std::uint32_t color) {
    fore_ = color;
    update();
}

void TQtGauge::SetBackColor(std::uint32_t color) {
    back_ = color;
    update();
}

// With text off, the range is kAnimationTop + 2 instead of max_. Example: max 100, progress 25,
// text on gives 0.25. A range of 0 or less gives 0 instead of dividing, and progress beyond the
// range clamps to 1.
double TQtGauge::FillFraction() const {
    // A running indicator's fill cycles over its own range, whatever the gauge's
    // maximum.
    const int range = showText_ ? max_ : TStatusLineCore::kAnimationTop + 2;
    if (range <= 0)
        return 0.0;
    return std::clamp(static_cast<double>(progress_) / range, 0.0, 1.0);
}

void TQtGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(area, ToQColor(back_));
    QRect fill = area;
    // The width truncates: a 100-pixel area at 0.255 fills 25 pixels.
    fill.setWidth(static_cast<int>(area.width() * FillFraction()));
    painter.fillRect(fill, ToQColor(fore_));
    if (showText_) {
        painter.setPen(Qt::black);
        painter.drawText(area, Qt::AlignCenter,
                         QStringLiteral("%1%").arg(static_cast<int>(FillFraction() * 100)));
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace {

// Holds the QTimer by raw pointer with no Qt parent. onTick is connected with the timer itself as
// context, so the connection ends with the timer.
class TQtTimer final : public TTimer {
public:
    TQtTimer(std::chrono::milliseconds interval, std::function<void()> onTick)
        : timer_(new QTimer) {
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(onTick));
        timer_->start(interval);
    }
    // The timer may end inside its own tick: it is deleted once the tick returns.
    ~TQtTimer() override {
        // Stopped at once so no further tick fires before the deferred delete.
        timer_->stop();
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

} // namespace

std::unique_ptr<TTimer> TQtTimerService::StartTimer(std::chrono::milliseconds interval,
                                                    std::function<void()> onTick) {
    return std::make_unique<TQtTimer>(interval, std::move(onTick));
}

} // namespace morvane
