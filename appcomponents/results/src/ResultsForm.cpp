/*
 * Drives a results table for one model. The constructor copies the model's period set and restores
 * the saved choices. Run builds the results object, the period and the row collection, then fills
 * the table. The Choose and Set methods each change one choice and redo only the steps it affects:
 * receiver, group and group reductions collect rows again before refilling, while sort, decimals,
 * row count and period only refill. Anything that touches rows_ needs Run first, which is why
 * several setters check rows_. A child form takes its parent's period, decimals, sort, row count
 * and group reductions, and passes decimals and period changes back up.
 */
#include "appc/ResultsForm.h"

#include "appc/Period.h"
#include "appc/Report.h"
#include "appc/ResultsObject.h"
#include "contracts/db51/GenInfo.h"
#include "contracts/db51/GroupList.h"
#include "contracts/db51/Grp_Intf.h"
#include "contracts/db51/Map_Intf.h"
#include "contracts/db51/ModelInfo.h"
#include "contracts/elements/GenInfo.h"
#include "defs/Defs.h"
#include "morvane/DB_WRAP.h"
#include "morvane/MethList.h"
#include "plat/Exceptions.h"
#include "plat/Stream.h"

#include <algorithm>

namespace appc {

namespace {

db51::TMapTableInterface* MapTable() {
    return morvane::Database51 ? morvane::Database51->GetMapTable() : nullptr;
}

db51::TGrpTableInterface* GroupTable() {
    return morvane::Database51 ? morvane::Database51->GetGrpTable() : nullptr;
}

} // namespace

// Turns each queried element into a receiver entry keyed by its id and group id, with its short
// name and text joined by " - ". The order of the items is kept, so a receiver index means the
// same position in both lists.
std::vector<TResultsReceiverItem> ReceiverItems(const morvane::TElementQueryList& items) {
    std::vector<TResultsReceiverItem> receivers;
    for (int i = 0; i < items.Count(); ++i) {
        const morvane::TElementQueryInfo* info = items.GetItem(i);
        receivers.push_back({{info->Id, info->GroupId}, info->ShortName + " - " + info->Text});
    }
    return receivers;
}

// Throws when no project is open, when the model is missing or when its periods cannot be read. A
// non-empty receiver list preselects the first receiver. Decimals are limited to 0..2 and the row
// count to at least 0, so a stored 5 decimals becomes 2 and a stored -3 rows becomes 0, which
// shows all rows.
TResultsFormModel::TResultsFormModel(std::int32_t modelId,
                                     std::vector<TResultsReceiverItem> receivers,
                                     std::int32_t groupId, TResultsFormModel* parent,
                                     bool allowGroupChoice, std::uint16_t methodId,
                                     morvane::TStatusLineAbstract& status)
    : TResultsTableNode(parent), modelId_(modelId), receivers_(std::move(receivers)),
      groupId_(groupId), parentForm_(parent), allowGroupChoice_(allowGroupChoice),
      methodId_(methodId), methodType_(GetMethodType(methodId)), status_(status),
      periods_(std::make_unique<db51::TPeriodInfo>()) {
    db51::TMapTableInterface* maps = MapTable();
    if (!maps)
        throw plat::Exception("No project is open");
    const db51::TMapInfo* info = maps->GetMapInfo(modelId);
    if (!info)
        throw plat::Exception("The model does not exist");
    // The period set is copied through its stored form, its only copy.
    plat::TMemoryStream stream;
    // The stream is rewound after saving so the load reads from the start of what was just
    // written.
    info->PeriodInfo().SaveToStream(stream);
    stream.SetPosition(0);
    bool converted = false;
    if (!periods_->LoadFromStream(stream, converted))
        throw plat::Exception("The periods of the model cannot be read");
    // Name, description and calculation type are assigned from the model after the load, so the
    // copy carries the model's values for them.
    periods_->Name = info->PeriodInfo().Name;
    periods_->Description = info->PeriodInfo().Description;
    periods_->CalcType = info->PeriodInfo().CalcType;
    if (!receivers_.empty())
        receiverIndex_ = 0;
    // A child form starts from its parent's period index. Only a whole-model form then loads the
    // choices saved for the model, and a saved period replaces the parent's there.
    TResultChoices choices;
    if (parent)
        choices.PeriodIndex = parent->PeriodIndex();
    if (IsWholeModel())
        LoadResultChoices(modelId_, choices);
    SetPeriodIndex(choices.PeriodIndex);
    decimals_ = std::clamp(choices.Decimals, 0, 2);
    sortKey_ = choices.SortKey;
    nrRows_ = std::max(choices.NrRows, 0);
}

// rows_ holds references to *results_ and *period_, so it is destroyed first. period_ is a raw
// pointer released by hand, and only when Run created it.
TResultsFormModel::~TResultsFormModel() {
    rows_.reset();
    results_.reset();
    if (period_)
        period_->Release();
}

bool TResultsFormModel::HasPeriods() const {
    return HasDefinedPeriod(*periods_);
}

// The parent's choices are copied after rows_ exists, so they replace the ones this form loaded.
// FillGroups must run before CollectRows because it may move groupId_ to the first group. The
// period choices must exist before FillTable reads them.
void TResultsFormModel::Run() {
    results_ = std::make_unique<TZTResultsObject>(modelId_);
    period_ = new TPeriod(modelId_, MapTable());
    rows_ = std::make_unique<TResultRows>(modelId_, methodId_, *results_, *period_, status_);
    if (parentForm_) {
        decimals_ = parentForm_->decimals_;
        sortKey_ = parentForm_->sortKey_;
        nrRows_ = parentForm_->NrRows();
        groupReductions_ = parentForm_->groupReductions_;
    }
    rows_->SortKey = sortKey_;
    rows_->NrRows = nrRows_;
    rows_->GroupReductions = groupReductions_;
    rows_->UseGroups = true;
    FillGroups();
    periodChoices_ = BuildPeriodChoices(*periods_, methodType_);
    CollectRows();
    FillTable();
}

void TResultsFormModel::Finish() {
    if (IsWholeModel())
        SaveResultChoices(modelId_, {PeriodIndex(), decimals_, sortKey_, NrRows()});
}

// Group 0 is the main group. For other groups the name comes from the group table, and it stays
// empty when no table is open or the lookup fills nothing.
std::string TResultsFormModel::GroupName() const {
    if (groupId_ == 0)
        return "(main group)";
    std::string name;
    if (db51::TGrpTableInterface* groups = GroupTable())
        groups->GetGroupName(modelId_, groupId_, name);
    return name;
}

// Lists the model's groups in record-list order. When the current group id is not among them, the
// first group becomes current and groupId_ changes with it. With no groups, groupIndex_ stays -1
// and group choice is switched off.
void TResultsFormModel::FillGroups() {
    groups_.clear();
    groupIndex_ = -1;
    db51::TGrpTableInterface* table = GroupTable();
    db51::TGroupList* list = table ? table->GetGroupList(modelId_) : nullptr;
    if (list) {
        const std::unique_ptr<db51::TGroupRecList> records(list->AsGroupRecList(true));
        for (int i = 0; i < records->Count(); ++i) {
            const db51::TGroupRec* record = records->GetGroupRec(i);
            groups_.push_back({records->Get(i), record->Level, record->GroupId});
        }
        // The group list is released once its records are copied; the record list itself is freed
        // by the unique_ptr.
        list->Release();
    }
    // When the same group id appears twice, the last match wins.
    for (int i = 0; i < static_cast<int>(groups_.size()); ++i)
        if (groups_[static_cast<std::size_t>(i)].GroupId == groupId_)
            groupIndex_ = i;
    if (groupIndex_ < 0 && !groups_.empty()) {
        groupIndex_ = 0;
        groupId_ = groups_.front().GroupId;
    }
    allowGroupChoice_ = allowGroupChoice_ && !groups_.empty();
}

// Translates the period index into the period id at that position. An index outside the choices
// means the all-periods view.
int TResultsFormModel::SlotOf() const {
    const int index = PeriodIndex();
    if (index < 0 || index >= static_cast<int>(periodChoices_.Ids.size()))
        return pcAllPeriods;
    return periodChoices_.Ids[static_cast<std::size_t>(index)];
}

// Needs rows_ from Run. A receiverIndex_ of -1 clears the receiver, which collects over all
// receiver points and leaves the grid without a totals row.
void TResultsFormModel::CollectRows() {
    rows_->GroupId = groupId_;
    if (receiverIndex_ >= 0)
        rows_->Receiver = receivers_[static_cast<std::size_t>(receiverIndex_)].Receiver;
    else
        rows_->Receiver.reset();
    rows_->CollectRows();
}

// An invalid period index falls back to the first choice before the slot is derived, so the slot,
// the sort list and the grid all agree.
void TResultsFormModel::FillTable() {
    if (PeriodIndex() < 0 || PeriodIndex() >= static_cast<int>(periodChoices_.Texts.size()))
        SetPeriodIndex(0);
    const int slotOf = SlotOf();
    sortItems_ = SortChoices(slotOf, periodChoices_.Ids, *periods_);
    // A sort key not offered for this view, such as a band key after switching to all periods, is
    // replaced by the first item, Not sorted. front() is usable because SortChoices always returns
    // four fixed items.
    if (std::none_of(sortItems_.begin(), sortItems_.end(),
                     [this](const auto& item) { return item.second == sortKey_; }))
        sortKey_ = sortItems_.front().second;
    rows_->SortKey = sortKey_;
    // In the all-periods view the band slot keeps its previous value; otherwise it follows the
    // chosen slot, limited to 0..4.
    rows_->BandSlot = slotOf == pcAllPeriods ? rows_->BandSlot : std::clamp(slotOf, 0, 4);
    rows_->FillTable(slotOf);
    grid_ = BuildResultGrid(*rows_, slotOf, periodChoices_.Ids, *periods_, methodType_, decimals_);
    Refresh();
}

// Position of the current sort key in the offered items, or 0 when the key is not offered.
int TResultsFormModel::SortIndex() const {
    for (int i = 0; i < static_cast<int>(sortItems_.size()); ++i)
        if (sortItems_[static_cast<std::size_t>(i)].second == sortKey_)
            return i;
    return 0;
}

// Out-of-range indexes are ignored. Like ChooseGroup, this assumes Run has built rows_, and it
// collects rows again because the receiver decides which rows exist.
void TResultsFormModel::ChooseReceiver(int index) {
    if (index < 0 || index >= static_cast<int>(receivers_.size()))
        return;
    receiverIndex_ = index;
    CollectRows();
    FillTable();
}

void TResultsFormModel::ChooseGroup(int index) {
    if (index < 0 || index >= static_cast<int>(groups_.size()))
        return;
    groupIndex_ = index;
    groupId_ = groups_[static_cast<std::size_t>(index)].GroupId;
    CollectRows();
    FillTable();
}

// Only the table is refilled; FillTable hands the new sort key to the rows.
void TResultsFormModel::ChooseSort(int index) {
    if (index < 0 || index >= static_cast<int>(sortItems_.size()))
        return;
    sortKey_ = sortItems_[static_cast<std::size_t>(index)].second;
    FillTable();
}

// The value is stored even before Run, so Run can pass it to the rows. After Run it changes which
// rows are collected, so rows are collected again.
void TResultsFormModel::SetGroupReductions(bool value) {
    groupReductions_ = value;
    if (!rows_)
        return;
    rows_->GroupReductions = value;
    CollectRows();
    FillTable();
}

// Decimals are limited to 0..2 and passed up to the parent form. The inequality check skips the
// parent when it already uses the same count. Before Run only the value is stored.
void TResultsFormModel::SetDecimals(int decimals) {
    decimals_ = std::clamp(decimals, 0, 2);
    if (parentForm_ && parentForm_->decimals_ != decimals_)
        parentForm_->SetDecimals(decimals_);
    if (rows_)
        FillTable();
}

// A negative count becomes 0, which shows all rows.
void TResultsFormModel::SetNrRows(int nrRows) {
    nrRows_ = std::max(nrRows, 0);
    if (!rows_)
        return;
    rows_->NrRows = nrRows_;
    FillTable();
}

void TResultsFormModel::PeriodChanged() {
    if (rows_)
        FillTable();
}

// Fills the report's header, footer and columns from the last built grid, and hooks the report's
// row callbacks to cursors over that grid. The main group reads "(main group)"; any other group
// uses the caller's groupText.
void TResultsFormModel::PrepareReport(TReport& report, const std::string& groupText) {
    std::string modelName;
    if (db51::TMapTableInterface* maps = MapTable())
        maps->GetMapFullName(modelId_, modelName);
    std::string contribution = "Contribution of ";
    contribution += groupId_ == 0 ? std::string("(main group)") + " "
                                  : std::string("Group") + " " + groupText + " ";
    contribution +=
        receiverIndex_ >= 0
            ? "on receiver point " + receivers_[static_cast<std::size_t>(receiverIndex_)].Text
            : std::string("on all receiver points ");
    if (groupReductions_)
        contribution += " (including group reductions)";
    std::string method;
    if (morvane::MethodList)
        morvane::MethodList->GetMethodCaption(methodId_, method);
    const int periodIndex = PeriodIndex();
    const std::string period =
        periodIndex >= 0 && periodIndex < static_cast<int>(periodChoices_.Texts.size())
            ? periodChoices_.Texts[static_cast<std::size_t>(periodIndex)]
            : std::string();
    report.SetTableHeader(
        {"Model: " + modelName, contribution,
         std::string("Calculation method:") + " " + method + "; " + "Period: " + period});
    report.SetTableFooter({"All shown dB values are A-weighted"});

    // Only columns with a heading are printed, so the blank columns of the band view drop out.
    // valuesOf picks the same columns from each row and pads rows that are too short.
    const std::vector<std::string>& headings = grid_.Columns.Headings;
    std::vector<int> printed;
    for (int col = 0; col < static_cast<int>(headings.size()); ++col)
        if (!headings[static_cast<std::size_t>(col)].empty())
            printed.push_back(col);
    for (const int col : printed) {
        const std::string& heading = headings[static_cast<std::size_t>(col)];
        TRepColumnDef column;
        column.Title = heading;
        column.ShortTitle = heading;
        // Column 0 holds the identification and column 1 the description, which narrows when the
        // grid has 11 or more columns. All later columns hold the height and the levels.
        if (col == 0) {
            column.ShortTitle = "Id";
            column.Repeated = true;
            column.Width = 10;
        } else if (col == 1) {
            column.Width = headings.size() < 11 ? 45 : 30;
        } else {
            column.Alignment = 1;
            column.Width = 7;
        }
        report.AddColumn(column);
    }
    const auto valuesOf = [printed](const std::vector<std::string>& cells,
                                    std::vector<std::string>& values) {
        for (const int col : printed)
            values.push_back(col < static_cast<int>(cells.size())
                                 ? cells[static_cast<std::size_t>(col)]
                                 : std::string());
    };
    // Cells[0] is the heading row, so data rows use cursor values 1..shownRows and the remainder,
    // when present, takes the value one past them. With a heading, four rows and a remainder,
    // shownRows is 4, lastRow is 5 and cursor 5 fills the remainder.
    const int shownRows = static_cast<int>(grid_.Cells.size()) - 1;
    const int lastRow = shownRows + (grid_.Remainder.empty() ? 0 : 1);
    report.OnFirst = [this] { rowCursor_ = 0; };
    report.OnNext = [this, lastRow](bool& more) { more = ++rowCursor_ <= lastRow; };
    report.OnLast = [] {};
    report.OnFillRow = [this, shownRows, valuesOf](std::vector<std::string>& values) {
        if (rowCursor_ <= shownRows) {
            valuesOf(grid_.Cells[static_cast<std::size_t>(rowCursor_)], values);
            return;
        }
        // The remainder: its description column holds the word.
        std::vector<std::string> cells = grid_.Remainder;
        // The remainder row arrives with its label in the identification column and a height. Both
        // are blanked here and the label goes to the description column instead. The first three
        // cells exist because the remainder has one cell per heading.
        cells[0].clear();
        cells[1] = "Remainder";
        cells[2].clear();
        valuesOf(cells, values);
    };
    // Without totals the totals callbacks are left unset.
    if (grid_.Totals.empty())
        return;
    report.OnTotalsFirst = [this] { totalsCursor_ = 0; };
    // Exactly one totals row: more is true only when the cursor first reaches 1.
    report.OnTotalsNext = [this](bool& more) { more = ++totalsCursor_ == 1; };
    report.OnTotalsLast = [] {};
    report.OnFillTotalsRow = [this, valuesOf](std::vector<std::string>& values) {
        valuesOf(grid_.Totals, values);
    };
}

// Copies the selected data rows of the last built grid together with its remainder and totals
// rows.
std::string TResultsFormModel::CopyText(const TGridSelection& selection) const {
    return ResultsCopyText(grid_.Cells, selection, grid_.Remainder, grid_.Totals);
}

} // namespace appc
