// The maker's integer, double and string edits as Qt line edits over the
// edit models: keys go through the model's filter, the text, selection and
// colours follow the model, and the controller validates the model. An edit
// is left without validation when the widget taking the focus carries the Qt
// property "qarnSkipValidation" (a Cancel button).
#pragma once

#include "qarn/C_Edit.h"
#include "qarn/ui/C_QARN.h"

#include <QLineEdit>

#include <memory>

namespace qarn {

class TqarnCustomEdit : public QLineEdit, public TEntryFieldWidget {
public:
    TEntryField& EntryField() override { return *model_; }
    TCustomEditModel& Model() { return *model_; }

protected:
    // The form of parent must hold an entry-field controller (ENoControllerAssigned).
    TqarnCustomEdit(QWidget* parent, std::unique_ptr<TCustomEditModel> model);

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The model's answer to a typed key, before the line edit takes it.
    virtual TKeyAnswer AnswerKey(const QKeyEvent& event, char32_t ch);

private:
    void Sync();
    void TakeSelection();
    void PasteChecked();

    std::unique_ptr<TCustomEditModel> model_;
    bool syncing_ = false;
};

class TqarnIntegerEdit : public TqarnCustomEdit {
public:
    explicit TqarnIntegerEdit(QWidget* parent);
    TIntegerEditModel& Edit() { return static_cast<TIntegerEditModel&>(Model()); }
};

class TqarnDoubleEdit : public TqarnCustomEdit {
public:
    explicit TqarnDoubleEdit(QWidget* parent);
    TDoubleEditModel& Edit() { return static_cast<TDoubleEditModel&>(Model()); }

protected:
    TKeyAnswer AnswerKey(const QKeyEvent& event, char32_t ch) override;
};

class TqarnStringEdit : public TqarnCustomEdit {
public:
    explicit TqarnStringEdit(QWidget* parent);
    TStringEditModel& Edit() { return static_cast<TStringEditModel&>(Model()); }
};

} // namespace qarn
