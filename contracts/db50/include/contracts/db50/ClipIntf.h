// The 5.0 element clipboard as the program sees it: it copies items out of a
// model of its target project and pastes them into a model of that project.
// The 5.0 library makes it (GetClipboardDatabase); the caller frees it through
// Release. No exception leaves an operation.
#pragma once

#include "contracts/db50/DbIntf.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace db50 {

// What the clipboard holds. The fields keep the order of the system's
// record; the program reads Valid, Kind and MapId.
struct TClipboardStatus {
    std::uint8_t Valid = 0; // 1 after a copy
    std::uint8_t Kind = 0;  // 1 after a copy; a paste needs 1
    std::int32_t DatabaseId = 0;
    std::string ProjectPath; // UTF-8 folder of the project the items came from
    std::int32_t MapId = 0;
    std::int16_t MethodId = 0;
    std::int32_t PasteOffset = 0; // running offset of pastes into the source model
};
static_assert(std::is_standard_layout_v<TClipboardStatus>);
static_assert(offsetof(TClipboardStatus, Kind) == 1 &&
              offsetof(TClipboardStatus, DatabaseId) == 4 &&
              offsetof(TClipboardStatus, ProjectPath) == 8);

class TZtClipboardInterface : public TDataTypesbaseAbstract {
public:
    virtual void GetStatus(TClipboardStatus& status) = 0;
    virtual void SetStatus(const TClipboardStatus& status) = 0;
    virtual TDataTypesbaseInterface* GetTargetDatabase() = 0;
    // The project the clipboard copies from and pastes into; borrowed.
    virtual void SetTargetDatabase(TDataTypesbaseInterface* database) = 0;
    virtual void CopyItems(std::int32_t mapId, qarn::TLongIntListCom* ids) = 0;
    // Copies, then deletes the copied items (a cut).
    virtual void CopyItemsEx(std::int32_t mapId, qarn::TLongIntListCom* ids) = 0;
    // New list of the pasted items' ids; deleted (optional) receives the
    // geometry ids of replaced items.
    virtual qarn::TLongIntListCom* PasteItems(std::int32_t mapId, std::int32_t groupId,
                                              std::int32_t offset, qarn::TLongIntListCom* deleted,
                                              std::uint8_t groupMode, bool newIds) = 0;
};

} // namespace db50
