/*
 * Builds the update window in code and connects it to the update runner, the status lines and the
 * libraries. The constructor makes the controls, attaches the 5.1 status line and, when it exists,
 * the 5.0 one to two status bars with gauges, then binds the libraries and loads the method list.
 * The destructor detaches both lines again because they outlive the form. The runner calls back
 * through the TUpdateRunView methods to switch pages, set captions and move the progress bar. The
 * form's own flags, project chosen and quit requested, decide what Start, close, Escape and Stop
 * do.
 */
#include "morvane/F_DBMorvane.h"

#include "morvane/MethList.h"
#include "morvane/StatusL.h"
#include "morvane/StatusL50.h"
#include "morvane/UserFolders.h"
#include "morvane/ui/F_SelectDB.h"
#include "morvane/ui/StatusLineCore.h"
#include <plat/Exceptions.h>
#include <plat/ui/MessagePresenter.h>
#include <plat/ui/UiHost.h>
#include <qarn/InstallFolders.h>
#include <qarn/L_FileUtils.h>
#include <qarn/L_Identity.h>
#include <qarn/L_Ini.h>
#include <qarn/qarnColor.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace fs = std::filesystem;

namespace morvane {

namespace {

constexpr char kFormCaption[] = "Project updaten naar V5.22";
constexpr char kInputCaption[] = "Selecteer oud Zantor project ---->";
constexpr char kStopQuestion[] = "Update afbreken?";
constexpr char kStoppingCaption[] = "Update wordt afgebroken...";
// Why Start stays off after a run, until a project or new folder is chosen.
constexpr char kRestartReason[] =
    "Kies een project of een andere nieuwe project folder om opnieuw te starten";
// How long a run works before its stop button shows.
constexpr int kStopButtonDelayMs = 3000;
// The progress bar's width beside the stop button and without it.
constexpr int kProgressWidthBesideStop = 400;
// 487 runs the bar from x 8 to the window's right margin at 495. Beside the stop button it shrinks
// to 400, so it ends at 408, before the button at 416.
constexpr int kProgressWidth = 487;

// The 5.1 status line lives until the process ends, as the libraries and
// plug-ins that borrowed it may still hold it.
TStatusLine& MakeStatusLine51() {
    static const TSteadyClock clock;
    static TQtTimerService timers;
    static TStatusLine line(clock, timers);
    StatusLine51 = &line;
    return line;
}

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

fs::path ToPath(const QString& text) {
    return fs::path(text.toStdString());
}

QString FolderText(const fs::path& folder) {
    return QString::fromStdString(folder.string());
}

QColor ColorOf(qarn::TColor color) {
    return ToQColor(static_cast<std::uint32_t>(color));
}

// The 5.0 status line's text panel during the version update, which tells
// its steps only as text ("Update 2/5.... data versie 27 -> 28"): the text
// goes on to the panel, the step to onStep (the step, the number of steps).
class TVersionStepPanel final : public TStatusPanelView {
public:
    TVersionStepPanel(TStatusPanelView& panel, std::function<void(int, int)> onStep)
        : panel_(panel), onStep_(std::move(onStep)) {}
    int Width() const override { return panel_.Width(); }
    void SetWidth(int width) override { panel_.SetWidth(width); }
    void SetText(const std::string& text) override {
        panel_.SetText(text);
        // Example: "Update 2/5.... data versie 27 -> 28" reads step 2 of 5. Text that does not
        // match, a step of 0, or a step past the count leaves the progress bar alone. The text
        // always reaches the real panel first.
        int step = 0, steps = 0;
        if (std::sscanf(text.c_str(), "Update %d/%d....", &step, &steps) == 2 && step > 0 &&
            step <= steps)
            onStep_(step, steps);
    }

private:
    TStatusPanelView& panel_;
    std::function<void(int, int)> onStep_;
};

// Answers every open modal box and dialog as cancelled, the innermost first:
// a run that waits on one, or on the question it asked, goes on to its stop.
// One that will not close ends the loop.
void CloseOpenQuestions() {
    QWidget* last = nullptr;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == last)
            return;
        last = modal;
        // reject() ends a dialog's exec() as cancelled, so the code waiting in it returns. Other
        // modal widgets are only closed.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

void SetBackground(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    // An unchanged colour is skipped, which avoids a palette change and repaint on every
    // UpdateControls call.
    if (palette.color(QPalette::Base) == color)
        return;
    palette.setColor(QPalette::Base, color);
    widget.setPalette(palette);
}

} // namespace

TfrmDBUpdate::TfrmDBUpdate(TUpdateLibraries& libraries, const fs::path& methodFolder,
                           QWidget* parent)
    : QWidget(parent), oldProject_(libraries.OldProject()),
      runner_(*this, libraries.OldProject(), libraries.NewProject(), libraries.Conversion()) {
    // The controls and status lines come first: Bind and the method list are given StatusLine51,
    // which AttachStatusLines sets through MakeStatusLine51.
    CreateControls();
    AttachStatusLines();
    qarn::Identity().ProductName = "ZANTOR";
    libraries.Bind(StatusLine51, &plat::ui::UiHost(), runner_.ConversionView());
    methodList_ = std::make_unique<TMethodList>(methodFolder, StatusLine51, &plat::ui::UiHost());
    MethodList = methodList_.get();

    BtnUpdate->setEnabled(false);
    PnlProgress->hide();
    SetBackground(*EdInput, ColorOf(qarn::ReadOnlyColorRGB()));
    projectSelected_ = false;
    UpdateControls();

    setWindowTitle(kFormCaption);
    EdInput->setText(kInputCaption);
    LblNewProj->setText(QStringLiteral("Nieuw project folder (nieuw of lege folder vereist)"));
    BtnOutput->setText(QStringLiteral("Aanpassen"));
    BtnInput->setText(QStringLiteral("Selecteer"));
    BtnUpdate->setText(QStringLiteral("Start Update"));
    BtnClose->setText(QStringLiteral("Sluiten"));
    BtnStop->setText(QStringLiteral("Stoppen"));

    // Called only so the temporary folder exists. A failure is shown to the user but the form is
    // still built.
    try {
        qarn::GetModuleTempFolder();
    } catch (const plat::Exception& error) {
        plat::ui::MessagePresenter().ShowStandardMessage(plat::ui::TStandardKind::Error,
                                                         error.what());
    }
}

TfrmDBUpdate::~TfrmDBUpdate() {
    // The status lines outlive the form: they must not keep its views.
    if (StatusLine51) {
        StatusLine51->SetGauge(nullptr);
        StatusLine51->SetTextPanel(nullptr);
        StatusLine51->SetProgressPanel(nullptr);
        StatusLine51->SetStatusBar(nullptr);
    }
    if (StatusLine50) {
        StatusLine50->SetGauge(nullptr);
        StatusLine50->SetTextPanel(nullptr);
        StatusLine50->SetProgressPanel(nullptr);
        StatusLine50->SetStatusBar(nullptr);
    }
    // MethodList points into methodList_, which is freed right after this body.
    MethodList = nullptr;
}

void TfrmDBUpdate::CreateControls() {
    // Both pages are sized to fill this window in resizeEvent.
    setFixedSize(503, 135);
    // A fixed border with the system menu only: no minimise or maximise
    // button for a window that cannot change its size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(ProgramIcon());

    PnlSelect = new QWidget(this);
    EdInput = new QLineEdit(PnlSelect);
    EdInput->setReadOnly(true);
    EdInput->setFocusPolicy(Qt::NoFocus);
    EdInput->setGeometry(8, 12, 400, 23);
    BtnInput = new QPushButton(PnlSelect);
    BtnInput->setGeometry(416, 11, 79, 25);
    LblNewProj = new QLabel(PnlSelect);
    LblNewProj->setGeometry(8, 44, 400, 16);
    EdOutput = new QLineEdit(PnlSelect);
    EdOutput->setGeometry(8, 62, 400, 23);
    BtnOutput = new QPushButton(PnlSelect);
    BtnOutput->setGeometry(416, 61, 79, 25);
    BtnUpdate = new QPushButton(PnlSelect);
    BtnUpdate->setDefault(true);
    BtnUpdate->setGeometry(328, 100, 79, 25);
    BtnClose = new QPushButton(PnlSelect);
    BtnClose->setGeometry(416, 100, 79, 25);
    // A focused button takes Enter itself; elsewhere Enter is the default's.
    for (QPushButton* button : {BtnInput, BtnOutput, BtnUpdate, BtnClose})
        button->setAutoDefault(true);
    // Shares Start's row, to its left, and wraps long reasons onto two lines in dark red.
    LblReason = new QLabel(PnlSelect);
    LblReason->setGeometry(8, 100, 312, 25);
    LblReason->setWordWrap(true);
    QPalette reason = LblReason->palette();
    reason.setColor(QPalette::WindowText, QColor(128, 0, 0));
    LblReason->setPalette(reason);

    PnlProgress = new QWidget(this);
    PbarMaps = new QProgressBar(PnlProgress);
    PbarMaps->setTextVisible(false);
    PbarMaps->setGeometry(8, 12, kProgressWidth, 18);
    BtnStop = new QPushButton(PnlProgress);
    BtnStop->setGeometry(416, 8, 79, 25);
    BtnStop->hide();
    // Single-shot. ShowProgressPage starts it when the progress page shows and stops it when the
    // page leaves, so only runs lasting 3 seconds show Stop.
    stopButtonDelay_ = new QTimer(this);
    stopButtonDelay_->setObjectName(QStringLiteral("stopButtonDelay"));
    stopButtonDelay_->setSingleShot(true);
    stopButtonDelay_->setInterval(kStopButtonDelayMs);
    connect(stopButtonDelay_, &QTimer::timeout, this, [this] { ShowStopButton(true); });
    SBarIn = new TQtStatusBar(PnlProgress);
    SBarIn->setGeometry(8, 48, 487, 22);
    // The gauges are made on the progress page and moved into their bars in AttachStatusLines.
    GaugeIn = new TQtGauge(PnlProgress);
    SBarOut = new TQtStatusBar(PnlProgress);
    SBarOut->setGeometry(8, 84, 487, 22);
    GaugeOut = new TQtGauge(PnlProgress);

    connect(BtnInput, &QPushButton::clicked, this, [this] { btnInputClick(); });
    connect(BtnOutput, &QPushButton::clicked, this, [this] { btnOutputClick(); });
    connect(BtnUpdate, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
    // Closing goes through closeEvent, which keeps the window open during a run.
    connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });
    connect(BtnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
    // Every edit of the new folder checks again whether Start can be pressed.
    connect(EdOutput, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
}

void TfrmDBUpdate::AttachStatusLines() {
    TStatusLine& line51 = MakeStatusLine51();
    // Panel 0 is the progress panel the gauge covers, and panel 1 is the text. Panel 1, as the
    // last, stretches to the bar's edge, so its width of 50 has no effect.
    SBarOut->AddPanel(100);
    SBarOut->AddPanel(50);
    GaugeOut->setParent(SBarOut);
    line51.SetStatusBar(SBarOut);
    line51.SetProgressPanel(&SBarOut->Panel(0));
    line51.SetTextPanel(&SBarOut->Panel(1));
    line51.SetGauge(GaugeOut);

    SBarIn->AddPanel(100);
    SBarIn->AddPanel(50);
    GaugeIn->setParent(SBarIn);
    // The main progress bar moves with the version update's steps, the
    // longest phase of many runs.
    versionStepPanel_ =
        std::make_unique<TVersionStepPanel>(SBarIn->Panel(1), [this](int step, int steps) {
            PbarMaps->setMaximum(steps);
            // The bar shows the steps already done: step 2 of 5 gives value 1 of maximum 5.
            PbarMaps->setValue(step - 1);
        });
    // The 5.0 line is attached only when the global exists, but the 5.1 line is always made here.
    if (StatusLine50) {
        StatusLine50->SetStatusBar(SBarIn);
        StatusLine50->SetProgressPanel(&SBarIn->Panel(0));
        StatusLine50->SetTextPanel(versionStepPanel_.get());
        StatusLine50->SetGauge(GaugeIn);
    }
}

bool TfrmDBUpdate::ProjectFolderSelected(const fs::path& folder) {
    // Told before anything is copied: a version that cannot be converted.
    TFolderItem project;
    // A path with a trailing separator has an empty filename, so parent_path gives the folder
    // itself: "/data/proj/" becomes "/data/proj".
    project.Path = folder.has_filename() ? folder : folder.parent_path();
    TL_DatabaseFormModel::ReadProjectVersion(project);
    const std::string refusal = VersionRefusal(project.Version, [this](std::int32_t version) {
        return oldProject_.CanUpdateVersion(version);
    });
    if (!refusal.empty()) {
        plat::ui::MessagePresenter().ShowStandardMessage(plat::ui::TStandardKind::Error, refusal);
        return false;
    }
    EdInput->setText(FolderText(folder));
    EdOutput->setText(FolderText(ProposedNewFolder(folder)));
    projectSelected_ = true;
    UpdateControls();
    // Enter then starts the run rather than choosing again; the window gives
    // the focus back to Start when the dialog has closed.
    if (BtnUpdate->isEnabled())
        BtnUpdate->setFocus();
    return true;
}

void TfrmDBUpdate::UpdateControls() {
    // The runner decides from the selection and both paths. A Start it allows is still refused
    // when the new folder cannot be written, and that write problem becomes the reason shown.
    TUpdateControlsState state = TUpdateRunner::UpdateControls(
        projectSelected_, projectSelected_ ? ToPath(EdInput->text()) : fs::path(),
        ToPath(EdOutput->text()));
    if (state.UpdateEnabled)
        state.Reason = NewFolderWriteProblem(ToPath(EdOutput->text()));
    state.UpdateEnabled = state.UpdateEnabled && state.Reason.empty();
    BtnUpdate->setEnabled(state.UpdateEnabled);
    LblReason->setText(ToQString(state.Reason));
    EdOutput->setReadOnly(state.OutputReadOnly);
    // A read-only folder field gets the read-only colour, and an editable one gets the window's
    // base colour back.
    SetBackground(*EdOutput, state.OutputReadOnly ? ColorOf(qarn::ReadOnlyColorRGB())
                                                  : palette().color(QPalette::Base));
    BtnOutput->setEnabled(state.OutputBrowseEnabled);
}

void TfrmDBUpdate::btnInputClick() {
    TL_DatabaseForm dialog(this);
    dialog.Model().OnFolderSelected = [this](const fs::path& folder) {
        return ProjectFolderSelected(folder);
    };
    // OfferedProject may replace the start with the user's copy of the installed demonstration
    // project.
    dialog.Model().Folder = OfferedProject(SelectionStart(), qarn::GetDataFolder());
    dialog.Execute();
}

// Once a project is chosen the dialog shows it again, selected in its
// parent, also after a run: the last-project setting then names the new
// project, which cannot be chosen.
fs::path TfrmDBUpdate::SelectionStart() const {
    if (projectSelected_)
        return ToPath(EdInput->text());
    // Before any choice, the DatabaseDir setting is used, empty when it is not set.
    return qarn::TIniFiles().ReadString("Directories", "DatabaseDir", "",
                                        qarn::imUserOrInstallation);
}

void TfrmDBUpdate::btnOutputClick() {
    fs::path start = ToPath(EdOutput->text());
    std::error_code error;
    // Example: "/home/u/proj_v5.22/" does not exist yet, so it becomes "/home/u/proj_v5.22" and
    // then "/home/u", where the dialog opens. The error_code overload keeps a bad path from
    // throwing.
    if (!fs::is_directory(start, error)) {
        // The parent of a folder still to be made: its trailing delimiter
        // removed, then its path part.
        std::string folder = start.string();
        while (folder.size() > 1 && folder.back() == fs::path::preferred_separator)
            folder.pop_back();
        start = fs::path(folder).parent_path();
    }
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Selecteer update folder"), FolderText(start));
    if (!chosen.isEmpty())
        EdOutput->setText(FolderText(ToPath(chosen) / ""));
    UpdateControls();
}

void TfrmDBUpdate::btnUpdateClick() {
    if (runner_.IsRunning())
        return;
    runner_.Run(ToPath(EdInput->text()), ToPath(EdOutput->text()));
    // The lines after Run handle its end. The caption returns to the form's own, Start left off by
    // the run gets the restart reason, and a quit asked for during the run now closes the window.
    setWindowTitle(kFormCaption);
    if (!BtnUpdate->isEnabled())
        LblReason->setText(kRestartReason);
    if (quitRequested_)
        close();
}

void TfrmDBUpdate::btnStopClick() {
    // A stop already asked for is not asked again.
    if (runner_.IsRunning() && !runner_.IsStopping() && ConfirmStop())
        StopRun();
}

void TfrmDBUpdate::RequestQuit() {
    quitRequested_ = true;
    CloseOpenQuestions();
    // During a run, the window closes later, in btnUpdateClick once Run returns. Without a run it
    // closes now. quitRequested_ also stops ShowMessages from showing anything.
    if (runner_.IsRunning())
        StopRun();
    else
        close();
}

bool TfrmDBUpdate::ConfirmStop() {
    plat::ui::TMessageRequest question;
    question.Kind = plat::ui::TMessageKind::Question;
    question.Caption = kFormCaption;
    question.Text = kStopQuestion;
    question.Buttons = {"&Ja", "&Nee"};
    // Index 1, "Nee", is both default and cancel, so Enter or Escape keeps the run going. Only
    // index 0 confirms.
    question.DefaultButton = 1;
    question.CancelButton = 1;
    return plat::ui::MessagePresenter().ShowMessage(question) == 0;
}

void TfrmDBUpdate::StopRun() {
    runner_.RequestStop();
    setWindowTitle(kStoppingCaption);
    // Disabled so a second stop is not asked for. ShowStopButton enables it again on the next page
    // change.
    BtnStop->setEnabled(false);
}

void TfrmDBUpdate::ShowStopButton(bool show) {
    BtnStop->setEnabled(true);
    BtnStop->setVisible(show);
    PbarMaps->resize(show ? kProgressWidthBesideStop : kProgressWidth, PbarMaps->height());
}

void TfrmDBUpdate::LockForWork(bool locked) {
    PnlSelect->setEnabled(!locked);
}

void TfrmDBUpdate::SetCaption(const std::string& caption) {
    // The phases' captions would hide that the run stops.
    if (!runner_.IsStopping())
        setWindowTitle(ToQString(caption));
}

void TfrmDBUpdate::ShowProgressPage(bool progress) {
    PnlSelect->setVisible(!progress);
    PnlProgress->setVisible(progress);
    // Each page change hides Stop and restarts its 3-second delay, so each run starts without the
    // button.
    ShowStopButton(false);
    if (progress)
        stopButtonDelay_->start();
    else
        stopButtonDelay_->stop();
}

void TfrmDBUpdate::SetCloseEnabled(bool enabled) {
    BtnClose->setEnabled(enabled);
}

void TfrmDBUpdate::SetUpdateEnabled(bool enabled) {
    BtnUpdate->setEnabled(enabled);
}

void TfrmDBUpdate::SetProgressMax(int max) {
    PbarMaps->setMaximum(max);
}

void TfrmDBUpdate::SetProgressPosition(int position) {
    PbarMaps->setValue(position);
}

void TfrmDBUpdate::ShowMessages(const std::function<void()>& show) {
    if (quitRequested_)
        return;
    // show is captured by value, so the function survives this call. repaint() draws the selection
    // page at once, before the boxes open.
    QTimer::singleShot(0, this, [this, show] {
        repaint();
        show();
    });
}

void TfrmDBUpdate::closeEvent(QCloseEvent* event) {
    if (!runner_.IsRunning()) {
        event->accept();
        return;
    }
    // A close during a run is always ignored. A confirmed stop goes through RequestQuit, so the
    // window closes once Run returns.
    event->ignore();
    if (!runner_.IsStopping() && ConfirmStop())
        RequestQuit();
}

void TfrmDBUpdate::keyPressEvent(QKeyEvent* event) {
    QPushButton* button = nullptr;
    // Keypad Enter carries KeypadModifier, so it counts as plain Enter. Any other modifier passes
    // the key on.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            button = BtnUpdate;
        else if (event->key() == Qt::Key_Escape)
            button = BtnClose;
    }
    if (!button) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // The key is consumed even when its button is off or on the hidden page, so Enter on the
    // progress page does nothing.
    if (button->isEnabled() && button->isVisibleTo(this))
        button->click();
}

void TfrmDBUpdate::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both pages cover the whole window, and ShowProgressPage keeps only one of them visible.
    PnlSelect->setGeometry(rect());
    PnlProgress->setGeometry(rect());
}

} // namespace morvane
