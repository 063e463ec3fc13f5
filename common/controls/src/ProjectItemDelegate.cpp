#include "qarn/controls/ProjectItemDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace qarn {

TProjectItemDelegate::TProjectItemDelegate(QObject* parent, TProjectOf projectOf, TIconPlace place,
                                           QIcon icon)
    : QStyledItemDelegate(parent), projectOf_(std::move(projectOf)), place_(std::move(place)),
      icon_(std::move(icon)) {}

void TProjectItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const std::optional<bool> compressed =
        index.column() == 0 ? projectOf_(index) : std::optional<bool>();
    if (!compressed) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, widget);
    opt.icon = QIcon(); // the room stays, the folder icon goes
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    icon_.paint(painter, place_(area, opt.decorationSize, *compressed));
}

} // namespace qarn
