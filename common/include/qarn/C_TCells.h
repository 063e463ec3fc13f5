// The cell components of the maker's table without a toolkit: integer,
// double and string entry cells (edited by the maker's edits), the check-box
// cell, the combo-box cell (edited by the maker's drop-down list), the bitmap
// cell and the heading cell. Each paints its column's cells from their
// contents, loads its editor from the active cell's contents and stores the
// edited value back.
#pragma once

#include "qarn/C_Check.h"
#include "qarn/C_Combo.h"
#include "qarn/C_Edit.h"
#include "qarn/C_Table.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qarn {

// The integer, double and string cells: an edit of the maker over the cell.
class TqarnTCEntryCell : public TqarnTableCell {
public:
    bool HasContentsKind() const override { return true; }
    bool ReadOnly() const override { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }

    // Loads editor (its multi-values emptied, then the contents' values or
    // value) and gives it the cell's bounds and empty value.
    virtual void StartEditing(TCustomEditModel& editor, TqarnBaseCellContents& contents) const = 0;
    // Stops the edit; with save the editor validates its text first and a
    // refused text leaves the contents as they were and answers false (the
    // edit goes on).
    bool StopEditing(bool save, TCustomEditModel& editor, TqarnBaseCellContents& contents) const;

protected:
    virtual void SaveEditedData(TCustomEditModel& editor,
                                TqarnBaseCellContents& contents) const = 0;

private:
    bool readOnly_ = false;
};

class TqarnTCIntegerEdit : public TqarnTCEntryCell {
public:
    TCellContentsKind ContentsKind() const override { return TCellContentsKind::Integer; }
    std::int32_t MinValue = -2147483647;
    std::int32_t MaxValue = 2147483647;
    std::int32_t EmptyValue = 0;
    std::string EmptyString;

    std::string CellText(const TqarnBaseCellContents& contents) const override;
    void StartEditing(TCustomEditModel& editor, TqarnBaseCellContents& contents) const override;

protected:
    void SaveEditedData(TCustomEditModel& editor, TqarnBaseCellContents& contents) const override;
};

class TqarnTCDoubleEdit : public TqarnTCEntryCell {
public:
    TCellContentsKind ContentsKind() const override { return TCellContentsKind::Double; }
    // A bound of exactly 0 is kept as 1e-5; one within 1e-5 of 0 reads back as 0.
    double MinValue() const;
    void SetMinValue(double value);
    double MaxValue() const;
    void SetMaxValue(double value);
    double EmptyValue = 0;
    std::string EmptyString;
    int NumberOfDecimals = 2;

    std::string CellText(const TqarnBaseCellContents& contents) const override;
    void StartEditing(TCustomEditModel& editor, TqarnBaseCellContents& contents) const override;

protected:
    void SaveEditedData(TCustomEditModel& editor, TqarnBaseCellContents& contents) const override;

private:
    std::string TextOf(double value) const;
    double minValue_ = -1.7e308;
    double maxValue_ = 1.7e308;
};

class TqarnTCStringEdit : public TqarnTCEntryCell {
public:
    TCellContentsKind ContentsKind() const override { return TCellContentsKind::String; }
    // In characters.
    int MaxLength = 200;
    TSimpleMask SimpleMask = smAnyChar;

    std::string CellText(const TqarnBaseCellContents& contents) const override;
    void StartEditing(TCustomEditModel& editor, TqarnBaseCellContents& contents) const override;

protected:
    // The stored text is cut to MaxLength characters.
    void SaveEditedData(TCustomEditModel& editor, TqarnBaseCellContents& contents) const override;
};

class TqarnTCCheckBox : public TqarnTableCell {
public:
    bool HasContentsKind() const override { return true; }
    TCellContentsKind ContentsKind() const override { return TCellContentsKind::Boolean; }
    bool ReadOnly() const override { return ReadOnlyAccess; }
    bool ReadOnlyAccess = false;

    // The state the editor starts in: checked for True, unchecked for False,
    // grayed for differing multi-values (the user has not chosen yet).
    TCheckBoxState StartEditing(TqarnBaseCellContents& contents);
    // A click on the editor; the grayed state is not offered while editing.
    static TCheckBoxState Click(TCheckBoxState state) {
        return state == cbChecked ? cbUnchecked : cbChecked;
    }
    // Always saves: checked or unchecked goes into the value or every
    // multi-value; a grayed editor stores nothing.
    void StopEditing(TCheckBoxState editor, TqarnBaseCellContents& contents);
    // The state painted for a cell that is not being edited.
    TCheckBoxState PaintState(const TqarnBaseCellContents* contents) const;
    // Off while a cell is being edited.
    bool AllowGrayed() const { return editingRow_ < 0; }
    std::string CellText(const TqarnBaseCellContents&) const override { return {}; }

private:
    int editingRow_ = -1;
};

class TqarnTCComboBox : public TqarnTableCell {
public:
    bool HasContentsKind() const override { return true; }
    TCellContentsKind ContentsKind() const override { return TCellContentsKind::Integer; }
    std::vector<std::string> Items;
    TComboStyle Style = csDropDownList;
    // The items in alphabetical order (without regard to case); the value
    // indexes that order, in the editor and in the painted text alike.
    bool Sorted = false;
    int DropDownCount = 8;
    // The characters the editor's edit part takes; 0: no limit.
    int MaxLength = 0;
    // The items of one row and column, in place of items.
    std::function<void(TqarnTCComboBox& sender, int row, std::vector<std::string>& items, int col)>
        OnGetRunTimeItems;

    // The items shown for a cell.
    std::vector<std::string> ItemsFor(int row, int col);
    // Gives editor the cell's items, style and length, and the contents' value.
    void StartEditing(TComboBoxModel& editor, TqarnBaseCellContents& contents);
    // Every change of the editor, and Enter, mark the edit changed.
    void EditorChanged() { changed_ = true; }
    void SaveEditedData(const TComboBoxModel& editor, TqarnBaseCellContents& contents) const;
    // The index painted: the value, the first of equal multi-values, -1 for differing ones.
    static int PaintIndex(const TqarnBaseCellContents& contents);
    // The item text at the index painted.
    std::string CellText(const TqarnBaseCellContents& contents) const override;

private:
    bool changed_ = false;
    bool editorModified_ = false;
};

class TqarnTCBitMap : public TqarnTableCell {
public:
    bool HasContentsKind() const override { return true; }
    TCellContentsKind ContentsKind() const override { return TCellContentsKind::Bitmap; }
    // Null without contents.
    static const TCellGraphic* BitmapOf(const TqarnBaseCellContents* contents);
    std::string CellText(const TqarnBaseCellContents&) const override { return {}; }
};

// Paints the locked cells with the text of their contents; no column holds it.
class TqarnTCColHead : public TqarnTableCell {};

} // namespace qarn
