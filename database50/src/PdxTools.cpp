#include "db50/PdxTools.h"

#include "db50/LibStatus.h"
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <plat/Files.h>
#include <plat/ScopeExit.h>
#include <qarn/L_Busy.h>
#include <qarn/L_MsgDlg.h>
#include <repair/ParadoxRepair.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace db50 {

namespace {

bool IsMissingFileOrPath(const pdx::EDBEngineError& error) {
    return error.ErrorCode() == pdx::errNoSuchFile || error.ErrorCode() == pdx::errNoSuchPath;
}

} // namespace

void CreateTableFromSchema(pdx::TTable& table, const TTableSchema& schema) {
    pdx::CreateTableFromDefs(table, schema.Fields, schema.Indexes);
}

bool TableFileExists(const std::filesystem::path& folder, pdx::TTable& table) {
    // A table name may start with a sub-folder ("0000001F.MAP\GROUP").
    std::string name = table.TableName();
    std::replace(name.begin(), name.end(), '\\', '/');
    std::filesystem::path file = folder / (name + ".DB");
    if (!plat::ResolveExisting(file))
        return false;
    try {
        table.Open();
        table.Close();
        return true;
    } catch (const pdx::EDBEngineError& error) {
        if (IsMissingFileOrPath(error))
            return false;
        throw;
    }
}

void OpenRetryingWhileLocked(pdx::TTable& table, const TLockRetry& retry) {
    for (int attempt = 1;; ++attempt) {
        try {
            table.Open();
            return;
        } catch (const pdx::EDBEngineError& error) {
            if (error.Category() != pdx::ecLockConflict)
                throw;
            if (attempt >= retry.Attempts)
                throw ETableInUse("The table " + table.TableName() +
                                  " is in use by another session. Please try again later.");
        }
        std::this_thread::sleep_for(retry.Delay);
    }
}

void SelectIndex(pdx::TTable& table, const std::string& indexName) {
    try {
        table.SetIndexName(indexName);
        return;
    } catch (const pdx::EDBEngineError& error) {
        if (error.ErrorCode() != pdx::errIndexOutOfDate)
            throw;
    }
    qarn::BeginBusy();
    std::string savedText;
    if (morvane::v50::TStatusLineIntf* line = LibraryStatusLine()) {
        line->GetText(savedText);
        line->SetText(0, "Regenerating Index...");
    }
    // The status text and the busy cursor come back however the regeneration ends.
    const auto restore = plat::OnScopeExit([&savedText] {
        if (morvane::v50::TStatusLineIntf* line = LibraryStatusLine())
            line->SetText(0, savedText);
        qarn::EndBusy();
    });
    try {
        table.RegenerateIndex(indexName);
        table.SetIndexName(indexName);
    } catch (const pdx::EDBEngineError&) {
        qarn::MessageStr("3|Repair Project|&OK||Regerating indexes failed. Please perform "
                         "project Verify and repair.");
        throw plat::EAbort();
    }
}

bool FindPrimaryKey(pdx::TTable& table, const pdx::TKey& key) {
    if (table.HasRange() || !table.IndexName().empty()) {
        SelectIndex(table, "");
        return table.FindKey(key);
    }
    if (table.FindKey(key))
        return true;
    table.First();
    return false;
}

namespace {

// Copies the current record of source into the record being edited in target,
// field by field in order.
void CopyRecord(pdx::TTable& source, pdx::TTable& target) {
    for (int i = 0; i < source.FieldCount(); ++i) {
        pdx::TField from = source.Fields(i);
        pdx::TField to = target.Fields(i);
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

} // namespace

bool RestoreSchemaIndexes(pdx::TTable& table, const TTableSchema& schema) {
    const auto exclusiveFlag = plat::OnScopeExit(
        [&table, wasExclusive = table.Exclusive()] { table.SetExclusive(wasExclusive); });
    table.Close();
    table.SetExclusive(true);
    table.Open();
    const bool hasIndexes = !table.IndexDefinitions().empty();
    table.Close();
    if (hasIndexes || schema.Indexes.empty())
        return true;

    pdx::TTable rebuilt;
    rebuilt.SetDatabaseName(table.DatabaseName());
    rebuilt.SetTableName(table.TableName() + "_IX");
    rebuilt.SetExclusive(true);
    CreateTableFromSchema(rebuilt, schema);
    try {
        table.Open();
        rebuilt.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            rebuilt.Insert();
            CopyRecord(table, rebuilt);
            rebuilt.Post();
        }
        table.Close();
        rebuilt.Close();
    } catch (const pdx::EDBEngineError& error) {
        table.Close();
        rebuilt.Close();
        rebuilt.DeleteTable();
        if (error.Category() == pdx::ecIntegrity)
            return false;
        throw;
    }
    const std::string name = table.TableName();
    table.DeleteTable();
    rebuilt.RenameTable(name);
    return true;
}

TIntegerPlace TIntegerPlace::Of(const pdx::TTable& table, const pdx::TField& field) {
    TIntegerPlace place;
    place.Field = static_cast<std::size_t>(field.Index());
    const pdx::TFieldDesc& desc = table.Header().Fields[place.Field];
    place.Offset = desc.Offset;
    place.Long = desc.Type == pdx::TFieldType::Long;
    place.Short = desc.Type == pdx::TFieldType::Short && desc.Size == 2;
    return place;
}

bool TIntegerPlace::ReadOther(const pdx::TTable& table, const std::uint8_t* record,
                              std::int32_t& value) const {
    const pdx::TFieldDesc& desc = table.Header().Fields[Field];
    value = pdx::FieldInteger(desc, record);
    return !pdx::FieldIsNull(desc, record);
}

void TKeyWalk::Open() {
    cursor_.SetDatabaseName(source_.DatabaseName());
    cursor_.SetTableName(source_.TableName());
    cursor_.SetJoinProcessOpen(true);
    cursor_.Open();
}

TKeyWalk::~TKeyWalk() {
    if (cursor_.Active())
        cursor_.ReleaseReadRows();
}

void TKeyWalk::ResolveKey(std::size_t count) {
    keyPlaces_.clear();
    longKeys_ = 0;
    for (std::size_t i = 0; i < count; ++i) {
        keyPlaces_.push_back(TIntegerPlace::Of(cursor_, cursor_.Fields(static_cast<int>(i))));
        if (longKeys_ == i && i < kMaxKey && keyPlaces_.back().Long) {
            keyOffsets_[i] = keyPlaces_.back().Offset;
            ++longKeys_;
        }
    }
    keyLayout_ = cursor_.LayoutStamp();
}

void TKeyWalk::Search(std::span<const std::int32_t> key) {
    search_.assign(key.begin(), key.end());
    cursor_.FindNearest(search_);
}

void RereadTable(pdx::TTable& table) {
    if (!table.Active())
        return;
    const std::string index = table.IndexName();
    table.Close();
    table.Open();
    SelectIndex(table, index);
}

bool VerifyWithSchema(repair::TParadoxRepair& repairer, pdx::TTable& table,
                      const TTableSchema& schema, bool restoreIndexes) {
    table.Close();
    if (!repairer.VerifyTableWithReference(table, schema.Fields, schema.Indexes, false))
        return false;
    return !restoreIndexes || RestoreSchemaIndexes(table, schema);
}

} // namespace db50
