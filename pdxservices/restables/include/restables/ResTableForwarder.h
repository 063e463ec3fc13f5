// The result tables of a project as a database library hands them to its
// callers: for every open model the shared per-model core (TMapResTable) and
// the model's binary grid results, and the operations of the library's
// result-table interface, each passed on to the model it names. An operation
// on a model that is not open does nothing and answers False or null.
//
// A library's result table derives from
//   TResTableForwarder<itself, its format, its interface, more interfaces...>
// and keeps only what its format adds. Its format names the records of its
// interface (TTransmissionRec, TSourceResultRec, TGroupResultRec,
// TGridResultRec) and the variant of the core (kVariant). The result table
// itself answers the forwarder (which it befriends):
//   ProjectFolder()         the project folder;
//   ModelFolder(mapId)      a model's folder, with a trailing delimiter;
//   SelectIndexUi()         what selecting an index shows;
//   GridPointCount(record)  the points of a grid receiver met the first time.
//
// The operations carry no `override`: which of them override depends on the
// interface (some are virtual in one library's interface only), and a class
// marks either all of its overriders or none.
#pragma once

#include "gridres/BinGrRes.h"
#include "restables/MapResTable.h"
#include <plat/Exceptions.h>
#include <plat/Files.h>
#include <plat/Stream.h>
#include <qarn/L_FileUtils.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

namespace repair {
class TParadoxRepair;
}

namespace restables {

// A model's result files, as they are copied and deleted.
inline constexpr std::array<const char*, 4> kResultFileMasks = {"TRANS.*", "RESSD.*", "RESGD.*",
                                                                "*.BGR"};
// The combined level of a grid point that holds no result.
inline constexpr std::int16_t kNoGridResult = -25000;

template <class TDerived, class TFormat, class TInterface, class... TMoreInterfaces>
class TResTableForwarder : public TInterface, public TMoreInterfaces... {
protected:
    using TTransmissionRec = typename TFormat::TTransmissionRec;
    using TSourceResultRec = typename TFormat::TSourceResultRec;
    using TGroupResultRec = typename TFormat::TGroupResultRec;
    using TGridResultRec = typename TFormat::TGridResultRec;

public:
    // The tables are per model: nothing to do for the project as a whole.
    void CreateTable() {}
    void OpenTable() {}
    void CloseTable() {}
    void DeleteTable() {}
    // Writes or rereads the tables of every open model.
    void FlushTable() {
        for (auto& [mapId, model] : models_)
            model->Save();
    }
    void RefreshTable() {
        for (auto& [mapId, model] : models_)
            model->Refresh();
    }

    void CloseMap(std::int32_t mapId) {
        if (TMapResTable* model = Model(mapId)) {
            model->Close();
            models_.erase(mapId);
        }
        gridResults_.erase(mapId);
    }
    // Makes the empty tables of a model that is not open.
    void CreateMap(std::int32_t mapId) {
        if (IsMapOpen(mapId))
            return;
        TMapResTable(Self().ProjectFolder(), mapId, TFormat::kVariant, Self().SelectIndexUi())
            .CreateResultTables();
    }
    // Copies the tables and grid results into the target's existing folder;
    // an open source model is opened again as it was.
    void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) {
        TMapResTable* source = Model(srcMapId);
        const bool exclusive = source && source->Table(TResultTableKind::Trans).Exclusive();
        if (source)
            source->Close();
        const std::filesystem::path from = Self().ModelFolder(srcMapId);
        const std::filesystem::path to = Self().ModelFolder(dstMapId);
        for (const char* mask : kResultFileMasks)
            for (const plat::TFileEntry& entry : plat::ListFolder(from, mask))
                if (!entry.Directory && !qarn::CopyFileOver(from / entry.Name, to / entry.Name))
                    throw plat::EFCreateError("TResTable.CopyMap - cannot copy " + entry.Name +
                                              " to " + to.string());
        if (source && !source->Open(exclusive))
            throw plat::Exception("TResTable.CopyMap - cannot open the result tables again");
    }
    // Deletes the model's result files, closing the model first when open.
    void DeleteMap(std::int32_t mapId) {
        CloseMap(mapId); // files of an open table would be written again on closing
        const std::filesystem::path folder = Self().ModelFolder(mapId);
        for (const char* mask : kResultFileMasks)
            qarn::DeleteFilesByMask(folder / mask);
    }

    bool IsMapOpen(std::int32_t mapId) const { return models_.count(mapId) != 0; }

    bool ReadTransmission(std::int32_t mapId, std::int32_t receiverId, std::int32_t sourceId,
                          TTransmissionRec& record) {
        TMapResTable* model = Model(mapId);
        if (!model ||
            !model->ReadTransmission(receiverId, sourceId, record.Bands, record.Correction))
            return false;
        record.MapId = model->MapId();
        record.ReceiverId = receiverId;
        record.SourceId = sourceId;
        return true;
    }
    void WriteTransmission(const TTransmissionRec& record) {
        if (TMapResTable* model = Model(record.MapId))
            model->WriteTransmission(record.ReceiverId, record.SourceId, record.Bands,
                                     record.Correction);
    }
    void ClearTransmissions(std::int32_t mapId) {
        if (TMapResTable* model = Model(mapId))
            model->ClearTransmissions();
    }
    void DeleteReceiverTransmissions(std::int32_t mapId, std::int32_t receiverId) {
        if (TMapResTable* model = Model(mapId))
            model->DeleteReceiverTransmissions(receiverId);
    }
    void DeleteSourceTransmissions(std::int32_t mapId, std::int32_t sourceId) {
        if (TMapResTable* model = Model(mapId))
            model->DeleteSourceTransmissions(sourceId);
    }

    // Removes every source and group result and every grid result.
    void ClearResults(std::int32_t mapId) {
        if (TMapResTable* model = Model(mapId)) {
            model->ClearResults();
            Grid(mapId)->DeleteAll();
        }
    }
    // Removes every group result and every grid result.
    void ClearGroupResults(std::int32_t mapId) {
        if (TMapResTable* model = Model(mapId)) {
            model->ClearGroupResults();
            Grid(mapId)->DeleteAll();
        }
    }
    void DeleteReceiverResults(std::int32_t mapId, std::int32_t receiverId) {
        if (TMapResTable* model = Model(mapId)) {
            model->DeleteReceiverResults(receiverId);
            Grid(mapId)->DeleteReceiver(receiverId);
        }
    }
    void DeleteSourceResults(std::int32_t mapId, std::int32_t sourceId) {
        if (TMapResTable* model = Model(mapId))
            model->DeleteSourceResults(sourceId);
    }
    void DeleteGroupResults(std::int32_t mapId, std::int32_t groupId) {
        if (TMapResTable* model = Model(mapId)) {
            model->DeleteGroupResults(groupId);
            Grid(mapId)->DeleteGroup(groupId);
        }
    }

    void WriteSourceResult(const TSourceResultRec& record) {
        if (TMapResTable* model = Model(record.MapId))
            model->WriteSourceResult(record.ReceiverId, record.SourceId, record.Levels,
                                     record.Correction);
    }
    bool ReadSourceResult(TSourceResultRec& record) {
        TMapResTable* model = Model(record.MapId);
        return model && model->ReadSourceResult(record.ReceiverId, record.SourceId, record.Levels,
                                                record.Correction);
    }
    void WriteGroupResult(const TGroupResultRec& record) {
        if (TMapResTable* model = Model(record.MapId))
            model->WriteGroupResult(record.ReceiverId, record.GroupId, record.Levels);
    }
    bool ReadGroupResult(TGroupResultRec& record) {
        TMapResTable* model = Model(record.MapId);
        return model && model->ReadGroupResult(record.ReceiverId, record.GroupId, record.Levels);
    }

    // A new stream owned by the caller; null when there are none.
    plat::TStream* GetGridResults(std::int32_t mapId, std::int32_t receiverId,
                                  std::int32_t groupId) {
        gridres::TBinResults* grid = Grid(mapId);
        return grid ? grid->LoadGroupFile(receiverId, groupId).release() : nullptr;
    }
    // False also for a point that holds no result.
    bool ReadGridResult(TGridResultRec& record) {
        gridres::TBinResults* grid = Grid(record.MapId);
        if (!grid ||
            !grid->ReadPoint(record.ReceiverId, record.GroupId, record.PointIndex, record.Levels))
            return false;
        const auto combined =
            static_cast<std::size_t>(gridres::LevelIndex(TFormat::kVariant.Format, 0));
        return record.Levels[combined] != kNoGridResult;
    }
    bool WriteGridResult(const TGridResultRec& record) {
        gridres::TBinResults* grid = Grid(record.MapId);
        if (!grid)
            return false;
        if (!grid->HasReceiver(record.ReceiverId))
            grid->AddReceiver(record.ReceiverId, Self().GridPointCount(record));
        return grid->WritePoint(record.ReceiverId, record.GroupId, record.PointIndex,
                                record.Levels);
    }

    // Verify and repair of the result tables of every model folder.
    bool VerifyResultTables(repair::TParadoxRepair& repair) {
        return VerifyProjectResultTables(Self().ProjectFolder(), repair);
    }
    bool RegenerateResultTables(repair::TParadoxRepair& repair) {
        return RegenerateProjectResultTables(Self().ProjectFolder(), repair);
    }

protected:
    // Opens the model's tables, making the missing ones, and its grid
    // results; False when the model is open here already, or when the core
    // refuses it (exclusive use that another session holds).
    bool OpenModel(std::int32_t mapId, bool exclusive) {
        if (IsMapOpen(mapId))
            return false;
        auto model = std::make_unique<TMapResTable>(Self().ProjectFolder(), mapId,
                                                    TFormat::kVariant, Self().SelectIndexUi());
        if (!model->Open(exclusive))
            return false;
        models_.emplace(mapId, std::move(model));
        gridResults_.emplace(mapId, std::make_unique<gridres::TBinResults>(
                                        Self().ModelFolder(mapId), TFormat::kVariant.Format));
        return true;
    }
    TMapResTable* Model(std::int32_t mapId) {
        const auto found = models_.find(mapId);
        return found == models_.end() ? nullptr : found->second.get();
    }

private:
    TDerived& Self() { return static_cast<TDerived&>(*this); }
    gridres::TBinResults* Grid(std::int32_t mapId) {
        const auto found = gridResults_.find(mapId);
        return found == gridResults_.end() ? nullptr : found->second.get();
    }

    std::map<std::int32_t, std::unique_ptr<TMapResTable>> models_;
    std::map<std::int32_t, std::unique_ptr<gridres::TBinResults>> gridResults_;
};

} // namespace restables
