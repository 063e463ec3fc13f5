/*
 * Draws column 0 of an item view with its own icon and defers every other column to the standard
 * delegate. paint asks projectOf_ for an optional flag per index. If it has a value, icon_ is
 * painted where place_ puts it for the decoration area, size and flag; otherwise folderIcon_ fills
 * the area. The style draws only the label, moved past that area, and sizeHint adds the same room
 * so that painting and layout agree.
 */
#include "qarn/ui/ProjectItemDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace qarn {

TProjectItemDelegate::TProjectItemDelegate(QObject* parent, TProjectOf projectOf, TIconPlace place,
                                           QIcon icon, QIcon folderIcon)
    : QStyledItemDelegate(parent), projectOf_(std::move(projectOf)), place_(std::move(place)),
      icon_(std::move(icon)), folderIcon_(std::move(folderIcon)) {}

void TProjectItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // projectOf_ is asked only for column 0; other columns get an empty optional.
    const std::optional<bool> compressed =
        index.column() == 0 ? projectOf_(index) : std::optional<bool>();
    // The plain delegate is used for other columns, and for a column-0 row with no value when no
    // folder icon is set, since then there is nothing of ours to draw.
    if (index.column() != 0 || (!compressed && folderIcon_.isNull())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    // The copy is filled from the model, while option stays as passed for decorationSize and
    // widget.
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The icon's room is laid out here: the desktop's theme may offer no
    // folder icon, and the style then leaves no room for ours.
    const QSize size = option.decorationSize;
    const bool above = opt.decorationPosition == QStyleOptionViewItem::Top;
    // Example, side layout: row rect left 10, top 0, height 20, icon 16x16; center.y is 9, so the
    // area sits at (12, 1) and spans 16x16.
    const QRect area = above ? QRect(opt.rect.center().x() - size.width() / 2, opt.rect.top() + 2,
                                     size.width(), size.height())
                             : QRect(opt.rect.left() + 2, opt.rect.center().y() - size.height() / 2,
                                     size.width(), size.height());
    // A report row is highlighted whole; in the icon views only the label
    // is, so that the selection leaves the icon to be seen.
    if (!above)
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    // Icon and decoration flag are cleared so the style does not draw a second icon beside ours.
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    opt.backgroundBrush = Qt::NoBrush;
    // Icon at top+2 and label at area.bottom()+3 gives icon height + 4 below the top; side layout
    // gives icon width + 6. sizeHint adds exactly these amounts.
    if (above)
        opt.rect.setTop(area.bottom() + 3);
    else
        opt.rect.setLeft(area.right() + 5);
    // The label is drawn first, so the icon is painted over it.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (compressed)
        icon_.paint(painter, place_(area, size, *compressed));
    else
        folderIcon_.paint(painter, area);
}

QSize TProjectItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    if (index.column() != 0)
        return hint;
    const QSize icon = option.decorationSize;
    if (option.decorationPosition == QStyleOptionViewItem::Top)
        return {std::max(hint.width(), icon.width() + 4), hint.height() + icon.height() + 4};
    return {hint.width() + icon.width() + 6, std::max(hint.height(), icon.height() + 2)};
}

} // namespace qarn
