/*
 * Tests TqarnShellListView on a scratch folder holding the folders alpha and beta (with inner) and
 * the file gamma.txt. The fixture points HOME and XDG_DATA_HOME into the scratch directory and
 * restores them in TearDown, so deletions land in a trash under root_/data. Show() opens a view on
 * the folder and waits until its three items are read, since the list fills after SetFolder
 * returns. Keys go to the view's inner active view, refused actions are counted through the Beeped
 * signal, and questions are answered by a scripted message presenter.
 */
#include "ModalHelper.h"
#include "plat/ui/Headless.h"
#include "qarn/ui/C_Shell.h"
#include <ScratchDir.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QThread>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using qarn::TqarnShellListView;

// Sent to ActiveView(), the inner item view, rather than to the list widget itself.
void Key(TqarnShellListView& view, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(view.ActiveView(), &event);
}

class ShellView : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = root_ / "list";
        fs::create_directories(folder_ / "alpha");
        fs::create_directories(folder_ / "beta" / "inner");
        std::ofstream(folder_ / "gamma.txt") << "gamma";
        // Trash and home inside the test folder, on the same file system as
        // the items, so that trashing never touches the real trash.
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            // Keeps each variable's old value, or nullopt if it was unset, so TearDown can restore
            // it or remove it.
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("HOME", root_.c_str(), 1);
        fs::create_directories(root_ / "data");
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    void TearDown() override {
        // Restores or unsets each saved variable; the void casts give both branches of the
        // conditional the same type.
        for (const auto& [name, value] : saved_)
            value ? (void)setenv(name.c_str(), value->c_str(), 1) : (void)unsetenv(name.c_str());
    }

    // A list showing the test folder with every item read.
    std::unique_ptr<TqarnShellListView> Show() {
        auto view = std::make_unique<TqarnShellListView>();
        view->resize(500, 300);
        view->show();
        // EXPECT rather than ASSERT, since the gtest ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(view->SetFolder(folder_));
        EXPECT_TRUE(WaitFor([&] { return view->ItemCount() == 3; }));
        return view;
    }

    std::vector<std::string> Names(const TqarnShellListView& view) {
        std::vector<std::string> names;
        for (int i = 0; i < view.ItemCount(); ++i)
            names.push_back(view.ItemAt(i).filename().string());
        return names;
    }

    TScratchDir scratch_{"zt_shell"};
    // scratch_ is declared before root_, so the directory exists when root_ reads its path.
    const fs::path root_ = scratch_.Path();
    fs::path folder_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ShellView, ListsTheFolderInTheDesignColumns) {
    auto view = Show();
    auto* report = static_cast<QTreeView*>(view->ActiveView());
    QStringList shown;
    // Walks the header in visual order, maps each position to its logical section and skips hidden
    // columns, so the list matches what a user sees from left to right.
    for (int visual = 0; visual < report->header()->count(); ++visual) {
        const int section = report->header()->logicalIndex(visual);
        if (!report->isColumnHidden(section))
            shown << report->model()->headerData(section, Qt::Horizontal).toString();
    }
    EXPECT_EQ(shown, QStringList({"Name", "Size", "Type", "Modified", "Attributes"}));
    // Folders first, then files, by name.
    EXPECT_EQ(Names(*view), (std::vector<std::string>{"alpha", "beta", "gamma.txt"}));
}

// Only three columns are set. The filter keeps folders alone, so gamma.txt drops out and two items
// remain. OnItemData sees each item's default type text in SubItems[0] and may replace it, as it
// does for beta.
TEST_F(ShellView, FilterAndItemDataShapeTheList) {
    TqarnShellListView view;
    view.SetColumns({{qarn::TShellColumnKind::Name, "Name", 175},
                     {qarn::TShellColumnKind::Type, "Type", 125},
                     {qarn::TShellColumnKind::Modified, "Modified", 125}});
    view.Filtered = true;
    view.OnFilterItem = [](const fs::path&, bool folder) { return folder; };
    std::vector<std::string> typesSeen;
    view.OnItemData = [&](qarn::TShellItemData& item) {
        typesSeen.push_back(item.SubItems.at(0));
        if (item.Path.filename() == "beta")
            item.SubItems[0] = "ZT5.05";
    };
    ASSERT_TRUE(view.SetFolder(folder_));
    ASSERT_TRUE(WaitFor([&] { return view.ItemCount() == 2; }));
    EXPECT_EQ(Names(view), (std::vector<std::string>{"alpha", "beta"}));
    QAbstractItemModel* model = view.ActiveView()->model();
    const QModelIndex root = view.ActiveView()->rootIndex();
    EXPECT_EQ(model->index(0, 2, root).data().toString(), "File Folder");
    EXPECT_EQ(model->index(1, 2, root).data().toString(), "ZT5.05");
    EXPECT_EQ(typesSeen.front(), "File Folder");
}

// Three rounds on alpha. With the veto refusing, there is one beep and no question. With the veto
// agreeing but the question answered 1, the folder stays. Answered 0, it moves into the trash
// under XDG_DATA_HOME, without another beep.
TEST_F(ShellView, DeleteAsksTheVetoThenMovesToTheTrash) {
    auto view = Show();
    int beeps = 0;
    QObject::connect(view.get(), &TqarnShellListView::Beeped, [&] { ++beeps; });
    bool agree = false;
    view->Keys.OnCanDeleteItem = [&](const fs::path& item) {
        EXPECT_EQ(item, folder_ / "alpha");
        return agree;
    };
    view->SelectItem(folder_ / "alpha");
    ASSERT_EQ(view->SelectedItem(), folder_ / "alpha");

    // Refused: a beep, no question, nothing deleted.
    plat::ui::TScriptedMessagePresenter presenter;
    plat::ui::TScopedMessagePresenter scoped(presenter);
    Key(*view, Qt::Key_Delete);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(presenter.Shown().empty());
    EXPECT_TRUE(fs::exists(folder_ / "alpha"));

    // Agreed but not confirmed: nothing happens.
    agree = true;
    presenter.Answer(1);
    Key(*view, Qt::Key_Delete);
    EXPECT_TRUE(fs::exists(folder_ / "alpha"));

    presenter.Answer(0);
    Key(*view, Qt::Key_Delete);
    ASSERT_EQ(presenter.Shown().size(), 2u);
    EXPECT_EQ(presenter.Shown()[1].Kind, plat::ui::TMessageKind::Question);
    EXPECT_FALSE(fs::exists(folder_ / "alpha"));
    EXPECT_TRUE(fs::is_directory(root_ / "data" / "Trash" / "files" / "alpha"));
    EXPECT_EQ(beeps, 1);
}

TEST_F(ShellView, TheItemMenuAsksTheSameVetoes) {
    auto view = Show();
    int beeps = 0;
    QObject::connect(view.get(), &TqarnShellListView::Beeped, [&] { ++beeps; });
    view->Keys.OnCanDeleteItem = [](const fs::path&) { return false; };
    view->Keys.OnCanRenameItem = [](const fs::path&) { return false; };
    view->SelectItem(folder_ / "alpha");
    // The menu actions are found by caption, and each refused veto beeps once: two beeps, no
    // rename editor, and alpha kept.
    std::unique_ptr<QMenu> menu(view->CreateContextMenu());
    for (QAction* action : menu->actions())
        if (action->text() == "&Delete" || action->text() == "Rena&me")
            action->trigger();
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(view->IsEditing());
    EXPECT_TRUE(fs::exists(folder_ / "alpha"));
}

// Three rounds of F2 on gamma.txt: read-only beeps, a veto returning false beeps, and with the
// veto cleared renaming starts without a beep.
TEST_F(ShellView, RenameOnlyWhereTheItemAllowsIt) {
    auto view = Show();
    int beeps = 0;
    QObject::connect(view.get(), &TqarnShellListView::Beeped, [&] { ++beeps; });
    view->SelectItem(folder_ / "gamma.txt");

    view->SetReadOnly(true);
    Key(*view, Qt::Key_F2);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(view->IsEditing());

    view->SetReadOnly(false);
    view->Keys.OnCanRenameItem = [](const fs::path&) { return false; };
    Key(*view, Qt::Key_F2);
    EXPECT_EQ(beeps, 2);

    view->Keys.OnCanRenameItem = nullptr;
    Key(*view, Qt::Key_F2);
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(view->IsEditing());
}

TEST_F(ShellView, RenameStaysInsideTheFolder) {
    auto view = Show();
    auto& files = view->FileModel();
    // setData renames through the file model. A name leading out of the folder and the name of an
    // existing item are refused and leave gamma.txt in place; a plain new name renames it.
    const QModelIndex gamma = files.index(QString::fromStdString((folder_ / "gamma.txt").string()));
    EXPECT_FALSE(files.setData(gamma, "../escaped.txt"));
    EXPECT_FALSE(files.setData(gamma, "alpha"));
    EXPECT_TRUE(fs::exists(folder_ / "gamma.txt"));
    EXPECT_TRUE(files.setData(gamma, "delta.txt"));
    EXPECT_TRUE(fs::exists(folder_ / "delta.txt"));
    EXPECT_FALSE(fs::exists(root_ / "escaped.txt"));
}

// Copying gamma.txt and pasting into the same folder makes "gamma - Copy.txt". Shift+Insert into
// beta copies rather than moves, so the original stays.
TEST_F(ShellView, CopyPasteAndBackspace) {
    auto view = Show();
    int goingUp = 0;
    QObject::connect(view.get(), &TqarnShellListView::GoingUp, [&] { ++goingUp; });
    view->SelectItem(folder_ / "gamma.txt");
    Key(*view, Qt::Key_C, Qt::ControlModifier);

    // Into the same folder a copy gets a name of its own.
    Key(*view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(fs::exists(folder_ / "gamma - Copy.txt"));

    ASSERT_TRUE(view->SetFolder(folder_ / "beta"));
    Key(*view, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_TRUE(fs::exists(folder_ / "beta" / "gamma.txt"));
    EXPECT_TRUE(fs::exists(folder_ / "gamma.txt"));

    // A folder cannot be pasted into itself.
    view->SelectItem(folder_ / "beta" / "inner");
    // Waits until the selection has taken in the newly shown folder before copying it.
    ASSERT_TRUE(WaitFor([&] { return !view->SelectedItem().empty(); }));
    Key(*view, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(view->SetFolder(folder_ / "beta" / "inner"));
    EXPECT_FALSE(view->Selection().FolderAcceptsPaste);

    // Backspace emits GoingUp once and shows the parent folder.
    Key(*view, Qt::Key_Backspace);
    EXPECT_EQ(goingUp, 1);
    EXPECT_EQ(view->Folder(), folder_ / "beta");
}

} // namespace
