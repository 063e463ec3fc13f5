// Verification of a table into the error table.
#include "Inspect.h"
#include "Session.h"
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <plat/Text.h>

#include <algorithm>
#include <ctime>

namespace tu {

namespace fs = std::filesystem;
using detail::TProblem;

namespace {

// The local time now as a date-time (days since 1899-12-30).
double Now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<double>(t + local.tm_gmtoff) / 86400.0 + 25569.0;
}

void CreateErrorTable(pdx::TTable& table) {
    table.FieldDefs() = {
        {"Date", pdx::TFieldType::Timestamp, 0, false},
        {"Folder", pdx::TFieldType::Alpha, 255, false},
        {"Table", pdx::TFieldType::Alpha, 64, false},
        {"File", pdx::TFieldType::Alpha, 64, false},
        {"ErrorNo", pdx::TFieldType::Short, 0, false},
        {"Level", pdx::TFieldType::Short, 0, false},
        {"Message", pdx::TFieldType::Alpha, 255, false},
    };
    table.IndexDefs().clear();
    table.CreateTable();
}

std::string Stored(const std::string& text, std::size_t size) {
    std::string bytes = plat::Utf8ToCp1252(text);
    if (bytes.size() > size)
        bytes.resize(size);
    return bytes;
}

// Writes problems into the error table: a new one for option 0, appended
// rows (to a table made when absent) for option 1.
void WriteErrorRows(const fs::path& errTable, int option, const fs::path& dbFile,
                    const std::vector<TProblem>& problems) {
    pdx::TTable table;
    detail::NameTable(table, errTable);
    if (option == 0 || !table.Exists())
        CreateErrorTable(table);
    if (problems.empty())
        return;
    table.SetExclusive(true);
    table.Open();
    const double now = Now();
    for (const TProblem& p : problems) {
        table.Append();
        table.FieldByName("Date").SetAsDateTime(now);
        table.FieldByName("Folder").SetAsString(Stored(dbFile.parent_path().string(), 255));
        table.FieldByName("Table").SetAsString(Stored(dbFile.stem().string(), 64));
        table.FieldByName("File").SetAsString(Stored(p.File, 64));
        table.FieldByName("ErrorNo").SetAsInteger(p.ErrorNo);
        table.FieldByName("Level").SetAsInteger(p.Level);
        table.FieldByName("Message").SetAsString(Stored(p.Message, 255));
        table.Post();
    }
    table.Close();
}

// Every problem of the table at dbFile; raises the engine's error when the
// file cannot be opened at all.
std::vector<TProblem> InspectTable(const fs::path& dbFile, const TUProgress& progress) {
    std::vector<TProblem> problems;
    detail::TDataScan scan;
    try {
        scan = detail::ScanDataFile(dbFile, progress);
    } catch (const pdx::EDBEngineError& e) {
        const std::uint16_t code = e.ErrorCode();
        if (code == pdx::errNoSuchFile || code == pdx::errNoSuchPath || code == pdx::errPassword ||
            code == 0x2904 || code == pdx::errOSError)
            throw;
        problems.push_back(
            {dbFile.filename().string(), tuvHeaderCorrupt, 4, "The table's header cannot be read"});
        return problems;
    }
    problems = scan.Problems;
    detail::CheckDuplicateKeys(scan, dbFile.filename().string(), problems);
    detail::CheckBlobs(scan, dbFile, problems);
    detail::CheckIndexFiles(scan, dbFile, problems);
    return problems;
}

} // namespace

int TUVerifyTable(TUSession session, const fs::path& tableName, const std::string& driverType,
                  const fs::path& errTableName, const std::string& password, int option,
                  int& level) {
    level = 0;
    TUProgress progress;
    if (!detail::SessionProgress(session, progress))
        return tuErrNoSession;
    if (driverType != "PARADOX")
        return tuErrDriver;
    const fs::path dbFile = detail::DataFileName(tableName);
    std::vector<TProblem> problems;
    try {
        problems = InspectTable(dbFile, progress);
    } catch (const pdx::EDBEngineError& e) {
        return e.ErrorCode();
    }
    try {
        WriteErrorRows(errTableName, option, dbFile, problems);
    } catch (const plat::Exception&) {
        return tuErrErrorTable;
    }
    for (const TProblem& p : problems)
        level = std::max(level, p.Level);
    return tuOK;
}

} // namespace tu
