// The data of the table of results of one model: the rows (the sources, and
// optionally the sub-groups, at one receiver point, or every receiver point
// with the total of a group), the period choices, the totals, the remainder
// line below the rows shown, the orders the rows can be sorted in and the
// text of a level cell. The results form shows them; nothing here needs a
// widget.
#pragma once

#include "qarn/L_Level.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace db51 {
class TPeriodInfo;
}
namespace morvane {
class TElementData;
class TPeriodAbstract;
class TStatusLineAbstract;
} // namespace morvane

namespace appc {

class TZTResultsObject;

// Slots of a row: 0 the period set, 1 ... 4 its sub-periods, 5 the
// immission level.
inline constexpr int kSlotCount = 6;
inline constexpr int kBandCount = 9;
using TSlotLevels = std::array<std::int32_t, kSlotCount>;

enum : std::uint8_t { rkSource = 0, rkGroup = 1, rkReceiver = 2 };

// Period choices: all periods side by side, or one slot as bands.
enum : int { pcAllPeriods = -1, pcImmission = -2 };

// The orders of the rows.
enum : int {
    skNotSorted = 0,
    skIdentification = 1,
    skDescription = 2,
    skHeight = 3,
    skFirstLevel = 4, // 4 ... 9: the level of slot 0 ... 5
    skFirstBand = 10, // 10 ... 18: band 1 ... 9 of the band slot
    skCorrection = 19,
};

// "No height": group rows and items without geometry nodes.
inline constexpr double kNoHeight = -1.0;

struct TSourceResult {
    std::int32_t RowNumber = 0;
    bool BandsValid = false;
    qarn::TBandLevelSet Bands{};
    TSlotLevels Levels{};
    std::uint8_t RowKind = rkSource;
    std::int32_t ItemId = 0;
    std::int32_t GroupId = 0;
    std::string Identification;
    std::string Description;
    double Height = kNoHeight;
    std::int32_t Cm = 0;
};

// The receiver point whose results the table shows.
struct TResultReceiver {
    std::int32_t ItemId = 0;
    std::int32_t GroupId = 0;
};

// The period combo box's texts and the parallel period ids. For methods
// that show only "All periods", the ids go on beyond the texts.
struct TPeriodChoices {
    std::vector<std::string> Texts;
    std::vector<int> Ids;
};

// The period choices of a model's period set for a method type (0 ... 3).
TPeriodChoices BuildPeriodChoices(const db51::TPeriodInfo& periods, std::uint8_t methodType);
// At least one of the sub-periods 1 ... 4 is defined.
bool HasDefinedPeriod(const db51::TPeriodInfo& periods);

// The text of a level cell: the level in decibels with decimals (0 ... 2)
// decimals and the deliverable's decimal separator, or the text of a
// marker: "NA" not applicable, "<-->" no result, "--" no value.
std::string LevelText(std::int32_t value, int decimals);

// Sorts rows for sortKey by exchanging each position with every later one
// that belongs before it; rows that compare equal stay where that leaves
// them.
void SortRows(std::vector<TSourceResult>& rows, int sortKey, int bandSlot);

class TResultRows {
public:
    // Borrows results and period; the status line shows the progress.
    TResultRows(std::int32_t modelId, std::uint16_t methodId, TZTResultsObject& results,
                morvane::TPeriodAbstract& period, morvane::TStatusLineAbstract& status);

    // Frees the rows and collects them anew, then computes the totals.
    void CollectRows();
    // Rows of the listed sources at the receiver. A negative id ends the
    // collection with an error.
    void FillSources(const std::vector<std::int32_t>& ids);
    void AddGroupRow(std::int32_t groupId);
    void AddReceiverRows();
    void ComputeTotals();
    // The band levels of a row, in a band view (slotOf not -1), once per
    // collection.
    void FillBands(TSourceResult& row, int slotOf);
    // The rows sorted, the band levels of the rows shown, the remainder line
    // when not all rows are shown, and the totals' bands in a band view.
    void FillTable(int slotOf);

    // The form's state.
    std::int32_t GroupId = 0;
    std::optional<TResultReceiver> Receiver;
    bool UseGroups = true;
    bool GroupReductions = false;
    int BandSlot = 1;
    int SortKey = skNotSorted;
    // The number of rows shown; 0 shows all.
    int NrRows = 0;

    std::vector<TSourceResult> Rows;
    TSlotLevels Totals{};
    qarn::TBandLevelSet TotalBands{};
    bool TotalBandsValid = false;
    // The sum of the rows not shown; none when all rows are shown.
    std::optional<TSourceResult> Remainder;

private:
    void AddSourceRows(bool recursive);
    void TellReceiver();
    void AddRow(TSourceResult row, morvane::TElementData* item);
    void MakeRemainder(int slotOf);

    std::int32_t modelId_;
    std::uint16_t methodId_;
    TZTResultsObject& results_;
    morvane::TPeriodAbstract& period_;
    morvane::TStatusLineAbstract& status_;
};

} // namespace appc
