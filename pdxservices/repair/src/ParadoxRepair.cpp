/*
 * Verifies and repairs the tables of one project, each table in its own utility session. The
 * damage level the utility reports chooses a rebuild, a rebuild without index files, or a pack,
 * and the rows of a shared error table explain the damage in the log. The error table, the
 * key-violation and problem tables and the BORROW folder of reference tables all live in the
 * module temp folder, and the destructor removes them. Records a rebuild lost collect in unsaved_
 * until WriteStatusReport writes them below the error rows of PDREPAIR.LOG and clears the list.
 * Every message goes out through OnLog only.
 */
#include "repair/ParadoxRepair.h"

#include <plat/Exceptions.h>
#include <plat/Files.h>
#include <plat/Settings.h>
#include <plat/Text.h>
#include <qarn/L_Busy.h>
#include <qarn/L_FileUtils.h>

#include <charconv>
#include <ctime>
#include <fstream>
#include <functional>

namespace repair {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIndent = "       ";

// A table name as a relative path: sub-folders may be separated by '\'.
std::string PortableName(const std::string& name) {
    // Backslashes become '/', so "Sub\Parts" turns into "Sub/Parts", which std::filesystem splits
    // into folder and file.
    std::string result = name;
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

// Adds ".DB" when the file name itself has no extension.
fs::path WithDbExtension(fs::path name) {
    // Only the last component counts: "/p/Data.old/Parts" gets ".DB", while "/p/Parts.db" is left
    // as it is.
    if (!name.filename().has_extension())
        name += ".DB";
    return name;
}

fs::path WithoutExtension(fs::path name) {
    name.replace_extension();
    return name;
}

// A file as the log names it: its real path, so that the user finds it (the
// name the table object gives may differ in letter case from the file).
std::string Shown(const fs::path& path) {
    return plat::ResolveExisting(path).value_or(path).string();
}

std::string LocalDateTime() {
    // Long date with weekday and month names, two spaces, then a 24-hour time; localtime_r is the
    // POSIX reentrant conversion.
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char date[128], time[32];
    std::strftime(date, sizeof date, "%A, %B %d, %Y", &local);
    std::strftime(time, sizeof time, "%H:%M", &local);
    return std::string(date) + ",  " + time;
}

std::string Padded(std::string text, std::size_t width) {
    // Pads with spaces to width and also cuts longer text: a 14-character table name keeps its
    // first 12 characters, so the columns stay aligned.
    text.resize(width, ' ');
    return text;
}

std::string RightAligned(std::int64_t value, std::size_t width) {
    std::string text = std::to_string(value);
    // Values wider than width are kept whole; 42 at width 10 becomes eight spaces and "42".
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The rows of the error table, read by column position.
struct TErrorRow {
    std::string Folder;  // column 1
    std::string Table;   // column 2
    int ErrorNo = 0;     // column 4
    int Level = 0;       // column 5
    std::string Message; // column 6
};

std::vector<TErrorRow> ReadErrorRows(const fs::path& errorTable) {
    pdx::TTable table;
    table.SetDatabaseName(errorTable.parent_path());
    table.SetTableName(errorTable.filename().string());
    std::vector<TErrorRow> rows;
    table.Open();
    if (!table.IsEmpty())
        for (table.First(); !table.Eof(); table.Next())
            rows.push_back({table.Fields(1).AsString(), table.Fields(2).AsString(),
                            table.Fields(4).AsInteger(), table.Fields(5).AsInteger(),
                            table.Fields(6).AsString()});
    table.Close();
    return rows;
}

// Rows of the same kind as the utility's routine notes are left out of the
// log and the report unless they carry real damage.
bool IsReported(const TErrorRow& row) {
    // An index-out-of-date note is dropped at level 0 or 1 and kept from level 2 up; any other
    // error number is kept at every level.
    return row.Level > 1 || row.ErrorNo != tu::tuvIndexOutOfDate;
}

const char* const kLevelTexts[] = {
    "Level 0:  warning",
    "Level 1:  slight damage, recoverable",
    "Level 2:  moderate damage, recoverable",
    "Level 3:  serious damage, possibly recoverable",
    "Level 4:  irrecoverable damage, restore from backup",
};

constexpr char kUnsavedLine[] = "%d records niet gered";
constexpr char kIncompleteLine[] = "%d records gered met een lege waarde";

// A table as the report names it: inside the project folder relative to it.
std::string ReportedTable(const fs::path& table, const fs::path& folder) {
    // For folder "/p", "/p/Models/A.DB" gives "Models/A.DB", while "/q/B.DB" gives "../q/B.DB" and
    // so keeps its full path; an empty relative path keeps it too.
    const fs::path relative = table.lexically_relative(folder);
    return relative.empty() || *relative.begin() == ".." ? table.string() : relative.string();
}

// The tables that lost records, after the error rows.
void WriteUnsaved(const std::function<void(const std::string&)>& line,
                  const std::vector<TParadoxRepair::TUnsavedRecords>& unsaved,
                  const fs::path& folder) {
    if (unsaved.empty())
        return;
    line("");
    line("Records die bij de reparatie verloren gingen of onvolledig bleven:");
    line("Niet gered  Onvolledig  Tabel");
    // The counts are right-aligned to the widths of the two header words, so they line up under
    // them.
    for (const TParadoxRepair::TUnsavedRecords& table : unsaved)
        line(RightAligned(table.Unsaved, 10) + RightAligned(table.Incomplete, 12) + "  " +
             ReportedTable(table.Table, folder));
}

} // namespace

std::string TableFolder(const pdx::TTable& table) {
    std::string folder = table.DatabaseName().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

fs::path TablePath(const pdx::TTable& table) {
    // For folder "/p" and table name "Sub\Parts.DB" the result is "/p/Sub/Parts"; any extension
    // other than .DB stays on the name.
    fs::path name = PortableName(table.TableName());
    if (plat::SameFileName(name.extension().string(), ".DB"))
        name.replace_extension();
    return fs::path(TableFolder(table)) / name;
}

// ---- life ------------------------------------------------------------------------

TParadoxRepair::TParadoxRepair(const fs::path& projectPath) {
    // The utility tables are base names without extension; ".DB" is added where a file is tested
    // or removed, and the destructor deletes every file sharing the name.
    const fs::path temp = qarn::GetModuleTempFolder();
    workFolder_ = temp / "BORROW";
    fs::create_directories(workFolder_);
    errorTable_ = temp / "PDerr";
    keyViolTable_ = temp / "PDkey";
    problemTable_ = temp / "PDprob";
    descProblemTable_ = temp / "PDcprob";
    ReportDateTime = LocalDateTime;
}

TParadoxRepair::~TParadoxRepair() {
    for (const fs::path& table : {errorTable_, keyViolTable_, problemTable_, descProblemTable_})
        qarn::DeleteFilesByMask(table.string() + ".*");
    qarn::DeleteFolderTree(workFolder_);
}

void TParadoxRepair::Log(const std::string& text) {
    if (OnLog)
        OnLog(text);
}

void TParadoxRepair::LogUtilityError(const std::string& line, int result) {
    Log(line);
    Log(std::string(kIndent) + "(" + tu::TUGetErrorString(result) + ")");
}

// ---- utility session -----------------------------------------------------------------

bool TParadoxRepair::InitUtility() {
    // Each verify and rebuild opens and closes its own session, so session_ is nonzero only
    // between InitUtility and DoneUtility.
    const int result = tu::TUInit(session_);
    if (result != tu::tuOK) {
        if (OnLog)
            LogUtilityError("Error: TUtility init error", result);
        return false;
    }
    // Long utility calls report progress; pumping pending messages there keeps the application's
    // event loop running during them.
    tu::TUSetProgress(session_, [] { qarn::ProcessPendingMessages(); });
    return true;
}

void TParadoxRepair::DoneUtility() {
    tu::TUSetProgress(session_, {});
    tu::TUExit(session_);
    session_ = 0;
}

// ---- verification ------------------------------------------------------------------------

bool TParadoxRepair::VerifyTable(pdx::TTable& table, int& level) {
    // A failed init reports level 0, and the caller then skips the repair because the answer is
    // false.
    if (!InitUtility()) {
        level = 0;
        return false;
    }
    bool result = false;
    const fs::path name = WithDbExtension(TableFolder(table) + PortableName(table.TableName()));
    Log(plat::Format("Verifying table '%s'", {Shown(name)}));
    std::error_code ec;
    // Option 1 is passed once the error table file exists and 0 while it does not; the same error
    // table collects the rows of every table verified.
    const int option = fs::exists(errorTable_.string() + ".DB", ec) ? 1 : 0;
    const int code = tu::TUVerifyTable(session_, name, "PARADOX", errorTable_, "", option, level);
    if (code != tu::tuOK) {
        LogUtilityError(plat::Format("Error: TUVerifyTable error %.4xh at file %s",
                                     {code & 0xFFFF, name.string()}),
                        code);
    } else {
        // The error rows are read only at a nonzero level, and verification counts as done even
        // when reading them fails.
        if (level != 0)
            ReportTableErrors(errorTable_, name);
        result = true;
    }
    DoneUtility();
    return result;
}

bool TParadoxRepair::ReportTableErrors(const fs::path& errorTable, const fs::path& dbFile) {
    // Rows are told apart by table name and folder: a run verifies tables of
    // the same name in several model folders.
    const std::string key = plat::LowerCase(dbFile.stem().string());
    // The error table holds the folder as stored text, cut to its field.
    const std::string folder = plat::Utf8ToCp1252(dbFile.parent_path().string()).substr(0, 255);
    // For "/p/Model1/Parts.DB" the key is "parts" and the folder is "/p/Model1" in cp1252, at most
    // 255 bytes.
    bool written = false;
    try {
        for (const TErrorRow& row : ReadErrorRows(errorTable)) {
            // Table names compare without letter case, and folders compare the way file names do.
            if (plat::LowerCase(row.Table) != key || !plat::SameFileName(row.Folder, folder))
                continue;
            if (!IsReported(row))
                continue;
            Log(plat::Format(" - repairing level %d error: (%d) %s",
                             {row.Level, row.ErrorNo, row.Message}));
            written = true;
        }
    } catch (const std::exception&) {
        // The error table only explains the damage; the repair goes on without it.
    }
    if (written)
        Log("");
    return written;
}

bool TParadoxRepair::VerifyAndRepairTable(pdx::TTable& table, pdx::TTable& reference) {
    int level = 0;
    if (!VerifyTable(table, level))
        return false;
    const fs::path path = TablePath(table);
    bool result = false;
    switch (level) {
    case 0:
        result = true;
        break;
    case 1:
        // Rebuild in place: source and target are the same table, so its own structure describes
        // the rebuild.
        result = RebuildTable(path, path);
        break;
    case 2:
        // Removes the table's ".PX", ".XG?" and ".YG?" files, where ? matches any single
        // character, so the rebuild does without the index files.
        for (const char* ext : {".PX", ".XG?", ".YG?"})
            qarn::DeleteFilesByMask(path.string() + ext);
        // The reference's structure is tried only when the rebuild from the table's own structure
        // fails; both rebuild into the table's own files.
        result = RebuildTable(path, path) || RebuildTable(path, TablePath(reference));
        break;
    case 3:
        try {
            // RegenerateTable needs an active table and leaves it open, so the table is opened
            // first and closed after, and it comes back closed as it came.
            table.Open();
            result = RegenerateTable(table);
            table.Close();
        } catch (const std::exception&) {
            result = false;
        }
        if (!result)
            Log(kIndent + plat::Format("Table not repaired due to an error of level %d", {level}));
        break;
    default:
        Log(kIndent + plat::Format("Table not repaired due to an error of level %d", {level}));
        result = false;
        break;
    }
    qarn::ProcessPendingMessages();
    return result;
}

bool TParadoxRepair::VerifyTableWithReference(pdx::TTable& table,
                                              const TCreateFromDefs& createFromDefs,
                                              const std::vector<pdx::TIndexDef>* indexes) {
    // The reference lives in the work folder under the table's bare name, so "Sub\Parts.DB" gives
    // "Parts", and it is opened exclusively.
    pdx::TTable reference;
    reference.SetDatabaseName(workFolder_);
    reference.SetExclusive(true);
    reference.SetTableName(fs::path(PortableName(table.TableName())).stem().string());
    createFromDefs(reference);
    const bool verdict = VerifyAndRepairTable(table, reference);
    reference.DeleteTable();
    // When the verdict is not usable, or no index definitions were given, the table stays closed
    // as VerifyAndRepairTable left it.
    if (verdict && indexes) {
        // A rebuild without the index files keeps only the indexes it could
        // still read; the definition brings back the others.
        table.SetExclusive(true);
        table.Open();
        std::vector<pdx::TIndexDef> present = table.IndexDefinitions();
        for (const pdx::TIndexDef& def : *indexes) {
            if (def.Options & pdx::ixPrimary)
                continue;
            bool found = false;
            for (const pdx::TIndexDef& p : present)
                found = found || plat::SameFileName(p.Name, def.Name);
            if (!found)
                table.AddIndex(def.Name, def.Fields, def.Options);
        }
        table.Close();
    }
    return verdict;
}

bool TParadoxRepair::VerifyTableWithReference(pdx::TTable& table,
                                              std::span<const pdx::TFieldDefRec> fieldDefs,
                                              std::span<const pdx::TIndexDefRec> indexDefs,
                                              bool restoreIndexes) {
    std::vector<pdx::TIndexDef> indexes;
    for (const pdx::TIndexDefRec& rec : indexDefs)
        indexes.push_back({rec.Name, rec.Fields, rec.Options});
    // The lambda holds the spans by reference, which is enough because the reference table is
    // created within this call.
    return VerifyTableWithReference(
        table,
        [&](pdx::TTable& reference) { pdx::CreateTableFromDefs(reference, fieldDefs, indexDefs); },
        restoreIndexes ? &indexes : nullptr);
}

// ---- rebuilding -------------------------------------------------------------------------------

bool TParadoxRepair::RebuildTable(fs::path target, fs::path source) {
    if (!InitUtility())
        return false;
    target = WithDbExtension(target);
    source = WithDbExtension(source);
    bool result = false;
    tu::TCRTblCounts counts;
    int code = tu::TUGetCRTblDescCount(session_, source, counts);
    if (code != tu::tuOK) {
        LogUtilityError(plat::Format("Error: TUGetCRTblDescCount error %.4x at file %s",
                                     {code & 0xFFFF, target.string()}),
                        code);
        DoneUtility();
        return false;
    }
    tu::TCRTblDesc desc;
    desc.TableName = target;
    desc.TableType = "PARADOX";
    desc.ErrorTableName = descProblemTable_;
    desc.Fields.reserve(static_cast<std::size_t>(counts.Fields));
    desc.Indexes.reserve(static_cast<std::size_t>(counts.Indexes));
    // The description takes the source's structure while naming the target, which is how a
    // reference table's structure rebuilds a damaged table.
    code = tu::TUFillCRTblDesc(session_, desc, source, "");
    if (code != tu::tuOK) {
        LogUtilityError(plat::Format("Error: TUFillCRTblDesc error %.4xh at file %s",
                                     {code & 0xFFFF, target.string()}),
                        code);
    } else {
        // For "/p/Parts.DB" the backup is "/p/Parts_"; it is deleted by mask only after a
        // successful rebuild and stays on disk after a failed one.
        const fs::path backup = WithoutExtension(target).string() + "_";
        tu::TRebuildCounts lost;
        code = tu::TURebuildTable(session_, target, "PARADOX", backup, keyViolTable_, problemTable_,
                                  desc, &lost);
        if (code == tu::tuOK) {
            qarn::DeleteFilesByMask(backup.string() + ".*");
            NoteUnsaved(target, lost);
            result = true;
        } else {
            LogUtilityError(plat::Format("Error: TURebuildTable error %.4xh at file %s",
                                         {code & 0xFFFF, target.string()}),
                            code);
        }
    }
    // The key-violation and problem tables are removed after every rebuild attempt that got past
    // the description count, whatever its outcome.
    for (const fs::path& table : {keyViolTable_, problemTable_, descProblemTable_}) {
        std::error_code ec;
        fs::remove(table.string() + ".DB", ec);
    }
    DoneUtility();
    return result;
}

void TParadoxRepair::NoteUnsaved(const fs::path& table, const tu::TRebuildCounts& lost) {
    if (lost.Unsaved() == 0 && lost.Incomplete == 0)
        return;
    // The real path is stored, so the report shows the file's actual letter case.
    unsaved_.push_back(
        {plat::ResolveExisting(table).value_or(table), lost.Unsaved(), lost.Incomplete});
    if (lost.Unsaved() > 0)
        Log(kIndent + plat::Format(kUnsavedLine, {lost.Unsaved()}));
    if (lost.Incomplete > 0)
        Log(kIndent + plat::Format(kIncompleteLine, {lost.Incomplete}));
}

bool TParadoxRepair::RegenerateTable(pdx::TTable& table) {
    bool result = false;
    try {
        qarn::ProcessPendingMessages();
        if (!table.Active())
            return false;
        // The caller's table is closed so that a second, exclusive table object can open and pack
        // the same file.
        table.Close();
        Log(plat::Format("Regenerate table '%s'", {Shown(TablePath(table).string() + ".DB")}));
        try {
            pdx::TTable packer;
            packer.SetDatabaseName(table.DatabaseName());
            packer.SetTableName(table.TableName());
            packer.SetExclusive(true);
            packer.Open();
            packer.Pack();
            packer.Close();
            result = true;
        } catch (const pdx::EDBEngineError& e) {
            const int code = e.ErrorCode();
            // The error is logged with its engine code and the utility's text for it; result stays
            // false, but the table is still reopened.
            Log(plat::Format("Error %d while packing table %s", {code, table.TableName()}));
            Log(std::string(kIndent) + "(" + tu::TUGetErrorString(code) + ")");
        }
        // Reopened whether or not the pack worked; if reopening throws, the answer is false even
        // after a successful pack.
        table.Open();
    } catch (const std::exception&) {
        result = false;
    }
    qarn::ProcessPendingMessages();
    return result;
}

// ---- statistics
// ----------------------------------------------------------------------------------

void TParadoxRepair::WriteStatusReport(const fs::path& folder) {
    WriteStatistics(errorTable_.string() + ".DB", folder);
}

void TParadoxRepair::WriteStatistics(const fs::path& errorFile, const fs::path& folder) {
    const fs::path logFile = plat::ResolveForCreate(folder / "PDREPAIR.LOG");
    Log("");
    Log(plat::Format("Writing status report file %s", {logFile.string()}));
    std::error_code ec;
    // Each run appends to an existing PDREPAIR.LOG, set apart from the previous report by two
    // blank lines.
    const bool append = fs::exists(logFile, ec);
    std::ofstream out(logFile, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    // Throws instead of answering, and unsaved_ is then left as it was.
    if (!out)
        throw plat::EFCreateError("Cannot write " + logFile.string());
    auto line = [&](const std::string& text) { out << text << "\r\n"; };
    if (append) {
        line("");
        line("");
    }
    const std::string rule(80, '-');
    line(rule);
    line("   PROJECT VERIFY AND REPAIR - STATISTICS");
    line("   " + ReportDateTime());
    line(rule);
    line("");

    bool anyRow = false;
    bool readWhole = true;
    if (fs::exists(errorFile, ec)) {
        try {
            for (const TErrorRow& row : ReadErrorRows(WithoutExtension(errorFile))) {
                if (!IsReported(row))
                    continue;
                // The legend and the column header appear only once, before the first reported
                // row; with no reported row, neither is written.
                if (!anyRow) {
                    for (const char* text : kLevelTexts)
                        line(text);
                    line("");
                    line("Table       Level  Error  Message");
                    anyRow = true;
                }
                // Example: table "Parts", level 2, error 42 gives "Parts" padded to 12, "   2", "
                // 42", three spaces, then the message.
                line(Padded(row.Table, 12) + RightAligned(row.Level, 4) +
                     RightAligned(row.ErrorNo, 7) + "   " + row.Message);
            }
        } catch (const std::exception&) {
            // A report without the rows is still worth having.
            readWhole = false;
        }
    }
    // After a failed read the "No errors found." line is left out, even when no row was written.
    if (!anyRow && readWhole)
        line("   No errors found.");
    WriteUnsaved(line, unsaved_, folder);
    // Cleared once written, so a later report from the same object lists only later losses.
    unsaved_.clear();
    out.close();
}

// ---- engine configuration
// ------------------------------------------------------------------------

bool TParadoxRepair::EnsureBlockSize(plat::TSettings& config, int minimum) {
    try {
        int current = 0;
        // current stays 0 when the key does not open, the value is absent, or its text is not
        // wholly a number, such as "4096 " with a trailing space.
        if (config.OpenKey(kTableCreateKey, false)) {
            if (auto text = config.ReadString(kBlockSizeName)) {
                int value = 0;
                auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
                if (ec == std::errc() && end == text->data() + text->size())
                    current = value;
            }
        }
        // With minimum 4096, a stored "2048" is raised to "4096", while "8192" or an unset value
        // stays as it is.
        if (current != 0 && current < minimum)
            config.WriteString(kBlockSizeName, std::to_string(minimum));
        config.CloseKey();
        return true;
    } catch (const plat::Exception&) {
        config.CloseKey();
        return false;
    }
}

} // namespace repair
