// The element clipboard object of the 5.0 library, bound to the library's own
// temporary folder under the database name "ZANCLIP". It keeps the project it
// copies from and pastes into; copying and pasting items are not part of this
// library yet and say so when asked.
#pragma once

#include <db50/ClipIntf.h>

namespace db50 {

class TZtClipboardDatabase : public TZtClipboardInterface {
public:
    TZtClipboardDatabase();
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

private:
    TDataTypesbaseInterface* target_ = nullptr;
    TClipboardStatus status_;
};

} // namespace db50
