// The result tables of a 5.0 project: the per-model tables of the shared core
// in the 5.0 variant (period 0 first, shared or exclusive opens, no file
// check) and the 5.0 grid results. The 5.0 element table owns the object.
#pragma once

#include "contracts/db50/Res_Intf.h"
#include "db50/TableBase.h"
#include "restables/ResTableForwarder.h"
#include <pdx/TableDefs.h>

#include <cstdint>
#include <filesystem>
#include <functional>

namespace db50 {

// What the 5.0 result tables are made of: the records of their interface and
// the core's 5.0 variant.
struct TResTableFormat {
    using TTransmissionRec = db50::TTransmissionRec;
    using TSourceResultRec = db50::TSourceResultRec;
    using TGroupResultRec = db50::TGroupResultRec;
    using TGridResultRec = db50::TGridResultRec;
    static constexpr restables::TResultVariant kVariant{gridres::TResultFormat::Format50, false};
};

class TResTable
    : public restables::TResTableForwarder<TResTable, TResTableFormat, TResTableInterface>,
      public TZtTableBase {
public:
    // The receiver's kid count: the number of points of a grid receiver.
    using TKidCount = std::function<std::int32_t(std::int32_t mapId, std::int32_t receiverId)>;
    // Maps an item id of this project to its id in the export's target.
    using TTranslateId = std::function<std::int32_t(std::int32_t id)>;
    // The result table of another project, or null when it has none.
    using TTargetResults = std::function<TResTable*(TDataTypesbaseAbstract* target)>;

    TResTable(TTableDatabase* database, TKidCount kidCount);
    ~TResTable() override;

    bool OpenExclusive() override { return true; }

    // With mode 0 the model's tables are held exclusively (False when another
    // session has them); any other mode opens them shared. Without model
    // results nothing is opened or made, and the model counts as opened.
    bool OpenMap(std::int32_t mapId, int mode) override;
    // Whether OpenMap opens (and, where they are missing, makes) a model's
    // result tables; set by default.
    void SetModelResults(bool wanted) { modelResults_ = wanted; }
    // Copies the model's transmissions into newMapId of the target project,
    // with ids translated; runs only while OnTranslateId and OnTargetResults
    // are set.
    void ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t reserved,
                   TDataTypesbaseAbstract* targetDatabase) override;

    std::int32_t GetTransmissionCount(std::int32_t mapId);
    // Empties the source and group results while the model has no
    // transmission; the grid results stay.
    void ClearResultsWithoutTransmissions(std::int32_t mapId);

    TTranslateId OnTranslateId;
    TTargetResults OnTargetResults;

private:
    using TForwarder =
        restables::TResTableForwarder<TResTable, TResTableFormat, TResTableInterface>;
    friend TForwarder;

    class TSelectIndexDisplay : public pdx::TSelectIndexUi {
    public:
        void BeginBusy() override;
        void EndBusy() override;
        std::string GetStatusText() override;
        void SetStatusText(const std::string& text) override;
        void ShowMessage(const std::string& messageString) override;
    };

    // What the forwarder asks of the 5.0 library.
    std::filesystem::path ProjectFolder() const;
    std::filesystem::path ModelFolder(std::int32_t mapId) const;
    pdx::TSelectIndexUi& SelectIndexUi() { return display_; }
    std::int32_t GridPointCount(const TGridResultRec& record) const {
        return kidCount_(record.MapId, record.ReceiverId);
    }

    TKidCount kidCount_;
    TSelectIndexDisplay display_;
    bool modelResults_ = true;
};

} // namespace db50
