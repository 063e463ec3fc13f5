// The result tables of one model: transmissions from sources to receivers
// (TRANS), results per source (RESSD) and per source group (RESGD) at each
// receiver, as Paradox tables in the model's folder.
//
// Both database formats keep the same tables; a variant says how its library
// treats them: the order of the six levels in a level set, whether the model
// holds its tables exclusively (that is the model lock) and whether an open
// checks the files of every table (".DB", ".PX", ".VAL", ".XG0", ".YG0").
// Every open of a model makes its missing tables; a table that lost an index
// file gets it written again from its rows instead of being replaced. Each
// library's result table holds these through restables/ResTableForwarder.h.
#pragma once

#include "gridres/BinGrRes.h"
#include "qarn/L_Level.h"
#include "restables/ResDefs.h"
#include <pdx/Table.h>
#include <pdx/TableDefs.h>

#include <array>
#include <cstdint>
#include <filesystem>

namespace restables {

struct TResultVariant {
    gridres::TResultFormat Format = gridres::TResultFormat::Format51;
    // Opens check that every table has its five files, regenerate missing
    // companion files and report a table that stays incomplete.
    bool CheckFiles = true;
};

// How long EmptyTable waits for exclusive use of a table that another session
// holds: tries, and the pause between them (window events are handled).
inline constexpr int kEmptyOpenTries = 20;
inline constexpr int kEmptyOpenPauseMs = 100;

class TMapResTable {
public:
    // The project folder is projectPath; the tables are addressed as the model
    // folder name + the table name inside it. What selecting an index
    // shows while it regenerates one is ui, borrowed.
    TMapResTable(const std::filesystem::path& projectPath, std::int32_t mapId,
                 TResultVariant variant, pdx::TSelectIndexUi& ui);
    ~TMapResTable();
    TMapResTable(const TMapResTable&) = delete;
    TMapResTable& operator=(const TMapResTable&) = delete;

    // Opens the three tables, making the missing ones. With exclusive they are
    // held in exclusive use, and False when another session has the model.
    // False also after the message about a table whose files could not be made.
    bool Open(bool exclusive);
    // Makes the three tables anew, empty (the model must not be open).
    void CreateResultTables();
    void Close();
    // Writes pending changes of the three tables to disk.
    void Save();
    void Refresh();

    std::int32_t MapId() const { return mapId_; }
    bool HasRows() const { return hasRows_; }
    pdx::TTable& Table(TResultTableKind kind) { return tables_[Slot(kind)]; }

    bool ReadTransmission(std::int32_t receiverId, std::int32_t sourceId,
                          std::array<std::int16_t, 9>& bands, std::int16_t& correction);
    // Nothing is inserted for a receiver or source id of 0.
    void WriteTransmission(std::int32_t receiverId, std::int32_t sourceId,
                           const std::array<std::int16_t, 9>& bands, std::int16_t correction);
    std::int32_t TransmissionCount();
    // Fills levels in the variant's order; the sixth level is not stored.
    bool ReadSourceResult(std::int32_t receiverId, std::int32_t sourceId, qarn::TLevelSet& levels,
                          std::int32_t& correction);
    void WriteSourceResult(std::int32_t receiverId, std::int32_t sourceId,
                           const qarn::TLevelSet& levels, std::int32_t correction);
    bool ReadGroupResult(std::int32_t receiverId, std::int32_t groupId, qarn::TLevelSet& levels);
    void WriteGroupResult(std::int32_t receiverId, std::int32_t groupId,
                          const qarn::TLevelSet& levels);

    // Empty RESSD and RESGD, TRANS, RESGD.
    void ClearResults();
    void ClearTransmissions();
    void ClearGroupResults();
    void DeleteReceiverResults(std::int32_t receiverId);
    void DeleteReceiverTransmissions(std::int32_t receiverId);
    void DeleteSourceTransmissions(std::int32_t sourceId);
    void DeleteSourceResults(std::int32_t sourceId);
    void DeleteGroupResults(std::int32_t groupId);

private:
    static std::size_t Slot(TResultTableKind kind) { return static_cast<std::size_t>(kind); }
    std::filesystem::path ModelFolder() const;
    std::filesystem::path TableFile(TResultTableKind kind, const char* extension) const;
    // The extensions of the table's files that are missing, each + " ".
    std::string MissingFiles(TResultTableKind kind) const;
    // Opens the table, first completing the index files it lost, or making
    // it where it is missing or stays incomplete; answers whether it was made.
    bool OpenOrMake(TResultTableKind kind);
    // Writes the index files of an existing table that lost some.
    void RestoreIndexFiles(TResultTableKind kind);
    bool CheckTableFiles(TResultTableKind kind);
    void UpdateHasRows();
    void EmptyTable(TResultTableKind kind);
    // Deletes the rows whose first key field of index equals id.
    void DeleteRange(TResultTableKind kind, const std::string& index, std::int32_t id);
    void SelectPrimary(TResultTableKind kind);
    bool FindRow(TResultTableKind kind, std::int32_t first, std::int32_t second);
    int LevelIndex(int period) const { return gridres::LevelIndex(variant_.Format, period); }

    std::filesystem::path projectPath_;
    std::int32_t mapId_;
    TResultVariant variant_;
    pdx::TSelectIndexUi& ui_;
    std::array<pdx::TTable, 3> tables_;
    bool hasRows_ = false;
};

} // namespace restables

namespace repair {
class TParadoxRepair;
}

namespace restables {

// Verifies and repairs the result tables of every model folder ("*.MAP") of
// the project, giving a table that lost its indexes its definition's indexes
// back. True only when every table is usable.
bool VerifyProjectResultTables(const std::filesystem::path& projectPath,
                               repair::TParadoxRepair& repair);
// Packs the result tables of every model folder; True only when every one was.
bool RegenerateProjectResultTables(const std::filesystem::path& projectPath,
                                   repair::TParadoxRepair& repair);

} // namespace restables
