#include "qarn/controls/C_PageCn.h"

#include "qarn/controls/C_QARN.h"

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
        if (auto* field = dynamic_cast<TEntryField*>(child); field && child->parentWidget() == page)
            fields.push_back(field);
    return fields;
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
