/*
 * Supplies the Qt windows behind the project layer's dialog hooks: a project selection form, a
 * zip-project form and its progress window. RunSelectionDialog copies the selection's caption,
 * help context, start folder and callbacks into the form's model. It runs the form and hands the
 * final start folder back only when the form succeeds. TfrmZipProject keeps its folder and zip
 * mode in a shared TfrmZipProjectModel, and each folder edit rechecks the model and refreshes the
 * caption and the Zip button. Zip runs the model's Archive through a TfrmZipProg progress window.
 * Close and Cancel do nothing while the model reports Busy.
 */
#include "db51/ui/ProjectDialogs.h"

#include "db51/ProjectDialogs.h"
#include "db51/ProjectSelection.h"
#include "plat/ui/UiHost.h"
#include "qarn/ui/L_dbsele.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace db51 {
namespace {

// Goes through QString::fromStdString, so the bytes are read as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Shows the selection dialog for selection over the active window.
bool RunSelectionDialog(TProjectSelection& selection) {
    // The form is parented to the active window, or is top-level when no window is active.
    qarn::TL_DatabaseForm form(ProjectDialogRules(), QApplication::activeWindow());
    form.SetCaption(selection.Caption);
    qarn::TL_DatabaseFormModel& model = form.Model();
    model.Caption = selection.Caption;
    model.HelpContext = selection.HelpContext;
    model.StartFolder = selection.StartFolder;
    model.OnOpen = selection.OnOpen;
    model.OnNewDatabase = selection.OnNewDatabase;
    model.OnCompress = selection.OnCompress;
    model.OnDecompress = selection.OnDecompress;
    // On a failed or cancelled run nothing is copied back, so the caller's StartFolder is left as
    // it was.
    if (!form.Execute(selection.OpenAfterCreate))
        return false;
    // Hands back the folder the user ended in, so the next call that passes this selection starts
    // there.
    selection.StartFolder = model.StartFolder;
    return true;
}

} // namespace

// Registers RunSelectionDialog as the selection hook; the tests undo this by setting an empty
// function.
void InstallProjectSelectionDialog() {
    SetProjectSelectionDialog(&RunSelectionDialog);
}

void InstallZipProjectDialog() {
    // The lambda returns nothing because the form writes its results into the model it was given.
    SetZipProjectDialog([](TfrmZipProjectModel& model) {
        TfrmZipProject form(model, QApplication::activeWindow());
        form.exec();
    });
}

// --- TfrmZipProg ----------------------------------------------------------------------------

TfrmZipProg::TfrmZipProg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Zip progress"));
    // With CustomizeWindowHint and only WindowTitleHint, the title bar has no close button, so the
    // window is closed through BtnClose.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(446, 242);
    RedProgress = new QTextEdit(this);
    RedProgress->setReadOnly(true);
    PbReport = new QProgressBar(this);
    // A percentage: AddLineStart sets 0, AddLineDone sets 100, and SetPosition sets anything in
    // between.
    PbReport->setRange(0, 100);
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RedProgress, 1);
    layout->addWidget(PbReport);
    layout->addWidget(BtnClose, 0, Qt::AlignHCenter);
    // Accepting ends the exec that ShowModal started.
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmZipProg::AddLineDone(const std::string& text) {
    // lines_ keeps a copy of the text so that ReplaceLastLine can rebuild it.
    lines_.push_back(text);
    RedProgress->append(Q(text));
    PbReport->setValue(100);
}

void TfrmZipProg::AddLineStart(const std::string& text) {
    lines_.push_back(text);
    RedProgress->append(Q(text));
    PbReport->setValue(0);
}

void TfrmZipProg::SetPosition(int value) {
    PbReport->setValue(value);
}

void TfrmZipProg::ResetPosition() {
    PbReport->setValue(0);
}

// For example, with lines "a" and "b", ReplaceLastLine("c") leaves "a\nc\n" and the bar at 0; on
// an empty list the text becomes the first line.
void TfrmZipProg::ReplaceLastLine(const std::string& text) {
    if (lines_.empty())
        lines_.push_back(text);
    else
        lines_.back() = text;
    QString all;
    for (const std::string& line : lines_)
        all += Q(line) + '\n';
    // Rebuilds the whole text from lines_ because append can only add a paragraph.
    RedProgress->setPlainText(all);
    ResetPosition();
}

void TfrmZipProg::EnableClose(bool allowed) {
    BtnClose->setEnabled(allowed);
}

void TfrmZipProg::ShowProgress() {
    show();
    // Paints the window at once, so it shows even when the caller keeps working without going back
    // to the event loop.
    QApplication::processEvents();
}

void TfrmZipProg::HideProgress() {
    hide();
}

void TfrmZipProg::ShowModal() {
    // Blocks in a nested event loop until BtnClose accepts.
    exec();
}

// --- TfrmZipProject -------------------------------------------------------------------------

TfrmZipProject::TfrmZipProject(TfrmZipProjectModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    // Show replaces this title with the model's Caption once Check runs.
    setWindowTitle(Q(model.BaseCaption));
    resize(456, 194);
    EdtDbDir = new QLineEdit(Q(model.Folder.string()), this);
    BtnSelectDB = new QPushButton(QStringLiteral("..."), this);
    auto* group = new QGroupBox(QStringLiteral("Zip mode"), this);
    RadioAll =
        new QRadioButton(QStringLiteral("Directory - all files in project directory"), group);
    RadioProject = new QRadioButton(
        QStringLiteral("Project - excludes non-project files (eg. *.dbv, *.dbr, *.dxf)"), group);
    RadioNoRes = new QRadioButton(QStringLiteral("No results - excludes result files."), group);
    RadioNoTrans = new QRadioButton(
        QStringLiteral("No transmission - transmissions and results not included."), group);
    // All is checked at the start; ZipClicked also falls back to TZipMode::All when no other
    // button is checked.
    RadioAll->setChecked(true);
    auto* modes = new QVBoxLayout(group);
    auto* first = new QHBoxLayout;
    first->addWidget(RadioAll, 1);
    first->addWidget(new QLabel(QStringLiteral("[largest]"), group));
    modes->addLayout(first);
    modes->addWidget(RadioProject);
    modes->addWidget(RadioNoRes);
    auto* last = new QHBoxLayout;
    last->addWidget(RadioNoTrans, 1);
    last->addWidget(new QLabel(QStringLiteral("[smallest]"), group));
    modes->addLayout(last);
    BtnZip = new QPushButton(QStringLiteral("Zip project"), this);
    BtnZip->setDefault(true);
    // Stays disabled until the model's ZipEnabled turns it on in Show.
    BtnZip->setEnabled(false);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnHelp = new QPushButton(QStringLiteral("Help"), this);

    auto* project = new QHBoxLayout;
    project->addWidget(new QLabel(QStringLiteral("Project:"), this));
    project->addWidget(EdtDbDir, 1);
    project->addWidget(BtnSelectDB);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {BtnZip, BtnCancel, BtnHelp})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(project);
    layout->addWidget(group);
    layout->addLayout(buttons);

    // Each edit writes the folder into the model and rechecks it.
    connect(EdtDbDir, &QLineEdit::textChanged, this, [this] {
        model_.Folder = EdtDbDir->text().toStdString();
        Check();
    });
    connect(BtnSelectDB, &QPushButton::clicked, this, [this] {
        model_.SelectFolder();
        // With signals blocked, setText does not fire textChanged, so the folder from SelectFolder
        // is not written back and rechecked; Show only reflects the model as SelectFolder left it.
        EdtDbDir->blockSignals(true);
        EdtDbDir->setText(Q(model_.Folder.string()));
        EdtDbDir->blockSignals(false);
        Show();
    });
    connect(BtnZip, &QPushButton::clicked, this, &TfrmZipProject::ZipClicked);
    connect(BtnCancel, &QPushButton::clicked, this, &TfrmZipProject::reject);
    connect(BtnHelp, &QPushButton::clicked, this,
            [] { plat::ui::UiHost().ShowHelp({}, kZipProjectHelpContext); });
}

// Checks on show, so the caption and Zip button match the starting folder before any edit.
void TfrmZipProject::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Check();
}

// CheckFolder runs first so that Show reads the Caption and ZipEnabled that follow from the
// current folder.
void TfrmZipProject::Check() {
    model_.CheckFolder();
    Show();
}

void TfrmZipProject::Show() {
    setWindowTitle(Q(model_.Caption));
    BtnZip->setEnabled(model_.ZipEnabled);
}

// For example, with RadioNoRes checked, Mode becomes TZipMode::NoResults.
void TfrmZipProject::ZipClicked() {
    model_.Mode = RadioProject->isChecked()   ? TZipMode::Project
                  : RadioNoRes->isChecked()   ? TZipMode::NoResults
                  : RadioNoTrans->isChecked() ? TZipMode::NoTransmission
                                              : TZipMode::All;
    // BtnHelp is left out, so help stays usable while the archive runs.
    const std::initializer_list<QWidget*> inputs = {
        EdtDbDir, BtnSelectDB, BtnZip, BtnCancel, RadioAll, RadioProject, RadioNoRes, RadioNoTrans};
    for (QWidget* widget : inputs)
        widget->setEnabled(false);
    // Off the screen while the progress window shows.
    const QPoint place = pos();
    // Moves the dialog beyond the bottom-right corner of the primary screen; with no primary
    // screen it stays where it is.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->geometry().width() + 100, screen->geometry().height() + 100);
    {
        // The progress window lives only in this block, so it is gone before the dialog comes back
        // on screen.
        TfrmZipProg progress(this);
        model_.Archive(progress);
    }
    move(place);
    for (QWidget* widget : inputs)
        widget->setEnabled(true);
    // Accepts once Archive returns, whatever the archive's outcome.
    accept();
}

void TfrmZipProject::closeEvent(QCloseEvent* event) {
    // Archive runs inside ZipClicked, and the model reports Busy while it does; a close then is
    // ignored, just as reject is below.
    if (model_.Busy())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TfrmZipProject::reject() {
    if (!model_.Busy())
        QDialog::reject();
}

} // namespace db51
