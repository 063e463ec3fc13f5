/*
 * A parentless, fixed-size dialog that shows the caption and word-wrapped message of a
 * TImportExportFormModel. ShowWindow sizes the label to its text and lets the model derive the
 * bevel and client heights from that. It then centres the dialog on the primary screen and shows
 * it without a modal loop. The close box and Escape close it only while the model's CanClose
 * allows.
 */
#include "qarn/ui/F_ImportExport.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace qarn {

using TForm = TImportExportFormModel;

TfrmImportExport::TfrmImportExport(TImportExportFormModel& model)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), Bevel1(new QFrame(this)),
      LblMessage(new QLabel(this)), model_(model) {
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    LblMessage->setWordWrap(true);
    LblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TfrmImportExport::ShowWindow() {
    setWindowTitle(QString::fromStdString(model_.Caption));
    LblMessage->setText(QString::fromStdString(model_.Message));
    // heightForWidth must run after setText; it gives the wrapped text's height at the fixed label
    // width.
    const int labelHeight = LblMessage->heightForWidth(TForm::kLabelWidth);
    LblMessage->setGeometry(TForm::kLabelLeft, TForm::kLabelTop, TForm::kLabelWidth, labelHeight);
    // FitToLabel has to come before BevelHeight and ClientHeight are read below, since it sets
    // them from the label height.
    model_.FitToLabel(labelHeight);
    Bevel1->setGeometry(TForm::kBevelLeft, TForm::kBevelTop, TForm::kBevelWidth,
                        model_.BevelHeight);
    setFixedSize(TForm::kClientWidth, model_.ClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
}

void TfrmImportExport::closeEvent(QCloseEvent* event) {
    if (model_.CanClose())
        event->accept();
    else
        event->ignore();
}

// reject covers Escape and the Cancel path. closeEvent above covers the window's close box.
void TfrmImportExport::reject() {
    if (model_.CanClose())
        QDialog::reject();
}

} // namespace qarn
