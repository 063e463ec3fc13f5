#include "ModalHelper.h"
#include "ProjectFixture.h"
#include "morvane/ui/F_SelectDB.h"
#include "plat/ui/Headless.h"
#include "qarn/ui/C_Shell.h"
#include <ScratchDir.h>
#include <Screenshot.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using morvane::TL_DatabaseForm;

class SelectDbForm : public ::testing::Test {
protected:
    void SetUp() override {
        selectdb_test::WriteIdentityTable(root_ / "Noise 2019", 1031);
        selectdb_test::WriteIdentityTable(root_ / "Noise 2024", 1032);
        fs::create_directories(root_ / "plain" / "inner");
        std::ofstream(root_ / "notes.txt") << "not listed";
    }
    // The text of column for the listed item name.
    static QString Text(TL_DatabaseForm& form, const std::string& name, int column) {
        QAbstractItemView* view = form.LvNormal->ActiveView();
        for (int row = 0; row < form.LvNormal->ItemCount(); ++row)
            if (form.LvNormal->ItemAt(row).filename() == name)
                return view->model()->index(row, column, view->rootIndex()).data().toString();
        return "(not listed)";
    }

    TScratchDir scratch_{"zt_selectdb_form"};
    const fs::path root_ = scratch_.Path();
};

TEST_F(SelectDbForm, ListsProjectFoldersAndTakesTheChosenOne) {
    TL_DatabaseForm form;
    form.Model().Folder = root_;
    std::vector<fs::path> offered;
    form.Model().OnFolderSelected = [&](const fs::path& folder) {
        offered.push_back(folder);
        return true;
    };
    struct Seen {
        std::vector<std::string> Names;
        QString TypeNew, TypeOld, TypePlain, DatePlain;
        bool OkForNewer = true, OkForOlder = false;
    } seen;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitFor([&] { return form.LvNormal->ItemCount() == 3; }));
        for (int row = 0; row < 3; ++row)
            seen.Names.push_back(form.LvNormal->ItemAt(row).filename().string());
        seen.TypeOld = Text(form, "Noise 2019", 2);
        seen.TypeNew = Text(form, "Noise 2024", 2);
        seen.TypePlain = Text(form, "plain", 2);
        seen.DatePlain = Text(form, "plain", 3);
        form.LvNormal->SelectItem(root_ / "Noise 2024");
        seen.OkForNewer = form.BtnOk->isEnabled();
        form.LvNormal->SelectItem(root_ / "Noise 2019");
        seen.OkForOlder = form.BtnOk->isEnabled();
        form.BtnOk->click();
    });
    ASSERT_TRUE(form.Execute());
    EXPECT_EQ(seen.Names, (std::vector<std::string>{"Noise 2019", "Noise 2024", "plain"}));
    EXPECT_EQ(seen.TypeOld, "ZT5.05");
    EXPECT_EQ(seen.TypeNew, "ZT5.1");
    // The list speaks Dutch: a plain folder's type, the dates and the item menu.
    EXPECT_EQ(seen.TypePlain, "Bestandsmap");
    EXPECT_EQ(
        seen.DatePlain,
        QLocale(QLocale::Dutch, QLocale::Netherlands)
            .toString(QFileInfo(QString::fromStdString((root_ / "plain").string())).lastModified(),
                      QLocale::ShortFormat));
    const std::unique_ptr<QMenu> menu(form.LvNormal->CreateContextMenu());
    QStringList captions;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            captions << action->text();
    EXPECT_EQ(captions.join('|'), QStringLiteral("&Openen|K&nippen|&Kopiëren|&Plakken|&Verwijderen|"
                                                 "Naam &wijzigen|Ve&rnieuwen|&Eigenschappen"));
    EXPECT_FALSE(seen.OkForNewer);
    EXPECT_TRUE(seen.OkForOlder);
    EXPECT_EQ(offered, std::vector<fs::path>{root_ / "Noise 2019"});
    EXPECT_EQ(form.Model().Folder, root_ / "Noise 2019");
}

// Whether image holds a pixel near colour (icons may be scaled).
bool Shows(const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                24)
                return true;
        }
    return false;
}

// A remembered project (the demonstration project at the first start, the
// new project after a run) opens selected in its parent, ready to be chosen;
// both views draw the dialog's own project and folder icons.
TEST_F(SelectDbForm, AStartFolderThatIsAProjectIsSelectedInItsParentWithIcons) {
    TL_DatabaseForm form;
    form.Model().Folder = root_ / "Noise 2019" / "";
    form.show();
    ASSERT_TRUE(WaitFor([&] { return form.LvNormal->ItemCount() == 3; }));
    EXPECT_EQ(form.LvNormal->Folder(), root_);
    ASSERT_TRUE(WaitFor([&] { return form.LvNormal->SelectedItem() == root_ / "Noise 2019"; }));
    EXPECT_TRUE(form.BtnOk->isEnabled());
    EXPECT_FALSE(form.windowIcon().isNull());

    const QColor projectBlue(0x20, 0x60, 0xC0), folderYellow(0xE8, 0xB8, 0x30);
    for (QAction* view : {form.ActionViewReport, form.ActionViewIcons}) {
        view->trigger();
        QApplication::processEvents();
        const QImage shown = form.LvNormal->ActiveView()->viewport()->grab().toImage();
        EXPECT_TRUE(Shows(shown, projectBlue)) << view->toolTip().toStdString();
        EXPECT_TRUE(Shows(shown, folderYellow)) << view->toolTip().toStdString();
    }
}

// The arrow keys go through the list from the start, in both views; the
// large icons carry the project's version under its name, and the selection
// marks the name, not the icon.
TEST_F(SelectDbForm, TheListHasTheFocusAndLargeIconsShowVersionsAndTheirIcon) {
    TL_DatabaseForm form;
    form.Model().Folder = root_ / "Noise 2019" / "";
    form.show();
    ASSERT_TRUE(WaitFor([&] { return form.LvNormal->SelectedItem() == root_ / "Noise 2019"; }));
    EXPECT_EQ(form.focusWidget(), form.LvNormal->ActiveView());

    form.ActionViewIcons->trigger();
    QApplication::processEvents();
    QAbstractItemView* icons = form.LvNormal->ActiveView();
    EXPECT_EQ(form.focusWidget(), icons);
    EXPECT_EQ(Text(form, "Noise 2019", 0), "Noise 2019\nZT5.05");
    EXPECT_EQ(Text(form, "Noise 2024", 0), "Noise 2024\nZT5.1");
    EXPECT_EQ(Text(form, "plain", 0), "plain");

    QModelIndex selected;
    for (int row = 0; row < form.LvNormal->ItemCount(); ++row)
        if (form.LvNormal->ItemAt(row).filename() == "Noise 2019")
            selected = icons->model()->index(row, 0, icons->rootIndex());
    const QImage shown = icons->viewport()->grab().toImage();
    const QRect item = icons->visualRect(selected);
    const QRect iconRow(item.left(), item.top(), item.width(), icons->iconSize().height());
    const QColor highlight = icons->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_FALSE(Shows(shown.copy(iconRow), highlight));
    EXPECT_TRUE(Shows(shown.copy(item), highlight));
    SaveScreenshot(form, "project_dialog_large_icons");
}

TEST_F(SelectDbForm, OkOnAFolderOpensItAndBackReturns) {
    TL_DatabaseForm form;
    form.Model().Folder = root_;
    form.show();
    ASSERT_TRUE(WaitFor([&] { return form.LvNormal->ItemCount() == 3; }));
    EXPECT_FALSE(form.ActionBack->isEnabled());

    // OK stays disabled for an ordinary folder; the default action opens it.
    form.LvNormal->SelectItem(root_ / "plain");
    EXPECT_FALSE(form.BtnOk->isEnabled());
    form.OkClicked();
    EXPECT_EQ(form.LvNormal->Folder(), root_ / "plain");
    ASSERT_TRUE(
        WaitFor([&] { return form.LvNormal->SelectedItem() == root_ / "plain" / "inner"; }));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.ActionBack->isEnabled());
    EXPECT_EQ(form.ActionBack->toolTip().toStdString(), root_.string());

    form.ActionUp->trigger();
    EXPECT_EQ(form.LvNormal->Folder(), root_);
    form.ActionBack->trigger();
    EXPECT_EQ(form.LvNormal->Folder(), root_ / "plain");
    form.ActionBack->trigger();
    EXPECT_EQ(form.LvNormal->Folder(), root_);
    EXPECT_FALSE(form.ActionBack->isEnabled());
}

TEST_F(SelectDbForm, OpenProjectsAreNotDeletedAndEscapeCancels) {
    selectdb_test::WriteOpenRegister(root_ / "Noise 2019", 1);
    TL_DatabaseForm form;
    form.Model().Folder = root_;
    form.show();
    ASSERT_TRUE(WaitFor([&] { return form.LvNormal->ItemCount() == 3; }));
    int beeps = 0;
    QObject::connect(form.LvNormal, &qarn::TqarnShellListView::Beeped, [&] { ++beeps; });
    form.LvNormal->SelectItem(root_ / "Noise 2019");
    for (int key : {Qt::Key_Delete, Qt::Key_F2}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(form.LvNormal->ActiveView(), &press);
    }
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(fs::exists(root_ / "Noise 2019" / "DBID.DB"));

    // A register that cannot be read refuses the key once, with its message.
    std::ofstream(root_ / "Noise 2019" / "OPENDB.DB", std::ios::trunc) << "garbage";
    plat::ui::TScriptedMessagePresenter presenter;
    plat::ui::TScopedMessagePresenter scoped(presenter);
    presenter.Answer(0);
    QKeyEvent remove(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(form.LvNormal->ActiveView(), &remove);
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(presenter.Shown().size(), 1u);
    EXPECT_TRUE(fs::exists(root_ / "Noise 2019" / "DBID.DB"));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form.LvNormal->ActiveView(), &escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

} // namespace
