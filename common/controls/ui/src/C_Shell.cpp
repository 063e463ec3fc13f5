/*
 * File browser control built on QFileSystemModel. TqarnShellFileModel adds an attributes column, a
 * folder type text and in-place renaming. TqarnShellItemModel sits on top of it as a sort and
 * filter proxy that caches per-item texts, lets OnItemData rewrite them and lets OnFilterItem hide
 * entries of the shown folder. TqarnShellListView owns both models plus a report tree and an icon
 * list that share one selection model. It routes keys and menu choices through Keys before Run
 * carries out file and clipboard operations. TqarnShellComboBox lists the folders above the view's
 * folder and follows its FolderChanged signal.
 */
#include "qarn/ui/C_Shell.h"

#include "qarn/L_MsgDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QStackedLayout>
#include <QTreeView>
#include <QUrl>

#include <unistd.h>

namespace qarn {

namespace fs = std::filesystem;

namespace {

QString ToQ(const fs::path& path) {
    return QString::fromStdString(path.string());
}

fs::path FromQ(const QString& path) {
    return fs::path(path.toStdString());
}

// This relies on the enum's order matching the file model's columns, where the first four are
// QFileSystemModel's own.
constexpr int SourceColumn(TShellColumnKind kind) {
    return static_cast<int>(kind); // Name 0, Size 1, Type 2, Modified 3, Attributes 4
}

// Left breaks out to the shared left-aligned return, and every alignment is centred vertically.
Qt::Alignment ToQtAlignment(TShellAlignment alignment) {
    switch (alignment) {
    case TShellAlignment::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TShellAlignment::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case TShellAlignment::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// A view that tells whether an item name is being edited.
template <class TView> class TEditAwareView : public TView {
public:
    using TView::TView;
    // EditingState holds while an item's name editor is open.
    bool Editing() const { return this->state() == QAbstractItemView::EditingState; }
};
using TReportView = TEditAwareView<QTreeView>;
using TIconView = TEditAwareView<QListView>;

// The data in this format is "cut" or "copy" followed by one encoded URL per line, as
// CopyToClipboard writes it. ClipboardItems checks only how the data starts.
const char* const kCopiedFilesFormat = "x-special/gnome-copied-files";

// The file items on the clipboard and whether they were cut.
struct TClipboardItems {
    std::vector<fs::path> Items;
    bool Cut = false;
};

// The clipboard's URL list is read all or nothing: a single non-local URL yields no items. Items
// count as cut only when the copied-files data starts with "cut"; without that data they are
// copies.
TClipboardItems ClipboardItems() {
    TClipboardItems result;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasUrls())
        return result;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            return {};
        result.Items.push_back(FromQ(url.toLocalFile()));
    }
    result.Cut = mime->data(kCopiedFilesFormat).startsWith("cut");
    return result;
}

// Returns true when folder is item itself or lies below it, found by expressing folder relative to
// item. Item /a with folder /a/b gives "b", which is true; with folder /a the result is ".", also
// true. Item /a/b with folder /a gives "..", which is false. Paths that cannot be related give an
// empty result and false.
bool IsInside(const fs::path& item, const fs::path& folder) {
    const fs::path relative = folder.lexically_relative(item);
    return !relative.empty() && *relative.begin() != "..";
}

// The name a copy gets in folder: the item's own name, or "NAME - Copy" and
// "NAME - Copy (n)" when that exists.
fs::path CopyTarget(const fs::path& folder, const fs::path& item) {
    fs::path target = folder / item.filename();
    const std::string stem = item.stem().string();
    const std::string ext = item.extension().string();
    // Each name that is taken moves the loop to the next candidate. With a.txt taken it tries "a -
    // Copy.txt", then "a - Copy (2).txt", and so on. symlink_status makes a dangling link count as
    // taken.
    for (int n = 1; fs::exists(fs::symlink_status(target)); ++n)
        target = folder / (stem + " - Copy" + (n > 1 ? " (" + std::to_string(n) + ")" : "") + ext);
    return target;
}

} // namespace

// Folders are compared after cleanPath and without regard to case. The special path is returned
// rather than the given spelling, so "/" gives the root with the caption File System. The home
// folder is checked first.
std::optional<std::pair<fs::path, QString>> SpecialShellFolder(const fs::path& folder) {
    const QString text = QDir::cleanPath(ToQ(folder));
    const std::pair<QString, QString> specials[] = {
        {QDir::cleanPath(QDir::homePath()), QStringLiteral("Home")},
        {QDir::rootPath(), QStringLiteral("File System")},
    };
    for (const auto& [path, caption] : specials)
        if (text.compare(path, Qt::CaseInsensitive) == 0)
            return std::make_pair(FromQ(path), caption);
    return std::nullopt;
}

// --- TqarnShellFileModel -------------------------------------------------------

int TqarnShellFileModel::columnCount(const QModelIndex& parent) const {
    // Children of any column past the first have no columns. Everywhere else the columns run up to
    // the added attributes column.
    return parent.column() > 0 ? 0 : kAttributesColumn + 1;
}

// Only display texts change. The attributes column is built from the file's info, where read-only
// means the owner lacks write permission, and folders show SShellFileFolder as their type.
QVariant TqarnShellFileModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return QFileSystemModel::data(index, role);
    if (index.column() == kAttributesColumn) {
        const QFileInfo info = fileInfo(index);
        return QString::fromStdString(ShellAttributeText(!(info.permissions() & QFile::WriteOwner),
                                                         info.isHidden(), info.isDir()));
    }
    if (index.column() == SourceColumn(TShellColumnKind::Type) && isDir(index))
        return QString::fromLatin1(SShellFileFolder);
    return QFileSystemModel::data(index, role);
}

// Captions come from DefaultShellColumns, not from a view's own columns. A horizontal section that
// none of them maps to has no caption.
QVariant TqarnShellFileModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QFileSystemModel::headerData(section, orientation, role);
    for (const TShellColumn& column : DefaultShellColumns())
        if (SourceColumn(column.Kind) == section)
            return QString::fromStdString(column.Caption);
    return {};
}

// Renames on disk, through the name column only. Empty names, "." and "..", and names containing a
// slash are refused. A name already taken in the folder is also refused, because renaming onto an
// existing file replaces it. The same name succeeds without touching the disk, and any rename
// error gives false.
bool TqarnShellFileModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::EditRole || isReadOnly())
        return false;
    const QString name = value.toString();
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/'))
        return false;
    const fs::path from = FromQ(filePath(index));
    const fs::path to = from.parent_path() / FromQ(name);
    if (to == from)
        return true;
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error)))
        return false;
    fs::rename(from, to, error);
    return !error;
}

// --- TqarnShellItemModel -------------------------------------------------------

TqarnShellItemModel::TqarnShellItemModel(TqarnShellListView& view)
    : QSortFilterProxyModel(&view), view_(view) {}

// The filter applies only to rows directly under root_, so a new root needs a fresh filter pass,
// and the texts cached for the old folder are dropped.
void TqarnShellItemModel::SetRoot(const QModelIndex& sourceRoot) {
    root_ = sourceRoot;
    itemData_.clear();
    invalidateFilter();
}

void TqarnShellItemModel::DropItemData() {
    itemData_.clear();
}

// Builds the texts for a row once and caches them by the path of the name column. Later calls
// return the cached entry, whose reference stays valid until the cache is emptied. Sub-items are
// filled only in report style: one for each view column after the first, read from that column's
// source column. OnItemData may then change any of it before it is stored.
const TShellItemData& TqarnShellItemModel::ItemData(const QModelIndex& sourceIndex) const {
    const auto& files = static_cast<const TqarnShellFileModel&>(*sourceModel());
    const QModelIndex nameIndex = sourceIndex.siblingAtColumn(0);
    const QString key = files.filePath(nameIndex);
    auto found = itemData_.find(key);
    if (found != itemData_.end())
        return found->second;

    TShellItemData item;
    item.Path = FromQ(key);
    item.Folder = files.isDir(nameIndex);
    item.DisplayName = files.data(nameIndex, Qt::DisplayRole).toString().toStdString();
    if (view_.ViewStyle() == TShellViewStyle::Report)
        for (std::size_t c = 1; c < view_.columns_.size(); ++c)
            item.SubItems.push_back(
                files.data(nameIndex.siblingAtColumn(SourceColumn(view_.columns_[c].Kind)))
                    .toString()
                    .toStdString());
    if (view_.OnItemData)
        view_.OnItemData(item);
    return itemData_.emplace(key, std::move(item)).first->second;
}

// Alignment comes from the view column whose source column matches the index. Without OnItemData,
// display texts come straight from the file model. With it, the name column shows DisplayName and
// each other column takes the sub-item at its place in columns_ less one. For example, columns
// Name, Modified, Size put Size at position 2, so its cell shows SubItems[1], which ItemData
// filled from the size column. Columns not in the list show nothing.
QVariant TqarnShellItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const auto& columns = view_.columns_;
    const auto column = std::find_if(columns.begin(), columns.end(), [&](const TShellColumn& c) {
        return SourceColumn(c.Kind) == index.column();
    });
    if (role == Qt::TextAlignmentRole && column != columns.end())
        return QVariant::fromValue(ToQtAlignment(column->Alignment));
    if (role != Qt::DisplayRole || !view_.OnItemData)
        return QSortFilterProxyModel::data(index, role);

    const TShellItemData& item = ItemData(mapToSource(index));
    if (index.column() == 0)
        return QString::fromStdString(item.DisplayName);
    const std::size_t sub = static_cast<std::size_t>(column - columns.begin()) - 1;
    if (column == columns.end() || sub >= item.SubItems.size())
        return QString();
    return QString::fromStdString(item.SubItems[sub]);
}

// Captions follow the view's own columns, and sections not listed fall back to the proxy's header.
QVariant TqarnShellItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        for (const TShellColumn& column : view_.columns_)
            if (SourceColumn(column.Kind) == section)
                return QString::fromStdString(column.Caption);
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

// Nothing is hidden while Filtered is off or no OnFilterItem is set. Otherwise the handler gets
// each entry's full path and whether it is a folder.
bool TqarnShellItemModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    // Only the shown folder's items are filtered: the folders above it must
    // stay so that it can be shown at all.
    if (sourceParent != root_ || !view_.Filtered || !view_.OnFilterItem)
        return true;
    const auto& files = static_cast<const TqarnShellFileModel&>(*sourceModel());
    const QModelIndex index = files.index(sourceRow, 0, sourceParent);
    return view_.OnFilterItem(FromQ(files.filePath(index)), files.isDir(index));
}

// Receives source indexes. In ascending order, folders sort ahead of files whatever the column.
// Within each group, column 1 compares sizes, column 3 compares modification times, and the rest
// compare display texts ignoring case.
bool TqarnShellItemModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const auto& files = static_cast<const TqarnShellFileModel&>(*sourceModel());
    const bool leftFolder = files.isDir(left);
    if (leftFolder != files.isDir(right))
        return leftFolder;
    switch (left.column()) {
    case 1:
        return files.size(left) < files.size(right);
    case 3:
        return files.lastModified(left) < files.lastModified(right);
    default:
        return files.data(left).toString().compare(files.data(right).toString(),
                                                   Qt::CaseInsensitive) < 0;
    }
}

// --- TqarnShellListView --------------------------------------------------------

TqarnShellListView::TqarnShellListView(QWidget* parent)
    : QWidget(parent), files_(new TqarnShellFileModel(this)),
      items_(new TqarnShellItemModel(*this)), report_(new TReportView(this)),
      icons_(new TIconView(this)), stack_(new QStackedLayout(this)),
      columns_(DefaultShellColumns()) {
    // Every entry except "." and ".." is listed, and renaming through setData is allowed.
    files_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    files_->setReadOnly(false);
    items_->setSourceModel(files_);
    // Keeps the sorting and filtering current as the file model reports changes.
    items_->setDynamicSortFilter(true);

    report_->setModel(items_);
    report_->setRootIsDecorated(false);
    report_->setItemsExpandable(false);
    report_->setUniformRowHeights(true);
    report_->setSortingEnabled(true);
    report_->sortByColumn(0, Qt::AscendingOrder);
    icons_->setModel(items_);
    icons_->setViewMode(QListView::IconMode);
    icons_->setResizeMode(QListView::Adjust);
    icons_->setMovement(QListView::Static);
    icons_->setWordWrap(true);
    // The icon view shares the report's selection model, so switching styles keeps the selection
    // and every selection query can read report_'s model.
    icons_->setSelectionModel(report_->selectionModel());
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(icons_)}) {
        // Renaming starts only through the key handling, after its checks.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Keys that reach either view go through eventFilter first.
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this, &TqarnShellListView::Activated);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
            std::unique_ptr<QMenu> menu(CreateContextMenu());
            menu->exec(view->viewport()->mapToGlobal(pos));
        });
    }
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(report_);
    stack_->addWidget(icons_);
    // Focusing the list focuses the view shown, so that the arrow keys move
    // through its items.
    setFocusProxy(report_);

    connect(report_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit SelectionChanged(); });
    // The text cache is emptied before ColumnClicked handlers run, so texts are made again after
    // them.
    connect(report_->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        items_->DropItemData();
        emit ColumnClicked(section);
    });
    // The file model loads folders in the background. A selection requested before loading
    // finishes is applied once the shown folder has loaded.
    connect(files_, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        if (FromQ(path) == folder_)
            ApplyPendingSelection();
    });
    // Items that changed on disk get their texts made again.
    connect(files_, &QAbstractItemModel::dataChanged, this, [this] { items_->DropItemData(); });
    ApplyColumns();
}

TqarnShellListView::~TqarnShellListView() {
    // The views go first: closing them still asks the item model for texts,
    // and its answers come from this view's columns and events.
    delete report_;
    delete icons_;
}

// Sub-items are laid out by column position, so changing the columns empties the cache.
void TqarnShellListView::SetColumns(std::vector<TShellColumn> columns) {
    columns_ = std::move(columns);
    items_->DropItemData();
    ApplyColumns();
}

// Hides every source column, then shows each listed one, moves it to its place in the list and
// sets its width. Working in list order matters: moving a section to visual position i leaves
// positions before i untouched, so sections already placed stay put. For example, Name, Modified
// puts source 0 at visual 0 and source 3 at visual 1, leaving 1, 2 and 4 hidden.
void TqarnShellListView::ApplyColumns() {
    QHeaderView* header = report_->header();
    for (int c = 0; c < files_->columnCount(); ++c)
        report_->setColumnHidden(c, true);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const int section = SourceColumn(columns_[i].Kind);
        report_->setColumnHidden(section, false);
        header->moveSection(header->visualIndex(section), static_cast<int>(i));
        header->resizeSection(section, columns_[i].Width);
    }
}

// Sub-items exist only in report style, so the cache is emptied. hasFocus also counts the focus
// proxy, so focus passes to the newly shown view when the old one had it.
void TqarnShellListView::SetViewStyle(TShellViewStyle style) {
    style_ = style;
    items_->DropItemData();
    const bool focused = hasFocus();
    stack_->setCurrentWidget(ActiveView());
    setFocusProxy(ActiveView());
    if (focused)
        setFocus();
}

void TqarnShellListView::SetReadOnly(bool readOnly) {
    files_->setReadOnly(readOnly);
}

void TqarnShellListView::SetMultiSelect(bool multiSelect) {
    const auto mode =
        multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    report_->setSelectionMode(mode);
    icons_->setSelectionMode(mode);
}

// Accepts only an existing directory, made absolute and normalised first; on failure nothing
// changes. For example, "/a/b/" becomes "/a/b", while "/" stays as it is because it has no
// relative part. Any pending selection belongs to the old folder and is dropped. The file model's
// root is mapped through the proxy before both views use it.
bool TqarnShellListView::SetFolder(const fs::path& folder) {
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error).lexically_normal();
    if (error || !fs::is_directory(absolute, error))
        return false;
    // A trailing delimiter would make a second name for the same folder.
    fs::path shown = absolute;
    if (shown.has_relative_path() && !shown.has_filename())
        shown = shown.parent_path();
    folder_ = shown;
    pendingSelection_.reset();
    const QModelIndex sourceRoot = files_->setRootPath(ToQ(folder_));
    items_->SetRoot(sourceRoot);
    const QModelIndex root = items_->mapFromSource(sourceRoot);
    report_->setRootIndex(root);
    icons_->setRootIndex(root);
    report_->selectionModel()->clear();
    emit FolderChanged();
    return true;
}

// Fails when no folder is shown or the folder is already its root.
bool TqarnShellListView::GoUp() {
    if (folder_.empty() || folder_ == folder_.root_path())
        return false;
    return SetFolder(folder_.parent_path());
}

void TqarnShellListView::Refresh() {
    // The file model only watches what it has read; a new model reads the
    // folder afresh.
    const fs::path folder = folder_;
    const fs::path selected = SelectedItem();
    auto* files = new TqarnShellFileModel(this);
    files->setFilter(files_->filter());
    files->setReadOnly(files_->isReadOnly());
    connect(files, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        if (FromQ(path) == folder_)
            ApplyPendingSelection();
    });
    connect(files, &QAbstractItemModel::dataChanged, this, [this] { items_->DropItemData(); });
    items_->setSourceModel(files);
    delete files_;
    files_ = files;
    ApplyColumns();
    if (!folder.empty())
        SetFolder(folder);
    if (!selected.empty())
        SelectItem(selected);
}

// Paths come in the selection model's order.
std::vector<fs::path> TqarnShellListView::SelectedItems() const {
    std::vector<fs::path> result;
    for (const QModelIndex& index : report_->selectionModel()->selectedRows())
        result.push_back(PathOf(index));
    return result;
}

// Prefers the current row when it is selected, then the first selected row. With nothing selected
// the path is empty.
fs::path TqarnShellListView::SelectedItem() const {
    const QItemSelectionModel* selection = report_->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), current.parent()))
        return PathOf(current);
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? fs::path() : PathOf(rows.front());
}

// pendingSelection_ has three states: unset means nothing is pending, an empty path means the
// first row, and a name means the row with that file name. A request stays pending until a
// matching row shows up or SetFolder drops it.
void TqarnShellListView::SelectFirstItem() {
    pendingSelection_ = fs::path();
    ApplyPendingSelection();
}

// Only the file name is kept, so the item is looked for in the shown folder.
void TqarnShellListView::SelectItem(const fs::path& item) {
    pendingSelection_ = item.filename();
    ApplyPendingSelection();
}

// Runs at once and again each time the shown folder finishes loading. While the rows are missing,
// the request simply waits.
void TqarnShellListView::ApplyPendingSelection() {
    if (!pendingSelection_)
        return;
    const int count = ItemCount();
    if (pendingSelection_->empty()) {
        if (count > 0) {
            SelectRow(0);
            pendingSelection_.reset();
        }
        return;
    }
    for (int row = 0; row < count; ++row)
        if (ItemAt(row).filename() == *pendingSelection_) {
            SelectRow(row);
            pendingSelection_.reset();
            return;
        }
}

// Makes the row current and the only selection, then scrolls the shown view to it.
void TqarnShellListView::SelectRow(int row) {
    const QModelIndex index = items_->index(row, 0, report_->rootIndex());
    report_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    ActiveView()->scrollTo(index);
}

bool TqarnShellListView::IsEditing() const {
    return static_cast<const TReportView*>(report_)->Editing() ||
           static_cast<const TIconView*>(icons_)->Editing();
}

int TqarnShellListView::ItemCount() const {
    return folder_.empty() ? 0 : items_->rowCount(report_->rootIndex());
}

fs::path TqarnShellListView::ItemAt(int row) const {
    return PathOf(items_->index(row, 0, report_->rootIndex()));
}

// Takes either a proxy index or a file model index, and always reads the path from the name
// column.
fs::path TqarnShellListView::PathOf(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    const QModelIndex source = index.model() == items_ ? items_->mapToSource(index) : index;
    return FromQ(files_->filePath(source.siblingAtColumn(0)));
}

QAbstractItemView* TqarnShellListView::ActiveView() const {
    return style_ == TShellViewStyle::Report ? static_cast<QAbstractItemView*>(report_)
                                             : static_cast<QAbstractItemView*>(icons_);
}

void TqarnShellListView::SetItemDelegate(QAbstractItemDelegate* delegate) {
    report_->setItemDelegate(delegate);
    icons_->setItemDelegate(delegate);
}

// Builds what Keys decides from. That is the selected paths with the current item moved to the
// front, whether every item is readable, whether the current item can be renamed, and whether the
// clipboard can be pasted here. Pasting needs a writable shown folder and clipboard items that all
// still exist, none of them being the shown folder or a folder above it.
TShellSelection TqarnShellListView::Selection() const {
    TShellSelection selection;
    selection.Items = SelectedItems();
    const fs::path focused = SelectedItem();
    if (!focused.empty()) {
        selection.Items.erase(std::remove(selection.Items.begin(), selection.Items.end(), focused),
                              selection.Items.end());
        selection.Items.insert(selection.Items.begin(), focused);
    }
    selection.ItemsCanCopy = !selection.Items.empty();
    for (const fs::path& item : selection.Items)
        if (::access(item.c_str(), R_OK) != 0)
            selection.ItemsCanCopy = false;
    if (!focused.empty()) {
        const QModelIndex index = report_->selectionModel()->currentIndex();
        selection.ItemCanRename = !files_->isReadOnly() && index.isValid() &&
                                  (items_->flags(index.siblingAtColumn(0)) & Qt::ItemIsEditable);
    }
    const TClipboardItems clip = ClipboardItems();
    selection.FolderAcceptsPaste =
        !clip.Items.empty() && !folder_.empty() && ::access(folder_.c_str(), W_OK) == 0;
    for (const fs::path& item : clip.Items)
        if (!fs::exists(item) || IsInside(item, folder_) || item == folder_)
            selection.FolderAcceptsPaste = false;
    return selection;
}

// Maps the keys the shell handles to TShellKey. Keys then chooses an action from the key, the
// Shift, Ctrl and Alt state, whether a name is being edited and the current selection. Other keys,
// and keys that map to no action, go on to the view; a key that ran an action is consumed.
bool TqarnShellListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    TShellKey shellKey = TShellKey::Other;
    switch (key->key()) {
    case Qt::Key_Backspace:
        shellKey = TShellKey::Backspace;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        shellKey = TShellKey::Enter;
        break;
    case Qt::Key_C:
        shellKey = TShellKey::C;
        break;
    case Qt::Key_X:
        shellKey = TShellKey::X;
        break;
    case Qt::Key_V:
        shellKey = TShellKey::V;
        break;
    case Qt::Key_Insert:
        shellKey = TShellKey::Insert;
        break;
    case Qt::Key_Delete:
        shellKey = TShellKey::Delete;
        break;
    case Qt::Key_F2:
        shellKey = TShellKey::F2;
        break;
    case Qt::Key_F5:
        shellKey = TShellKey::F5;
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    const Qt::KeyboardModifiers mods = key->modifiers();
    const TShiftState shift{mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier),
                            mods.testFlag(Qt::AltModifier)};
    const TShellAction action = Keys.KeyAction(shellKey, shift, IsEditing(), Selection());
    if (action == TShellAction::None)
        return QWidget::eventFilter(watched, event);
    Run(action);
    return true;
}

// Keys checks an action from the menu against the current selection, and whatever it returns is
// run.
void TqarnShellListView::Perform(TShellAction action) {
    Run(Keys.Check(action, Selection()));
}

// Runs an action that Keys has already checked. GoingUp is emitted before the folder changes.
// Rename is the only way an item editor opens, since edit triggers are off.
void TqarnShellListView::Run(TShellAction checked) {
    switch (checked) {
    case TShellAction::None:
        break;
    case TShellAction::GoUp:
        emit GoingUp();
        GoUp();
        break;
    case TShellAction::Open:
        OpenItem(SelectedItem());
        break;
    case TShellAction::Properties:
        ShowProperties(SelectedItem());
        break;
    case TShellAction::Copy:
        CopyToClipboard(false);
        break;
    case TShellAction::Cut:
        CopyToClipboard(true);
        break;
    case TShellAction::Paste:
        Paste();
        break;
    case TShellAction::Delete:
        DeleteItems(true);
        break;
    case TShellAction::DeletePermanently:
        DeleteItems(false);
        break;
    case TShellAction::Rename:
        ActiveView()->edit(report_->selectionModel()->currentIndex().siblingAtColumn(0));
        break;
    case TShellAction::Refresh:
        Refresh();
        break;
    case TShellAction::Beep:
        Beep();
        break;
    }
}

// The caller owns the menu. Enabled states reflect the selection at the time the menu is built,
// and a chosen item still goes through Perform, so it is checked again when chosen.
QMenu* TqarnShellListView::CreateContextMenu() {
    auto* menu = new QMenu(this);
    const bool any = !SelectedItems().empty();
    const auto add = [&](const std::string& text, TShellAction action, bool enabled) {
        QAction* item = menu->addAction(QString::fromStdString(text));
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, [this, action] { Perform(action); });
    };
    add(MenuTexts.Open, TShellAction::Open, any);
    menu->addSeparator();
    add(MenuTexts.Cut, TShellAction::Cut, any);
    add(MenuTexts.Copy, TShellAction::Copy, any);
    add(MenuTexts.Paste, TShellAction::Paste, Selection().FolderAcceptsPaste);
    menu->addSeparator();
    add(MenuTexts.Delete, TShellAction::Delete, any);
    add(MenuTexts.Rename, TShellAction::Rename, any);
    menu->addSeparator();
    add(MenuTexts.Refresh, TShellAction::Refresh, true);
    add(MenuTexts.Properties, TShellAction::Properties, any);
    return menu;
}

void TqarnShellListView::Activated(const QModelIndex& index) {
    OpenItem(PathOf(index));
}

// OnOpenItem may take over by returning true. Otherwise a folder is entered with its first row
// selected, and a file is opened by the desktop's default handler.
void TqarnShellListView::OpenItem(const fs::path& item) {
    if (item.empty())
        return;
    if (OnOpenItem && OnOpenItem(item))
        return;
    std::error_code error;
    if (fs::is_directory(item, error)) {
        SetFolder(item);
        SelectFirstItem();
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(item)));
    }
}

// The property text puts '$' between entries. The size appears only for files, and the attributes
// follow the same rule as the attributes column.
void TqarnShellListView::ShowProperties(const fs::path& item) {
    const QFileInfo info(ToQ(item));
    std::string text = "Location: " + item.parent_path().string();
    text += "$Type: " + std::string(info.isDir() ? SShellFileFolder : SShellFile);
    if (!info.isDir())
        text += "$Size: " + std::to_string(info.size()) + " bytes";
    text +=
        "$Modified: " + QLocale().toString(info.lastModified(), QLocale::ShortFormat).toStdString();
    text += "$Attributes: " + ShellAttributeText(!(info.permissions() & QFile::WriteOwner),
                                                 info.isHidden(), info.isDir());
    ShowInformationDialog(item.filename().string(), text, {});
}

// Writes the items both as a URL list and in the copied-files format, so either form can be read
// back. The clipboard takes ownership of the mime data.
void TqarnShellListView::CopyToClipboard(bool cut) {
    QList<QUrl> urls;
    QByteArray copied = cut ? "cut" : "copy";
    for (const fs::path& item : SelectedItems()) {
        urls.push_back(QUrl::fromLocalFile(ToQ(item)));
        copied += "\n" + urls.back().toEncoded();
    }
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    mime->setData(kCopiedFilesFormat, copied);
    QGuiApplication::clipboard()->setMimeData(mime);
}

// Cut items are moved. Items already in the shown folder are skipped, and a name that is taken
// counts as a failure rather than being overwritten. A move across file systems becomes a copy
// followed by removal of the original. Copies get a free name from CopyTarget. Every item is tried
// even after a failure, and one beep reports any failures. After a cut the clipboard is cleared,
// so the moved paths are not offered for pasting again.
void TqarnShellListView::Paste() {
    const TClipboardItems clip = ClipboardItems();
    bool failed = false;
    for (const fs::path& item : clip.Items) {
        std::error_code error;
        if (clip.Cut) {
            if (item.parent_path() == folder_)
                continue;
            const fs::path target = folder_ / item.filename();
            if (fs::exists(fs::symlink_status(target))) {
                failed = true;
                continue;
            }
            fs::rename(item, target, error);
            if (error == std::errc::cross_device_link) {
                // Another file system: copy, and remove the original only
                // once the copy is complete.
                error.clear();
                fs::copy(item, target,
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
                if (!error)
                    fs::remove_all(item, error);
            }
        } else {
            fs::copy(item, CopyTarget(folder_, item),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        }
        failed = failed || static_cast<bool>(error);
    }
    if (clip.Cut)
        QGuiApplication::clipboard()->clear();
    if (failed)
        Beep();
}

// Asks first, and goes on only when the dialog returns 0, the first button. A single item is named
// in the question, while several are counted, as in "these 3 items". Trash goes through
// QFile::moveToTrash, and permanent deletion removes folders with their contents. Only the first
// failure is reported.
void TqarnShellListView::DeleteItems(bool toTrash) {
    const std::vector<fs::path> items = SelectedItems();
    const std::string what = items.size() == 1 ? "'" + items.front().filename().string() + "'"
                                               : "these " + std::to_string(items.size()) + " items";
    const std::string question = toTrash
                                     ? "Are you sure you want to move " + what + " to the Trash?"
                                     : "Are you sure you want to permanently delete " + what + "?";
    if (ShowQuestionDialog("Confirm Delete", question, {"&Yes", "&No"}, 0, 0, 1) != 0)
        return;
    std::vector<std::string> failed;
    for (const fs::path& item : items) {
        std::error_code error;
        const bool done =
            toTrash ? QFile::moveToTrash(ToQ(item)) : (fs::remove_all(item, error), !error);
        if (!done)
            failed.push_back(item.filename().string());
    }
    if (!failed.empty())
        ShowErrorDialog("Confirm Delete", "Could not delete '" + failed.front() + "'.", {});
}

void TqarnShellListView::Beep() {
    QApplication::beep();
    emit Beeped();
}

// --- TqarnShellComboBox --------------------------------------------------------

TqarnShellComboBox::TqarnShellComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, &TqarnShellComboBox::Picked);
}

// Any link to the previous view is cut before the new one is followed, and the list is rebuilt at
// once.
void TqarnShellComboBox::SetListView(TqarnShellListView* list) {
    if (list_)
        disconnect(list_, nullptr, this, nullptr);
    list_ = list;
    if (list_)
        connect(list_, &TqarnShellListView::FolderChanged, this, &TqarnShellComboBox::Rebuild);
    Rebuild();
}

// Lists the shown folder and every folder above it, root first, indenting each level by two spaces
// and storing the path as item data. The shown folder becomes current. For example, /srv/data
// gives File System, then "  srv", then "    data". The home folder is added at the top when the
// shown folder is neither home nor below it. rebuilding_ keeps Picked quiet meanwhile.
void TqarnShellComboBox::Rebuild() {
    rebuilding_ = true;
    clear();
    if (list_ && !list_->Folder().empty()) {
        std::vector<fs::path> chain;
        for (fs::path p = list_->Folder(); !p.empty(); p = p.parent_path()) {
            chain.push_back(p);
            // The root's parent is the root itself, so the walk has to stop there.
            if (p == p.root_path())
                break;
        }
        int depth = 0;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it, ++depth) {
            const auto special = SpecialShellFolder(*it);
            const QString name =
                special ? special->second : QString::fromStdString(it->filename().string());
            addItem(QString(depth * 2, QLatin1Char(' ')) + name, ToQ(*it));
        }
        setCurrentIndex(count() - 1);
        const auto home = SpecialShellFolder(FromQ(QDir::homePath()));
        if (home && list_->Folder() != home->first && !IsInside(home->first, list_->Folder()))
            insertItem(0, home->second, ToQ(home->first));
    }
    rebuilding_ = false;
}

// Ignores rebuilds and picks of the folder already shown. FolderPicking and FolderPicked surround
// SetFolder whether or not it succeeds.
void TqarnShellComboBox::Picked(int index) {
    if (rebuilding_ || !list_ || index < 0)
        return;
    const fs::path folder = FromQ(itemData(index).toString());
    if (folder == list_->Folder())
        return;
    emit FolderPicking();
    list_->SetFolder(folder);
    emit FolderPicked();
}

} // namespace qarn
