/*
 * Shows TRepairFormModel as a fixed-size Qt dialog. The model holds the caption, the lines and the
 * button states, and this view copies them into a label, a read-only memo and three buttons. The
 * constructor wires the model's OnLinesChanged to ShowLines, so a run's log lines reach the memo
 * as they arrive, and showEvent activates the model for its mode and copies its state. Start hands
 * the database to the model's StartClick with a callback that repaints and processes events, and
 * while Close is disabled the dialog refuses to close. TQtRepairDialogPresenter runs the form
 * modally and answers the model's Succeeded flag.
 */
#include "repair/ui/F_RepPdx.h"

#include <plat/ui/UiHost.h>
#include <qarn/L_MsgDlg.h>
#include <qarn/ui/C_Memo.h>
#include <qarn/ui/C_QARN.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace repair {

namespace {
QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

TRepairForm::TRepairForm(TRepairDatabase& database, QWidget* owner)
    : QDialog(owner), database_(database) {
    setObjectName(QStringLiteral("RepairForm"));
    setFixedSize(561, 300);
    qarn::EnsureController(this);
    label_ = new QLabel(QStringLiteral("Status Report"), this);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setGeometry(8, 8, 200, 16);
    memo_ = new qarn::TQarnMemo(this);
    memo_->setObjectName(QStringLiteral("memStatus"));
    memo_->setGeometry(8, 26, 545, 228);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    start_ = new QPushButton(QStringLiteral("Start"), this);
    start_->setObjectName(QStringLiteral("btnStart"));
    start_->setGeometry(310, 264, 75, 25);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName(QStringLiteral("btnClose"));
    close_->setGeometry(394, 264, 75, 25);
    help_ = new QPushButton(QStringLiteral("Help"), this);
    help_->setObjectName(QStringLiteral("btnHelp"));
    help_->setGeometry(478, 264, 75, 25);

    model_.OnLinesChanged = [this] { ShowLines(); };
    connect(start_, &QPushButton::clicked, this, [this] { StartClick(); });
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(help_, &QPushButton::clicked, this,
            [this] { plat::ui::UiHost().ShowHelp("", model_.HelpContext); });
    // The title is set again in showEvent, because the caption depends on the mode, which is
    // chosen after construction.
    setWindowTitle(ToQString(model_.Caption));
    ShowButtons();
}

int TRepairForm::Execute() {
    memo_->SetReadOnly(true);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Centres the dialog on the primary screen's free area; with no screen the position is left as
    // it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return exec();
}

void TRepairForm::showEvent(QShowEvent* event) {
    // FormActivate must run first, because it fills the caption, introduction lines and button
    // states for the mode. For example, mode 1 gives the project caption and a visible Start
    // button.
    model_.FormActivate();
    setWindowTitle(ToQString(model_.Caption));
    ShowLines();
    ShowButtons();
    QDialog::showEvent(event);
}

// The form stays while a run works: Close is disabled then, and so is the
// close box.
void TRepairForm::closeEvent(QCloseEvent* event) {
    if (!close_->isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape and the Close button both arrive here; while a run keeps Close disabled they do nothing.
void TRepairForm::reject() {
    if (close_->isEnabled())
        QDialog::reject();
}

void TRepairForm::StartClick() {
    try {
        // The callback runs while the model has the buttons disabled. Showing them, repainting and
        // processing events makes that state visible before the long run blocks the event loop.
        model_.StartClick(database_, [this] {
            ShowButtons();
            repaint();
            QCoreApplication::processEvents();
        });
    } catch (const std::exception& e) {
        // An exception is shown in an error dialog instead of leaving the slot; ShowButtons below
        // then shows the buttons as the model left them.
        qarn::ShowErrorDialog("", e.what(), {});
    }
    ShowButtons();
    if (model_.FocusClose)
        close_->setFocus();
}

void TRepairForm::ShowLines() {
    const auto& lines = model_.Lines;
    // A shorter list than the one already shown, or nothing shown yet, means the memo starts over.
    // For example, StartClick empties the 13 introduction lines, so 0 < 13 clears the memo;
    // otherwise only lines past shownLines_ are appended.
    if (lines.size() < shownLines_ || shownLines_ == 0) {
        memo_->clear();
        shownLines_ = 0;
    }
    for (; shownLines_ < lines.size(); ++shownLines_) {
        const QString line = ToQString(lines[shownLines_]);
        AlignTabs(line);
        memo_->appendPlainText(line);
    }
}

void TRepairForm::AlignTabs(const QString& line) {
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (tab < 0)
        return;
    // Only the first tab counts: the label is the text before it, measured in the memo's font.
    const int label = memo_->fontMetrics().horizontalAdvance(line.left(tab));
    const bool twoTabs = line.mid(tab).startsWith(QStringLiteral("\t\t"));
    int& widest = twoTabs ? twoTabLabel_ : oneTabLabel_;
    widest = std::max(widest, label);
    // The tab stop is the larger of half the widest one-tab label and the widest two-tab label,
    // plus one average character. For example, labels of 200 and 70 pixels with a 7-pixel
    // character give stops every 107: the long label's tab reaches 214, and the short label's two
    // tabs reach 107 and then 214.
    memo_->setTabStopDistance(std::max(oneTabLabel_ / 2, twoTabLabel_) +
                              memo_->fontMetrics().averageCharWidth());
}

void TRepairForm::ShowButtons() {
    auto show = [](QPushButton* button, const TRepairFormModel::TButton& state) {
        button->setVisible(state.Visible);
        button->setEnabled(state.Enabled);
        button->setDefault(state.Default);
        // Auto-default follows Default, so moving the focus to another button does not make that
        // button the default.
        button->setAutoDefault(state.Default);
    };
    show(start_, model_.Start);
    show(close_, model_.Close);
    show(help_, model_.Help);
}

bool TQtRepairDialogPresenter::Execute(TRepairDatabase& database, int mode,
                                       const std::string& projectPath) {
    // The form lives on the stack over the active window. The answer is Succeeded rather than
    // exec's result, because Close always rejects.
    TRepairForm form(database, QApplication::activeWindow());
    form.SetRepairMode(mode);
    form.Model().ProjectPath = projectPath;
    form.Execute();
    return form.Model().Succeeded;
}

} // namespace repair
