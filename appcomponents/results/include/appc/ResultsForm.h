// The state and events of the table of results window without its widgets:
// the receivers and groups it offers, the period, sort, decimals and rows
// choices, the grids it shows and the text a copy takes. A nested table
// takes its choices from the table that opened it; a top-level table of a
// whole model remembers them per model.
#pragma once

#include "appc/ResultRows.h"
#include "appc/ResultsTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvane {
class TElementQueryList;
class TStatusLineAbstract;
} // namespace morvane

namespace appc {

class TPeriod;
class TReport;
class TZTResultsObject;

struct TResultsReceiverItem {
    TResultReceiver Receiver;
    std::string Text; // short name, " - " and text
};

struct TResultsGroupItem {
    std::string Name;
    int Level = 0;
    std::int32_t GroupId = 0;
};

// The receiver combo box's items for the listed query items.
std::vector<TResultsReceiverItem> ReceiverItems(const morvane::TElementQueryList& items);

class TResultsFormModel : public TResultsTableNode {
public:
    // The table that opened this one is parent (null for a top-level one).
    TResultsFormModel(std::int32_t modelId, std::vector<TResultsReceiverItem> receivers,
                      std::int32_t groupId, TResultsFormModel* parent, bool allowGroupChoice,
                      std::uint16_t methodId, morvane::TStatusLineAbstract& status);
    ~TResultsFormModel() override;
    TResultsFormModel(const TResultsFormModel&) = delete;
    TResultsFormModel& operator=(const TResultsFormModel&) = delete;

    // At least one sub-period of the model is defined.
    bool HasPeriods() const;
    // Makes the results object and the rows, the group and period choices,
    // and collects and shows the rows.
    void Run();
    // A top-level table of a whole model writes its choices back.
    void Finish();

    // Events.
    void ChooseReceiver(int index);
    void ChooseGroup(int index);
    void ChooseSort(int index);
    void SetGroupReductions(bool value);
    // Takes the decimals (0 ... 2); a parent showing other ones takes them
    // too and refills its table.
    void SetDecimals(int decimals);
    void SetNrRows(int nrRows);

    bool IsTopLevel() const { return Parent() == nullptr; }
    bool IsWholeModel() const { return IsTopLevel() && groupId_ == 0 && receivers_.empty(); }
    std::int32_t ModelId() const { return modelId_; }
    std::int32_t GroupId() const { return groupId_; }
    std::uint16_t MethodId() const { return methodId_; }
    std::uint8_t MethodType() const { return methodType_; }
    bool AllowGroupChoice() const { return allowGroupChoice_; }
    const std::vector<TResultsReceiverItem>& Receivers() const { return receivers_; }
    int ReceiverIndex() const { return receiverIndex_; }
    const std::vector<TResultsGroupItem>& Groups() const { return groups_; }
    int GroupIndex() const { return groupIndex_; }
    // The group's name, "(main group)" for group 0.
    std::string GroupName() const;
    const TPeriodChoices& PeriodChoices() const { return periodChoices_; }
    const std::vector<std::pair<std::string, int>>& SortItems() const { return sortItems_; }
    int SortIndex() const;
    int Decimals() const { return decimals_; }
    int NrRows() const { return rows_ ? rows_->NrRows : nrRows_; }
    int RowCount() const { return rows_ ? static_cast<int>(rows_->Rows.size()) : 0; }
    bool GroupReductions() const { return groupReductions_; }
    const TResultGrid& Grid() const { return grid_; }
    const TResultRows* Rows() const { return rows_.get(); }
    // Gives a report the table's header and footer lines, its columns and
    // its rows: the shown rows, the remainder line when shown, and with a
    // receiver a totals block. The chosen group's text is groupText.
    void PrepareReport(TReport& report, const std::string& groupText);
    // The text of a copy for the grid's selection and current row.
    std::string CopyText(const TGridSelection& selection) const;

protected:
    // The view shows the grids and choices anew.
    virtual void Refresh() {}
    void PeriodChanged() override;

private:
    void CollectRows();
    void FillTable();
    void FillGroups();
    int SlotOf() const;

    std::int32_t modelId_;
    std::vector<TResultsReceiverItem> receivers_;
    int receiverIndex_ = -1;
    std::int32_t groupId_;
    TResultsFormModel* parentForm_;
    bool allowGroupChoice_;
    std::uint16_t methodId_;
    std::uint8_t methodType_;
    morvane::TStatusLineAbstract& status_;
    std::unique_ptr<db51::TPeriodInfo> periods_;
    TPeriodChoices periodChoices_;
    std::vector<TResultsGroupItem> groups_;
    int groupIndex_ = -1;
    std::vector<std::pair<std::string, int>> sortItems_;
    int decimals_ = 1;
    int sortKey_ = skNotSorted;
    int nrRows_ = 0;
    bool groupReductions_ = false;
    TPeriod* period_ = nullptr;
    std::unique_ptr<TZTResultsObject> results_;
    std::unique_ptr<TResultRows> rows_;
    TResultGrid grid_;
    int rowCursor_ = 0;
    int totalsCursor_ = 0;
};

} // namespace appc
