/*
 * Makes Qt provide the program's UI services. TQtUi's constructor installs its own host, message
 * presenter, input-dialog presenter and clipboard, and keeps the services it replaced. Its
 * destructor puts those back in the reverse order. It also copies the system palette's colours and
 * the primary screen's vertical logical DPI. QtDesktopRuns reports whether a widget-capable
 * QApplication exists.
 */
#include "qarn/ui/Desktop.h"

#include "qarn/L_Screen.h"
#include "qarn/ui/qarnColor.h"

#include <QApplication>
#include <QScreen>

namespace qarn {

TQtUi::TQtUi(QWidget* mainWindow)
    : host_(mainWindow), previousHost_(plat::ui::SetUiHost(&host_)),
      previousMessages_(plat::ui::SetMessagePresenter(&messages_)),
      previousInputs_(SetInputDialogPresenter(&inputs_)),
      previousClipboard_(plat::ui::SetClipboard(&clipboard_)) {
    // Reads the application palette once here, so later palette changes are not picked up.
    TakeSystemColors(QApplication::palette());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        SetScreenPixelsPerInch(qRound(screen->logicalDotsPerInchY()));
}

TQtUi::~TQtUi() {
    plat::ui::SetClipboard(previousClipboard_);
    SetInputDialogPresenter(previousInputs_);
    plat::ui::SetMessagePresenter(previousMessages_);
    plat::ui::SetUiHost(previousHost_);
}

bool QtDesktopRuns() {
    // The cast returns null when the instance is a core-only or GUI-only application, or when no
    // instance exists yet.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace qarn
