#include "db51/ui/L_ProgBar.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace db51 {

TfrmProgress::TfrmProgress()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      PnlProgress(new QFrame(this)), LblPrompt(new QLabel(PnlProgress)),
      PBar(new QProgressBar(PnlProgress)) {
    PnlProgress->setFrameShape(QFrame::Panel);
    PnlProgress->setFrameShadow(QFrame::Raised);
    PBar->setTextVisible(false);
    PBar->setMinimum(0);
    auto* inner = new QVBoxLayout(PnlProgress);
    inner->addWidget(LblPrompt);
    inner->addWidget(PBar);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(PnlProgress);
    setFixedSize(320, 72);
}

void TfrmProgress::SetMaximum(int maximum) {
    PBar->setMaximum(maximum);
}

void TfrmProgress::SetPosition(int position) {
    PBar->setValue(position);
}

void TfrmProgress::SetPrompt(const std::string& text) {
    LblPrompt->setText(QString::fromStdString(text));
}

void TfrmProgress::MoveToTopRight() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.right() - width() + 1, area.top());
    }
}

void TfrmProgress::ShowWindow() {
    show();
}

void TfrmProgress::HideWindow() {
    hide();
}

void InstallProgressWindow() {
    SetProgressWindowFactory([] { return std::make_unique<TfrmProgress>(); });
}

} // namespace db51
