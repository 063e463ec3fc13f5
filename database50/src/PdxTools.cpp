#include "db50/PdxTools.h"

#include "db50/LibStatus.h"

#include <algorithm>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <plat/Files.h>
#include <qarn/L_Busy.h>
#include <qarn/L_MsgDlg.h>
#include <stdexcept>
#include <thread>

namespace db50 {

namespace {

constexpr std::uint16_t kMaxBlobInRecord = 240;

pdx::TFieldType EngineFieldType(std::uint8_t DataType) {
    switch (DataType) {
    case ftString:
        return pdx::TFieldType::Alpha;
    case ftSmallint:
        return pdx::TFieldType::Short;
    case ftInteger:
        return pdx::TFieldType::Long;
    case ftFloat:
        return pdx::TFieldType::Number;
    case ftDateTime:
        return pdx::TFieldType::Timestamp;
    case ftBlob:
        return pdx::TFieldType::Blob;
    case ftMemo:
        return pdx::TFieldType::Memo;
    }
    throw std::invalid_argument("Unknown field type code " + std::to_string(DataType));
}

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

void CreateTableFromDefs(pdx::TTable& Table, std::span<const TFieldDefRec> Fields,
                         std::span<const TIndexDefRec> Indexes) {
    Table.FieldDefs().clear();
    for (const TFieldDefRec& field : Fields) {
        if (field.FieldNo >= Fields.size())
            continue;
        const pdx::TFieldType type = EngineFieldType(field.DataType);
        // A blob keeps at most 240 bytes in the record; a larger size in a
        // definition asks for as much as the format holds.
        const std::uint16_t size = pdx::IsBlobType(type)
                                       ? std::min<std::uint16_t>(field.Size, kMaxBlobInRecord)
                                       : field.Size;
        Table.FieldDefs().push_back(pdx::TFieldDef{field.Name, type, size, field.Required});
    }
    Table.IndexDefs().clear();
    for (const TIndexDefRec& index : Indexes)
        Table.IndexDefs().push_back(pdx::TIndexDef{index.Name, index.Fields, index.Options});
    Table.CreateTable();
}

void CreateTableFromSchema(pdx::TTable& Table, const TTableSchema& Schema) {
    CreateTableFromDefs(Table, Schema.Fields, Schema.Indexes);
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
        throw EAbort();
    }
}

} // namespace db50
