// The project's result tables: for every open model its three result tables
// (held exclusively while the model is open) and its binary grid results.
// The element table owns the object, opens and closes models in it and hands
// it out to the program.
#pragma once

#include "contracts/db51/Res_Intf.h"
#include "db51/ElmResults.h"
#include "db51/SelectIndexUi.h"
#include "restables/ResTableForwarder.h"

#include <cstdint>
#include <filesystem>

namespace db51 {

// What the 5.1 result tables are made of: the records of their interface and
// the core's 5.1 variant.
struct TResTableFormat {
    using TTransmissionRec = db51::TTransmissionRec;
    using TSourceResultRec = db51::TSourceResultRec;
    using TGroupResultRec = db51::TGroupResultRec;
    using TGridResultRec = db51::TGridResultRec;
    static constexpr restables::TResultVariant kVariant{gridres::TResultFormat::Format51, true};
};

class TResTable : public restables::TResTableForwarder<TResTable, TResTableFormat,
                                                       TResTableInterface, TElementResults> {
public:
    // The project the element table belongs to is database, borrowed; the
    // result table reaches the project only through it.
    explicit TResTable(TTableDatabase& database);
    ~TResTable() override;

    // Makes the model's missing tables and holds its tables exclusively;
    // False when the model is open here already or in another session.
    bool OpenMap(std::int32_t mapId) override;

    TResTableInterface* GetResTable() override { return this; }

private:
    using TForwarder = restables::TResTableForwarder<TResTable, TResTableFormat, TResTableInterface,
                                                     TElementResults>;
    friend TForwarder;

    // What the forwarder asks of the 5.1 library.
    std::filesystem::path ProjectFolder() const { return database_.GetProjectPath(); }
    std::filesystem::path ModelFolder(std::int32_t mapId) const;
    pdx::TSelectIndexUi& SelectIndexUi() { return ui_; }
    static std::int32_t GridPointCount(const TGridResultRec& record) { return record.PointCount; }

    TTableDatabase& database_;
    TLibrarySelectIndexUi ui_;
};

} // namespace db51
