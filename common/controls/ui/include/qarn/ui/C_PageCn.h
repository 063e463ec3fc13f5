// The maker's page control: a page is not left while an entry field on it is
// invalid (with ValidateOnPageChange) or the form's page validation refuses.
#pragma once

#include "qarn/C_PageCn.h"

#include <QTabWidget>

namespace qarn {

class TqarnPageControl : public QTabWidget {
public:
    // The form of parent must hold an entry-field controller (ENoControllerAssigned).
    explicit TqarnPageControl(QWidget* parent);

    TPageControlModel& Model() { return model_; }
    // The entry fields whose parent is page index, in the form's order.
    std::vector<TEntryField*> FieldsOnPage(int index) const;
    // Moves to the next (or previous) visible page, going round at the ends,
    // when the active page may be left.
    void SelectNextPage(bool forward);

private:
    void PageChanged(int index);

    TPageControlModel model_;
    int shown_ = -1; // the page that was active before the change
    bool reverting_ = false;
};

} // namespace qarn
