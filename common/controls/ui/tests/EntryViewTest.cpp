/*
 * Tests the qarn entry views by sending synthetic key events straight to them with sendEvent.
 * Covered are the integer, double and string edits, the page control's walk through its pages, and
 * combo boxes. Also covered are the outline combo and the check box with several values. Every
 * view first needs the form's controller, and error hints are read back as the text of a visible
 * tooltip label. BeepOnError is turned off where errors are expected.
 */
#include "qarn/ui/C_Combo.h"
#include "qarn/ui/C_Edit.h"
#include "qarn/ui/C_PageCn.h"
#include "qarn/ui/qarnColor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <gtest/gtest.h>

using namespace qarn;

namespace {

// Each character goes as one KeyPress with key code 0, so only the event text carries it.
void Type(QWidget* target, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(target, &press);
    }
}

// Used where a key code or modifier matters, such as Return or the keypad period.
void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
}

// An empty string means no hint is shown.
QString ShownHint() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* label = dynamic_cast<QLabel*>(top);
            label && label->isVisible() && (label->windowFlags() & Qt::ToolTip))
            return label->text();
    return {};
}

} // namespace

TEST(EntryViews, EditsNeedTheFormsController) {
    QWidget form;
    EXPECT_THROW(TqarnIntegerEdit edit(&form), ENoControllerAssigned);
    EXPECT_THROW(TqarnComboBox combo(&form), ENoControllerAssigned);
    EXPECT_THROW(TqarnCheckBox box("x", &form), ENoControllerAssigned);
}

TEST(EntryViews, IntegerEditFiltersKeysAndShowsRangeErrors) {
    QWidget form;
    TqarnController& controller = EnsureController(&form);
    controller.BeepOnError = false;
    auto* edit = new TqarnIntegerEdit(&form);
    edit->Edit().SetMinValue(1);
    edit->Edit().SetMaxValue(10);
    form.show();
    EXPECT_EQ(edit->text(), "0");
    // The initial "0" is selected so typed digits replace it.
    edit->selectAll();
    // The letter is rejected, leaving "12".
    Type(edit, "1x2");
    EXPECT_EQ(edit->text(), "12");
    Key(edit, Qt::Key_Return);
    // Return validates: 12 exceeds the maximum of 10, the hint appears and the text stays selected
    // for correction.
    EXPECT_EQ(ShownHint(), "Maximum value is 10");
    EXPECT_EQ(edit->selectedText(), "12");
    EXPECT_EQ(controller.ValidateForm(mrOk), 0x8000);
    // Backspace removes the selected "12"; 7 lies within 1..10.
    Key(edit, Qt::Key_Backspace);
    Type(edit, "7");
    Key(edit, Qt::Key_Return);
    EXPECT_EQ(edit->Edit().Value(), 7);
    // Once the field holds a valid value, ValidateForm gives 0.
    EXPECT_EQ(controller.ValidateForm(mrOk), 0);

    edit->Edit().SetReadOnly(true);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->focusPolicy(), Qt::ClickFocus);
    // In read-only mode the base colour follows the controller's ReadOnlyColor.
    EXPECT_EQ(edit->palette().color(QPalette::Base), ToQColor(controller.ReadOnlyColor));
}

TEST(EntryViews, DoubleAndStringEdits) {
    QWidget form;
    EnsureController(&form).BeepOnError = false;
    auto* number = new TqarnDoubleEdit(&form);
    auto* text = new TqarnStringEdit(&form);
    text->Edit().SimpleMask = smForceUpper;
    form.show();
    number->clear();
    number->Edit().UserEdited("", 0);
    Type(number, "2");
    // A keypad period with "." text is taken as the decimal point; the letter after "5" is
    // dropped.
    Key(number, Qt::Key_Period, Qt::KeypadModifier, ".");
    Type(number, "5a");
    EXPECT_EQ(number->text(), "2.5");
    Key(number, Qt::Key_Return);
    // Return reformats the value to two decimals while it stays 2.5.
    EXPECT_EQ(number->text(), "2.50");
    EXPECT_DOUBLE_EQ(number->Edit().Value(), 2.5);
    Type(text, "ab1");
    // smForceUpper uppercases letters and passes digits unchanged.
    EXPECT_EQ(text->text(), "AB1");
    Key(text, Qt::Key_Return);
    EXPECT_EQ(text->Edit().Value(), "AB1");
}

TEST(EntryViews, PageControlWalksTheEditsAndSelectsTheNextPage) {
    QWidget form;
    EnsureController(&form);
    auto* pages = new TqarnPageControl(&form);
    auto* first = new QWidget;
    pages->addTab(first, "One");
    pages->addTab(new QWidget, "Two");
    pages->addTab(new QWidget, "Three");
    auto* edit = new TqarnIntegerEdit(first);
    edit->Edit().SetMinValue(5);
    pages->Model().ValidateOnPageChange = true;
    form.show();
    ASSERT_EQ(pages->FieldsOnPage(0), std::vector<TEntryField*>{&edit->EntryField()});
    // Moving forward is refused because the edit holds 0, which is below the minimum of 5.
    pages->SelectNextPage(true); // "0" is below the minimum
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(ShownHint(), "Minimum value is 5");
    pages->Model().ValidateOnPageChange = false;
    // Backward from page 0 wraps round to page 2.
    pages->SelectNextPage(false); // round to the last page
    EXPECT_EQ(pages->currentIndex(), 2);
    pages->setTabVisible(0, false);
    // From page 2, forward wraps past the hidden page 0 to page 1.
    pages->SelectNextPage(true);
    EXPECT_EQ(pages->currentIndex(), 1);
    // With no visible page, FindNextPage gives -1.
    EXPECT_EQ(TPageControlModel::FindNextPage(0, {false, false}, true), -1);
}

// The list's items are the font's text height + 2 high, again after the
// font changed.
TEST(EntryViews, ComboItemsAreTheFontsTextHeightHigh) {
    QWidget form;
    EnsureController(&form);
    auto* combo = new TqarnComboBox(&form);
    combo->SetItems({"a", "b"});
    form.show();
    // The popup is shown and events processed so the view has laid out its rows before they are
    // measured.
    combo->showPopup();
    QApplication::processEvents();
    EXPECT_EQ(combo->view()->sizeHintForRow(0), QFontMetrics(combo->view()->font()).height() + 2);
    QFont large = combo->font();
    large.setPointSize(large.pointSize() * 3);
    combo->setFont(large);
    QApplication::processEvents();
    EXPECT_EQ(QFontMetrics(combo->view()->font()).height(), QFontMetrics(large).height());
    // After the font is tripled, the view takes the new font and its rows grow to match.
    EXPECT_EQ(combo->view()->sizeHintForRow(0), QFontMetrics(large).height() + 2);
    combo->hidePopup();
}

TEST(EntryViews, ComboOutlineAndCheckBox) {
    QWidget form;
    TqarnController& controller = EnsureController(&form);
    auto* combo = new TqarnComboBox(&form);
    combo->SetItems({"a", "b", "c", "d"});
    // With two values held, no item is current and the base shows MultiEditColor.
    combo->Model().MultiValues.Add(1);
    combo->Model().MultiValues.Add(3);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->palette().color(QPalette::Base), ToQColor(controller.MultiEditColor));
    // Activating item 2 writes 2 into the values and makes it current.
    emit combo->activated(2);
    EXPECT_EQ(combo->Model().MultiValues.Value(1), 2);
    EXPECT_EQ(combo->currentIndex(), 2);

    auto* outline = new TqarnOutlineComboBox(&form);
    EXPECT_TRUE(outline->AddItem("a", 0));
    // The second argument 2 straight after 0 is refused, while 1 is accepted, so only two items
    // are added.
    EXPECT_FALSE(outline->AddItem("x", 2));
    EXPECT_TRUE(outline->AddItem("b", 1));
    EXPECT_EQ(outline->count(), 2);
    EXPECT_EQ(outline->currentIndex(), 0);
    outline->setCurrentIndex(1);
    EXPECT_EQ(outline->Model().ItemIndex(), 1);
    outline->SetReadOnly(true);
    // Read-only disables the outline combo.
    EXPECT_FALSE(outline->isEnabled());
    form.show();
    outline->repaint(); // the outline drawing runs

    auto* box = new TqarnCheckBox("check", &form);
    box->Model().MultiValues.Add(true);
    box->Model().MultiValues.Add(false);
    // True and false together show as partially checked.
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    Key(box, Qt::Key_Space, Qt::NoModifier, " ");
    // Space moves the box to Checked and writes true into the values.
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_TRUE(box->Model().MultiValues.Value(1));
    box->click();
    // A click then unchecks it and writes false.
    EXPECT_FALSE(box->Model().MultiValues.Value(0));
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
}
