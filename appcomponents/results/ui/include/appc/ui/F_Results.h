// The table of results window: a thin Qt view over TResultsFormModel, the
// entry routine that shows it modally, and the opener the application
// element uses. The window changes its height only (above its lowest
// height); the grids then stand as LayOutResultGrids places them.
#pragma once

#include "appc/ResultsForm.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace qarn {
class TEnhStringGrid;
}

namespace appc {

class TfrmResults : public QDialog {
public:
    TfrmResults(TResultsFormModel& model, TfrmResults* parentTable);

    TResultsFormModel& Model() { return model_; }
    qarn::TEnhStringGrid& Grid() { return *grid_; }
    QComboBox& PeriodCombo() { return *periodCombo_; }
    QComboBox& GroupCombo() { return *groupCombo_; }
    qarn::TEnhStringGrid& RemainderGrid() { return *remainder_; }
    qarn::TEnhStringGrid& TotalsGrid() { return *totals_; }
    // Shows the model's grids and choices.
    void ShowTable();
    // Copies the chosen rows to the clipboard and focuses the grid.
    void CopyToClipboard();
    // Opens the nested table of the current row.
    void ShowDetails();
    // Prints the table through the report setup form.
    void Print();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillChoices();
    // Places the grids by the resize rules (LayOutResultGrids) and sets the
    // column widths again.
    void LayOutGrids();
    // Columns with a heading get the view's width, the others none; the
    // other grids follow the results grid.
    void SetColumnWidths();
    static void ShowLine(qarn::TEnhStringGrid& grid, int row,
                         const std::vector<std::string>& cells);

    TResultsFormModel& model_;
    TfrmResults* parentTable_;
    bool firstActivation_ = true;
    bool filling_ = false;
    QComboBox* receiverCombo_;
    QComboBox* groupCombo_;
    QLabel* groupLabel_;
    QCheckBox* reductions_;
    QCheckBox* useGroups_;
    QLabel* periodLabel_;
    QComboBox* periodCombo_;
    QComboBox* sortCombo_;
    QSpinBox* decimals_;
    QSpinBox* nrRows_;
    QWidget* gridArea_;
    qarn::TEnhStringGrid* grid_;
    qarn::TEnhStringGrid* remainder_;
    qarn::TEnhStringGrid* totals_;
    // The rows that fit in the results grid.
    int visibleRows_ = 2;
};

// Shows the table of results of a model modally. Without a defined
// sub-period only the message is shown. Show is called with the window in
// place of its modal run, so that tests can script it.
void ShowTableOfResults(std::int32_t modelId, const std::vector<TResultsReceiverItem>& receivers,
                        std::int32_t groupId, TfrmResults* parentTable, bool allowGroupChoice,
                        std::uint16_t methodId);
// Replaces the modal run of the window (tests); empty restores it.
void SetResultsFormRunner(std::function<void(TfrmResults&)> runner);
// Lets the application element open the table of results.
void InstallResultsTable();

} // namespace appc
