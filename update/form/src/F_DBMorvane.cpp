#include "morvane/F_DBMorvane.h"

#include "morvane/F_SelectDBForm.h"
#include "morvane/MethList.h"
#include "morvane/QtStatusBar.h"
#include "morvane/StatusL.h"
#include "morvane/StatusL50.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <plat/Exceptions.h>
#include <plat/ui/MessagePresenter.h>
#include <plat/ui/UiHost.h>
#include <qarn/L_FileUtils.h>
#include <qarn/L_Identity.h>
#include <qarn/L_Ini.h>
#include <qarn/qarnColor.h>

namespace fs = std::filesystem;

namespace morvane {

namespace {

constexpr char kFormCaption[] = "Project updaten naar V5.22";
constexpr char kInputCaption[] = "Selecteer oud Zantor project ---->";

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

void SetBackground(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    if (palette.color(QPalette::Base) == color)
        return;
    palette.setColor(QPalette::Base, color);
    widget.setPalette(palette);
}

} // namespace

TfrmDBUpdate::TfrmDBUpdate(TUpdateLibraries& libraries, const fs::path& methodFolder,
                           QWidget* parent)
    : QWidget(parent),
      runner_(*this, libraries.OldProject(), libraries.NewProject(), libraries.Conversion()) {
    CreateControls();
    AttachStatusLines();
    qarn::Identity().ProductName = "ZANTOR";
    libraries.Bind(StatusLine51, &plat::ui::UiHost(), *this);
    methodList_ = std::make_unique<TMethodList>(methodFolder, StatusLine51, &plat::ui::UiHost());
    MethodList = methodList_.get();

    btnUpdate->setEnabled(false);
    pnlProgress->hide();
    SetBackground(*edInput, ColorOf(qarn::ReadOnlyColorRGB()));
    ProjectSelected = false;
    UpdateControls();

    setWindowTitle(kFormCaption);
    edInput->setText(kInputCaption);
    lblNewProj->setText(QStringLiteral("Nieuw project folder (nieuw of lege folder vereist)"));
    btnOutput->setText(QStringLiteral("Aanpassen"));
    btnInput->setText(QStringLiteral("Selecteer"));
    btnUpdate->setText(QStringLiteral("Start Update"));
    btnClose->setText(QStringLiteral("Sluiten"));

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
    MethodList = nullptr;
}

void TfrmDBUpdate::CreateControls() {
    setFixedSize(503, 135);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    pnlSelect = new QWidget(this);
    edInput = new QLineEdit(pnlSelect);
    edInput->setReadOnly(true);
    edInput->setFocusPolicy(Qt::NoFocus);
    edInput->setGeometry(8, 12, 400, 23);
    btnInput = new QPushButton(pnlSelect);
    btnInput->setGeometry(416, 11, 79, 25);
    lblNewProj = new QLabel(pnlSelect);
    lblNewProj->setGeometry(8, 44, 400, 16);
    edOutput = new QLineEdit(pnlSelect);
    edOutput->setGeometry(8, 62, 400, 23);
    btnOutput = new QPushButton(pnlSelect);
    btnOutput->setGeometry(416, 61, 79, 25);
    btnUpdate = new QPushButton(pnlSelect);
    btnUpdate->setDefault(true);
    btnUpdate->setGeometry(328, 100, 79, 25);
    btnClose = new QPushButton(pnlSelect);
    btnClose->setGeometry(416, 100, 79, 25);

    pnlProgress = new QWidget(this);
    pbarMaps = new QProgressBar(pnlProgress);
    pbarMaps->setTextVisible(false);
    pbarMaps->setGeometry(8, 12, 487, 18);
    sBarIn = new TQtStatusBar(pnlProgress);
    sBarIn->setGeometry(8, 48, 487, 22);
    GaugeIn = new TQtGauge(pnlProgress);
    sBarOut = new TQtStatusBar(pnlProgress);
    sBarOut->setGeometry(8, 84, 487, 22);
    GaugeOut = new TQtGauge(pnlProgress);

    connect(btnInput, &QPushButton::clicked, this, [this] { btnInputClick(); });
    connect(btnOutput, &QPushButton::clicked, this, [this] { btnOutputClick(); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
    connect(edOutput, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
}

void TfrmDBUpdate::AttachStatusLines() {
    TStatusLine& line51 = MakeStatusLine51();
    sBarOut->AddPanel(100);
    sBarOut->AddPanel(50);
    GaugeOut->setParent(sBarOut);
    line51.SetStatusBar(sBarOut);
    line51.SetProgressPanel(&sBarOut->Panel(0));
    line51.SetTextPanel(&sBarOut->Panel(1));
    line51.SetGauge(GaugeOut);

    sBarIn->AddPanel(100);
    sBarIn->AddPanel(50);
    GaugeIn->setParent(sBarIn);
    if (StatusLine50) {
        StatusLine50->SetStatusBar(sBarIn);
        StatusLine50->SetProgressPanel(&sBarIn->Panel(0));
        StatusLine50->SetTextPanel(&sBarIn->Panel(1));
        StatusLine50->SetGauge(GaugeIn);
    }
}

bool TfrmDBUpdate::ProjectFolderSelected(const fs::path& folder) {
    edInput->setText(FolderText(folder));
    edOutput->setText(FolderText(TUpdateRunner::ProposeOutputFolder(folder)));
    ProjectSelected = true;
    UpdateControls();
    return true;
}

void TfrmDBUpdate::UpdateControls() {
    const TUpdateControlsState state =
        TUpdateRunner::UpdateControls(ProjectSelected, ToPath(edOutput->text()));
    btnUpdate->setEnabled(state.UpdateEnabled);
    edOutput->setReadOnly(state.OutputReadOnly);
    SetBackground(*edOutput, state.OutputReadOnly ? ColorOf(qarn::ReadOnlyColorRGB())
                                                  : palette().color(QPalette::Base));
    btnOutput->setEnabled(state.OutputBrowseEnabled);
}

void TfrmDBUpdate::btnInputClick() {
    TL_DatabaseForm dialog(this);
    dialog.Model().OnFolderSelected = [this](const fs::path& folder) {
        return ProjectFolderSelected(folder);
    };
    qarn::TIniFiles ini;
    dialog.Model().Folder =
        ini.ReadString("Directories", "DatabaseDir", "", qarn::imUserOrInstallation);
    dialog.Execute();
}

void TfrmDBUpdate::btnOutputClick() {
    fs::path start = ToPath(edOutput->text());
    std::error_code error;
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
        edOutput->setText(FolderText(ToPath(chosen) / ""));
    UpdateControls();
}

void TfrmDBUpdate::btnUpdateClick() {
    if (runner_.IsRunning())
        return;
    runner_.Run(ToPath(edInput->text()), ToPath(edOutput->text()));
}

void TfrmDBUpdate::SetCaption(const std::string& caption) {
    setWindowTitle(ToQString(caption));
}

void TfrmDBUpdate::ShowProgressPage(bool progress) {
    pnlSelect->setVisible(!progress);
    pnlProgress->setVisible(progress);
}

void TfrmDBUpdate::SetCloseEnabled(bool enabled) {
    btnClose->setEnabled(enabled);
}

void TfrmDBUpdate::SetUpdateEnabled(bool enabled) {
    btnUpdate->setEnabled(enabled);
}

void TfrmDBUpdate::SetProgressMax(int max) {
    pbarMaps->setMaximum(max);
}

void TfrmDBUpdate::SetProgressPosition(int position) {
    pbarMaps->setValue(position);
}

void TfrmDBUpdate::closeEvent(QCloseEvent* event) {
    if (runner_.IsRunning())
        event->ignore();
    else
        event->accept();
}

void TfrmDBUpdate::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    pnlSelect->setGeometry(rect());
    pnlProgress->setGeometry(rect());
}

} // namespace morvane
