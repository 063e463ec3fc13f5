// The Qt views of the status lines: a status bar of panels side by side (the
// last reaching to the bar's right edge), a gauge placed over a panel, and a
// timer service on the Qt event loop.
#pragma once

#include "morvane/StatusLineCore.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QTimer;

namespace morvane {

class TQtStatusBar;

class TQtStatusPanel final : public TStatusPanelView {
public:
    TQtStatusPanel(TQtStatusBar& bar, int width) : bar_(bar), width_(width) {}
    int Width() const override { return width_; }
    void SetWidth(int width) override;
    void SetText(const std::string& text) override;
    const QString& Text() const { return text_; }

private:
    TQtStatusBar& bar_;
    int width_;
    QString text_;
};

class TQtStatusBar final : public QWidget, public TStatusBarView {
public:
    explicit TQtStatusBar(QWidget* parent = nullptr);
    ~TQtStatusBar() override;

    // A new panel right of the others; the bar owns it.
    TQtStatusPanel& AddPanel(int width);
    TQtStatusPanel& Panel(int index) { return *panels_[index]; }

    TPanelRect PanelRect(const TStatusPanelView& panel) const override;
    void Repaint() override { repaint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::unique_ptr<TQtStatusPanel>> panels_;
};

// A gauge drawn in its own colours: the fill in the fore colour over the back
// colour and, when asked, the percentage in the middle.
class TQtGauge final : public QWidget, public TGaugeView {
public:
    explicit TQtGauge(QWidget* parent = nullptr);

    void SetVisible(bool visible) override { setVisible(visible); }
    void SetBounds(const TPanelRect& rect) override;
    int MaxValue() const override { return max_; }
    void SetMaxValue(int value) override;
    int Progress() const override { return progress_; }
    void SetProgress(int value) override;
    void SetShowText(bool show) override;
    void SetForeColor(std::uint32_t color) override;
    void SetBackColor(std::uint32_t color) override;

    // The part of the gauge filled, 0 to 1.
    double FillFraction() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int max_ = 100;
    int progress_ = 0;
    bool showText_ = true;
    std::uint32_t fore_ = clBlue;
    std::uint32_t back_ = clWhite;
};

class TQtTimerService final : public TTimerService {
public:
    std::unique_ptr<TTimer> StartTimer(std::chrono::milliseconds interval,
                                       std::function<void()> onTick) override;
};

// $00BBGGRR to a Qt colour.
QColor ToQColor(std::uint32_t color);

} // namespace morvane
