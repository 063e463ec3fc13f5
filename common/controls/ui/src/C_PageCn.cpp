#include "qarn/ui/C_PageCn.h"

#include "qarn/ui/C_QARN.h"

namespace qarn {

TqarnPageControl::TqarnPageControl(QWidget* parent) : QTabWidget(parent) {
    model_.Controller = &BindController(this);
    connect(this, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
}

std::vector<TEntryField*> TqarnPageControl::FieldsOnPage(int index) const {
    std::vector<TEntryField*> fields;
    const QWidget* page = widget(index);
    if (!page)
        return fields;
    for (QWidget* child : window()->findChildren<QWidget*>())
        if (TEntryField* field = EntryFieldOf(child); field && child->parentWidget() == page)
            fields.push_back(field);
    return fields;
}

void TqarnPageControl::SelectNextPage(bool forward) {
    std::vector<bool> visible;
    for (int i = 0; i < count(); ++i)
        visible.push_back(isTabVisible(i));
    const int next = TPageControlModel::FindNextPage(currentIndex(), visible, forward);
    if (next >= 0 && next != currentIndex())
        setCurrentIndex(next); // a refused change puts the page back
}

// The tab widget tells of a change only after it happened: a refused change
// puts the page that was left back.
void TqarnPageControl::PageChanged(int index) {
    if (reverting_)
        return;
    if (shown_ >= 0 && shown_ < count() && !model_.CanChange(true, FieldsOnPage(shown_))) {
        reverting_ = true;
        setCurrentIndex(shown_);
        reverting_ = false;
        return;
    }
    shown_ = index;
}

} // namespace qarn
