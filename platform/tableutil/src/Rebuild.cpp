// Rebuilding a table from what its files still hold.
#include "Inspect.h"
#include "Session.h"
#include <pdx/Collation.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <plat/Files.h>
#include <plat/Text.h>

#include <algorithm>
#include <memory>

namespace tu {

namespace fs = std::filesystem;

namespace {

pdx::TFieldDef ToFieldDef(const pdx::TFieldDesc& f) {
    pdx::TFieldDef def{f.Name, f.Type, 0, false};
    switch (f.Type) {
    case pdx::TFieldType::Alpha:
    case pdx::TFieldType::Bytes:
        def.Size = f.Size;
        break;
    case pdx::TFieldType::BCD:
        def.Size = f.Decimals;
        break;
    default:
        if (pdx::IsBlobType(f.Type))
            def.Size = static_cast<std::uint16_t>(f.Size - 10);
        break;
    }
    return def;
}

pdx::TTableHeader ReadStructure(const fs::path& source) {
    const fs::path dbFile = detail::DataFileName(source);
    pdx::TTableHeader header = pdx::ReadHeader(dbFile);
    if (header.Encryption != 0)
        pdx::RaiseEngineError(pdx::errPassword, "Table is password protected: " + dbFile.string());
    return header;
}

// The checks of the table's .VAL; none when it cannot be read, since a
// rebuild must not fail on a damaged validity file.
pdx::TValidity OldChecks(const fs::path& dbFile, const pdx::TTableHeader& header) {
    try {
        const fs::path file =
            pdx::FindFileNoCase(dbFile.parent_path(), dbFile.stem().string() + ".VAL");
        return file.empty() ? pdx::TValidity{} : pdx::ReadValidityFile(file, header);
    } catch (const pdx::EDBEngineError&) {
        return {};
    }
}

// The old table's checks carried to the fields of the new one that take an
// old field's values, joined with the descriptor's required flags. Only
// required fields and pictures can be written again.
pdx::TValidity CarriedChecks(const std::vector<pdx::TFieldDef>& fields, const pdx::TValidity& old,
                             const std::vector<int>& map) {
    pdx::TValidity checks;
    checks.Fields.resize(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        pdx::TFieldCheck& check = checks.Fields[i];
        check.Required = fields[i].Required;
        if (map[i] < 0 || static_cast<std::size_t>(map[i]) >= old.Fields.size())
            continue;
        const pdx::TFieldCheck& was = old.Fields[static_cast<std::size_t>(map[i])];
        check.Required = check.Required || was.Required;
        check.Picture = was.Picture;
    }
    return checks;
}

// A record as far as it could be read: its bytes and the contents of its
// blob fields (by field number); Damaged when a blob could not be read.
struct TSalvaged {
    const std::uint8_t* Data = nullptr;
    std::vector<std::string> Blobs;
    bool Damaged = false;
};

std::vector<TSalvaged> SalvageRecords(const detail::TDataScan& scan, const fs::path& dbFile) {
    const pdx::TTableHeader& h = scan.Header;
    std::unique_ptr<pdx::TBlobFile> blobs;
    const fs::path mb = pdx::FindFileNoCase(dbFile.parent_path(), dbFile.stem().string() + ".MB");
    if (!mb.empty()) {
        try {
            blobs = std::make_unique<pdx::TBlobFile>(mb);
        } catch (const pdx::EDBEngineError&) {
            blobs.reset();
        }
    }
    std::vector<TSalvaged> records(static_cast<std::size_t>(scan.RecordCount));
    for (std::size_t i = 0; i < records.size(); ++i) {
        TSalvaged& r = records[i];
        r.Data = scan.Record(static_cast<std::int64_t>(i));
        r.Blobs.resize(h.Fields.size());
        for (std::size_t f = 0; f < h.Fields.size(); ++f) {
            if (!pdx::IsBlobType(h.Fields[f].Type))
                continue;
            try {
                r.Blobs[f] = pdx::FieldBlob(h.Fields[f], r.Data, blobs.get(), dbFile);
            } catch (const pdx::EDBEngineError&) {
                r.Damaged = true;
            }
        }
    }
    return records;
}

// For each field of the new structure, the field of the old one that feeds
// it: same name and type, or -1.
std::vector<int> MapFields(const std::vector<pdx::TFieldDef>& fields,
                           const pdx::TTableHeader& old) {
    std::vector<int> map;
    for (const pdx::TFieldDef& def : fields) {
        const int i = old.FieldIndex(def.Name);
        map.push_back(i >= 0 && old.Fields[static_cast<std::size_t>(i)].Type == def.Type ? i : -1);
    }
    return map;
}

void CopyValue(pdx::TField field, const pdx::TFieldDesc& from, const TSalvaged& record,
               int fromIndex) {
    const std::uint8_t* data = record.Data;
    if (pdx::IsBlobType(from.Type)) {
        field.SetAsBlob(record.Blobs[static_cast<std::size_t>(fromIndex)]);
        return;
    }
    if (pdx::FieldIsNull(from, data)) {
        field.Clear();
        return;
    }
    switch (from.Type) {
    case pdx::TFieldType::Alpha:
    case pdx::TFieldType::BCD:
    case pdx::TFieldType::Bytes:
        field.SetAsString(pdx::FieldString(from, data));
        break;
    case pdx::TFieldType::Short:
    case pdx::TFieldType::Long:
    case pdx::TFieldType::AutoInc:
        field.SetAsInteger(pdx::FieldInteger(from, data));
        break;
    case pdx::TFieldType::Logical:
        field.SetAsBoolean(pdx::FieldBoolean(from, data));
        break;
    case pdx::TFieldType::Date:
    case pdx::TFieldType::Time:
    case pdx::TFieldType::Timestamp:
        field.SetAsDateTime(pdx::FieldDateTime(from, data));
        break;
    default:
        field.SetAsFloat(pdx::FieldFloat(from, data));
        break;
    }
}

// Fills the table's edit buffer from record; a value the new field does not
// take is left blank. Answers whether every value was carried over.
bool FillRecord(pdx::TTable& table, const pdx::TTableHeader& old, const std::vector<int>& map,
                const TSalvaged& record) {
    bool whole = true;
    for (std::size_t i = 0; i < map.size(); ++i) {
        if (map[i] < 0)
            continue;
        pdx::TField field = table.Fields(static_cast<int>(i));
        try {
            CopyValue(field, old.Fields[static_cast<std::size_t>(map[i])], record, map[i]);
        } catch (const pdx::EDBEngineError&) {
            field.Clear();
            whole = false;
        }
    }
    return whole;
}

// Writes records into a new table without indexes at name (a path without
// extension); nothing is made when there are none.
void WriteSideTable(const fs::path& name, const std::vector<pdx::TFieldDef>& fields,
                    const pdx::TTableHeader& old, const std::vector<int>& map,
                    const std::vector<const TSalvaged*>& records) {
    if (records.empty() || name.empty())
        return;
    pdx::TTable table;
    detail::NameTable(table, name);
    table.FieldDefs() = fields;
    for (pdx::TFieldDef& f : table.FieldDefs())
        f.Required = false;
    table.IndexDefs().clear();
    table.CreateTable();
    table.SetExclusive(true);
    table.Open();
    for (const TSalvaged* r : records) {
        table.Append();
        FillRecord(table, old, map, *r);
        table.Post();
    }
    table.Close();
}

// Notes in the descriptor's problem table the new fields that no old field
// feeds; nothing is made when every field is fed.
void WriteDescriptorProblems(const TCRTblDesc& desc, const std::vector<int>& map) {
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < map.size(); ++i)
        if (map[i] < 0)
            missing.push_back(desc.Fields[i].Name);
    if (missing.empty() || desc.ErrorTableName.empty())
        return;
    pdx::TTable table;
    detail::NameTable(table, desc.ErrorTableName);
    table.FieldDefs() = {{"Field", pdx::TFieldType::Alpha, 32, false},
                         {"Problem", pdx::TFieldType::Alpha, 255, false}};
    table.CreateTable();
    table.SetExclusive(true);
    table.Open();
    for (const std::string& name : missing) {
        table.Append();
        table.FieldByName("Field").SetAsString(name.substr(0, 32));
        table.FieldByName("Problem").SetAsString("No field of this name and type in the old table");
        table.Post();
    }
    table.Close();
}

// The records the header counts that the scan found in no block. Only a
// damaged chain loses records: with a sound chain a different count is the
// header's own mistake.
std::int64_t UnreadableRecords(const detail::TDataScan& scan) {
    const bool chainDamaged = std::any_of(scan.Problems.begin(), scan.Problems.end(),
                                          [](const detail::TProblem& p) { return p.Level >= 2; });
    const std::int64_t counted = scan.Header.RecordCount;
    return chainDamaged && counted > scan.RecordCount ? counted - scan.RecordCount : 0;
}

void DeleteFiles(const std::vector<fs::path>& files) {
    for (const fs::path& f : files) {
        std::error_code ec;
        fs::remove(f, ec);
    }
}

// Moves a table's files to another stem and back.
class TBackup {
public:
    TBackup(const fs::path& dbFile, const fs::path& backupName)
        : stem_(dbFile.stem().string()), folder_(dbFile.parent_path()),
          backupStem_(backupName.filename().string()), backupFolder_(backupName.parent_path()) {}

    // Answers false, with nothing moved, when a file cannot be moved.
    bool Keep() {
        DeleteFiles(detail::TableFiles(backupFolder_ / (backupStem_ + ".DB")));
        for (const fs::path& f : detail::TableFiles(folder_ / (stem_ + ".DB"))) {
            const fs::path to = backupFolder_ / (backupStem_ + Extension(f, stem_));
            std::error_code ec;
            fs::rename(f, to, ec);
            if (ec) {
                Restore();
                return false;
            }
            moved_.emplace_back(f, to);
        }
        return true;
    }

    // Removes what was made under the table's name and moves the old files back.
    void Restore() {
        DeleteFiles(detail::TableFiles(folder_ / (stem_ + ".DB")));
        for (const auto& [from, to] : moved_) {
            std::error_code ec;
            fs::rename(to, from, ec);
        }
        moved_.clear();
    }

private:
    static std::string Extension(const fs::path& file, const std::string& stem) {
        return file.filename().string().substr(stem.size());
    }

    std::string stem_;
    fs::path folder_;
    std::string backupStem_;
    fs::path backupFolder_;
    std::vector<std::pair<fs::path, fs::path>> moved_;
};

} // namespace

int TUGetCRTblDescCount(TUSession session, const fs::path& source, TCRTblCounts& counts) {
    TUProgress progress;
    if (!detail::SessionProgress(session, progress))
        return tuErrNoSession;
    try {
        const pdx::TTableHeader h = ReadStructure(source);
        counts = {};
        counts.Fields = static_cast<int>(h.Fields.size());
        counts.Indexes =
            (h.KeyFieldCount > 0 ? 1 : 0) +
            static_cast<int>(detail::ReadSecondaryIndexes(detail::DataFileName(source), h).size());
        return tuOK;
    } catch (const pdx::EDBEngineError& e) {
        return e.Category() == pdx::ecDataCorrupt ? tuErrUnreadable : e.ErrorCode();
    }
}

int TUFillCRTblDesc(TUSession session, TCRTblDesc& desc, const fs::path& source,
                    const std::string& password) {
    TUProgress progress;
    if (!detail::SessionProgress(session, progress))
        return tuErrNoSession;
    try {
        const fs::path dbFile = detail::DataFileName(source);
        const pdx::TTableHeader h = ReadStructure(source);
        desc.Fields.clear();
        for (const pdx::TFieldDesc& f : h.Fields)
            desc.Fields.push_back(ToFieldDef(f));
        const pdx::TValidity checks = OldChecks(dbFile, h);
        for (std::size_t i = 0; i < desc.Fields.size() && i < checks.Fields.size(); ++i)
            desc.Fields[i].Required = checks.Fields[i].Required;
        desc.Indexes.clear();
        if (h.KeyFieldCount > 0) {
            pdx::TIndexDef primary{"", "", pdx::ixPrimary | pdx::ixUnique};
            for (std::size_t i = 0; i < h.KeyFieldCount; ++i)
                primary.Fields += (i ? ";" : "") + h.Fields[i].Name;
            desc.Indexes.push_back(primary);
        }
        for (const pdx::TIndexDef& def : detail::ReadSecondaryIndexes(dbFile, h))
            desc.Indexes.push_back(def);
        return tuOK;
    } catch (const pdx::EDBEngineError& e) {
        return e.Category() == pdx::ecDataCorrupt ? tuErrUnreadable : e.ErrorCode();
    }
}

int TURebuildTable(TUSession session, const fs::path& tableName, const std::string& driverType,
                   const fs::path& backupName, const fs::path& keyViolName,
                   const fs::path& problemName, const TCRTblDesc& desc, TRebuildCounts* counts) {
    TUProgress progress;
    if (!detail::SessionProgress(session, progress))
        return tuErrNoSession;
    if (driverType != "PARADOX")
        return tuErrDriver;
    if (desc.Fields.empty())
        return tuErrDescriptor;
    const fs::path dbFile = detail::DataFileName(tableName);

    detail::TDataScan scan;
    try {
        scan = detail::ScanDataFile(dbFile, progress);
    } catch (const pdx::EDBEngineError& e) {
        return e.Category() == pdx::ecDataCorrupt ? tuErrUnreadable : e.ErrorCode();
    }
    const std::vector<TSalvaged> records = SalvageRecords(scan, dbFile);
    const std::vector<int> map = MapFields(desc.Fields, scan.Header);
    const pdx::TValidity checks = CarriedChecks(desc.Fields, OldChecks(dbFile, scan.Header), map);

    TBackup backup(dbFile, backupName);
    if (!backup.Keep())
        return tuErrBackup;
    try {
        pdx::TTable table;
        table.SetDatabaseName(dbFile.parent_path());
        table.SetTableName(dbFile.stem().string());
        table.FieldDefs() = desc.Fields;
        table.IndexDefs() = desc.Indexes;
        // The rebuilt table keeps a sort order the engine knows, so that its
        // keys stay in the order they were written in.
        const pdx::TTableHeader& old = scan.Header;
        if (!old.SortOrderName.empty() && pdx::TCollation::ForSortOrder(old.SortOrderName).Known())
            table.SetSortOrder(old.CodePage ? old.CodePage : 1252, old.SortOrder,
                               old.SortOrderName);
        table.CreateTable();
        table.SetExclusive(true);
        table.Open();
        table.SetValidity(checks);
        std::vector<const TSalvaged*> keyViolations, problems;
        TRebuildCounts lost;
        lost.Unreadable = UnreadableRecords(scan);
        std::size_t done = 0;
        for (const TSalvaged& r : records) {
            table.Append();
            try {
                const bool whole = FillRecord(table, scan.Header, map, r);
                table.Post();
                if (r.Damaged || !whole) {
                    problems.push_back(&r);
                    ++lost.Incomplete;
                }
            } catch (const pdx::EDBEngineError& e) {
                table.Cancel();
                // A blank required field makes a problem record, not a key violation.
                const bool keyTaken = e.ErrorCode() == pdx::errKeyViolation;
                (keyTaken ? keyViolations : problems).push_back(&r);
                ++(keyTaken ? lost.KeyViolations : lost.Refused);
            }
            if (progress && ++done % 1024 == 0)
                progress();
        }
        table.Close();
        WriteSideTable(keyViolName, desc.Fields, scan.Header, map, keyViolations);
        WriteSideTable(problemName, desc.Fields, scan.Header, map, problems);
        WriteDescriptorProblems(desc, map);
        if (counts)
            *counts = lost;
    } catch (const pdx::EDBEngineError& e) {
        // Another open of the table keeps the new one from being made.
        backup.Restore();
        return e.Category() == pdx::ecLockConflict ? e.ErrorCode() : tuErrCreate;
    } catch (const plat::Exception&) {
        backup.Restore();
        return tuErrCreate;
    }
    return tuOK;
}

} // namespace tu
