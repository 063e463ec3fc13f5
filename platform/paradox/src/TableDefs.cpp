/*
 * Converts plain field and index records into table definitions and wraps two table operations
 * with error handling. FieldDefFromRec maps one record's data type to a field type and size, and
 * CreateTableFromDefs replaces a table's field and index definitions with the converted records
 * before creating it. TableExists and SelectIndex turn specific engine error codes into a false
 * result or an index rebuild, and rethrow any other engine error.
 */
#include <pdx/TableDefs.h>
#include <plat/Exceptions.h>
#include <plat/ScopeExit.h>

namespace pdx {

namespace {

constexpr std::uint16_t kMaxBlobInRecord = 240;

} // namespace

// Integer and word both map to Long, and only the string, BCD, bytes and blob-family cases copy
// rec.Size, so other types keep the Size a fresh TFieldDef holds. An unsupported type raises
// engine error 0x2708 naming the field.
TFieldDef FieldDefFromRec(const TFieldDefRec& rec) {
    TFieldDef def;
    def.Name = rec.Name;
    def.Required = rec.Required;
    switch (rec.DataType) {
    case ftString:
        def.Type = TFieldType::Alpha;
        def.Size = rec.Size;
        break;
    case ftSmallint:
        def.Type = TFieldType::Short;
        break;
    case ftInteger:
    case ftWord:
        def.Type = TFieldType::Long;
        break;
    case ftBoolean:
        def.Type = TFieldType::Logical;
        break;
    case ftFloat:
        def.Type = TFieldType::Number;
        break;
    case ftCurrency:
        def.Type = TFieldType::Money;
        break;
    case ftBCD:
        def.Type = TFieldType::BCD;
        def.Size = rec.Size;
        break;
    case ftDate:
        def.Type = TFieldType::Date;
        break;
    case ftTime:
        def.Type = TFieldType::Time;
        break;
    case ftDateTime:
        def.Type = TFieldType::Timestamp;
        break;
    case ftBytes:
        def.Type = TFieldType::Bytes;
        def.Size = rec.Size;
        break;
    case ftAutoInc:
        def.Type = TFieldType::AutoInc;
        break;
    case ftBlob:
        def.Type = TFieldType::Blob;
        def.Size = rec.Size;
        break;
    case ftMemo:
        def.Type = TFieldType::Memo;
        def.Size = rec.Size;
        break;
    case ftGraphic:
        def.Type = TFieldType::Graphic;
        def.Size = rec.Size;
        break;
    case ftFmtMemo:
        def.Type = TFieldType::FmtMemo;
        def.Size = rec.Size;
        break;
    default:
        RaiseEngineError(0x2708, "Field type not supported: " + std::string(rec.Name));
    }
    // A blob keeps at most 240 bytes in the record; a larger size in a
    // definition asks for as much as the format holds.
    if (IsBlobType(def.Type) && def.Size > kMaxBlobInRecord)
        def.Size = kMaxBlobInRecord;
    return def;
}

void CreateTableFromDefs(TTable& table, std::span<const TFieldDefRec> fields,
                         std::span<const TIndexDefRec> indexes) {
    // Clearing first makes the call replace the table's definitions rather than append to them.
    table.FieldDefs().clear();
    // A record whose FieldNo is not below the record count is skipped silently; with three
    // records, FieldNo 3 drops that field. Kept fields follow span order, not FieldNo.
    for (const TFieldDefRec& rec : fields)
        if (rec.FieldNo < fields.size())
            table.FieldDefs().push_back(FieldDefFromRec(rec));
    table.IndexDefs().clear();
    for (const TIndexDefRec& rec : indexes)
        table.IndexDefs().push_back({rec.Name, rec.Fields, rec.Options});
    // CreateTable runs only after both definition lists are filled.
    table.CreateTable();
}

bool TableExists(TTable& table) {
    try {
        // A true Exists is not trusted alone; opening and closing shows the table can actually be
        // opened.
        if (!table.Exists())
            return false;
        table.Open();
        table.Close();
        return true;
    } catch (const EDBEngineError& e) {
        // Missing file or path counts as absent; every other engine error propagates.
        if (e.ErrorCode() == errNoSuchFile || e.ErrorCode() == errNoSuchPath)
            return false;
        throw;
    }
}

void SelectIndex(TTable& table, const std::string& indexName, TSelectIndexUi& ui) {
    try {
        table.SetIndexName(indexName);
        return;
    } catch (const EDBEngineError& e) {
        // Only an out-of-date index falls through to the rebuild; success returns at once.
        if (e.ErrorCode() != errIndexOutOfDate)
            throw;
    }
    ui.BeginBusy();
    const std::string previousText = ui.GetStatusText();
    ui.SetStatusText("Regenerating Index...");
    // Restores the earlier status text and ends the busy state on every exit, including the EAbort
    // below, so each BeginBusy is paired with EndBusy.
    const auto restore = plat::OnScopeExit([&ui, &previousText] {
        ui.SetStatusText(previousText);
        ui.EndBusy();
    });
    bool failed = false;
    try {
        table.RegenerateIndex(indexName);
        table.SetIndexName(indexName);
    } catch (const EDBEngineError&) {
        // Any engine error from the rebuild or the reselect is only flagged, so the caller sees
        // the message and then EAbort instead of the engine error.
        failed = true;
    }
    if (failed) {
        ui.ShowMessage(
            "3|Repair Project|OK||Regerating indexes failed. Please perform project Verify and "
            "repair.");
        throw plat::EAbort();
    }
}

} // namespace pdx
