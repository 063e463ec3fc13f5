/*
 * A modal one-line input dialog laid out entirely from a TInputFormModel. TInputForm places each
 * widget at the rectangle the model gives. It copies every edit of the answer back into the model
 * and enables OK only while the model's OkEnabled is true. Help clicks go to the model.
 * TQtInputDialogPresenter::Execute builds the form over the active window, centres it, runs it
 * modally and returns true only when OK closed it.
 */
#include "qarn/ui/F_Input.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace qarn {

namespace {
// TRect carries width and height, not right and bottom edges, so the fields map straight onto
// QRect.
QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width, r.Height);
}
QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

TInputForm::TInputForm(TInputFormModel& model, QWidget* owner)
    : QDialog(owner), model_(model), panel_(new QFrame(this)), question_(new QLabel(panel_)),
      editAnswer_(new QLineEdit(this)), okBtn_(new QPushButton(ToQString(model.OkCaption()), this)),
      cancelBtn_(new QPushButton(ToQString(model.CancelCaption()), this)),
      helpBtn_(new QPushButton(QStringLiteral("Help"), this)) {
    setObjectName(QStringLiteral("InputForm"));
    setWindowTitle(ToQString(model.Caption()));
    // The size is fixed because every child sits at an absolute position from the model. No layout
    // would resize them.
    setFixedSize(model.ClientWidth(), model.ClientHeight());

    panel_->setObjectName(QStringLiteral("Panel1"));
    panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel_->setGeometry(ToQRect(model.Panel()));
    panel_->setVisible(model.PanelVisible());
    // A hidden panel is disabled too, so its label takes no part in input.
    panel_->setEnabled(model.PanelVisible());
    auto* image = new QLabel(panel_);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(ToQRect(model.Icon()));
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    question_->setObjectName(QStringLiteral("lblQuestion"));
    question_->setGeometry(ToQRect(model.QuestionLabel()));
    question_->setWordWrap(true);
    question_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    question_->setText(ToQString(model.Question()));
    // The growth is added in points to the label's current size, so 9 pt with growth 2 gives 11
    // pt. Zero keeps the font as is.
    if (model.QuestionFontGrowth() != 0) {
        QFont font = question_->font();
        font.setPointSizeF(font.pointSizeF() + model.QuestionFontGrowth());
        question_->setFont(font);
    }

    auto* prompt = new QLabel(ToQString(model.Prompt()), this);
    prompt->setObjectName(QStringLiteral("lblPrompt"));
    prompt->setGeometry(ToQRect(model.PromptLabel()));
    editAnswer_->setObjectName(QStringLiteral("EditAnswer"));
    editAnswer_->setGeometry(ToQRect(model.AnswerField()));
    // The length limit is set before the text, so QLineEdit truncates an initial answer longer
    // than MaxLength.
    editAnswer_->setMaxLength(model.MaxLength());
    editAnswer_->setText(ToQString(model.Answer()));

    okBtn_->setObjectName(QStringLiteral("Okbtn"));
    okBtn_->setGeometry(ToQRect(model.OkButton()));
    okBtn_->setDefault(true);
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
    cancelBtn_->setGeometry(ToQRect(model.CancelButton()));
    helpBtn_->setObjectName(QStringLiteral("HelpBtn"));
    helpBtn_->setGeometry(ToQRect(model.HelpButton()));
    helpBtn_->setVisible(model.HelpVisible());
    helpBtn_->setEnabled(model.HelpVisible());

    // The connection is made after setText, so the initial answer does not fire it. SetBtnEnabled
    // at the end sets OK's first state instead.
    connect(editAnswer_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.SetAnswer(text.toStdString());
        SetBtnEnabled();
    });
    // OK accepts without another check; it can only be clicked while the model enables it.
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpBtn_, &QPushButton::clicked, this, [this] { model_.HelpClick(); });
    SetBtnEnabled();
    editAnswer_->setFocus();
}

void TInputForm::SetBtnEnabled() {
    okBtn_->setEnabled(model_.OkEnabled());
}

bool TQtInputDialogPresenter::Execute(TInputFormModel& model) {
    // The form lives on the stack for the length of exec. The owner is null when no window is
    // active.
    TInputForm form(model, QApplication::activeWindow());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    return form.exec() == QDialog::Accepted;
}

} // namespace qarn
