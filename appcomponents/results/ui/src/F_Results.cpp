/*
 * Shows a TResultsFormModel in a Qt dialog. The constructor builds the choice widgets, three grids
 * (results, remainder line, totals line) and the buttons, and connects each widget to a model
 * call. When the model refreshes, TShownResultsModel calls ShowTable, which refills the choices
 * under the filling_ flag, fills the grids from the model's TResultGrid and then lays them out.
 * ShowTableOfResults builds the model, stops with a message if no period is defined, then runs the
 * form modally or through the test runner. Details calls ShowTableOfResults again with this window
 * as parent, which gives nested tables whose models are linked to this model.
 */
#include "appc/ui/F_Results.h"

#include "appc/OutlineDraw.h"
#include "appc/Report.h"
#include "morvane/DB_WRAP.h"
#include "morvane/ZTaElement.h"
#include "plat/Exceptions.h"
#include "plat/Text.h"
#include "qarn/L_Busy.h"
#include "qarn/L_GridCopy.h"
#include "qarn/L_Identity.h"
#include "qarn/L_MsgDlg.h"
#include "qarn/L_Screen.h"
#include "qarn/ui/Enhgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace appc {

namespace {

// The same help context is given to the Help button and to the printed report.
constexpr int kResultsHelpContext = 1280;

// The model's texts are Cp1252 bytes; they are turned into UTF-8 before Qt gets them, and Print
// turns the group text back the other way.
QString FromCp1252(const std::string& text) {
    return QString::fromStdString(plat::Cp1252ToUtf8(text));
}

// The model of a shown window: a refill shows the table.
class TShownResultsModel final : public TResultsFormModel {
public:
    using TResultsFormModel::TResultsFormModel;
    // Set by ShowTableOfResults only between building the window and Finish, so a refresh outside
    // that span draws nothing.
    TfrmResults* Form = nullptr;

protected:
    void Refresh() override {
        if (Form)
            Form->ShowTable();
    }
};

// A spin box whose steps follow a rule of the window.
class TRuleSpinBox final : public QSpinBox {
public:
    TRuleSpinBox(QWidget* parent, std::function<int(int value, bool up)> rule)
        : QSpinBox(parent), rule_(std::move(rule)) {}
    // Only the direction is passed on: a step of any size moves by one rule step, so the rule
    // alone decides wrapping and clamping.
    void stepBy(int steps) override { setValue(rule_(value(), steps > 0)); }

protected:
    // Both arrows stay enabled at the range ends, because the rows rule wraps from 0 down to the
    // last count, which a plain spin box at its minimum would not allow.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    std::function<int(int, bool)> rule_;
};

// Draws the group combo box's items as an outline; the level of an item is
// its user role.
class TOutlineItemDelegate final : public QStyledItemDelegate {
public:
    explicit TOutlineItemDelegate(QComboBox& combo) : QStyledItemDelegate(&combo), combo_(combo) {}
    // All item texts and levels are gathered on each paint because PlanOutlineItem needs the
    // neighbouring items to draw the outline lines; right and bottom are passed one past the
    // rect's last pixel.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        std::vector<std::string> texts;
        std::vector<int> levels;
        for (int i = 0; i < combo_.count(); ++i) {
            texts.push_back(combo_.itemText(i).toStdString());
            levels.push_back(combo_.itemData(i).toInt());
        }
        const QRect rect = option.rect;
        const QFontMetrics metrics(option.font);
        const TOutlineItemPlan plan =
            PlanOutlineItem(texts, levels, index.row(), rect.height(),
                            {rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1}, false,
                            [&metrics](const std::string& text) {
                                return metrics.horizontalAdvance(QString::fromStdString(text));
                            });
        // When the plan says not to draw, the item stays unpainted, with no background either.
        if (!plan.Draw)
            return;
        painter->save();
        painter->fillRect(rect, option.state & QStyle::State_Selected ? option.palette.highlight()
                                                                      : option.palette.base());
        painter->setPen(QPen(QColor(QRgb(kOutlineLineColour)), 1));
        for (const TOutlineLine& line : plan.Lines)
            painter->drawLine(line.X1, line.Y1, line.X2, line.Y2);
        painter->setPen(option.state & QStyle::State_Selected
                            ? option.palette.highlightedText().color()
                            : option.palette.text().color());
        painter->drawText(QRect(plan.TextX, rect.top(), rect.right() - plan.TextX, rect.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(plan.Text));
        painter->restore();
    }

private:
    QComboBox& combo_;
};

// A function-local static; while it is empty ShowTableOfResults runs the window with exec.
std::function<void(TfrmResults&)>& Runner() {
    static std::function<void(TfrmResults&)> runner;
    return runner;
}

// Starts at 2 rows by 3 columns; ShowTable sets the real counts. A one-line grid has no scroll bar
// and is one row high plus 4 pixels for its frame.
qarn::TEnhStringGrid* MakeGrid(QWidget* parent, bool scrolls) {
    auto* grid = new qarn::TEnhStringGrid(2, 3, parent);
    grid->verticalHeader()->setDefaultSectionSize(qarn::ScaleToScreen(21));
    // No fixed columns; the results grid's heading is its one fixed row.
    grid->Model().FixedCols = 0;
    grid->SetFixedCols(0);
    grid->Model().FixedRows = scrolls ? 1 : 0;
    grid->SetFixedRows(scrolls ? 1 : 0);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!scrolls) {
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setFixedHeight(grid->verticalHeader()->defaultSectionSize() + 4);
    }
    return grid;
}

} // namespace

// The dialog has no Qt parent, even when nested; the parent table only places it (showEvent) and
// links the models.
TfrmResults::TfrmResults(TResultsFormModel& model, TfrmResults* parentTable)
    : QDialog(nullptr), model_(model), parentTable_(parentTable) {
    setWindowTitle("Table Of Results");
    auto* layout = new QVBoxLayout(this);
    auto* frames = new QHBoxLayout();
    auto* left = new QGridLayout();
    receiverCombo_ = new QComboBox(this);
    receiverCombo_->setMaxVisibleItems(10);
    groupCombo_ = new QComboBox(this);
    groupCombo_->setMaxVisibleItems(15);
    groupCombo_->setItemDelegate(new TOutlineItemDelegate(*groupCombo_));
    groupLabel_ = new QLabel(this);
    reductions_ = new QCheckBox("Including group reductions", this);
    useGroups_ = new QCheckBox("Use groups", this);
    useGroups_->setChecked(true);
    auto* receiverLabel = new QLabel("Receiver point:", this);
    left->addWidget(receiverLabel, 0, 0);
    left->addWidget(receiverCombo_, 0, 1);
    left->addWidget(new QLabel("Result of group:", this), 1, 0);
    left->addWidget(groupCombo_, 1, 1);
    left->addWidget(groupLabel_, 1, 1);
    left->addWidget(reductions_, 2, 0, 1, 2);
    left->addWidget(useGroups_, 3, 0, 1, 2);
    auto* right = new QGridLayout();
    periodCombo_ = new QComboBox(this);
    sortCombo_ = new QComboBox(this);
    sortCombo_->setMaxVisibleItems(15);
    decimals_ = new TRuleSpinBox(this, SpinDecimals);
    decimals_->setRange(0, 2);
    nrRows_ = new TRuleSpinBox(
        this, [this](int value, bool up) { return SpinNrRows(value, model_.RowCount(), up); });
    // 0 is shown by its special text, the "(all)" of NrRowsText, and means no row limit.
    nrRows_->setRange(0, 2147483647);
    nrRows_->setSpecialValueText(QString::fromStdString(NrRowsText(0)));
    auto* nrRowsLabel = new QLabel("Number of rows:", this);
    periodLabel_ = new QLabel("Display period: ", this);
    right->addWidget(periodLabel_, 0, 0);
    right->addWidget(periodCombo_, 0, 1);
    right->addWidget(new QLabel("Sort list by:", this), 1, 0);
    right->addWidget(sortCombo_, 1, 1);
    right->addWidget(new QLabel("Number of decimals:", this), 2, 0);
    right->addWidget(decimals_, 2, 1);
    right->addWidget(nrRowsLabel, 3, 0);
    right->addWidget(nrRows_, 3, 1);
    frames->addLayout(left);
    frames->addLayout(right);
    layout->setSpacing(0);
    layout->addLayout(frames);
    // The grids stand where the resize rules put them (LayOutGrids).
    gridArea_ = new QWidget(this);
    grid_ = MakeGrid(gridArea_, true);
    remainder_ = MakeGrid(gridArea_, false);
    totals_ = MakeGrid(gridArea_, false);
    layout->addSpacing(qarn::ScaleToScreen(8));
    layout->addWidget(gridArea_, 1);
    layout->addSpacing(qarn::ScaleToScreen(8));
    auto* buttons = new QHBoxLayout();
    auto* print = new QPushButton("&Print...", this);
    auto* details = new QPushButton("Details...", this);
    details->setDefault(true);
    auto* close = new QPushButton("Close", this);
    auto* help = new QPushButton("Help", this);
    buttons->addWidget(print);
    buttons->addStretch();
    buttons->addWidget(details);
    buttons->addWidget(close);
    buttons->addWidget(help);
    layout->addLayout(buttons);

    // Without receivers there is nothing to choose and no row limit to set, so those widgets are
    // hidden.
    const bool hasReceiver = !model_.Receivers().empty();
    receiverCombo_->setVisible(hasReceiver);
    receiverLabel->setVisible(hasReceiver);
    useGroups_->setVisible(hasReceiver);
    nrRowsLabel->setVisible(hasReceiver);
    nrRows_->setVisible(hasReceiver);
    for (const TResultsReceiverItem& item : model_.Receivers())
        receiverCombo_->addItem(FromCp1252(item.Text));
    groupLabel_->setVisible(parentTable_ != nullptr);
    groupCombo_->setVisible(parentTable_ == nullptr);

    // activated fires only on a user's choice, so refilling the combos in FillChoices does not
    // call the model back.
    connect(receiverCombo_, &QComboBox::activated, this,
            [this](int index) { model_.ChooseReceiver(index); });
    connect(groupCombo_, &QComboBox::activated, this,
            [this](int index) { model_.ChooseGroup(index); });
    connect(periodCombo_, &QComboBox::activated, this,
            [this](int index) { model_.ChoosePeriod(index); });
    connect(sortCombo_, &QComboBox::activated, this,
            [this](int index) { model_.ChooseSort(index); });
    for (QCheckBox* box : {reductions_, useGroups_})
        connect(box, &QCheckBox::clicked, this,
                [this] { model_.SetGroupReductions(reductions_->isChecked()); });
    // setValue in FillChoices emits valueChanged; filling_ keeps these values, which came from the
    // model, from being sent back to it while the table is filled.
    connect(decimals_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!filling_)
            model_.SetDecimals(value);
    });
    connect(nrRows_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!filling_)
            model_.SetNrRows(value);
    });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { ShowDetails(); });
    connect(details, &QPushButton::clicked, this, [this] { ShowDetails(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(print, &QPushButton::clicked, this, [this] { Print(); });
    connect(help, &QPushButton::clicked, this,
            [] { qarn::HostApplicationHost().ShowHelp("", kResultsHelpContext); });

    // Resizable in height only, above its lowest height.
    adjustSize();
    layout->activate();
    setFixedWidth(ResultsWindowWidth(width(), right->geometry().right()));
    setMinimumHeight(ResultsWindowMinHeight());
}

// Rebuilt on each ShowTable, because the period, sort and group lists can change with the view;
// each sort item carries its sort key as item data.
void TfrmResults::FillChoices() {
    periodCombo_->clear();
    for (const std::string& text : model_.PeriodChoices().Texts)
        periodCombo_->addItem(FromCp1252(text));
    periodCombo_->setCurrentIndex(model_.PeriodIndex());
    // A method of type 0 shows all periods only.
    const bool choosesPeriod = model_.MethodType() != 0;
    periodCombo_->setVisible(choosesPeriod);
    periodLabel_->setVisible(choosesPeriod);
    sortCombo_->clear();
    for (const auto& [text, key] : model_.SortItems())
        sortCombo_->addItem(FromCp1252(text), key);
    sortCombo_->setCurrentIndex(model_.SortIndex());
    groupCombo_->clear();
    // The group level goes into the item data, where TOutlineItemDelegate reads it to draw the
    // outline.
    for (const TResultsGroupItem& group : model_.Groups())
        groupCombo_->addItem(FromCp1252(group.Name), group.Level);
    groupCombo_->setCurrentIndex(model_.GroupIndex());
    groupCombo_->setEnabled(model_.AllowGroupChoice());
    groupLabel_->setText(FromCp1252(model_.GroupName()));
    receiverCombo_->setCurrentIndex(model_.ReceiverIndex());
    reductions_->setChecked(model_.GroupReductions());
    decimals_->setValue(model_.Decimals());
    nrRows_->setValue(model_.NrRows());
}

// SetCells takes the column first. Columns 0 and 1 (identification and description) keep the
// default alignment; the value columns from 2 on are right-aligned.
void TfrmResults::ShowLine(qarn::TEnhStringGrid& grid, int row,
                           const std::vector<std::string>& cells) {
    for (int col = 0; col < static_cast<int>(cells.size()); ++col) {
        grid.SetCells(col, row, plat::Cp1252ToUtf8(cells[static_cast<std::size_t>(col)]));
        if (col >= 2)
            grid.item(row, col)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
}

// The row count is at least visibleRows_, so a short table still fills the grid with empty rows;
// clearContents drops the old cells beyond the new ones. The lines' visibility must be set before
// LayOutGrids, which counts a hidden line as height 0.
void TfrmResults::ShowTable() {
    filling_ = true;
    FillChoices();
    const TResultGrid& table = model_.Grid();
    const int cols = static_cast<int>(table.Columns.Headings.size());
    for (qarn::TEnhStringGrid* grid : {grid_, remainder_, totals_})
        grid->SetColCount(cols);
    grid_->SetRowCount(std::max(static_cast<int>(table.Cells.size()), visibleRows_));
    grid_->clearContents();
    for (int row = 0; row < static_cast<int>(table.Cells.size()); ++row)
        ShowLine(*grid_, row, table.Cells[static_cast<std::size_t>(row)]);
    remainder_->SetRowCount(1);
    remainder_->clearContents();
    remainder_->setVisible(!table.Remainder.empty());
    if (!table.Remainder.empty())
        ShowLine(*remainder_, 0, table.Remainder);
    totals_->SetRowCount(1);
    totals_->clearContents();
    totals_->setVisible(!table.Totals.empty());
    if (!table.Totals.empty())
        ShowLine(*totals_, 0, table.Totals);
    LayOutGrids();
    filling_ = false;
}

// Row counts and the line positions come from LayOutResultGrids; visibleRows_ is stored for the
// next ShowTable.
void TfrmResults::LayOutGrids() {
    const int lines = static_cast<int>(model_.Grid().Cells.size());
    const TResultGridsLayout placed =
        LayOutResultGrids(gridArea_->height(), grid_->verticalHeader()->defaultSectionSize(),
                          remainder_->isHidden() ? 0 : remainder_->height(),
                          totals_->isHidden() ? 0 : totals_->height(), lines);
    visibleRows_ = placed.VisibleRows;
    const int width = gridArea_->width();
    grid_->setGeometry(0, 0, width, placed.GridHeight);
    grid_->SetRowCount(placed.RowCount);
    // The lines under the grid end where its rows end.
    const int lineWidth =
        width - (lines > placed.VisibleRows ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0);
    remainder_->setGeometry(0, placed.RemainderTop, lineWidth, remainder_->height());
    totals_->setGeometry(0, placed.TotalsTop, lineWidth, totals_->height());
    SetColumnWidths();
}

// Example: a 500-pixel viewport with seven headed columns of 55 and one empty heading gives 385
// and a spare of 115, so column 0 gets 57 more and column 1 gets 58.
void TfrmResults::SetColumnWidths() {
    const std::vector<std::string>& headings = model_.Grid().Columns.Headings;
    std::vector<int> widths;
    int total = 0;
    for (const std::string& heading : headings) {
        widths.push_back(heading.empty() ? 0 : model_.Grid().Columns.Width);
        total += widths.back();
    }
    // Half of the spare width goes to the first column, the rest to the
    // second.
    const int spare = grid_->viewport()->width() - total;
    if (spare > 0 && widths.size() >= 2) {
        widths[0] += spare / 2;
        widths[1] += spare - spare / 2;
    }
    for (int col = 0; col < static_cast<int>(widths.size()); ++col)
        for (qarn::TEnhStringGrid* grid : {grid_, remainder_, totals_}) {
            grid->setColumnWidth(col, widths[static_cast<std::size_t>(col)]);
            // A zero-width column is also hidden, for example the column with an empty heading in
            // the all-periods view.
            grid->setColumnHidden(col, widths[static_cast<std::size_t>(col)] == 0);
        }
}

// Activating the layout first gives gridArea_ its new size before the grids are placed in it.
void TfrmResults::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The layout has placed the grid area by now.
    layout()->activate();
    LayOutGrids();
}

// Top and Bottom are set only for a rectangle of more than one cell that takes in column 1;
// otherwise they keep their defaults. Whole rows are gathered from row 1 on, since row 0 is the
// heading.
void TfrmResults::CopyToClipboard() {
    const qarn::TEnhStringGridModel& grid = grid_->Model();
    TGridSelection selection;
    selection.Current = grid.Row();
    const qarn::TGridRect rect = grid.Selection();
    const bool manyCells = rect.Left != rect.Right || rect.Top != rect.Bottom;
    if (manyCells && rect.Left <= 1 && rect.Right >= 1) {
        selection.Top = rect.Top;
        selection.Bottom = rect.Bottom;
    }
    for (int row = 1; row < grid.RowCount(); ++row)
        if (grid.IsRowSelected(row))
            selection.WholeRows.push_back(row);
    qarn::PutGridTextOnClipboard(plat::Cp1252ToUtf8(model_.CopyText(selection)));
    grid_->setFocus();
}

// The grid row minus 1 indexes rows->Rows, because grid row 0 is the heading; Cells includes the
// heading, so the valid indexes run up to Cells.size() - 2. Example: 3 cells allow rows 0 and 1.
void TfrmResults::ShowDetails() {
    const TResultRows* rows = model_.Rows();
    const int row = grid_->Model().Row() - 1;
    if (!rows || row < 0 || row >= static_cast<int>(model_.Grid().Cells.size()) - 1)
        return;
    const TSourceResult& result = rows->Rows[static_cast<std::size_t>(row)];
    std::vector<TResultsReceiverItem> receivers;
    std::int32_t groupId = model_.GroupId();
    // A group row passes the current receiver if one is chosen; a receiver row builds its own
    // receiver item from its ids and its identification and description.
    if (result.RowKind == rkGroup) {
        // The group's table at the current receiver.
        if (model_.ReceiverIndex() >= 0)
            receivers.push_back(
                model_.Receivers()[static_cast<std::size_t>(model_.ReceiverIndex())]);
        groupId = result.ItemId; // a group row holds its group in ItemId
    } else if (result.RowKind == rkReceiver) {
        receivers.push_back(
            {{result.ItemId, result.GroupId}, result.Identification + " - " + result.Description});
    } else {
        // A source opens its item editor in a model window; this program
        // shows none.
        return;
    }
    // Passing this makes the nested model take this model as parent, so a period chosen in it
    // reaches this table too.
    ShowTableOfResults(model_.ModelId(), receivers, groupId, this, model_.AllowGroupChoice(),
                       model_.MethodId());
}

// The busy guard lasts through the whole report run; without an open database the report gets an
// empty folder.
void TfrmResults::Print() {
    const qarn::TBusyGuard busy;
    const std::filesystem::path folder =
        morvane::Database51 ? morvane::Database51->GetProjectPath() : std::filesystem::path();
    TZantorReport report(model_.ModelId(), folder, windowTitle().toStdString(),
                         kResultsHelpContext);
    // A nested table shows its group in the label, a top-level one in the combo.
    const QString group = parentTable_ ? groupLabel_->text() : groupCombo_->currentText();
    model_.PrepareReport(report, plat::Utf8ToCp1252(group.toStdString()));
    report.Execute(kReportCanPrint | kReportCanPreview);
}

void TfrmResults::keyPressEvent(QKeyEvent* event) {
    // Ctrl+C and Ctrl+Insert copy; every other key goes to QDialog.
    const bool copy = event->modifiers() & Qt::ControlModifier &&
                      (event->key() == Qt::Key_C || event->key() == Qt::Key_Insert);
    if (copy) {
        CopyToClipboard();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmResults::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only on the first show does a nested window move to 15 pixels right of and below its parent;
    // later shows keep where the user put it.
    if (firstActivation_ && parentTable_)
        move(parentTable_->pos() + QPoint(15, 15));
    firstActivation_ = false;
}

void ShowTableOfResults(std::int32_t modelId, const std::vector<TResultsReceiverItem>& receivers,
                        std::int32_t groupId, TfrmResults* parentTable, bool allowGroupChoice,
                        std::uint16_t methodId) {
    // The status line is needed by the model, so without an open database nothing is built.
    morvane::TStatusLineAbstract* status =
        morvane::Database51 ? morvane::Database51->StatusLine() : nullptr;
    if (!status)
        throw plat::Exception("No project is open");
    TShownResultsModel model(modelId, receivers, groupId,
                             parentTable ? &parentTable->Model() : nullptr, allowGroupChoice,
                             methodId, *status);
    // The form is not built and the model is never run.
    if (!model.HasPeriods()) {
        qarn::MessageStr("2|Table of Results|OK||No periods defined, cannot show results");
        return;
    }
    TfrmResults form(model, parentTable);
    // Form is set before Run, so the refresh Run causes fills the window; it is cleared before
    // Finish, so a refresh during Finish draws nothing.
    model.Form = &form;
    model.Run();
    if (Runner())
        Runner()(form);
    else
        form.exec();
    model.Form = nullptr;
    model.Finish();
}

void SetResultsFormRunner(std::function<void(TfrmResults&)> runner) {
    Runner() = std::move(runner);
}

// The opener starts a top-level table: group 0, no parent and group choice allowed, with the
// receivers taken from the element's items.
void InstallResultsTable() {
    morvane::SetResultTableOpener(
        [](std::int32_t modelId, morvane::TElementQueryList& items, std::uint16_t methodId) {
            ShowTableOfResults(modelId, ReceiverItems(items), 0, nullptr, true, methodId);
        });
}

} // namespace appc
