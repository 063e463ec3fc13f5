// The update form: the program's one window. The user picks an old project
// folder, accepts or changes the folder for the new project and starts the
// update run, which the form shows on its progress page.
//
// Stopping a run: the close box during a run asks "Update afbreken?"; yes
// stops the run and closes the window once it has rolled back. A run that
// lasts longer than a few seconds shows "Stoppen" beside its progress bar,
// which asks the same and stops the run, the window staying open with the
// run's message. A quit request (SIGTERM, SIGINT) answers any open question
// as cancelled, stops the run without a question and closes the window
// without the run's messages. From the stop
// until the run has ended the window's title says that the update stops.
// While the libraries lock the window for their work, only the selection
// page is disabled: the progress page, with its stop button, stays usable.
// During the version update the progress bar moves with its steps.
#pragma once

#include "morvane/UpdateRun.h"

#include <QWidget>

#include <filesystem>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace morvane {

class TMethodList;
class TQtGauge;
class TQtStatusBar;
class TStatusPanelView;

class TfrmDBUpdate : public QWidget, public TUpdateRunView {
public:
    // FormCreate: makes the status lines' views and StatusLine51, binds the
    // libraries, loads the method plug-ins from methodFolder and makes sure
    // the program's temporary folder exists.
    TfrmDBUpdate(TUpdateLibraries& libraries, const std::filesystem::path& methodFolder,
                 QWidget* parent = nullptr);
    ~TfrmDBUpdate() override;

    QWidget* PnlSelect;
    QLineEdit* EdInput;
    QPushButton* BtnInput;
    QLabel* LblNewProj;
    QLineEdit* EdOutput;
    QPushButton* BtnOutput;
    QPushButton* BtnUpdate;
    QPushButton* BtnClose;
    // Why Start cannot be pressed for the new folder shown.
    QLabel* LblReason;
    QWidget* PnlProgress;
    QProgressBar* PbarMaps;
    TQtStatusBar* SBarIn;
    TQtGauge* GaugeIn;
    TQtStatusBar* SBarOut;
    TQtGauge* GaugeOut;
    // Shown beside the progress bar once a run has lasted a few seconds.
    QPushButton* BtnStop;

    // The project-folder dialog's callback: takes the folder and proposes the
    // new project's folder beside it. A project of a data version that cannot
    // be converted is refused with one message, and the dialog stays open.
    bool ProjectFolderSelected(const std::filesystem::path& folder);
    void UpdateControls();
    bool IsRunning() const { return runner_.IsRunning(); }
    // The program is asked to end (the session ends): every open question is
    // answered as cancelled, the window closes, and during a run as soon as
    // the run has finished or rolled back, without the run's boxes, which
    // nobody would answer.
    void RequestQuit();
    // The libraries lock the window for their work (locked) and free it again.
    void LockForWork(bool locked);

    void btnInputClick();
    void btnOutputClick();
    void btnUpdateClick();
    void btnStopClick();

    // TUpdateRunView
    void SetCaption(const std::string& caption) override;
    void ShowProgressPage(bool progress) override;
    void SetCloseEnabled(bool enabled) override;
    void SetUpdateEnabled(bool enabled) override;
    void SetProgressMax(int max) override;
    void SetProgressPosition(int position) override;
    // The run's messages come once its call has returned to the event loop
    // and the selection page has been drawn: a box shown from inside the long
    // call, straight after the work, is not drawn until much later on some
    // desktops.
    void ShowMessages(const std::function<void()>& show) override;

protected:
    // While a run works the window stays open; it asks whether to stop.
    void closeEvent(QCloseEvent* event) override;
    // Enter presses the default button "Start Update" (or the focused
    // button), Escape the cancel button "Sluiten", each when it is enabled.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the project-folder dialog starts.
    std::filesystem::path SelectionStart() const;
    // Asks "Update afbreken?"; answers yes.
    bool ConfirmStop();
    // Asks the run to stop and shows that it stops.
    void StopRun();
    void ShowStopButton(bool show);
    void CreateControls();
    void AttachStatusLines();

    TOldProject& oldProject_;
    TUpdateRunner runner_;
    bool projectSelected_ = false;
    bool quitRequested_ = false;
    // The 5.0 status line's text panel, which moves the progress bar with the
    // version update's steps.
    std::unique_ptr<TStatusPanelView> versionStepPanel_;
    QTimer* stopButtonDelay_ = nullptr;
    std::unique_ptr<TMethodList> methodList_;
};

} // namespace morvane
