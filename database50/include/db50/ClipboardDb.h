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
    void RegisterTable(pdx::TTable* Table) override;
    bool Open(const std::filesystem::path& Path) override;
    void Close() override;

    void GetStatus(TClipboardStatus& AStatus) override;
    void SetStatus(const TClipboardStatus& AStatus) override;
    TDataTypesbaseInterface* GetTargetDatabase() override;
    void SetTargetDatabase(TDataTypesbaseInterface* Database) override;
    void CopyItems(std::int32_t MapId, qarn::TLongIntListCom* Ids) override;
    void CopyItemsEx(std::int32_t MapId, qarn::TLongIntListCom* Ids) override;
    qarn::TLongIntListCom* PasteItems(std::int32_t MapId, std::int32_t GroupId, std::int32_t Offset,
                                      qarn::TLongIntListCom* Deleted, std::uint8_t GroupMode,
                                      bool NewIds) override;

private:
    TDataTypesbaseInterface* Target = nullptr;
    TClipboardStatus Status;
};

} // namespace db50
