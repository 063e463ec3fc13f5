#include "db50/PdxTools.h"

#include "db50/LibStatus.h"

#include <algorithm>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <plat/Files.h>
#include <qarn/L_Busy.h>
#include <qarn/L_MsgDlg.h>
#include <repair/ParadoxRepair.h>
#include <thread>
#include <vector>

namespace db50 {

namespace {

constexpr std::uint16_t kMaxBlobInRecord = 240;

bool IsMissingFileOrPath(const pdx::EDBEngineError& Error) {
    return Error.ErrorCode() == pdx::errNoSuchFile || Error.ErrorCode() == pdx::errNoSuchPath;
}

// Restores the status text and ends the busy cursor however the
// regeneration ends.
class TRegenerationDisplay {
public:
    TRegenerationDisplay() {
        qarn::BeginBusy();
        if (morvane::v50::TStatusLineIntf* line = LibraryStatusLine()) {
            line->GetText(SavedText);
            line->SetText(0, "Regenerating Index...");
        }
    }
    ~TRegenerationDisplay() {
        if (morvane::v50::TStatusLineIntf* line = LibraryStatusLine())
            line->SetText(0, SavedText);
        qarn::EndBusy();
    }
    TRegenerationDisplay(const TRegenerationDisplay&) = delete;
    TRegenerationDisplay& operator=(const TRegenerationDisplay&) = delete;

private:
    std::string SavedText;
};

} // namespace

void CreateTableFromSchema(pdx::TTable& Table, const TTableSchema& Schema) {
    // A blob keeps at most 240 bytes in the record; a larger size in a
    // definition asks for as much as the format holds.
    std::vector<TFieldDefRec> fields(Schema.Fields.begin(), Schema.Fields.end());
    for (TFieldDefRec& field : fields)
        if (field.DataType == pdx::ftBlob || field.DataType == pdx::ftMemo)
            field.Size = std::min<std::uint16_t>(field.Size, kMaxBlobInRecord);
    pdx::CreateTableFromDefs(Table, fields, Schema.Indexes);
}

bool TableFileExists(const std::filesystem::path& Folder, pdx::TTable& Table) {
    // A table name may start with a sub-folder ("0000001F.MAP\GROUP").
    std::string name = Table.TableName();
    std::replace(name.begin(), name.end(), '\\', '/');
    std::filesystem::path file = Folder / (name + ".DB");
    if (!plat::ResolveExisting(file))
        return false;
    try {
        Table.Open();
        Table.Close();
        return true;
    } catch (const pdx::EDBEngineError& error) {
        if (IsMissingFileOrPath(error))
            return false;
        throw;
    }
}

void OpenRetryingWhileLocked(pdx::TTable& Table, const TLockRetry& Retry) {
    for (int attempt = 1;; ++attempt) {
        try {
            Table.Open();
            return;
        } catch (const pdx::EDBEngineError& error) {
            if (error.Category() != pdx::ecLockConflict)
                throw;
            if (attempt >= Retry.Attempts)
                throw ETableInUse("The table " + Table.TableName() +
                                  " is in use by another session. Please try again later.");
        }
        std::this_thread::sleep_for(Retry.Delay);
    }
}

void SelectIndex(pdx::TTable& Table, const std::string& IndexName) {
    try {
        Table.SetIndexName(IndexName);
        return;
    } catch (const pdx::EDBEngineError& error) {
        if (error.ErrorCode() != pdx::errIndexOutOfDate)
            throw;
    }
    TRegenerationDisplay display;
    try {
        Table.RegenerateIndex(IndexName);
        Table.SetIndexName(IndexName);
    } catch (const pdx::EDBEngineError&) {
        qarn::MessageStr("3|Repair Project|&OK||Regerating indexes failed. Please perform "
                         "project Verify and repair.");
        throw plat::EAbort();
    }
}

namespace {

// Copies the current record of Source into the record being edited in Target,
// field by field in order.
void CopyRecord(pdx::TTable& Source, pdx::TTable& Target) {
    for (int i = 0; i < Source.FieldCount(); ++i) {
        pdx::TField from = Source.Fields(i);
        pdx::TField to = Target.Fields(i);
        if (from.IsNull())
            continue;
        switch (from.DataType()) {
        case pdx::TFieldType::Short:
        case pdx::TFieldType::Long:
        case pdx::TFieldType::AutoInc:
            to.SetAsInteger(from.AsInteger());
            break;
        case pdx::TFieldType::Number:
        case pdx::TFieldType::Money:
            to.SetAsFloat(from.AsFloat());
            break;
        case pdx::TFieldType::Date:
        case pdx::TFieldType::Time:
        case pdx::TFieldType::Timestamp:
            to.SetAsDateTime(from.AsDateTime());
            break;
        case pdx::TFieldType::Logical:
            to.SetAsBoolean(from.AsBoolean());
            break;
        default:
            if (pdx::IsBlobType(from.DataType()))
                to.SetAsBlob(from.AsBlob());
            else
                to.SetAsString(from.AsString());
        }
    }
}

// Puts a table's exclusive flag back when it goes.
class TExclusiveFlag {
public:
    explicit TExclusiveFlag(pdx::TTable& ATable) : Table(ATable), Saved(ATable.Exclusive()) {}
    ~TExclusiveFlag() { Table.SetExclusive(Saved); }
    TExclusiveFlag(const TExclusiveFlag&) = delete;
    TExclusiveFlag& operator=(const TExclusiveFlag&) = delete;

private:
    pdx::TTable& Table;
    bool Saved;
};

} // namespace

bool RestoreSchemaIndexes(pdx::TTable& Table, const TTableSchema& Schema) {
    TExclusiveFlag flag(Table);
    Table.Close();
    Table.SetExclusive(true);
    Table.Open();
    const bool hasIndexes = !Table.IndexDefinitions().empty();
    Table.Close();
    if (hasIndexes || Schema.Indexes.empty())
        return true;

    pdx::TTable rebuilt;
    rebuilt.SetDatabaseName(Table.DatabaseName());
    rebuilt.SetTableName(Table.TableName() + "_IX");
    rebuilt.SetExclusive(true);
    CreateTableFromSchema(rebuilt, Schema);
    try {
        Table.Open();
        rebuilt.Open();
        for (Table.First(); !Table.Eof(); Table.Next()) {
            rebuilt.Insert();
            CopyRecord(Table, rebuilt);
            rebuilt.Post();
        }
        Table.Close();
        rebuilt.Close();
    } catch (const pdx::EDBEngineError& error) {
        Table.Close();
        rebuilt.Close();
        rebuilt.DeleteTable();
        if (error.Category() == pdx::ecIntegrity)
            return false;
        throw;
    }
    const std::string name = Table.TableName();
    Table.DeleteTable();
    rebuilt.RenameTable(name);
    return true;
}

void RereadTable(pdx::TTable& Table) {
    if (!Table.Active())
        return;
    const std::string index = Table.IndexName();
    Table.Close();
    Table.Open();
    SelectIndex(Table, index);
}

bool VerifyWithSchema(repair::TParadoxRepair& Repairer, pdx::TTable& Table,
                      const TTableSchema& Schema, bool RestoreIndexes) {
    Table.Close();
    if (!Repairer.VerifyTableWithReference(Table, Schema.Fields, Schema.Indexes, false))
        return false;
    return !RestoreIndexes || RestoreSchemaIndexes(Table, Schema);
}

} // namespace db50
