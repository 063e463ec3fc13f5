// The maker's drop-down list without a toolkit: it edits an item index, takes
// the controller's read-only and multi-edit colours, and edits one field of
// several items at once through a multi-value list.
#pragma once

#include "qarn/C_QARN.h"
#include "qarn/L_MEList.h"

#include <functional>
#include <string>
#include <vector>

namespace qarn {

// How a combo box takes its text: typed into an edit part (drop-down,
// simple) or only picked from the list (drop-down list, owner-drawn).
enum TComboStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboBoxModel {
public:
    TComboBoxModel();

    void SetController(TqarnController* controller);
    std::vector<std::string> Items;
    TComboStyle Style = csDropDownList;
    // The characters the edit part takes; 0: no limit.
    int MaxLength = 0;
    bool Editable() const { return Style == csDropDown || Style == csSimple; }

    // The item index; -1 for none.
    int Value() const { return itemIndex_; }
    // Ignored while MultiValues holds values.
    void SetValue(int index);
    bool Focused() const { return focused_; }

    bool ReadOnly() const { return readOnly_; }
    // A read-only combo box is disabled and skipped by tabbing.
    void SetReadOnly(bool value);
    bool Enabled() const { return !readOnly_; }
    bool TabStop() const { return !readOnly_; }
    TColor NormalColor = clWindow;
    TColor NormalFontColor = clWindowText;
    TColor Color() const { return color_; }
    TColor FontColor() const { return fontColor_; }
    // The height of a list item for a font whose text is textHeight high.
    static int ItemHeightFor(int textHeight) { return textHeight + 2; }

    TMEIntegers MultiValues;

    void Enter();
    void Exit();
    // The user picked index.
    void UserChanged(int index);
    // Enter commits the shown item; the key itself goes no further.
    void EnterKey();

    // After any change of the item index or the colours.
    std::function<void()> OnDisplay;

private:
    void Refresh();
    void SetColors(TColor color, TColor fontColor);

    TqarnController* controller_ = nullptr;
    int itemIndex_ = -1;
    bool focused_ = false;
    bool readOnly_ = false;
    TColor color_ = clWindow;
    TColor fontColor_ = clWindowText;
};

} // namespace qarn
