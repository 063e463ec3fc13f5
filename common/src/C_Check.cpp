#include "qarn/C_Check.h"

namespace qarn {

namespace {
TCheckBoxState StateOf(bool value) {
    return value ? cbChecked : cbUnchecked;
}
} // namespace

TCheckBoxModel::TCheckBoxModel() {
    MultiValues.OnChange = [this] {
        if (!quiet_)
            Refresh();
    };
}

void TCheckBoxModel::SetValue(bool value) {
    value_ = value;
    Refresh();
}

void TCheckBoxModel::Refresh() {
    if (!MultiValues.HasValues())
        state_ = StateOf(value_);
    else if (MultiValues.AllEqual())
        state_ = StateOf(MultiValues.Value(0));
    else
        state_ = cbGrayed;
    if (OnDisplay)
        OnDisplay();
}

void TCheckBoxModel::Commit() {
    if (readOnly_)
        return;
    const bool checked = state_ == cbChecked;
    if (!MultiValues.HasValues())
        value_ = checked;
    else if (!MultiValues.AllEqual() || MultiValues.Value(0) != checked)
        MultiValues.SetAll(checked);
}

void TCheckBoxModel::Toggle() {
    state_ = state_ == cbChecked ? cbUnchecked : cbChecked;
}

void TCheckBoxModel::Enter() {
    if (MultiValues.HasValues() && state_ == cbGrayed) {
        state_ = StateOf(MultiValues.Value(0));
        if (OnDisplay)
            OnDisplay();
    }
}

void TCheckBoxModel::Exit() {
    if (!MultiValues.HasValues())
        Commit();
    Refresh();
}

void TCheckBoxModel::Click() {
    if (readOnly_)
        return;
    Toggle();
    Commit();
    if (OnDisplay)
        OnDisplay();
}

void TCheckBoxModel::SpaceKey() {
    if (readOnly_)
        return;
    Toggle();
    quiet_ = true;
    Commit();
    quiet_ = false;
    if (OnDisplay)
        OnDisplay();
}

} // namespace qarn
