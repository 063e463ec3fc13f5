#include "plat/ui/QtUiHost.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QtDebug>

namespace plat::ui {

TQtUiHost::TQtUiHost(QWidget* mainWindow) : mainWindow_(mainWindow) {
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &context_,
                     [this] { terminating_ = true; });
}

void TQtUiHost::BeginBusyCursor() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void TQtUiHost::EndBusyCursor() {
    QGuiApplication::restoreOverrideCursor();
}

void TQtUiHost::SetMainWindowEnabled(bool enabled) {
    if (mainWindow_)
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

} // namespace plat::ui
