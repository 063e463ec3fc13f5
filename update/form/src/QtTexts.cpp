/*
 * Installs Qt's Dutch qtbase translation for the object's lifetime and removes it again on
 * destruction.
 */
#include "morvane/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace morvane {

TDutchQtTexts::TDutchQtTexts() {
    // This is false when loading fails, because && then skips installing; the destructor removes
    // only what was installed.
    installed_ = translator_.load(QStringLiteral("qtbase_nl"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                 QCoreApplication::installTranslator(&translator_);
}

TDutchQtTexts::~TDutchQtTexts() {
    if (installed_)
        QCoreApplication::removeTranslator(&translator_);
}

} // namespace morvane
