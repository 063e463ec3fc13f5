#include "morvane/ui/F_SelectDB.h"

#include "qarn/L_FileUtils.h"
#include "qarn/ui/C_Shell.h"
#include "qarn/ui/ProjectItemDelegate.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <optional>

namespace morvane {

namespace fs = std::filesystem;

namespace {

// The list speaks Dutch, as the program does: its item menu, the type of a
// folder that is no project and the dates.
constexpr char kFolderType[] = "Bestandsmap";

qarn::TShellMenuTexts DutchMenuTexts() {
    qarn::TShellMenuTexts texts;
    texts.Open = "&Openen";
    texts.Cut = "K&nippen";
    texts.Copy = "&Kopiëren";
    texts.Paste = "&Plakken";
    texts.Delete = "&Verwijderen";
    texts.Rename = "Naam &wijzigen";
    texts.Refresh = "Ve&rnieuwen";
    texts.Properties = "&Eigenschappen";
    return texts;
}

std::string DutchDate(const fs::path& item) {
    const QFileInfo info(QString::fromStdString(item.string()));
    return QLocale(QLocale::Dutch, QLocale::Netherlands)
        .toString(info.lastModified(), QLocale::ShortFormat)
        .toStdString();
}

} // namespace

QIcon ProgramIcon() {
    return QIcon(QStringLiteral(":/icons/program.xpm"));
}

QIcon FolderIcon() {
    return QIcon(QStringLiteral(":/icons/folder.xpm"));
}

TL_DatabaseForm::TL_DatabaseForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Selecteer Project"));
    resize(515, 295);
    setWindowIcon(ProgramIcon());

    DirectoryComboBox = new qarn::TqarnShellComboBox(this);
    LvNormal = new qarn::TqarnShellListView(this);
    ToolBar1 = new QToolBar(this);
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(QStringLiteral("Annuleren"), this);
    BtnOk->setDefault(true);

    ActionBack = ToolBar1->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QString());
    ActionBack->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    ActionUp = ToolBar1->addAction(style()->standardIcon(QStyle::SP_FileDialogToParent),
                                   QStringLiteral("Omhoog"));
    ActionUp->setToolTip(QStringLiteral("Een niveau omhoog"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActionViewIcons =
        ToolBar1->addAction(style()->standardIcon(QStyle::SP_FileDialogListView), QString());
    ActionViewReport =
        ToolBar1->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString());
    auto* views = new QActionGroup(this);
    for (QAction* action : {ActionViewIcons, ActionViewReport}) {
        action->setCheckable(true);
        views->addAction(action);
    }
    ActionViewReport->setChecked(true);

    LvNormal->SetColumns({{qarn::TShellColumnKind::Name, qarn::SShellName, 175},
                          {qarn::TShellColumnKind::Type, qarn::SShellType, 125},
                          {qarn::TShellColumnKind::Modified, qarn::SShellModified, 125}});
    LvNormal->SetViewStyle(qarn::TShellViewStyle::Report);
    LvNormal->SetMultiSelect(false);
    LvNormal->Filtered = true;
    LvNormal->OnFilterItem = &TL_DatabaseFormModel::AcceptItem;
    LvNormal->OnItemData = [this](qarn::TShellItemData& item) { ItemData(item); };
    LvNormal->MenuTexts = DutchMenuTexts();
    LvNormal->OnOpenItem = [this](const fs::path& item) { return OpenItem(item); };
    LvNormal->Keys.OnCanCopyItem = &TL_DatabaseFormModel::CanOperateOn;
    LvNormal->Keys.OnCanCutItem = &TL_DatabaseFormModel::CanOperateOn;
    LvNormal->Keys.OnCanDeleteItem = &TL_DatabaseFormModel::CanOperateOn;
    LvNormal->Keys.OnCanRenameItem = &TL_DatabaseFormModel::CanOperateOn;
    QPalette navy = LvNormal->palette();
    navy.setColor(QPalette::Text, QColor(0, 0, 128));
    LvNormal->setPalette(navy);
    // Every folder is drawn with the dialog's own icons, whatever icons the
    // desktop's theme offers (it may offer none).
    LvNormal->SetItemDelegate(new qarn::TProjectItemDelegate(
        this,
        [this](const QModelIndex& index) -> std::optional<bool> {
            const TFolderItem* item = model_.Item(LvNormal->PathOf(index));
            return item && item->Project ? std::optional<bool>(item->Compressed != 0)
                                         : std::nullopt;
        },
        [](const QRect& area, const QSize& icon, bool compressed) {
            const TIconRect r =
                ProjectIconRect({area.left(), area.top(), area.width(), area.height()},
                                icon.width(), icon.height(), compressed);
            return QRect(r.Left, r.Top, r.Width, r.Height);
        },
        ProgramIcon(), FolderIcon()));
    DirectoryComboBox->SetListView(LvNormal);

    auto* top = new QHBoxLayout;
    top->addWidget(DirectoryComboBox, 1);
    top->addWidget(ToolBar1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(LvNormal, 1);
    layout->addLayout(buttons);

    connect(BtnOk, &QPushButton::clicked, this, &TL_DatabaseForm::OkClicked);
    connect(BtnCancel, &QPushButton::clicked, this, [this] {
        BtnOk->setEnabled(false);
        reject();
    });
    connect(ActionBack, &QAction::triggered, this, &TL_DatabaseForm::Back);
    connect(ActionUp, &QAction::triggered, this, &TL_DatabaseForm::Up);
    connect(ActionViewIcons, &QAction::triggered, this,
            [this] { LvNormal->SetViewStyle(qarn::TShellViewStyle::LargeIcons); });
    connect(ActionViewReport, &QAction::triggered, this,
            [this] { LvNormal->SetViewStyle(qarn::TShellViewStyle::Report); });
    connect(LvNormal, &qarn::TqarnShellListView::GoingUp, this,
            [this] { model_.PushHistory(LvNormal->Folder()); });
    connect(LvNormal, &qarn::TqarnShellListView::SelectionChanged, this,
            &TL_DatabaseForm::UpdateButtons);
    connect(LvNormal, &qarn::TqarnShellListView::FolderChanged, this,
            &TL_DatabaseForm::UpdateButtons);
    connect(LvNormal, &qarn::TqarnShellListView::ColumnClicked, this,
            [this] { model_.DropFolderItems(); });
    connect(LvNormal->ActiveView()->model(), &QAbstractItemModel::rowsInserted, this,
            &TL_DatabaseForm::UpdateButtons);
    connect(DirectoryComboBox, &qarn::TqarnShellComboBox::FolderPicking, this,
            [this] { model_.PushHistory(LvNormal->Folder()); });
    connect(DirectoryComboBox, &qarn::TqarnShellComboBox::FolderPicked, this,
            [this] { LvNormal->SelectFirstItem(); });
    UpdateButtons();
}

TL_DatabaseForm::~TL_DatabaseForm() = default;

bool TL_DatabaseForm::Execute() {
    return exec() == QDialog::Accepted;
}

void TL_DatabaseForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        ShowStartFolder();
    }
}

void TL_DatabaseForm::ShowStartFolder() {
    const auto start = model_.StartView(qarn::GetApplicationFolder());
    LvNormal->setUpdatesEnabled(false);
    LvNormal->SetFolder(start.Folder);
    if (!start.SelectItem.empty())
        LvNormal->SelectItem(start.SelectItem);
    else if (start.SelectFirstItem)
        LvNormal->SelectFirstItem();
    LvNormal->setUpdatesEnabled(true);
    // The arrow keys go through the folders, not the folder combo's entries.
    LvNormal->setFocus();
    UpdateButtons();
}

// The report view shows a project's version in its type column, the
// large-icon view below the project's name.
// The report view's columns after the name: the type, then the date.
void TL_DatabaseForm::ItemData(qarn::TShellItemData& item) {
    if (item.SubItems.size() >= 2)
        item.SubItems[1] = DutchDate(item.Path);
    const TFolderItem& folder = model_.ListItem(item.Path, item.DisplayName, true);
    if (!folder.Project) {
        if (!item.SubItems.empty() && item.SubItems[0] == qarn::SShellFileFolder)
            item.SubItems[0] = kFolderType;
        return;
    }
    if (item.SubItems.empty())
        item.DisplayName += "\n" + folder.VersionLabel;
    else
        item.SubItems[0] = folder.VersionLabel;
}

void TL_DatabaseForm::UpdateButtons() {
    ActionBack->setEnabled(model_.CanGoBack());
    ActionBack->setToolTip(QString::fromStdString(model_.BackHint()));
    ActionUp->setEnabled(true);
    const fs::path selected = LvNormal->SelectedItem();
    if (!selected.empty() && !model_.Item(selected))
        model_.ListItem(selected, selected.filename().string(), true);
    BtnOk->setEnabled(model_.OkEnabled(selected));
}

void TL_DatabaseForm::SetInputEnabled(bool enabled) {
    for (QWidget* widget : {static_cast<QWidget*>(BtnOk), static_cast<QWidget*>(DirectoryComboBox),
                            static_cast<QWidget*>(LvNormal), static_cast<QWidget*>(ToolBar1),
                            static_cast<QWidget*>(BtnCancel), static_cast<QWidget*>(this)})
        widget->setEnabled(enabled);
    if (enabled)
        UpdateButtons();
}

void TL_DatabaseForm::OkClicked() {
    const fs::path selected = LvNormal->SelectedItem();
    switch (model_.Ok(selected, *this)) {
    case TOkOutcome::Close:
        accept();
        return;
    case TOkOutcome::OpenFolder:
        OpenFolder(selected);
        return;
    case TOkOutcome::StayOpen:
        UpdateButtons();
        return;
    }
}

bool TL_DatabaseForm::OpenItem(const fs::path& item) {
    const TFolderItem* folder = model_.Item(item);
    if (!folder || !folder->Project)
        return false; // the list opens an ordinary folder itself
    OkClicked();
    return true;
}

void TL_DatabaseForm::OpenFolder(const fs::path& folder) {
    model_.PushHistory(LvNormal->Folder());
    LvNormal->SetFolder(folder);
    LvNormal->SelectFirstItem();
}

void TL_DatabaseForm::Back() {
    if (const auto folder = model_.PopHistory()) {
        LvNormal->SetFolder(*folder);
        LvNormal->SelectFirstItem();
    }
    UpdateButtons();
}

void TL_DatabaseForm::Up() {
    model_.PushHistory(LvNormal->Folder());
    LvNormal->GoUp();
    LvNormal->setFocus();
    LvNormal->SelectFirstItem();
}

} // namespace morvane
