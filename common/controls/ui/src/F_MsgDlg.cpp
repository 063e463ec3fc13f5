#include "qarn/ui/F_MsgDlg.h"

#include "plat/ui/QtUiHost.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>

namespace qarn {

namespace {

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

// The room a window manager's title bar takes besides the title.
constexpr int kTitleBarButtons = 120;

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width, r.Height);
}

// Shows the arrow cursor for its lifetime, whatever showed before.
class TArrowCursor {
public:
    TArrowCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor)); }
    ~TArrowCursor() { QGuiApplication::restoreOverrideCursor(); }
    TArrowCursor(const TArrowCursor&) = delete;
    TArrowCursor& operator=(const TArrowCursor&) = delete;
};

// A box as narrow as a short text gets its title cut by the window manager
// ("In… on"): the box is made as wide as its title and the title bar's
// buttons need.
void LeaveRoomForTitle(QMessageBox& box) {
    auto* layout = qobject_cast<QGridLayout*>(box.layout());
    if (!layout)
        return;
    const int titleWidth = QFontMetrics(QApplication::font()).horizontalAdvance(box.windowTitle());
    layout->addItem(new QSpacerItem(titleWidth * 3 / 2 + kTitleBarButtons, 0, QSizePolicy::Minimum,
                                    QSizePolicy::Fixed),
                    layout->rowCount(), 0, 1, layout->columnCount());
}

// The window a box belongs to, so that it stays with the program's window
// also when no window of the program is active: the modal dialog open, else
// the active window, else the program's main window.
QWidget* OwnerWindow() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return plat::ui::QtMainWindow();
}

} // namespace

TfrmMessageDialog::TfrmMessageDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      panel_(new QFrame(this)), icon_(new QLabel(panel_)), body_(new QLabel(panel_)),
      model_([this](const std::string& text, int width) {
          return body_->fontMetrics()
              .boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, ToQString(text))
              .height();
      }) {
    setObjectName(QStringLiteral("frmMessageDialog"));
    panel_->setObjectName(QStringLiteral("MessagePanel"));
    panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    icon_->setObjectName(QStringLiteral("MessageIcon"));
    icon_->setAlignment(Qt::AlignCenter);
    body_->setObjectName(QStringLiteral("lblBody"));
    body_->setWordWrap(true);
    body_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body_->setTextFormat(Qt::PlainText);
    Place();
}

void TfrmMessageDialog::SetKind(int kind) {
    model_.SetKind(kind);
    static const QStyle::StandardPixmap icons[] = {
        QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
        QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion};
    if (kind >= 0 && kind <= 3)
        icon_->setPixmap(style()->standardIcon(icons[kind]).pixmap(32, 32));
    else
        icon_->clear();
}

void TfrmMessageDialog::SetText(const std::string& text) {
    model_.SetText(text);
    body_->setText(ToQString(model_.Text()));
    Place();
}

void TfrmMessageDialog::SetButtons(const std::vector<std::string>& captions) {
    model_.SetButtons(captions);
    MakeButtons();
}

void TfrmMessageDialog::SetDefaultButton(int index) {
    model_.SetDefaultButton(index);
    Place();
}

void TfrmMessageDialog::MakeButtons() {
    for (QPushButton* button : buttons_)
        delete button;
    buttons_.clear();
    for (std::size_t i = 0; i < model_.Buttons().size(); ++i) {
        auto* button = new QPushButton(ToQString(model_.Buttons()[i].Caption), this);
        const int index = static_cast<int>(i);
        connect(button, &QPushButton::clicked, this, [this, index] {
            if (model_.Click(index))
                accept();
        });
        buttons_.push_back(button);
    }
    Place();
}

// Puts every part where the model says.
void TfrmMessageDialog::Place() {
    setFixedSize(model_.ClientWidth(), model_.ClientHeight());
    panel_->setGeometry(ToQRect(model_.MessagePanel()));
    icon_->setGeometry(ToQRect(model_.IconArea()));
    body_->setGeometry(ToQRect(model_.BodyLabel()));
    for (std::size_t i = 0; i < buttons_.size() && i < model_.Buttons().size(); ++i) {
        const TDialogButton& place = model_.Buttons()[i];
        buttons_[i]->setGeometry(ToQRect(place.Bounds));
        buttons_[i]->setAutoDefault(false);
        buttons_[i]->setDefault(place.Default);
        if (place.Default)
            buttons_[i]->setFocus();
    }
}

int TfrmMessageDialog::Execute() {
    model_.Prepare();
    if (buttons_.size() != model_.Buttons().size())
        MakeButtons();
    setWindowTitle(ToQString(model_.Caption()));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec(); // Escape and the close box reject: the answer stays -1
    return model_.Result();
}

int TQtMessagePresenter::ShowMessage(const plat::ui::TMessageRequest& request) {
    TArrowCursor arrow;
    TfrmMessageDialog dialog(OwnerWindow());
    dialog.SetCaption(request.Caption);
    dialog.SetKind(static_cast<int>(request.Kind) - 1);
    dialog.SetText(request.Text);
    dialog.SetHelpContext(request.HelpContext);
    dialog.SetButtons(request.Buttons);
    dialog.SetDefaultButton(request.DefaultButton);
    if (request.CancelButton > 0)
        dialog.SetCancelButton(request.CancelButton);
    return dialog.Execute();
}

void TQtMessagePresenter::ShowStandardMessage(plat::ui::TStandardKind kind,
                                              const std::string& text) {
    TArrowCursor arrow;
    // The desktop's box speaks the users' language, Dutch, as the program does.
    QMessageBox::Icon icon = QMessageBox::Information;
    QString title = QStringLiteral("Informatie");
    if (kind == plat::ui::TStandardKind::Error) {
        icon = QMessageBox::Critical;
        title = QStringLiteral("Fout");
    } else if (kind == plat::ui::TStandardKind::Warning) {
        icon = QMessageBox::Warning;
        title = QStringLiteral("Waarschuwing");
    }
    QMessageBox box(icon, title, ToQString(text), QMessageBox::Ok, OwnerWindow());
    box.setTextFormat(Qt::PlainText);
    LeaveRoomForTitle(box);
    box.exec();
}

} // namespace qarn
