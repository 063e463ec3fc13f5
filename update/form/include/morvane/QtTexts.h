// Qt's own texts (the buttons of its dialogs, context menus, the folder
// browser) in Dutch, as the program's own texts are: Qt's Dutch translation
// as the system installs it. Without it they stay English.
#pragma once

#include <QTranslator>

namespace morvane {

class TDutchQtTexts {
public:
    // Installs the translation in the running application while it lives.
    TDutchQtTexts();
    ~TDutchQtTexts();
    TDutchQtTexts(const TDutchQtTexts&) = delete;
    TDutchQtTexts& operator=(const TDutchQtTexts&) = delete;

    bool Installed() const { return installed_; }

private:
    QTranslator translator_;
    bool installed_ = false;
};

} // namespace morvane
