// The maker's drop-down list, outline combo box and check box as Qt widgets
// over their models. The drop-down list's items are the font's text height +
// 2 high, following every change of the font.
#pragma once

#include "qarn/C_Check.h"
#include "qarn/C_Combo.h"
#include "qarn/C_Outln.h"

#include <QCheckBox>
#include <QComboBox>

namespace qarn {

class TqarnComboBox : public QComboBox {
public:
    // The form of parent must hold an entry-field controller (ENoControllerAssigned).
    explicit TqarnComboBox(QWidget* parent);
    TComboBoxModel& Model() { return model_; }
    // Shows items, in the model's style and with its edit length.
    void SetItems(const std::vector<std::string>& items);
    // In an edit part, the text typed picks the item it names (none when it
    // names none), as a pick from the list would.
    void TakeTypedText();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Sync();
    TComboBoxModel model_;
};

class TqarnOutlineComboBox : public QComboBox {
public:
    // The form of parent must hold an entry-field controller (ENoControllerAssigned).
    explicit TqarnOutlineComboBox(QWidget* parent);
    TOutlineComboModel& Model() { return model_; }
    bool AddItem(const std::string& text, int level, const void* data = nullptr);
    void Clear();
    void SetReadOnly(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyColors();
    TOutlineComboModel model_;
    TqarnController* controller_;
};

class TqarnCheckBox : public QCheckBox {
public:
    // The form of parent must hold an entry-field controller (ENoControllerAssigned).
    TqarnCheckBox(const QString& caption, QWidget* parent);
    TCheckBoxModel& Model() { return model_; }
    void SetReadOnly(bool value);

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Sync();
    TCheckBoxModel model_;
};

} // namespace qarn
