/*
 * Plain-text memo whose read-only state, focus policy and colors come from its model. ApplyColors
 * copies them onto the widget after construction and after each SetReadOnly, and construction
 * throws if the window has no controller.
 */
#include "qarn/ui/C_Memo.h"

#include "qarn/ui/C_QARN.h"
#include "qarn/ui/qarnColor.h"

namespace qarn {

TQarnMemo::TQarnMemo(QWidget* parent) : QPlainTextEdit(parent) {
    model_.SetController(&BindController(this));
    ApplyColors();
}

void TQarnMemo::SetReadOnly(bool value) {
    model_.SetReadOnly(value);
    ApplyColors();
}

void TQarnMemo::ApplyColors() {
    setReadOnly(model_.ReadOnly());
    setFocusPolicy(model_.TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, ToQColor(model_.Color()));
    colors.setColor(QPalette::Text, ToQColor(model_.FontColor()));
    setPalette(colors);
}

} // namespace qarn
