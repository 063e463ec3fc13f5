/*
 * Tests the form controller the qarn controls depend on. Building a control on a form that lacks
 * one throws ENoControllerAssigned. EnsureController creates the controller once as a named child,
 * and BindController returns it from nested widgets. The memo test follows the palette and focus
 * changes of read-only mode. The page-control test shows that, with ValidateOnPageChange set, an
 * invalid field blocks the tab change and a tooltip hint appears just under that field.
 */
#include "qarn/ui/C_Memo.h"
#include "qarn/ui/C_PageCn.h"
#include "qarn/ui/C_QARN.h"
#include "qarn/ui/qarnColor.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace qarn;

namespace {

// An entry field that is invalid while empty.
class TRequiredEdit : public QLineEdit, public TEntryField {
public:
    using QLineEdit::QLineEdit;
    // The error hint is placed from this origin plus ClientHeight; the check on the hint's y at
    // the end relies on it.
    TPoint ScreenOrigin() const override {
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        return {origin.x(), origin.y()};
    }
    int ClientHeight() const override { return height(); }
    // Empty text reports oeRequiredField; any text gives 0.
    int Validate(std::string&) override { return text().isEmpty() ? oeRequiredField : 0; }
};

// The hint is found as a visible top-level QLabel with the ToolTip flag; nullptr when none is
// shown.
QLabel* ShownHint() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* label = dynamic_cast<QLabel*>(top);
            label && label->isVisible() && (label->windowFlags() & Qt::ToolTip))
            return label;
    return nullptr;
}

} // namespace

TEST(Controls, ControlsNeedTheirFormsController) {
    QWidget form;
    EXPECT_THROW(TQarnMemo memo(&form), ENoControllerAssigned);
    EXPECT_THROW(TqarnPageControl pages(&form), ENoControllerAssigned);
    EXPECT_EQ(FindController(&form), nullptr);
    TqarnController& controller = EnsureController(&form);
    // A second call returns the same controller instead of adding another.
    EXPECT_EQ(&EnsureController(&form), &controller);
    EXPECT_EQ(form.findChild<QObject*>("qarnController1") != nullptr, true);
    auto* inner = new QWidget(&form);
    // A widget nested in the form is bound to the form's existing controller.
    EXPECT_EQ(&BindController(inner), &controller);
}

TEST(Controls, ReadOnlyMemoShowsTheControllersColours) {
    QWidget form;
    TqarnController& controller = EnsureController(&form);
    controller.ReadOnlyColor = GetReadOnlyColor();
    auto* memo = new TQarnMemo(&form);
    EXPECT_EQ(memo->palette().color(QPalette::Base), ToQColor(clWindow));
    memo->SetReadOnly(true);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->palette().color(QPalette::Base), ToQColor(GetReadOnlyColor()));
    EXPECT_EQ(memo->palette().color(QPalette::Text), ToQColor(clWindowText));
    // Read-only takes focus only by click; editable again restores StrongFocus.
    EXPECT_EQ(memo->focusPolicy(), Qt::ClickFocus);
    memo->SetReadOnly(false);
    EXPECT_EQ(memo->palette().color(QPalette::Base), ToQColor(clWindow));
    EXPECT_EQ(memo->focusPolicy(), Qt::StrongFocus);
}

TEST(Controls, PageChangeRefusedWhileAFieldOnThePageIsInvalid) {
    QWidget form;
    TqarnController& controller = EnsureController(&form);
    auto* pages = new TqarnPageControl(&form);
    auto* first = new QWidget;
    auto* second = new QWidget;
    pages->addTab(first, "One");
    pages->addTab(second, "Two");
    auto* edit = new TRequiredEdit(first);
    form.resize(400, 300);
    pages->resize(400, 300);
    form.show();
    ASSERT_EQ(pages->FieldsOnPage(0), std::vector<TEntryField*>{edit});

    // With validation off, the empty field does not block the change.
    pages->setCurrentIndex(1); // not validating: allowed
    EXPECT_EQ(pages->currentIndex(), 1);
    pages->setCurrentIndex(0);
    pages->Model().ValidateOnPageChange = true;
    // With validation on, the empty field keeps page 0 current.
    pages->setCurrentIndex(1);
    EXPECT_EQ(pages->currentIndex(), 0);
    QLabel* hint = ShownHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), "A required field was left blank");
    // The hint's top is the field's bottom edge in screen coordinates.
    EXPECT_EQ(hint->y(), edit->mapToGlobal(QPoint(0, 0)).y() + edit->height());

    edit->setText("filled");
    pages->setCurrentIndex(1);
    EXPECT_EQ(pages->currentIndex(), 1);
    controller.HideErrorHint();
    EXPECT_EQ(ShownHint(), nullptr);
}
