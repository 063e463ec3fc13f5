#include "plat/ui/QtUiHost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QtDebug>

namespace plat::ui {

namespace {

// The property that marks the main window on the widget: every deliverable
// links its own copy of this code, the widgets are the process's.
constexpr char kMainWindowProperty[] = "platMainWindow";

} // namespace

TQtUiHost::TQtUiHost(QWidget* mainWindow) {
    SetMainWindow(mainWindow);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &context_,
                     [this] { terminating_ = true; });
}

TQtUiHost::~TQtUiHost() {
    SetMainWindow(nullptr);
}

void TQtUiHost::SetMainWindow(QWidget* mainWindow) {
    if (mainWindow_)
        mainWindow_->setProperty(kMainWindowProperty, QVariant());
    mainWindow_ = mainWindow;
    if (mainWindow_)
        mainWindow_->setProperty(kMainWindowProperty, true);
}

void TQtUiHost::BeginBusyCursor() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void TQtUiHost::EndBusyCursor() {
    QGuiApplication::restoreOverrideCursor();
}

void TQtUiHost::SetMainWindowEnabled(bool enabled) {
    if (lock_)
        lock_(enabled);
    else if (mainWindow_)
        mainWindow_->setEnabled(enabled);
}

bool TQtUiHost::ProcessPendingEvents() {
    if (terminating_ || QCoreApplication::closingDown())
        return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return true;
}

void TQtUiHost::ShowHelp(const std::string& helpFile, int context) {
    if (help_)
        help_(helpFile, context);
    else
        qInfo("Help requested: %s, topic %d", helpFile.c_str(), context);
}

QWidget* QtMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->property(kMainWindowProperty).toBool())
            return widget;
    return nullptr;
}

} // namespace plat::ui
