// The maker's shell views: a list of one folder's items in a report or icon
// view, with the maker's column set, key actions and veto events, and a combo
// box of the folders above it that is tied to the list.
//
// The list is a QFileSystemModel under one filtering proxy for both views,
// with the item-data event through which the dialogs change column texts;
// its keys and its item menu run through the same rules (qarn/C_Shell.h),
// else a beep. Delete moves to the trash (QFile::moveToTrash), Shift+Delete
// deletes; both ask first through the message presenter. Renaming stays in
// the item's folder. The home folder and the root stand for the shell's
// special folders, "/" for the system drive's root.
#pragma once

#include "qarn/C_Shell.h"

#include <QComboBox>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QAbstractItemDelegate;
class QAbstractItemView;
class QListView;
class QMenu;
class QStackedLayout;
class QTreeView;

namespace qarn {

// The file system as the shell shows it: the four standard columns and the
// attribute letters, folders typed as "File Folder".
class TqarnShellFileModel : public QFileSystemModel {
public:
    using QFileSystemModel::QFileSystemModel;
    static constexpr int kAttributesColumn = 4;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Renames inside the item's own folder only; a name that would move the
    // item elsewhere, or that exists already, is refused.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
};

class TqarnShellListView;

// The list's rows: the items of the shown folder that the view's filter
// keeps, with the texts its item-data event gives them.
class TqarnShellItemModel : public QSortFilterProxyModel {
public:
    explicit TqarnShellItemModel(TqarnShellListView& view);

    void SetRoot(const QModelIndex& sourceRoot);
    // Forgets the texts the item-data event gave, so that it runs again.
    void DropItemData();

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    const TShellItemData& ItemData(const QModelIndex& sourceIndex) const;

    TqarnShellListView& view_;
    QPersistentModelIndex root_;
    mutable std::map<QString, TShellItemData> itemData_;
};

enum class TShellViewStyle { Report, LargeIcons };

// The captions of the list's item menu, "&" marking each accelerator.
struct TShellMenuTexts {
    std::string Open = "&Open";
    std::string Cut = "Cu&t";
    std::string Copy = "&Copy";
    std::string Paste = "&Paste";
    std::string Delete = "&Delete";
    std::string Rename = "Rena&me";
    std::string Refresh = "Re&fresh";
    std::string Properties = "P&roperties";
};

class TqarnShellListView : public QWidget {
    Q_OBJECT
public:
    explicit TqarnShellListView(QWidget* parent = nullptr);
    ~TqarnShellListView() override;

    // Veto events and key rules.
    TShellKeyHandler Keys;
    // The item menu's captions, for a dialog in another language.
    TShellMenuTexts MenuTexts;
    // Keeps an item of the shown folder when it answers true (only while Filtered).
    std::function<bool(const std::filesystem::path& item, bool folder)> OnFilterItem;
    bool Filtered = false;
    // May change the texts of an item before it is shown.
    std::function<void(TShellItemData& item)> OnItemData;
    // Opening an item (double click, Enter): answers true when it took care
    // of it; otherwise a folder is opened in the list.
    std::function<bool(const std::filesystem::path& item)> OnOpenItem;

    // The columns of the report view (the name column first).
    void SetColumns(std::vector<TShellColumn> columns);
    const std::vector<TShellColumn>& Columns() const { return columns_; }
    void SetViewStyle(TShellViewStyle style);
    TShellViewStyle ViewStyle() const { return style_; }
    // Item names cannot be edited in a read-only list.
    void SetReadOnly(bool readOnly);
    void SetMultiSelect(bool multiSelect);

    const std::filesystem::path& Folder() const { return folder_; }
    // Shows folder (made absolute); false when it is no folder.
    bool SetFolder(const std::filesystem::path& folder);
    // Shows the parent folder; false at the root.
    bool GoUp();
    void Refresh();

    std::vector<std::filesystem::path> SelectedItems() const;
    // The focused selected item, empty when nothing is selected.
    std::filesystem::path SelectedItem() const;
    // Selects the first item, now or as soon as the folder has been read.
    void SelectFirstItem();
    // Selects the item of the shown folder with that name, now or once read.
    void SelectItem(const std::filesystem::path& item);
    bool IsEditing() const;
    int ItemCount() const;
    std::filesystem::path ItemAt(int row) const;

    // Runs an operation as the key handling would, after the same checks.
    void Perform(TShellAction action);
    // The item menu: its operations run through Perform, so the veto events
    // hold for them as for the keys. The caller owns the menu.
    QMenu* CreateContextMenu();
    TShellSelection Selection() const;

    void SetItemDelegate(QAbstractItemDelegate* delegate);
    std::filesystem::path PathOf(const QModelIndex& index) const;
    QAbstractItemView* ActiveView() const;
    TqarnShellFileModel& FileModel() { return *files_; }

signals:
    void FolderChanged();
    void SelectionChanged();
    // Backspace is about to show the parent folder.
    void GoingUp();
    void ColumnClicked(int column);
    // An operation was refused.
    void Beeped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyColumns();
    void ApplyPendingSelection();
    void SelectRow(int row);
    void Activated(const QModelIndex& index);
    void OpenItem(const std::filesystem::path& item);
    void ShowProperties(const std::filesystem::path& item);
    void CopyToClipboard(bool cut);
    void Paste();
    void DeleteItems(bool toTrash);
    void Beep();
    // Runs an operation that has passed the checks, so that a key press asks
    // the veto events once.
    void Run(TShellAction checked);

    TqarnShellFileModel* files_;
    TqarnShellItemModel* items_;
    QTreeView* report_;
    QListView* icons_;
    QStackedLayout* stack_;
    std::vector<TShellColumn> columns_;
    TShellViewStyle style_ = TShellViewStyle::Report;
    std::filesystem::path folder_;
    // What to select once the folder has been read: empty for the first item.
    std::optional<std::filesystem::path> pendingSelection_;

    friend class TqarnShellItemModel;
};

// The folders above the list's folder, with the home and root folders; picking
// one shows it in the list.
class TqarnShellComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TqarnShellComboBox(QWidget* parent = nullptr);

    void SetListView(TqarnShellListView* list);

signals:
    // The user picked a folder; the list still shows the one before.
    void FolderPicking();
    void FolderPicked();

private:
    void Rebuild();
    void Picked(int index);

    TqarnShellListView* list_ = nullptr;
    bool rebuilding_ = false;
};

// The path of a special folder (the home folder, the root) that Folder is,
// compared without regard to letter case, with its caption.
std::optional<std::pair<std::filesystem::path, QString>>
SpecialShellFolder(const std::filesystem::path& folder);

} // namespace qarn
