/*
 * Qt widgets for the maker's combo box, outline combo box and check box, each a thin view over its
 * own model. The model holds the value, enabled state, tab stop and colours, and the widget copies
 * them in Sync or after SetReadOnly. Focus changes, Enter and Space keys and the user's choices go
 * back to the model. The combo box and check box register Sync as the model's OnDisplay, so
 * changes made by the model reach the screen. QSignalBlocker keeps those updates from coming back
 * as user actions. The outline combo box paints its list entries and edit field from the model's
 * outline drawing.
 */
#include "qarn/ui/C_Combo.h"

#include "qarn/ui/C_QARN.h"
#include "qarn/ui/qarnColor.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace qarn {

namespace {

// What a Qt line edit takes when nothing limits it.
constexpr int kUnlimitedLength = 32767;

// Both Base and Button get the model's colour so an editable field and a button face match; Text
// and ButtonText likewise share the font colour.
void Paint(QWidget& widget, TColor color, TColor fontColor) {
    QPalette colors = widget.palette();
    colors.setColor(QPalette::Base, ToQColor(color));
    colors.setColor(QPalette::Button, ToQColor(color));
    colors.setColor(QPalette::Text, ToQColor(fontColor));
    colors.setColor(QPalette::ButtonText, ToQColor(fontColor));
    widget.setPalette(colors);
}

// Lines are drawn with a 1-pixel pen in the outline colour, then the caller's pen is restored so
// the text keeps its own colour; the text runs from TextX to the rectangle's right edge, centred
// vertically.
void DrawOutline(QPainter& painter, const TOutlineDrawing& drawing, const QRect& rect) {
    const QPen kept = painter.pen();
    painter.setPen(QPen(ToQColor(kOutlineLineColor), 1));
    for (const TOutlineLine& line : drawing.Lines)
        painter.drawLine(line.X1, line.Y1, line.X2, line.Y2);
    painter.setPen(kept);
    painter.drawText(QRect(drawing.TextX, rect.top(), rect.right() - drawing.TextX, rect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(drawing.Text));
}

// QRect's right() and bottom() are inclusive, so 1 is added to make them exclusive: a rect at left
// 0, width 10 has right() 9 and becomes 0..10.
TItemRect ToRect(const QRect& rect) {
    return {rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
}

// Gives the list items of the maker's combo box their height: the font's
// text height + 2, whatever font the list has now.
class TItemHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The width stays as Qt computes it; only the height follows the model's rule.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(),
                TComboBoxModel::ItemHeightFor(QFontMetrics(option.font).height())};
    }
};

// Draws the list items of an outline combo box as their outline.
class TOutlineDelegate : public QStyledItemDelegate {
public:
    TOutlineDelegate(QObject* parent, const TOutlineComboModel& model)
        : QStyledItemDelegate(parent), model_(model) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The background is filled first because the outline drawing paints only lines and text.
        painter->fillRect(option.rect, option.state & QStyle::State_Selected
                                           ? option.palette.highlight()
                                           : option.palette.base());
        const QFontMetrics metrics(option.font);
        // Text widths are measured with the option's font so the model's indents match what is
        // painted.
        DrawOutline(*painter,
                    model_.DrawItem(index.row(), ToRect(option.rect), false,
                                    [&](const std::string& s) {
                                        return metrics.horizontalAdvance(QString::fromStdString(s));
                                    }),
                    option.rect);
    }

private:
    const TOutlineComboModel& model_;
};

} // namespace

// --- Combo box ---------------------------------------------------------------------

TqarnComboBox::TqarnComboBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new TItemHeightDelegate(this));
    // Changes the model makes are shown through Sync.
    model_.OnDisplay = [this] { Sync(); };
    // activated is emitted only for the user's choice, not for setCurrentIndex, so Sync's own
    // updates are not reported as user changes.
    connect(this, &QComboBox::activated, this, [this](int index) { model_.UserChanged(index); });
    model_.SetController(&BindController(this));
}

void TqarnComboBox::SetItems(const std::vector<std::string>& items) {
    model_.Items = items;
    const QSignalBlocker blocker(this);
    setEditable(model_.Editable());
    if (QLineEdit* edit = lineEdit()) {
        setInsertPolicy(QComboBox::NoInsert);
        // A MaxLength of zero or less means no limit.
        edit->setMaxLength(model_.MaxLength > 0 ? model_.MaxLength : kUnlimitedLength);
    }
    clear();
    for (const std::string& item : items)
        addItem(QString::fromStdString(item));
    // clear() left no current item, so Sync reselects the model's value.
    Sync();
}

void TqarnComboBox::TakeTypedText() {
    if (!isEditable())
        return;
    // MatchFixedString compares case-insensitively; text not in the list gives -1, which is
    // reported only when it differs from the model's value.
    const int typed = findText(currentText(), Qt::MatchFixedString);
    if (typed != model_.Value())
        model_.UserChanged(typed);
}

void TqarnComboBox::Sync() {
    const QSignalBlocker blocker(this);
    setCurrentIndex(model_.Value());
    setEnabled(model_.Enabled());
    // Without a tab stop the box takes focus neither by Tab nor by click.
    setFocusPolicy(model_.TabStop() ? Qt::StrongFocus : Qt::NoFocus);
    Paint(*this, model_.Color(), model_.FontColor());
}

void TqarnComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    model_.Enter();
}

void TqarnComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    model_.Exit();
}

void TqarnComboBox::keyPressEvent(QKeyEvent* event) {
    // Enter and Return go to the model and are not passed to QComboBox.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        model_.EnterKey();
        return;
    }
    QComboBox::keyPressEvent(event);
}

// --- Outline combo box ---------------------------------------------------------------

TqarnOutlineComboBox::TqarnOutlineComboBox(QWidget* parent)
    : QComboBox(parent), controller_(&BindController(this)) {
    setItemDelegate(new TOutlineDelegate(this, model_));
    // currentIndexChanged also fires for programmatic changes, so AddItem's setCurrentIndex and
    // Clear both reach the model.
    connect(this, &QComboBox::currentIndexChanged, this,
            [this](int index) { model_.SetItemIndex(index); });
}

bool TqarnOutlineComboBox::AddItem(const std::string& text, int level, const void* data) {
    // When the model refuses the item, the widget is left unchanged.
    if (!model_.AddItem(text, level, data))
        return false;
    addItem(QString::fromStdString(text));
    // The model decides which item is current after an add.
    setCurrentIndex(model_.ItemIndex());
    return true;
}

void TqarnOutlineComboBox::Clear() {
    model_.Clear();
    clear();
}

void TqarnOutlineComboBox::SetReadOnly(bool value) {
    // This model has no OnDisplay hook, so enabled state, focus and colours are copied here.
    model_.SetReadOnly(value, controller_);
    setEnabled(model_.Enabled());
    setFocusPolicy(model_.Enabled() ? Qt::StrongFocus : Qt::NoFocus);
    Paint(*this, model_.Color, model_.FontColor);
}

void TqarnOutlineComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The text is cleared so the style draws only the frame and arrow; the outline is drawn into
    // the edit field instead.
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect edit =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    DrawOutline(painter,
                model_.DrawItem(currentIndex(), ToRect(edit), true,
                                [&](const std::string& s) {
                                    return fontMetrics().horizontalAdvance(
                                        QString::fromStdString(s));
                                }),
                edit);
}

// --- Check box ---------------------------------------------------------------------

TqarnCheckBox::TqarnCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    BindController(this);
    // Tristate lets the grayed state be shown.
    setTristate(true);
    model_.OnDisplay = [this] { Sync(); };
    // The widget starts out showing the model's state.
    Sync();
}

void TqarnCheckBox::SetReadOnly(bool value) {
    model_.SetReadOnly(value);
    setEnabled(model_.Enabled());
    setFocusPolicy(model_.Enabled() ? Qt::StrongFocus : Qt::NoFocus);
}

void TqarnCheckBox::Sync() {
    const QSignalBlocker blocker(this); // clicks are not reported meanwhile
    setCheckState(model_.State() == cbChecked  ? Qt::Checked
                  : model_.State() == cbGrayed ? Qt::PartiallyChecked
                                               : Qt::Unchecked);
}

// Qt's own cycling is replaced: the model decides the next state, and the box shows it only when
// Sync runs.
void TqarnCheckBox::nextCheckState() {
    model_.Click();
}

void TqarnCheckBox::keyPressEvent(QKeyEvent* event) {
    // Auto-repeated Space presses are ignored, so holding the key acts once.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        model_.SpaceKey();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        model_.EnterKey();
        return;
    }
    QCheckBox::keyPressEvent(event);
}

void TqarnCheckBox::focusInEvent(QFocusEvent* event) {
    QCheckBox::focusInEvent(event);
    model_.Enter();
}

void TqarnCheckBox::focusOutEvent(QFocusEvent* event) {
    QCheckBox::focusOutEvent(event);
    model_.Exit();
}

} // namespace qarn
