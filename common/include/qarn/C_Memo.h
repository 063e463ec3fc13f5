// The colours of the maker's memo: the controller's read-only colours while
// read-only, its own normal colours otherwise.
#pragma once

#include "qarn/C_QARN.h"

namespace qarn {

class TMemoModel {
public:
    // A memo made at run time: window colours.
    TColor NormalColor = clWindow;
    TColor NormalFontColor = clWindowText;

    // The controller whose read-only colours apply; binding it applies them.
    void SetController(TqarnController* controller);
    TqarnController* Controller() const { return controller_; }
    void SetReadOnly(bool value);
    bool ReadOnly() const { return readOnly_; }
    // A read-only memo is skipped by the Tab key.
    bool TabStop() const { return !readOnly_; }

    // What the memo shows now. Without a controller a read-only memo takes
    // the colours a new controller would give.
    TColor Color() const;
    TColor FontColor() const;

private:
    TqarnController* controller_ = nullptr;
    bool readOnly_ = false;
};

} // namespace qarn
