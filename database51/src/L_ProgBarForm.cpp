#include "db51/L_ProgBarForm.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace db51 {

TfrmProgress::TfrmProgress()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      pnlProgress(new QFrame(this)), lblPrompt(new QLabel(pnlProgress)),
      pBar(new QProgressBar(pnlProgress)) {
    pnlProgress->setFrameShape(QFrame::Panel);
    pnlProgress->setFrameShadow(QFrame::Raised);
    pBar->setTextVisible(false);
    pBar->setMinimum(0);
    auto* inner = new QVBoxLayout(pnlProgress);
    inner->addWidget(lblPrompt);
    inner->addWidget(pBar);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pnlProgress);
    setFixedSize(320, 72);
}

void TfrmProgress::SetMaximum(int maximum) {
    pBar->setMaximum(maximum);
}

void TfrmProgress::SetPosition(int position) {
    pBar->setValue(position);
}

void TfrmProgress::SetPrompt(const std::string& text) {
    lblPrompt->setText(QString::fromStdString(text));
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
