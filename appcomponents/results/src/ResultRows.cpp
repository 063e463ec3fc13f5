/*
 * Builds the rows of the results table from the open project's element and group tables and the
 * levels of a TZTResultsObject. CollectRows gathers source and group rows for a chosen receiver,
 * or receiver rows without one, then the totals. FillTable sorts the rows, fetches band levels
 * only for the rows shown, and folds the rest into a Remainder row. Every level query depends on
 * the receiver last set on the shared results object, so each step sets it before asking. The file
 * also holds the period choices, level text and sort helpers the table uses.
 */
#include "appc/ResultRows.h"

#include "appc/ModelInfo.h"
#include "appc/ProgressScope.h"
#include "appc/ResultsObject.h"
#include "contracts/db51/GenInfo.h"
#include "contracts/db51/Grp_Intf.h"
#include "contracts/db51/ModelInfo.h"
#include "contracts/elements/ElemData.h"
#include "contracts/elements/GeoInfo.h"
#include "contracts/program/AppIntf.h"
#include "contracts/program/StatusLineIntf.h"
#include "defs/Defs.h"
#include "morvane/DB_WRAP.h"
#include "morvane/MethList.h"
#include "plat/Exceptions.h"
#include "plat/Text.h"
#include "qarn/L_Busy.h"
#include "qarn/L_FloatText.h"
#include "qarn/L_IdList.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace appc {

namespace {

constexpr std::size_t kIdentificationLength = 15;
constexpr std::size_t kDescriptionLength = 45;
constexpr double kHeightTolerance = 1e-10;
constexpr const char* kRetrieving = "Retrieving results...";

// The results object's six levels come as sub-periods 1 ... 4, period set,
// immission level; this is the slot each one goes to.
constexpr std::array<int, kSlotCount> kSlotOfReaderIndex = {1, 2, 3, 4, 0, 5};

void StoreLevels(const qarn::TLevelSet& levels, TSlotLevels& slots) {
    for (int i = 0; i < kSlotCount; ++i)
        slots[kSlotOfReaderIndex[i]] = levels[i];
}

void StoreBands(const qarn::TBandLevelSet& bands, qarn::TBandLevelSet& slots) {
    for (int i = 0; i < kSlotCount; ++i)
        slots[kSlotOfReaderIndex[i]] = bands[i];
}

// Throws rather than returning null when no project database or element table is open, so callers
// need no null checks.
morvane::TElmTableWrapper& ElementTable() {
    morvane::TElmTableWrapper* table =
        morvane::Database51 ? morvane::Database51->GetElmTable() : nullptr;
    if (!table)
        throw plat::Exception("No project is open to read results from");
    return *table;
}

db51::TGrpTableInterface& GroupTable() {
    db51::TGrpTableInterface* groups =
        morvane::Database51 ? morvane::Database51->GetGrpTable() : nullptr;
    if (!groups)
        throw plat::Exception("No project is open to read results from");
    return *groups;
}

// Releases the list after copying it, so the caller gives up its reference and must not touch the
// list afterwards.
std::vector<std::int32_t> Ids(qarn::TLongIntListCom* list) {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < list->GetCount(); ++i)
        ids.push_back(list->Get(i));
    list->Release();
    return ids;
}

int CompareIdentification(const TSourceResult& a, const TSourceResult& b) {
    return a.Identification.compare(b.Identification);
}

int CompareText(const std::string& a, const std::string& b) {
    return plat::UpperCase(a).compare(plat::UpperCase(b));
}

// Descending on Key, then Identification ascending: true when a belongs
// after b.
template <typename T>
bool AfterDescending(T keyA, T keyB, const TSourceResult& a, const TSourceResult& b) {
    if (keyA != keyB)
        return keyA < keyB;
    return CompareIdentification(a, b) > 0;
}

bool OutOfOrder(const TSourceResult& a, const TSourceResult& b, int sortKey, int bandSlot) {
    switch (sortKey) {
    case skIdentification:
        // The identification sort puts lower RowKind values first and compares case-insensitively;
        // the description sort breaks ties with a case-sensitive identification comparison.
        if (a.RowKind != b.RowKind)
            return a.RowKind < b.RowKind;
        return CompareText(a.Identification, b.Identification) > 0;
    case skDescription:
        if (const int order = CompareText(a.Description, b.Description); order != 0)
            return order > 0;
        return CompareIdentification(a, b) > 0;
    case skHeight:
        // Heights within kHeightTolerance count as equal, so float noise does not reorder rows;
        // otherwise the lower height comes first.
        if (std::abs(a.Height - b.Height) > kHeightTolerance)
            return a.Height > b.Height;
        return CompareIdentification(a, b) > 0;
    case skCorrection:
        return AfterDescending(a.Cm, b.Cm, a, b);
    default:
        break;
    }
    if (sortKey >= skFirstLevel && sortKey < skFirstLevel + kSlotCount) {
        const int slot = sortKey - skFirstLevel;
        return AfterDescending(a.Levels[slot], b.Levels[slot], a, b);
    }
    // Band keys take effect only with a valid bandSlot; otherwise they fall through to collection
    // order.
    if (sortKey >= skFirstBand && sortKey < skFirstBand + kBandCount && bandSlot >= 0 &&
        bandSlot < kSlotCount) {
        const int band = sortKey - skFirstBand;
        return AfterDescending(a.Bands[bandSlot][band], b.Bands[bandSlot][band], a, b);
    }
    // RowNumber holds the collection order, so an unknown key or skNotSorted restores that order.
    return a.RowNumber > b.RowNumber;
}

} // namespace

TPeriodChoices BuildPeriodChoices(const db51::TPeriodInfo& periods, std::uint8_t methodType) {
    // Only method types 1 and 3 add period names to Texts, while Ids always get the defined
    // periods and 0. For type 1 with periods 1 and 3 defined, Ids are all-periods, 1, 3, 0,
    // immission, and Texts are "All periods", name 1, name 3, the description, "Immission levels".
    const bool namesPeriods = methodType == 1 || methodType == 3;
    TPeriodChoices choices;
    choices.Texts.emplace_back("All periods");
    choices.Ids.push_back(pcAllPeriods);
    for (int i = 1; i <= db51::TPeriodInfo::kDefinitionCount; ++i) {
        if (!appc::IsDefined(periods.GetPeriod(i)))
            continue;
        if (namesPeriods)
            choices.Texts.push_back(periods.GetPeriod(i).LongName);
        choices.Ids.push_back(i);
    }
    if (namesPeriods)
        choices.Texts.push_back(periods.Description);
    choices.Ids.push_back(0);
    if (methodType == 1)
        choices.Texts.emplace_back("Immission levels");
    if (methodType == 1 || methodType == 2)
        choices.Ids.push_back(pcImmission);
    return choices;
}

bool HasDefinedPeriod(const db51::TPeriodInfo& periods) {
    for (int i = 1; i <= db51::TPeriodInfo::kDefinitionCount; ++i)
        if (appc::IsDefined(periods.GetPeriod(i)))
            return true;
    return false;
}

std::string LevelText(std::int32_t value, int decimals) {
    // Values above kLevelNoItem are hundredths: 4567 is formatted as 45.67 with the decimals
    // clamped to 0 ... 2. Any other value below that threshold, apart from the three markers,
    // gives an empty text.
    if (value >= qarn::kLevelNoItem + 1)
        return qarn::FloatToStrDec(std::clamp(decimals, 0, 2), value / 100.0);
    switch (value) {
    case qarn::kLevelUnknownItem:
        return "NA";
    case qarn::kLevelNoResult:
        return "<-->";
    case qarn::kLevelNoItem:
        return "--";
    default:
        return {};
    }
}

void SortRows(std::vector<TSourceResult>& rows, int sortKey, int bandSlot) {
    // Swaps each pair found out of order against position i, so position i ends up holding the
    // first row of the order. This takes quadratic time and does not keep ties in their original
    // order.
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j)
            if (OutOfOrder(rows[i], rows[j], sortKey, bandSlot))
                std::swap(rows[i], rows[j]);
}

// --- TResultRows -------------------------------------------------------------------

TResultRows::TResultRows(std::int32_t modelId, std::uint16_t methodId, TZTResultsObject& results,
                         morvane::TPeriodAbstract& period, morvane::TStatusLineAbstract& status)
    : modelId_(modelId), methodId_(methodId), results_(results), period_(period), status_(status) {}

void TResultRows::CollectRows() {
    qarn::TBusyGuard busy;
    // Clearing the rows and the Remainder first lets a rerun after a receiver or group change
    // start fresh.
    Rows.clear();
    Remainder.reset();
    if (Receiver) {
        // Without groups the sources come from the whole group tree. With groups they come only
        // from the group itself, and each subgroup listed with the flag false adds one group row.
        AddSourceRows(!UseGroups);
        if (UseGroups)
            for (std::int32_t group : Ids(GroupTable().GetSubGroupIds(modelId_, GroupId, false)))
                AddGroupRow(group);
    } else {
        AddReceiverRows();
    }
    // Totals come last; their TellReceiver leaves the table's receiver current for the later band
    // queries of source rows.
    ComputeTotals();
}

void TResultRows::TellReceiver() {
    if (Receiver)
        results_.SetItem(Receiver->ItemId, Receiver->GroupId);
    else
        results_.SetItem(0, GroupId);
}

void TResultRows::AddRow(TSourceResult row, morvane::TElementData* item) {
    // RowNumber is 1-based and follows the order of collection; the default sort relies on it.
    row.RowNumber = static_cast<std::int32_t>(Rows.size()) + 1;
    if (item) {
        if (item->HasElmInfo()) {
            // The identification is cut to 15 characters and the description to 45; the height is
            // taken from the first geometry point only.
            row.Identification = item->GetElmInfo()->ShortName().substr(0, kIdentificationLength);
            row.Description =
                std::string_view(item->GetElmInfo()->Text).substr(0, kDescriptionLength);
        }
        if (item->HasGeoInfo() && item->GetGeoInfo()->Count() > 0)
            row.Height = item->GetGeoInfo()->GetPoint(0).H;
    }
    Rows.push_back(std::move(row));
}

void TResultRows::AddSourceRows(bool recursive) {
    status_.SetText(0, kRetrieving);
    std::vector<std::int32_t> groups;
    if (recursive)
        groups = Ids(GroupTable().GetSubGroupIds(modelId_, GroupId, true));
    // The group itself comes after its subgroups, so ids run type after type and, within a type,
    // group after group.
    groups.push_back(GroupId);

    std::vector<std::int32_t> ids;
    morvane::TElmTableWrapper& table = ElementTable();
    // Without a method list an empty list is made, so Ids still has a list to release and no
    // sources are added.
    qarn::TLongIntListCom* types = morvane::MethodList
                                       ? morvane::MethodList->GetMethodItemTypes(methodId_)
                                       : new qarn::TLongIntListCom();
    for (std::int32_t code : Ids(types)) {
        const auto type = static_cast<std::uint16_t>(code);
        // Only category 0 types shown in the result table count as sources.
        if (GetElementCat(type) != 0 || !ShownInResultTable(type))
            continue;
        for (std::int32_t group : groups) {
            morvane::TElementDataList* items = table.GetItemsOfTypeInGroup(modelId_, group, type);
            for (int i = 0; i < items->Count(); ++i)
                ids.push_back(static_cast<morvane::TElementData*>(items->Get(i))->GetId());
            items->Release();
        }
    }
    FillSources(ids);
}

void TResultRows::FillSources(const std::vector<std::int32_t>& ids) {
    morvane::TElmTableWrapper& table = ElementTable();
    // The source levels are relative to the receiver, so the receiver is set once before the loop.
    TellReceiver();
    TProgressScope progress(status_, kRetrieving, static_cast<int>(ids.size()), true, true);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        progress.Step(static_cast<int>(i));
        // A negative id stops the whole collection with an exception.
        if (ids[i] < 0)
            throw plat::Exception("TfrmResults.FillSources : somethings not quite right");
        TSourceResult row;
        row.RowKind = rkSource;
        row.ItemId = ids[i];
        qarn::TLevelSet levels{};
        results_.GetSourceLevels(ids[i], row.Cm, levels, GroupReductions);
        StoreLevels(levels, row.Levels);
        AddRow(std::move(row), table.LoadItem(modelId_, ids[i]));
    }
}

void TResultRows::AddGroupRow(std::int32_t groupId) {
    TSourceResult row;
    row.RowKind = rkGroup;
    row.ItemId = groupId;
    row.Identification = "Group";
    GroupTable().GetGroupName(modelId_, groupId, row.Description);
    row.Description = row.Description.substr(0, kDescriptionLength);
    // The receiver is set again for each group row, since another call may have moved the results
    // object's item.
    TellReceiver();
    qarn::TLevelSet levels{};
    results_.GetGroupLevels(groupId, GroupReductions, levels);
    StoreLevels(levels, row.Levels);
    AddRow(std::move(row), nullptr);
}

void TResultRows::AddReceiverRows() {
    morvane::TElmTableWrapper& table = ElementTable();
    db51::TGrpTableInterface& groups = GroupTable();
    // A receiver is a shown item of category 1 whose group lies within the table's group; both the
    // model's top-level items and their existing kids are tested.
    auto isReceiver = [&](morvane::TElementData* item) {
        return ShownInResultTable(item->ItemType) && GetElementCat(item->ItemType) == 1 &&
               groups.IsSubGroupOf(modelId_, GroupId, item->GetGroupId());
    };
    auto addReceiver = [&](morvane::TElementData* item) {
        TSourceResult row;
        row.RowKind = rkReceiver;
        row.ItemId = item->GetId();
        row.GroupId = item->GetGroupId();
        AddRow(std::move(row), item);
    };
    morvane::TElementDataList* items = table.GetModelItems(modelId_);
    for (int i = 0; i < items->Count(); ++i) {
        auto* item = static_cast<morvane::TElementData*>(items->Get(i));
        if (isReceiver(item))
            addReceiver(item);
        for (int k = 0; k < item->KidCount(); ++k)
            if (item->KidExists(k) && isReceiver(item->GetKid(k)))
                addReceiver(item->GetKid(k));
    }
    items->Release();

    TProgressScope progress(status_, kRetrieving, static_cast<int>(Rows.size()), true);
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        progress.Step(static_cast<int>(i));
        // Each row points the results object at its own receiver and then reads the table group's
        // levels, so the row shows the group's level at that receiver.
        results_.SetItem(Rows[i].ItemId, Rows[i].GroupId);
        qarn::TLevelSet levels{};
        results_.GetGroupLevels(GroupId, GroupReductions, levels);
        StoreLevels(levels, Rows[i].Levels);
    }
}

void TResultRows::ComputeTotals() {
    // Totals exist only for a table with a receiver.
    if (!Receiver)
        return;
    TellReceiver();
    qarn::TLevelSet levels{};
    results_.GetGroupLevels(GroupId, GroupReductions, levels);
    StoreLevels(levels, Totals);
    // New totals invalidate the cached total bands, so FillTable fetches them again.
    TotalBandsValid = false;
}

void TResultRows::FillBands(TSourceResult& row, int slotOf) {
    // The all-periods view shows no bands, and rows already filled are skipped, so each row is
    // queried at most once per collection.
    if (slotOf == pcAllPeriods || row.BandsValid)
        return;
    qarn::TBandLevelSet bands{};
    switch (row.RowKind) {
    case rkSource:
        // Source bands use whatever receiver is current, which CollectRows and TellReceiver leave
        // as the table's receiver.
        results_.GetSourceBandLevels(row.ItemId, GroupReductions, bands);
        break;
    case rkReceiver:
        results_.SetItem(row.ItemId, row.GroupId);
        results_.GetGroupBandLevels(GroupId, GroupReductions, bands);
        break;
    default:
        TellReceiver();
        results_.GetGroupBandLevels(row.ItemId, GroupReductions, bands);
        break;
    }
    StoreBands(bands, row.Bands);
    row.BandsValid = true;
}

void TResultRows::FillTable(int slotOf) {
    qarn::TBusyGuard busy;
    // Sorting comes first so that the first NrRows rows are the ones shown and receive bands.
    SortRows(Rows, SortKey, BandSlot);
    const int count = static_cast<int>(Rows.size());
    Remainder.reset();
    // NrRows 0 or at least the row count shows every row with no remainder. With 10 rows and
    // NrRows 3, rows 0 ... 2 get bands and rows 3 ... 9 go into the remainder.
    if (NrRows > 0 && NrRows < count) {
        {
            TProgressScope progress(status_, "Filling table...", NrRows, true);
            for (int i = 0; i < NrRows; ++i) {
                progress.Step(i);
                FillBands(Rows[i], slotOf);
            }
        }
        MakeRemainder(slotOf);
    } else {
        for (TSourceResult& row : Rows)
            FillBands(row, slotOf);
    }
    // The total bands are fetched once after each CollectRows, and only for a band view.
    if (slotOf != pcAllPeriods && !TotalBandsValid) {
        TellReceiver();
        qarn::TBandLevelSet bands{};
        results_.GetGroupBandLevels(GroupId, GroupReductions, bands);
        StoreBands(bands, TotalBands);
        TotalBandsValid = true;
    }
}

void TResultRows::MakeRemainder(int slotOf) {
    const bool bandView = slotOf != pcAllPeriods;
    TSourceResult rest;
    rest.Identification = "Remainder";
    // Starting from kLevelNoItem gives an accumulator that rows can be added to; without any rows
    // it stays as that marker.
    rest.Levels.fill(qarn::kLevelNoItem);
    qarn::FillBandLevelSet(rest.Bands, qarn::kLevelNoItem);
    const int count = static_cast<int>(Rows.size());
    {
        TProgressScope progress(status_, "Calculating totals...", count - NrRows, true);
        for (int i = NrRows; i < count; ++i) {
            progress.Step(i - NrRows);
            TSourceResult& row = Rows[i];
            FillBands(row, slotOf);
            // Slots 1 ... 5 are accumulated with qarn::AddCentiDb; slot 0 is left for the period
            // rule below.
            for (int slot = 1; slot < kSlotCount; ++slot) {
                rest.Levels[slot] = qarn::AddCentiDb(rest.Levels[slot], row.Levels[slot]);
                if (bandView)
                    for (int band = 0; band < kBandCount; ++band)
                        rest.Bands[slot][band] = static_cast<std::int16_t>(
                            qarn::AddCentiDb(rest.Bands[slot][band], row.Bands[slot][band]));
            }
        }
    }
    // The period set's level follows the model's period rule, not the sum.
    morvane::TPeriodLevels levels{};
    for (int period = 1; period <= 4; ++period)
        levels[period - 1] = static_cast<std::int16_t>(rest.Levels[period]);
    // CombineLevels returns the period-set level in entry 4, built from the summed sub-periods 1
    // ... 4.
    period_.CombineLevels(levels);
    rest.Levels[0] = levels[4];
    if (bandView) {
        morvane::TPeriodBandLevels bands{};
        for (int period = 1; period <= 4; ++period)
            bands[period - 1] = rest.Bands[period];
        period_.CombineBandLevels(bands);
        rest.Bands[0] = bands[4];
    }
    Remainder = std::move(rest);
}

} // namespace appc
