#include "qarn/C_Combo.h"

namespace qarn {

TComboBoxModel::TComboBoxModel() {
    MultiValues.OnChange = [this] {
        if (!readOnly_ && controller_ && MultiValues.Count() >= 2)
            SetColors(controller_->MultiEditColor, controller_->MultiEditFontColor);
        else if (!readOnly_)
            SetColors(NormalColor, NormalFontColor);
        Refresh();
    };
}

void TComboBoxModel::SetController(TqarnController* controller) {
    controller_ = controller;
    SetReadOnly(readOnly_);
}

void TComboBoxModel::SetColors(TColor color, TColor fontColor) {
    color_ = color;
    fontColor_ = fontColor;
}

void TComboBoxModel::SetValue(int index) {
    if (!MultiValues.HasValues())
        itemIndex_ = index;
    Refresh();
}

void TComboBoxModel::SetReadOnly(bool value) {
    readOnly_ = value;
    if (readOnly_ && controller_)
        SetColors(controller_->ReadOnlyColor, controller_->ReadOnlyFontColor);
    else if (MultiValues.Count() > 1 && controller_)
        SetColors(controller_->MultiEditColor, controller_->MultiEditFontColor);
    else
        SetColors(NormalColor, NormalFontColor);
    Refresh();
}

void TComboBoxModel::Refresh() {
    if (MultiValues.HasValues()) {
        if (MultiValues.AllEqual())
            itemIndex_ = MultiValues.Value(0);
        else if (!focused_)
            itemIndex_ = -1;
    }
    if (OnDisplay)
        OnDisplay();
}

void TComboBoxModel::Enter() {
    focused_ = true;
    if (!readOnly_ && MultiValues.HasValues()) {
        SetColors(NormalColor, NormalFontColor);
        itemIndex_ = MultiValues.Value(0);
    }
    Refresh();
}

void TComboBoxModel::Exit() {
    focused_ = false;
    if (MultiValues.Count() >= 2 && !readOnly_ && controller_)
        SetColors(controller_->MultiEditColor, controller_->MultiEditFontColor);
    Refresh();
}

void TComboBoxModel::UserChanged(int index) {
    itemIndex_ = index;
    if (MultiValues.HasValues() && index >= 0)
        MultiValues.SetAll(index);
    else
        Refresh();
}

void TComboBoxModel::EnterKey() {
    if (MultiValues.HasValues() && itemIndex_ >= 0 &&
        (!MultiValues.AllEqual() || MultiValues.Value(0) != itemIndex_))
        MultiValues.SetAll(itemIndex_);
}

} // namespace qarn
