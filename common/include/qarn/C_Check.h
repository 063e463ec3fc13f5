// The maker's check box without a toolkit: a Boolean value, read-only, and
// one field of several items edited at once (differing values show grayed).
#pragma once

#include "qarn/L_MEList.h"

#include <functional>

namespace qarn {

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBoxModel {
public:
    TCheckBoxModel();

    bool Value() const { return value_; }
    void SetValue(bool value);
    // What the box shows.
    TCheckBoxState State() const { return state_; }

    bool ReadOnly() const { return readOnly_; }
    // A read-only check box is disabled and skipped by tabbing.
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool Enabled() const { return !readOnly_; }

    TMEBooleans MultiValues;

    void Enter();
    void Exit();
    // A click of the user: the box toggles and the state is committed.
    void Click();
    // Enter commits the state shown.
    void EnterKey() { Commit(); }
    // Space toggles and stores the new state at once.
    void SpaceKey();

    // After the state shown changed.
    std::function<void()> OnDisplay;

private:
    void Refresh();
    void Commit();
    void Toggle();

    bool value_ = false;
    TCheckBoxState state_ = cbUnchecked;
    bool readOnly_ = false;
    bool quiet_ = false; // a change of the multi-values that must not redisplay
};

} // namespace qarn
