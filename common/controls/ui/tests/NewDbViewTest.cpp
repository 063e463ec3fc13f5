// The new-project dialog's fields on the offscreen desktop: refused keys,
// the field checks shown as the controller's hints, and OK.
#include "qarn/ui/C_Edit.h"
#include "qarn/ui/L_dbsele.h"
#include <ScratchDir.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qarn {
namespace {

// Sends only a key press, straight to target; key 0 with a text stands for a typed character.
void Key(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
}

// The field checks show their hint as a visible top-level QLabel with the ToolTip window flag; an
// empty string means no hint is up.
QString ShownHint() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* label = dynamic_cast<QLabel*>(top);
            label && label->isVisible() && (label->windowFlags() & Qt::ToolTip))
            return label->text();
    return {};
}

// The steps build on each other. ':' is refused in the folder name, and Return on the emptied
// field asks for a name. An existing folder name is refused and keeps the dialog open. After the
// model edits, the missing description is asked for, then OK accepts and the model yields the new
// path under ParentFolder.
TEST(NewDbView, FolderNameRefusesKeysAndEachFieldShowsItsError) {
    TScratchDir dir("qarn_newdb");
    std::filesystem::create_directories(dir.Path() / "taken");
    TFormNewDBModel model;
    model.ParentFolder = dir.Path();
    TFormNewDB form(model);
    EnsureController(&form).BeepOnError = false;
    form.show();

    Key(form.EdtFolder, 0, "a");
    Key(form.EdtFolder, 0, ":");
    EXPECT_EQ(form.EdtFolder->text(), "a");
    Key(form.EdtFolder, Qt::Key_Backspace);
    Key(form.EdtFolder, Qt::Key_Return);
    EXPECT_EQ(ShownHint(), SEnterFolderName);

    for (QChar ch : QStringLiteral("taken"))
        Key(form.EdtFolder, 0, ch);
    form.BtnOk->click();
    EXPECT_EQ(ShownHint(), SFolderExists);
    EXPECT_TRUE(form.isVisible());

    // Goes through the field model's UserEdited instead of key events.
    form.EdtFolder->Model().UserEdited("new", 3);
    form.BtnOk->click();
    EXPECT_EQ(ShownHint(), SEnterDescription);
    form.EdtDescription->Model().UserEdited("Harbour", 7);
    form.BtnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(model.NewFolder(), dir.Path() / "new");
    EXPECT_EQ(model.Description, "Harbour");
}

} // namespace
} // namespace qarn
