// The Qt windows of the 5.1 library's project dialogs: the project
// selection dialog every selection of a project shows, and the project
// archive dialog with its progress window.
#pragma once

#include "db51/F_ZipProject.h"

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace db51 {

// Makes the Qt selection dialog the one SelectProject shows.
void InstallProjectSelectionDialog();
// Makes the Qt archive dialog the one ArchiveDB shows.
void InstallZipProjectDialog();

class TfrmZipProg : public QDialog, public TZipProgressView {
public:
    explicit TfrmZipProg(QWidget* parent = nullptr);
    QTextEdit* RedProgress;
    QProgressBar* PbReport;
    QPushButton* BtnClose;

    void AddLineDone(const std::string& text) override;
    void AddLineStart(const std::string& text) override;
    void SetPosition(int value) override;
    void ResetPosition() override;
    void ReplaceLastLine(const std::string& text) override;
    void EnableClose(bool allowed) override;
    void ShowProgress() override;
    void HideProgress() override;
    void ShowModal() override;

private:
    std::vector<std::string> lines_;
};

class TfrmZipProject : public QDialog {
public:
    explicit TfrmZipProject(TfrmZipProjectModel& model, QWidget* parent = nullptr);
    QLineEdit* EdtDbDir;
    QPushButton* BtnSelectDB;
    QRadioButton *RadioAll, *RadioProject, *RadioNoRes, *RadioNoTrans;
    QPushButton *BtnZip, *BtnCancel, *BtnHelp;

    void ZipClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Check();
    void Show();

    TfrmZipProjectModel& model_;
};

} // namespace db51
