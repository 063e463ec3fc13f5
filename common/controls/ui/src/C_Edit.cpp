/*
 * Binds a QLineEdit to an edit model that owns the text, selection, read-only state and colors.
 * The model reaches the widget through the callbacks set in the constructor, and Sync copies the
 * model's state onto the widget. User input flows the other way: TakeSelection reports the
 * widget's selection before each key, paste or menu command, and UserEdited reports the resulting
 * text. Positions cross over as code-point counts while QLineEdit counts UTF-16 units, so two
 * helpers convert between them. The integer, double and string edits each supply their own model,
 * and the double edit also answers keypad decimal keys through its model.
 */
#include "qarn/ui/C_Edit.h"

#include "qarn/ui/qarnColor.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

namespace qarn {

namespace {
// Characters before units UTF-16 units of text.
int Characters(const QString& text, int units) {
    // The left part keeps whole surrogate pairs as two units. For "a😀b" and 3 units it holds 'a'
    // and both halves of the emoji, which gives 2 characters.
    return static_cast<int>(text.left(units).toUcs4().size());
}
// This is the reverse conversion: the UTF-16 length of the first characters code points, capped at
// the text's length. In "a😀b", 2 characters give 3 units.
int Units(const QString& text, int characters) {
    const QList<uint> ucs = text.toUcs4();
    return static_cast<int>(QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()),
                                              std::min<qsizetype>(characters, ucs.size()))
                                .size());
}
} // namespace

// BindController throws ENoControllerAssigned unless the parent's window already holds a
// controller, so EnsureController must have run on that window first.
TqarnCustomEdit::TqarnCustomEdit(QWidget* parent, std::unique_ptr<TCustomEditModel> model)
    : QLineEdit(parent), model_(std::move(model)) {
    model_->ScreenOriginOf = [this] {
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        return TPoint{origin.x(), origin.y()};
    };
    model_->ClientHeightOf = [this] { return height(); };
    model_->OnDisplay = [this] { Sync(); };
    model_->OnBeep = [] { QApplication::beep(); };
    setFrame(false);
    // textEdited fires only for user edits, and while Sync runs syncing_ keeps the model from
    // hearing its own text back.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!syncing_)
            model_->UserEdited(text.toStdString(), Characters(text, cursorPosition()));
    });
    model_->SetController(&BindController(this));
    model_->UpdateDisplay();
    Sync();
}

void TqarnCustomEdit::Sync() {
    syncing_ = true;
    const QString text = QString::fromStdString(model_->Text());
    // setText resets the cursor and the undo history, so it runs only when the text really
    // differs.
    if (text != QLineEdit::text())
        setText(text);
    if (model_->SelLength() > 0)
        setSelection(Units(text, model_->SelStart()), Units(text, model_->SelLength()));
    QLineEdit::setReadOnly(model_->ReadOnly());
    // Without a tab stop the edit can still take focus by a click.
    setFocusPolicy(model_->TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
    setAlignment(model_->ShowsRightJustified() ? Qt::AlignRight : Qt::AlignLeft);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, ToQColor(model_->Color()));
    colors.setColor(QPalette::Text, ToQColor(model_->FontColor()));
    setPalette(colors);
    syncing_ = false;
}

// Gives the model the widget's selection in characters, or an empty selection at the cursor when
// nothing is selected. The length is the difference of two character counts, so a surrogate pair
// inside the selection counts once.
void TqarnCustomEdit::TakeSelection() {
    const QString text = QLineEdit::text();
    if (hasSelectedText()) {
        const int start = selectionStart();
        model_->SetSelection(Characters(text, start),
                             Characters(text, start + selectionLength()) - Characters(text, start));
    } else {
        model_->SetSelection(Characters(text, cursorPosition()), 0);
    }
}

TKeyAnswer TqarnCustomEdit::AnswerKey(const QKeyEvent&, char32_t ch) {
    return model_->KeyChar(ch);
}

void TqarnCustomEdit::keyPressEvent(QKeyEvent* event) {
    // The model needs the current selection before it judges the key.
    TakeSelection();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        model_->KeyChar(kKeyEnter);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        model_->KeyChar(kKeyEscape);
        // Escape is ignored after the model sees it, so the event still reaches the parent, such
        // as a dialog.
        event->ignore();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteChecked();
        return;
    }
    const QList<uint> typed = event->text().toUcs4();
    // Anything that is not a single printable code point, or that is typed with Ctrl held, gets
    // QLineEdit's own handling, which covers navigation and shortcuts.
    if (typed.size() != 1 || typed[0] < 0x20 || (event->modifiers() & Qt::ControlModifier)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const TKeyAnswer answer = AnswerKey(*event, static_cast<char32_t>(typed[0]));
    // A key the model refuses is swallowed.
    if (!answer.Accept)
        return;
    // An unchanged character is inserted by QLineEdit, whose textEdited signal then reports the
    // edit. A replacement character is inserted here and reported directly.
    if (answer.Char == typed[0]) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    insert(QString::fromUcs4(&answer.Char, 1));
    model_->UserEdited(QLineEdit::text().toStdString(),
                       Characters(QLineEdit::text(), cursorPosition()));
}

// The model judges the clipboard text before anything is pasted. When there is no text or the
// model refuses it, a beep sounds only if the controller asks for one.
void TqarnCustomEdit::PasteChecked() {
    TakeSelection();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (mime && mime->hasText() && model_->AcceptPaste(mime->text().toStdString())) {
        paste();
        model_->UserEdited(QLineEdit::text().toStdString(),
                           Characters(QLineEdit::text(), cursorPosition()));
    } else if (model_->Controller() && model_->Controller()->BeepOnError) {
        QApplication::beep();
    }
}

void TqarnCustomEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    model_->Enter();
}

void TqarnCustomEdit::focusOutEvent(QFocusEvent* event) {
    const QWidget* receiver = QApplication::focusWidget();
    // The widget that now holds focus may carry a qarnSkipValidation property. Its value goes to
    // the model's Exit before the base handler runs.
    model_->Exit(receiver && receiver->property("qarnSkipValidation").toBool());
    QLineEdit::focusOutEvent(event);
}

void TqarnCustomEdit::contextMenuEvent(QContextMenuEvent* event) {
    TakeSelection();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    QMenu menu(this);
    // The model lists the items, given whether the clipboard holds text, and a caption of "-"
    // becomes a separator.
    for (const TEditMenuItem& item : model_->ContextMenu(mime && mime->hasText())) {
        if (item.Caption == "-") {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(item.Caption));
        action->setEnabled(item.Enabled);
        connect(action, &QAction::triggered, this, [this, command = item.Command] {
            switch (command) {
            // Restore and SelectAll are left to the model. Cut and delete are done by QLineEdit,
            // and the resulting text is reported afterwards.
            case TEditCommand::Restore:
            case TEditCommand::SelectAll:
                model_->Command(command);
                break;
            case TEditCommand::Cut:
                cut();
                model_->UserEdited(QLineEdit::text().toStdString(), model_->SelStart());
                break;
            case TEditCommand::Delete:
                del();
                model_->UserEdited(QLineEdit::text().toStdString(), model_->SelStart());
                break;
            case TEditCommand::Copy:
                copy();
                break;
            case TEditCommand::Paste:
                PasteChecked();
                break;
            }
        });
    }
    menu.exec(event->globalPos());
}

TqarnIntegerEdit::TqarnIntegerEdit(QWidget* parent)
    : TqarnCustomEdit(parent, std::make_unique<TIntegerEditModel>()) {}

TqarnDoubleEdit::TqarnDoubleEdit(QWidget* parent)
    : TqarnCustomEdit(parent, std::make_unique<TDoubleEditModel>()) {}

TKeyAnswer TqarnDoubleEdit::AnswerKey(const QKeyEvent& event, char32_t ch) {
    // A keypad period or comma answers with the model's KeypadDecimal result instead of the typed
    // character.
    if ((event.modifiers() & Qt::KeypadModifier) &&
        (event.key() == Qt::Key_Period || event.key() == Qt::Key_Comma))
        return Edit().KeypadDecimal();
    return TqarnCustomEdit::AnswerKey(event, ch);
}

TqarnStringEdit::TqarnStringEdit(QWidget* parent)
    : TqarnCustomEdit(parent, std::make_unique<TStringEditModel>()) {}

} // namespace qarn
