// The entry-field controller on a Qt form: the form owns it, its controls
// find it there, and its error hints are small windows below the field.
#pragma once

#include "plat/Exceptions.h"
#include "qarn/C_QARN.h"

#include <QObject>
#include <QWidget>

namespace qarn {

// Raised when a control is made on a form without an entry-field controller.
class ENoControllerAssigned : public plat::Exception {
public:
    ENoControllerAssigned() : plat::Exception("No controller assigned") {}
};

// A widget whose entry field the controller validates (the maker's edits).
class TEntryFieldWidget {
public:
    virtual ~TEntryFieldWidget() = default;
    virtual TEntryField& EntryField() = 0;
};
// The entry field of widget: the widget itself or the one it shows; else null.
TEntryField* EntryFieldOf(QWidget* widget);

// The hint window of the desktop.
std::unique_ptr<THintWindow> MakeQtHintWindow();

// The controller as a child object of its form.
class TControllerHolder : public QObject {
public:
    explicit TControllerHolder(QWidget* form);
    TqarnController& Controller() { return controller_; }

private:
    TqarnController controller_;
};

// The controller of form (the window a control stands on), or null.
TqarnController* FindController(QWidget* form);
// The controller of form, made and named "qarnController1" when it has none.
TqarnController& EnsureController(QWidget* form);
// The controller of the form control stands on; raises ENoControllerAssigned.
TqarnController& BindController(QWidget* control);

} // namespace qarn
