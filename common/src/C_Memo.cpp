#include "qarn/C_Memo.h"

namespace qarn {

void TMemoModel::SetController(TqarnController* controller) {
    controller_ = controller;
}

void TMemoModel::SetReadOnly(bool value) {
    readOnly_ = value;
}

TColor TMemoModel::Color() const {
    if (!readOnly_)
        return NormalColor;
    return controller_ ? controller_->ReadOnlyColor : GetReadOnlyColor();
}

TColor TMemoModel::FontColor() const {
    if (!readOnly_)
        return NormalFontColor;
    return controller_ ? controller_->ReadOnlyFontColor : clWindowText;
}

} // namespace qarn
