// The element clipboard object of the 5.0 library, bound to the library's own
// temporary folder under the database name "ZANCLIP". Its clipboard table
// copies elements out of a model of the target project and pastes them into
// a model of that project; without a usable temporary folder (or with one
// that holds a real project) there is no table, and the clipboard copies and
// pastes nothing. Every operation catches its own failures: an error is shown
// through the message front end, so nothing raised here reaches the program.
#pragma once

#include "db50/DatabaseObject.h"
#include <contracts/db50/ClipIntf.h>

#include <filesystem>
#include <memory>

namespace db50 {

class TClipboardTable;

class TZtClipboardDatabase : public TDatabaseObject<TZtClipboardInterface> {
public:
    // The translation library is looked for beside the system's libraries.
    TZtClipboardDatabase();
    // The translation library is looked for in programFolder.
    explicit TZtClipboardDatabase(const std::filesystem::path& programFolder);
    ~TZtClipboardDatabase() override;

    void Release() override;
    void RegisterTable(pdx::TTable* table) override;
    bool Open(const std::filesystem::path& path) override;
    void Close() override;

    void GetStatus(TClipboardStatus& status) override;
    void SetStatus(const TClipboardStatus& status) override;
    TDataTypesbaseInterface* GetTargetDatabase() override;
    void SetTargetDatabase(TDataTypesbaseInterface* database) override;
    void CopyItems(std::int32_t mapId, qarn::TLongIntListCom* ids) override;
    void CopyItemsEx(std::int32_t mapId, qarn::TLongIntListCom* ids) override;
    qarn::TLongIntListCom* PasteItems(std::int32_t mapId, std::int32_t groupId, std::int32_t offset,
                                      qarn::TLongIntListCom* deleted, std::uint8_t groupMode,
                                      bool newIds) override;

    // Null when the temporary folder could not be used.
    TClipboardTable* ClipboardTable() const { return clipboardTable_.get(); }

private:
    std::unique_ptr<TClipboardTable> clipboardTable_;
};

} // namespace db50
