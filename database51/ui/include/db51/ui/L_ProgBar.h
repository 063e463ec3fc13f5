// The library's progress window: a small frameless box with a prompt and a
// bar, driven by a TProgressDisplay.
#pragma once

#include "db51/L_ProgBar.h"

#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;

namespace db51 {

class TfrmProgress : public QWidget, public TProgressWindow {
public:
    TfrmProgress();

    void SetMaximum(int maximum) override;
    void SetPosition(int position) override;
    void SetPrompt(const std::string& text) override;
    void MoveToTopRight() override;
    void ShowWindow() override;
    void HideWindow() override;

    QFrame* PnlProgress;
    QLabel* LblPrompt;
    QProgressBar* PBar;
};

// Makes every progress display from now on show a TfrmProgress.
void InstallProgressWindow();

} // namespace db51
