#include "qarn/controls/QtUi.h"

#include "qarn/controls/QtColor.h"

#include <QApplication>

namespace qarn {

TQtUi::TQtUi(QWidget* mainWindow)
    : host_(mainWindow), previousHost_(plat::ui::SetUiHost(&host_)),
      previousMessages_(plat::ui::SetMessagePresenter(&messages_)),
      previousInputs_(SetInputDialogPresenter(&inputs_)) {
    TakeSystemColors(QApplication::palette());
}

TQtUi::~TQtUi() {
    SetInputDialogPresenter(previousInputs_);
    plat::ui::SetMessagePresenter(previousMessages_);
    plat::ui::SetUiHost(previousHost_);
}

} // namespace qarn
