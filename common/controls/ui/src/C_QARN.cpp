/*
 * Qt side of the controllers. A tooltip-style label serves as the hint window, each form keeps its
 * controller in a child holder object, and helpers find that controller or the entry field behind
 * a widget. EnsureController creates a holder when a form has none, while BindController only
 * looks at the control's window and throws when nothing is found. Each holder's construction also
 * hooks application deactivation to ApplicationDeactivated, at most once.
 */
#include "qarn/ui/C_QARN.h"

#include "qarn/ui/qarnColor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace qarn {

namespace {

class TQtHintWindow : public THintWindow {
public:
    // The label has no parent because it is a top-level tooltip window, so the destructor deletes
    // it.
    TQtHintWindow() : label_(new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)) {
        label_->setMargin(3);
        label_->setFrameStyle(QFrame::Box | QFrame::Plain);
        label_->setAutoFillBackground(true);
        QPalette palette = label_->palette();
        palette.setColor(QPalette::Window, ToQColor(clInfoBk));
        palette.setColor(QPalette::WindowText, ToQColor(clInfoText));
        label_->setPalette(palette);
    }
    ~TQtHintWindow() override { delete label_; }

    // The size is found by setting the text and letting the label fit itself to it.
    TSize Measure(const std::string& text) override {
        label_->setText(QString::fromStdString(text));
        label_->adjustSize();
        return {label_->width(), label_->height()};
    }
    TSize ScreenSize() const override {
        const QSize size = QGuiApplication::primaryScreen()->geometry().size();
        return {size.width(), size.height()};
    }
    void ShowAt(TPoint origin, const std::string& text) override {
        label_->setText(QString::fromStdString(text));
        label_->move(origin.X, origin.Y);
        label_->show();
    }

private:
    QLabel* label_;
};

// Makes the application's deactivation reach the controllers' handler chain.
void BridgeApplicationDeactivation() {
    // Without an application object, nothing is connected and the flag stays clear, so a later
    // holder tries again. Every state other than active counts as deactivation.
    static bool bridged = false;
    if (bridged || !qApp)
        return;
    bridged = true;
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
                     [](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive)
                             ApplicationDeactivated();
                     });
}

} // namespace

std::unique_ptr<THintWindow> MakeQtHintWindow() {
    return std::make_unique<TQtHintWindow>();
}

// Because the holder is parented to the form, it and its controller are destroyed with the form.
// The controller is given the factory that makes hint windows.
TControllerHolder::TControllerHolder(QWidget* form) : QObject(form), controller_(MakeQtHintWindow) {
    BridgeApplicationDeactivation();
}

// Accepts a widget that is an entry field itself or one that wraps an entry field.
TEntryField* EntryFieldOf(QWidget* widget) {
    if (auto* field = dynamic_cast<TEntryField*>(widget))
        return field;
    if (auto* shown = dynamic_cast<TEntryFieldWidget*>(widget))
        return &shown->EntryField();
    return nullptr;
}

TqarnController* FindController(QWidget* form) {
    if (!form)
        return nullptr;
    // Only direct children of the form are searched, and the first holder found wins.
    for (QObject* child : form->children())
        if (auto* holder = dynamic_cast<TControllerHolder*>(child))
            return &holder->Controller();
    return nullptr;
}

TqarnController& EnsureController(QWidget* form) {
    if (TqarnController* controller = FindController(form))
        return *controller;
    auto* holder = new TControllerHolder(form);
    holder->setObjectName(QStringLiteral("qarnController1"));
    return holder->Controller();
}

TqarnController& BindController(QWidget* control) {
    TqarnController* controller = FindController(control ? control->window() : nullptr);
    if (!controller)
        throw ENoControllerAssigned();
    return *controller;
}

} // namespace qarn
