// The repair engine of both database libraries: verifies each table of a
// project with the table utility, repairs what it can by the damage level
// found, packs tables, and writes the statistics file "PDREPAIR.LOG".
//
// A rebuild may not carry every record over (a truncated file, a taken key,
// an unreadable blob): the records each table lost, or kept incomplete, are
// logged with the table and listed per table at the end of the report, so
// that a repair that lost data says so.
//
// Every line it reports goes to OnLog; the repair form shows them. It takes
// no status line. Besides verify and repair by level it offers the
// reference-table protocol (VerifyTableWithReference, over a creation
// callback or the toolkit's definition records) and RegenerateTable as an
// exclusive pack. What the libraries do with a table that does not open is
// repair/DamagedTable.h; the dialog's behaviour is repair/RepairForm.h
// (TRepairFormModel over TRepairDatabase, which both project objects
// implement), shown through the installed TRepairDialogPresenter, and its Qt
// form with TQtRepairDialogPresenter is zt_repair_ui.
#pragma once

#include <pdx/Table.h>
#include <pdx/TableDefs.h>
#include <tu/TableUtil.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace plat {
class TSettings;
}

namespace repair {

using TLogEvent = std::function<void(const std::string& line)>;

// Makes a table from its definition (the table object is named already).
using TCreateFromDefs = std::function<void(pdx::TTable& table)>;

class TParadoxRepair {
public:
    // Makes the work folder (module temp folder + "BORROW") with its parents.
    explicit TParadoxRepair(const std::filesystem::path& projectPath);
    // Deletes the utility tables and the work folder.
    ~TParadoxRepair();
    TParadoxRepair(const TParadoxRepair&) = delete;
    TParadoxRepair& operator=(const TParadoxRepair&) = delete;

    // Verifies the closed table and repairs it by the damage level found:
    // 0 nothing to do, 1 rebuilt from its own structure, 2 rebuilt without
    // its index files (from reference's structure when that fails), 3 packed.
    // Answers whether the table is usable.
    bool VerifyAndRepairTable(pdx::TTable& table, pdx::TTable& reference);
    // How a table class verifies one of its tables: a reference table made
    // from the definition in the work folder, VerifyAndRepairTable, the
    // reference deleted again. With indexes, the table's secondary indexes
    // that the repair lost are added again from them. Answers the verdict.
    bool VerifyTableWithReference(pdx::TTable& table, const TCreateFromDefs& createFromDefs,
                                  const std::vector<pdx::TIndexDef>* indexes = nullptr);
    // The same from the table's definition records (CreateTableFromDefs);
    // restoreIndexes: add lost secondary indexes again from indexDefs.
    bool VerifyTableWithReference(pdx::TTable& table, std::span<const pdx::TFieldDefRec> fieldDefs,
                                  std::span<const pdx::TIndexDefRec> indexDefs,
                                  bool restoreIndexes);
    // Packs the open table (it is closed and opened again on the way).
    bool RegenerateTable(pdx::TTable& table);
    // Writes "PDREPAIR.LOG" in folder from the run's error table.
    void WriteStatusReport(const std::filesystem::path& folder);

    // Raises the table create block size of the engine's configuration to
    // minimum when it is set and below it; false when the configuration
    // cannot be changed.
    static bool EnsureBlockSize(plat::TSettings& config, int minimum);

    TLogEvent OnLog;
    // The date and time line of the report; local long date, ",  ", short time.
    std::function<std::string()> ReportDateTime;

    // A table whose rebuild did not carry every record over whole.
    struct TUnsavedRecords {
        std::filesystem::path Table; // the .DB file
        std::int64_t Unsaved = 0;    // not in the rebuilt table
        std::int64_t Incomplete = 0; // in it with a value left blank
    };
    // The tables of this repair that lost records, until the report is written.
    const std::vector<TUnsavedRecords>& Unsaved() const { return unsaved_; }

    const std::filesystem::path& WorkFolder() const { return workFolder_; }
    const std::filesystem::path& ErrorTable() const { return errorTable_; }

private:
    bool InitUtility();
    void DoneUtility();
    bool VerifyTable(pdx::TTable& table, int& level);
    bool ReportTableErrors(const std::filesystem::path& errorTable,
                           const std::filesystem::path& dbFile);
    bool RebuildTable(std::filesystem::path target, std::filesystem::path source);
    void WriteStatistics(const std::filesystem::path& errorFile,
                         const std::filesystem::path& folder);
    void NoteUnsaved(const std::filesystem::path& table, const tu::TRebuildCounts& lost);
    void Log(const std::string& text);
    void LogUtilityError(const std::string& line, int result);

    tu::TUSession session_ = 0;
    std::filesystem::path workFolder_;
    std::filesystem::path errorTable_;
    std::filesystem::path keyViolTable_;
    std::filesystem::path problemTable_;
    std::filesystem::path descProblemTable_;
    std::vector<TUnsavedRecords> unsaved_;
};

// The directory of the database a table object names, with a trailing
// delimiter, and the table's file without extension.
std::string TableFolder(const pdx::TTable& table);
std::filesystem::path TablePath(const pdx::TTable& table);

// The configuration entry the block size lives in.
inline constexpr const char* kTableCreateKey = "\\DRIVERS\\PARADOX\\TABLE CREATE";
inline constexpr const char* kBlockSizeName = "BLOCK SIZE";

} // namespace repair
