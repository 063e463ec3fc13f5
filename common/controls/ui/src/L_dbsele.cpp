/*
 * A project picker. TL_DatabaseForm shows a folder list with a directory combo, a recent-projects
 * list that can replace it, a toolbar for back, up, new folder and view style, and side buttons.
 * What counts as a project, which actions are enabled, what OK does and the back history all live
 * in model_. The form shows the outcome and calls UpdateActions after each change. Start-up waits
 * for the first showEvent. TFormNewDB collects a folder name and description through edits whose
 * field models write into its model. TF_DBInfo shows one project's details. The main form runs
 * both dialogs through callbacks it sets on its model.
 */
#include "qarn/ui/L_dbsele.h"

#include "plat/ui/UiHost.h"
#include "qarn/L_FileUtils.h"
#include "qarn/L_Identity.h"
#include "qarn/ui/C_Edit.h"
#include "qarn/ui/C_QARN.h"
#include "qarn/ui/C_Shell.h"
#include "qarn/ui/ProjectItemDelegate.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qarn {

namespace fs = std::filesystem;

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Column 0 of each recent row holds the project's full path under this role; Selected reads it
// back.
constexpr int kPathRole = Qt::UserRole + 1;

} // namespace

TL_DatabaseForm::TL_DatabaseForm(TProjectDialogRules rules, QWidget* parent)
    : QDialog(parent), model_(std::move(rules)) {
    resize(626, 295);
    projectIcon_ = QApplication::windowIcon();
    // Without an application window icon, the standard computer icon stands in for projects.
    if (projectIcon_.isNull())
        projectIcon_ = style()->standardIcon(QStyle::SP_ComputerIcon);

    DirectoryComboBox = new TqarnShellComboBox(this);
    LvNormal = new TqarnShellListView(this);
    LvRecent = new QTreeWidget(this);
    ToolBar1 = new QToolBar(this);
    // Gives every side button the same fixed 90 by 25 size and a tooltip. The & in a caption marks
    // its mnemonic.
    const auto button = [this](const char* caption, const char* hint) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setToolTip(QString::fromUtf8(hint));
        b->setFixedSize(90, 25);
        return b;
    };
    BtnInfo = button("&Info", "Info on the selected project");
    BtnNew = button("&New", "Create a new project in the current folder");
    BtnCompress = button("&Compress", "Compress the selected project");
    BtnDecompress = button("&Decompress", "Decompress the selected project");
    BtnRecent = button("&Recent", "Recent projects");
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnHelp = new QPushButton(QStringLiteral("Help"), this);
    BtnOk->setDefault(true);

    ActionBack = ToolBar1->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QString());
    // Alt+Left goes back, as in file browsers.
    ActionBack->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    ActionUp = ToolBar1->addAction(style()->standardIcon(QStyle::SP_FileDialogToParent),
                                   QStringLiteral("Up One Level"));
    ActionNewFolder = ToolBar1->addAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder),
                                          QStringLiteral("Create a new folder"));
    ActionLargeIcons = ToolBar1->addAction(style()->standardIcon(QStyle::SP_FileDialogListView),
                                           QStringLiteral("Large Icons"));
    ActionDetails = ToolBar1->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                        QStringLiteral("Details"));

    // The view-style actions exist in every case but are shown only when the rules ask for them.
    ActionLargeIcons->setVisible(model_.Rules().ViewStyleButtons);
    ActionDetails->setVisible(model_.Rules().ViewStyleButtons);

    LvNormal->SetColumns({{TShellColumnKind::Name, SShellName, 175},
                          {TShellColumnKind::Type, SShellType, 125},
                          {TShellColumnKind::Modified, SShellModified, 125}});
    LvNormal->SetViewStyle(TShellViewStyle::Report);
    LvNormal->SetMultiSelect(false);
    LvNormal->Filtered = true;
    // Only folders are listed; plain files never appear.
    LvNormal->OnFilterItem = [](const fs::path&, bool folder) { return folder; };
    LvNormal->OnItemData = [this](TShellItemData& item) { ItemData(item); };
    // OpenItem decides what opening an entry does. A false return lets the list enter the folder
    // itself.
    LvNormal->OnOpenItem = [this](const fs::path& item) { return OpenItem(item); };
    QPalette navy = LvNormal->palette();
    navy.setColor(QPalette::Text, QColor(0, 0, 128));
    LvNormal->setPalette(navy);
    DirectoryComboBox->SetListView(LvNormal);
    // The application's icon fills the icon area, inset by 4 when compressed.
    LvNormal->SetItemDelegate(new TProjectItemDelegate(
        this,
        [this](const QModelIndex& index) -> std::optional<bool> {
            const TFolderItem& item = model_.ListedItem(LvNormal->PathOf(index));
            return item.IsProject ? std::optional<bool>(item.Compressed) : std::nullopt;
        },
        [](const QRect& area, const QSize&, bool compressed) {
            // With the 4-pixel inset, a compressed project's 32-pixel area becomes 24 pixels wide.
            return compressed ? area.adjusted(4, 4, -4, -4) : area;
        },
        projectIcon_));

    LvRecent->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Project Description"),
                               QStringLiteral("Created"), QStringLiteral("Created By")});
    LvRecent->setRootIsDecorated(false);
    LvRecent->setColumnWidth(0, 75);
    LvRecent->setColumnWidth(1, 175);
    LvRecent->setColumnWidth(2, 125);
    LvRecent->setColumnWidth(3, 100);
    // The recent list stays hidden until Recent() swaps it in for the folder list.
    LvRecent->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(DirectoryComboBox, 1);
    top->addWidget(ToolBar1);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {BtnInfo, BtnNew, BtnCompress, BtnDecompress, BtnRecent})
        side->addWidget(b);
    // The stretch keeps the side buttons together at the top.
    side->addStretch(1);
    auto* lists = new QHBoxLayout;
    lists->addWidget(LvNormal, 1);
    lists->addWidget(LvRecent, 1);
    lists->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    for (QPushButton* b : {BtnOk, BtnCancel, BtnHelp})
        bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // Only the lists row stretches, so the combo and the button row keep their height.
    layout->addLayout(lists, 1);
    layout->addLayout(bottom);

    connect(BtnOk, &QPushButton::clicked, this, &TL_DatabaseForm::OkClicked);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnHelp, &QPushButton::clicked, this,
            [this] { plat::ui::UiHost().ShowHelp({}, model_.HelpContext); });
    connect(BtnInfo, &QPushButton::clicked, this, &TL_DatabaseForm::Info);
    connect(BtnNew, &QPushButton::clicked, this, &TL_DatabaseForm::NewProject);
    connect(BtnCompress, &QPushButton::clicked, this, [this] { Compress(true); });
    connect(BtnDecompress, &QPushButton::clicked, this, [this] { Compress(false); });
    connect(BtnRecent, &QPushButton::clicked, this, &TL_DatabaseForm::Recent);
    connect(ActionBack, &QAction::triggered, this, &TL_DatabaseForm::Back);
    connect(ActionUp, &QAction::triggered, this, &TL_DatabaseForm::Up);
    connect(ActionNewFolder, &QAction::triggered, this, [this] {
        std::error_code error;
        fs::path folder = LvNormal->Folder() / "New Folder";
        // Picks the first free name: New Folder, then New Folder (2), (3) and so on.
        for (int i = 2; fs::exists(folder, error); ++i)
            folder = LvNormal->Folder() / ("New Folder (" + std::to_string(i) + ")");
        fs::create_directory(folder, error);
        // The list then selects the new folder and starts renaming it in place.
        LvNormal->SelectItem(folder);
        LvNormal->Perform(TShellAction::Rename);
    });
    connect(ActionLargeIcons, &QAction::triggered, this,
            [this] { LvNormal->SetViewStyle(TShellViewStyle::LargeIcons); });
    connect(ActionDetails, &QAction::triggered, this,
            [this] { LvNormal->SetViewStyle(TShellViewStyle::Report); });
    // Going up through the list pushes the folder being left, so Back returns to it.
    connect(LvNormal, &TqarnShellListView::GoingUp, this,
            [this] { model_.History().Push(LvNormal->Folder()); });
    connect(LvNormal, &TqarnShellListView::SelectionChanged, this, &TL_DatabaseForm::UpdateActions);
    connect(LvNormal, &TqarnShellListView::FolderChanged, this, &TL_DatabaseForm::UpdateActions);
    connect(LvNormal, &TqarnShellListView::ColumnClicked, this, [this] { model_.DropItems(); });
    // The folder is pushed before the combo changes it, so Back returns to where the pick started.
    connect(DirectoryComboBox, &TqarnShellComboBox::FolderPicking, this,
            [this] { model_.History().Push(LvNormal->Folder()); });
    connect(DirectoryComboBox, &TqarnShellComboBox::FolderPicked, this,
            [this] { LvNormal->SelectFirstItem(); });
    connect(LvRecent, &QTreeWidget::currentItemChanged, this, &TL_DatabaseForm::UpdateActions);
    // A double-click on a recent row acts like OK.
    connect(LvRecent, &QTreeWidget::itemDoubleClicked, this, &TL_DatabaseForm::OkClicked);

    // The model calls these to show the sub-dialogs modally over this form. New Project reports
    // whether it was accepted, and Info reports whether the project's details changed.
    model_.NewProjectDialog = [this](TFormNewDBModel& form) {
        TFormNewDB dialog(form, this);
        return dialog.exec() == QDialog::Accepted;
    };
    model_.InfoDialog = [this](TF_DBInfoModel& form) {
        TF_DBInfo dialog(form, this);
        dialog.exec();
        return form.Changed();
    };
}

TL_DatabaseForm::~TL_DatabaseForm() = default;

void TL_DatabaseForm::SetCaption(const std::string& text) {
    setWindowTitle(Q(text));
}

bool TL_DatabaseForm::Execute(bool openAfterCreate) {
    model_.OpenAfterCreate = openAfterCreate;
    // The OK caption is replaced only when the model names an action. Otherwise it keeps its
    // current text.
    if (!model_.ActionCaption.empty())
        BtnOk->setText(Q(model_.ActionCaption));
    if (model_.Rules().ChecksInUse()) {
        // A project another session has open is neither copied, cut,
        // deleted nor renamed in the list.
        const auto free = [this](const fs::path& item) { return !model_.InUse(item); };
        // The same guard decides copy, cut, delete and rename for each item.
        LvNormal->Keys.OnCanCopyItem = free;
        LvNormal->Keys.OnCanCutItem = free;
        LvNormal->Keys.OnCanDeleteItem = free;
        LvNormal->Keys.OnCanRenameItem = free;
    }
    return exec() == QDialog::Accepted;
}

void TL_DatabaseForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // shown_ limits ShowStart to the first show, so a dialog shown again keeps its folder and
    // history.
    if (!shown_) {
        shown_ = true;
        ShowStart();
    }
}

void TL_DatabaseForm::ShowStart() {
    // Recent projects load before the start view is chosen. The view then selects the item the
    // model names, or the first item when it names none.
    model_.LoadRecent();
    FillRecent();
    const auto start = model_.StartView(GetApplicationFolder());
    ShowFolder(start.Folder);
    if (start.Select.empty())
        LvNormal->SelectFirstItem();
    else
        LvNormal->SelectItem(start.Select);
    UpdateActions();
}

void TL_DatabaseForm::ShowFolder(const fs::path& folder) {
    // When SpecialShellFolder recognises the path, the list gets the first member of its result
    // instead of the raw path.
    const auto special = SpecialShellFolder(folder);
    LvNormal->SetFolder(special ? special->first : folder);
}

void TL_DatabaseForm::FillRecent() {
    LvRecent->clear();
    for (const auto& item : model_.Recent()) {
        auto* row = new QTreeWidgetItem(
            LvRecent, {Q(item->Name), Q(item->Description), Q(item->Created), Q(item->CreatedBy)});
        row->setData(0, kPathRole, Q(item->Path.string()));
        row->setToolTip(0, Q(item->Path.string()));
    }
}

void TL_DatabaseForm::ItemData(TShellItemData& item) {
    const TFolderItem& folder = model_.ListedItem(item.Path);
    // Non-project folders show blank extra columns. For a project, only the first sub-item is
    // replaced with the model's type text.
    if (!folder.IsProject) {
        for (std::string& text : item.SubItems)
            text.clear();
    } else if (!item.SubItems.empty()) {
        item.SubItems[0] = model_.TypeText(folder);
    }
}

fs::path TL_DatabaseForm::Selected() const {
    // In recent mode the path comes from the current recent row. With no current row it is an
    // empty path.
    if (!model_.RecentMode())
        return LvNormal->SelectedItem();
    const QTreeWidgetItem* row = LvRecent->currentItem();
    return row ? fs::path(row->data(0, kPathRole).toString().toStdString()) : fs::path();
}

void TL_DatabaseForm::UpdateActions() {
    // Every enabled state and the Back hint come from the model's view of the current selection,
    // so this runs after each navigation.
    const TDatabaseFormActions actions = model_.Actions(Selected());
    ActionBack->setEnabled(actions.Back);
    ActionBack->setToolTip(Q(actions.BackHint));
    ActionUp->setEnabled(actions.Up);
    ActionNewFolder->setEnabled(actions.NewFolder);
    BtnNew->setEnabled(actions.NewProject);
    BtnCompress->setEnabled(actions.Compress);
    BtnDecompress->setEnabled(actions.Decompress);
    BtnInfo->setEnabled(actions.Info);
    BtnOk->setEnabled(actions.Ok);
    BtnRecent->setEnabled(actions.Recent);
}

void TL_DatabaseForm::SetInputEnabled(bool enabled) {
    for (QWidget* widget : std::initializer_list<QWidget*>{
             BtnOk, BtnCancel, BtnHelp, BtnInfo, BtnNew, BtnCompress, BtnDecompress, BtnRecent,
             DirectoryComboBox, LvNormal, LvRecent, ToolBar1})
        widget->setEnabled(enabled);
    // Re-enabling goes through UpdateActions, so actions the model disallows stay disabled and are
    // not all switched on.
    if (enabled)
        UpdateActions();
}

void TL_DatabaseForm::OkClicked() {
    const fs::path selected = Selected();
    // Close ends the dialog. OpenFolder means the selection is an ordinary folder to enter.
    // StayOpen leaves the form where it is.
    switch (model_.Ok(selected, *this)) {
    case TDatabaseOkOutcome::Close:
        accept();
        return;
    case TDatabaseOkOutcome::OpenFolder:
        // Back returns to the folder the plain folder was chosen in.
        model_.History().Push(LvNormal->Folder());
        ShowFolder(selected);
        LvNormal->SelectFirstItem();
        UpdateActions();
        return;
    case TDatabaseOkOutcome::StayOpen:
        UpdateActions();
        return;
    }
}

bool TL_DatabaseForm::OpenItem(const fs::path& item) {
    // Only projects are handled here. One with Version above 0 is opened as if OK were pressed,
    // and any other project is just swallowed.
    const TFolderItem& folder = model_.Item(item);
    if (!folder.IsProject)
        return false; // the list enters an ordinary folder itself
    if (folder.Version > 0)
        OkClicked();
    return true;
}

void TL_DatabaseForm::Back() {
    // Back first leaves recent mode, then steps back in the history. With an empty history only
    // the mode changes.
    if (model_.RecentMode()) {
        model_.LeaveRecent();
        LvRecent->hide();
        LvNormal->show();
    }
    if (const auto folder = model_.History().Pop()) {
        ShowFolder(*folder);
        LvNormal->SelectFirstItem();
    }
    UpdateActions();
}

void TL_DatabaseForm::Up() {
    // In recent mode Up only returns to the folder list, without changing folder.
    if (model_.RecentMode()) {
        model_.LeaveRecent();
        LvRecent->hide();
        LvNormal->show();
    } else {
        model_.History().Push(LvNormal->Folder());
        LvNormal->GoUp();
        LvNormal->SelectFirstItem();
    }
    UpdateActions();
}

void TL_DatabaseForm::Recent() {
    // The model records the folder being left. The first recent row becomes current, so OK has a
    // selection at once.
    model_.EnterRecent(LvNormal->Folder());
    LvNormal->hide();
    LvRecent->show();
    if (LvRecent->topLevelItemCount() > 0)
        LvRecent->setCurrentItem(LvRecent->topLevelItem(0));
    LvRecent->setFocus();
    UpdateActions();
}

void TL_DatabaseForm::keyPressEvent(QKeyEvent* event) {
    // Only while the recent list has focus: Enter without Alt acts as OK and Backspace leaves
    // recent mode. Other keys go to QDialog's default handling.
    if (model_.RecentMode() && LvRecent->hasFocus()) {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !(event->modifiers() & Qt::AltModifier)) {
            OkClicked();
            return;
        }
        if (event->key() == Qt::Key_Backspace) {
            Up();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void TL_DatabaseForm::NewProject() {
    // The model returns the created folder, or nothing when creation did not happen, and then the
    // list is left untouched.
    const auto folder = model_.NewProject(LvNormal->Folder(), *this);
    if (!folder)
        return;
    // The list is refreshed before selecting, so the new folder is present to select.
    LvNormal->Refresh();
    LvNormal->SelectItem(*folder);
    UpdateActions();
    // With OpenAfterCreate the new project is opened at once, and the dialog closes when the model
    // says so.
    if (model_.OpenAfterCreate && model_.Ok(*folder, *this) == TDatabaseOkOutcome::Close)
        accept();
}

void TL_DatabaseForm::Compress(bool compress) {
    const fs::path selected = Selected();
    const bool done =
        compress ? model_.Compress(selected, *this) : model_.Decompress(selected, *this);
    // The list is refreshed and reselected only after success. The actions are updated either way.
    if (done) {
        LvNormal->Refresh();
        LvNormal->SelectItem(selected);
    }
    UpdateActions();
}

void TL_DatabaseForm::Info() {
    // A true result from Info means details changed, so the recent rows are rebuilt to show them.
    if (model_.Info(Selected()))
        FillRecent();
}

// --- TFormNewDB ---------------------------------------------------------------------

namespace {

// The maker's string edit over a field model of the dialog.
class TNewDbEdit : public TqarnCustomEdit {
public:
    TNewDbEdit(QWidget* parent, std::unique_ptr<TNewDbFieldModel> model)
        : TqarnCustomEdit(parent, std::move(model)) {
        setMaxLength(kNewProjectFieldLength);
        setFrame(true);
    }
};

} // namespace

TFormNewDB::TFormNewDB(TFormNewDBModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(QStringLiteral("Create New Project"));
    TqarnController& controller = EnsureController(this);
    // Colours the controller uses for the dialog's edits.
    controller.MultiEditColor = clAqua;
    controller.MultiEditFontColor = clWindowText;
    auto folder = std::make_unique<TNewDbFieldModel>();
    // Characters are filtered as they are typed. Whether an apostrophe is allowed comes from the
    // model.
    folder->Accepts = [this](char32_t ch) {
        return TFormNewDBModel::FolderNameAccepts(ch, model_.ApostropheAllowed);
    };
    // Each check stores the text in the model and returns its error text, where empty means valid.
    folder->Check = [this](const std::string& text) {
        model_.FolderName = text;
        return model_.FolderNameError();
    };
    auto description = std::make_unique<TNewDbFieldModel>();
    description->Check = [this](const std::string& text) {
        model_.Description = text;
        return model_.DescriptionError();
    };
    EdtFolder = new TNewDbEdit(this, std::move(folder));
    EdtDescription = new TNewDbEdit(this, std::move(description));
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnOk->setDefault(true);
    // Cancel lets a field go without its check.
    BtnCancel->setProperty("qarnSkipValidation", true);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Folder name"), this), 0, 0);
    grid->addWidget(EdtFolder, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Project description"), this), 1, 0);
    grid->addWidget(EdtDescription, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(BtnOk, &QPushButton::clicked, this, &TFormNewDB::OkClicked);
    connect(BtnCancel, &QPushButton::clicked, this, [this] {
        // The error hint is hidden before rejecting, so it does not stay on screen after the
        // dialog closes.
        EnsureController(this).HideErrorHint();
        reject();
    });
}

void TFormNewDB::OkClicked() {
    TqarnController& controller = EnsureController(this);
    // A non-zero result from the controller's validation keeps the dialog open.
    if (controller.ValidateForm(mrOk) != 0)
        return;
    // Fields never edited are checked here as well.
    model_.FolderName = EdtFolder->Model().Text();
    model_.Description = EdtDescription->Model().Text();
    // The folder error is shown first. The description is checked only when the folder name
    // passes.
    if (std::string error = model_.FolderNameError(); !error.empty())
        controller.ShowEntryError(EdtFolder->EntryField(), oeCustomError, error);
    else if (error = model_.DescriptionError(); !error.empty())
        controller.ShowEntryError(EdtDescription->EntryField(), oeCustomError, error);
    else
        accept();
}

// --- TF_DBInfo ------------------------------------------------------------------------

TF_DBInfo::TF_DBInfo(TF_DBInfoModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(QStringLiteral("Info"));
    resize(400, 256);
    const auto value = [this](const std::string& text) { return new QLabel(Q(text), this); };
    LblDescription = value(model.Description);
    LblLocation = value({});
    LblLocation->setToolTip(Q(model.LocationHint));
    const QFontMetrics metrics(LblLocation->font());
    // The location is shortened until it fits in 270 pixels. The full path stays available as the
    // tooltip.
    LblLocation->setText(Q(ShortenLocation(
        model.LocationHint,
        [&](const std::string& text) { return metrics.horizontalAdvance(Q(text)) <= 270; },
        model.LocationHead)));
    LblSize = value(model.Size);
    LblCompressed = value(model.Compressed);
    LblCreatedBy = value(model.CreatedBy);
    LblCreated = value(model.Created);
    LblVersion = value(model.VersionLabel);
    BtnChange = new QPushButton(QStringLiteral("..."), this);
    BtnChange->setFixedSize(19, 19);
    // The change button exists in every case but is shown and enabled only for editable projects.
    BtnChange->setEnabled(model.Editable());
    BtnChange->setVisible(model.Editable());
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    BtnClose->setDefault(true);

    auto* header = new QLabel(Q(Identity().ProductName + " Project"), this);
    auto* grid = new QGridLayout;
    int row = 0;
    const std::pair<const char*, QLabel*> rows[] = {
        {"Description :", LblDescription}, {"Location :", LblLocation},
        {"Version:", LblVersion},          {"Size :", LblSize},
        {"Compressed :", LblCompressed},   {"Created by :", LblCreatedBy},
        {"Created :", LblCreated}};
    LblVersion->setVisible(model.ShowsVersion);
    for (const auto& [caption, label] : rows) {
        // A hidden version is skipped outright, so the rows after it move up with no gap.
        if (label == LblVersion && !model.ShowsVersion)
            continue;
        grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        grid->addWidget(label, row++, 1);
    }
    // The change button sits in row 0, beside the description it edits.
    grid->addWidget(BtnChange, 0, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addLayout(grid);
    layout->addWidget(BtnClose, 0, Qt::AlignRight);

    connect(BtnChange, &QPushButton::clicked, this, [this] {
        model_.ChangeDescription();
        // The label is refreshed from the model, which may or may not have changed the
        // description.
        LblDescription->setText(Q(model_.Description));
    });
    // Close rejects. The InfoDialog callback ignores the dialog's result and reports the model's
    // Changed instead.
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace qarn
