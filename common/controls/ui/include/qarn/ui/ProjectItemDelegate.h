// Draws the project folders of a shell list view with the application's
// icon in place of the folder icon, where the dialog's rule places it. Other
// entries get the given folder icon, or, without one, are drawn as the view
// draws them.
#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace qarn {

class TProjectItemDelegate : public QStyledItemDelegate {
public:
    // Whether the entry is a project, and then whether it is compressed;
    // nothing for an entry that is no project.
    using TProjectOf = std::function<std::optional<bool>(const QModelIndex& index)>;
    // Where the icon goes in the entry's icon Area.
    using TIconPlace = std::function<QRect(const QRect& area, const QSize& icon, bool compressed)>;

    TProjectItemDelegate(QObject* parent, TProjectOf projectOf, TIconPlace place, QIcon icon,
                         QIcon folderIcon = QIcon());

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TProjectOf projectOf_;
    TIconPlace place_;
    QIcon icon_;
    QIcon folderIcon_;
};

} // namespace qarn
