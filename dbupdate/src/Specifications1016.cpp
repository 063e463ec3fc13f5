// Calculation specifications and attribute blocks of the methods 257, 258
// and 259 at data version 1016.
#include "Step1016.h"
#include "dbup/AttributeBlocks1016.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/IndexSelect.h"

#include <optional>

namespace dbup50 {

namespace {

constexpr std::int16_t kIndustrialSiteType = 400;
constexpr std::int16_t kBuildingType = 100;

// The upgraded block of the element (mapId, elmId) of the old tables; none
// for an element the old MAPELM lacks or whose type and method keep their
// block.
std::optional<TUpgradedBlock> UpgradedBlock(pdx::TTable& oldMapElm, pdx::TTable& oldMap,
                                            std::int32_t mapId, std::int32_t elmId,
                                            pdx::TTable& attribs) {
    if (!oldMapElm.FindKey({mapId, elmId}))
        return std::nullopt;
    const std::int32_t type = oldMapElm.FieldByName("ELMTYPE").AsInteger();
    const std::int32_t method =
        oldMap.FindKey({mapId}) ? oldMap.FieldByName("METHODID").AsInteger() : 0;
    const std::int32_t size = attribs.FieldByName("ATTRSIZE").AsInteger();
    if (type == kIndustrialSiteType && method == kMethod257)
        return IndustrialSiteBlock1016(size, attribs.FieldByName("ATTRBLOB").AsBlob());
    if (type == kBuildingType && (method == kMethod258 || method == kMethod259))
        return BuildingBlock1016(size, attribs.FieldByName("ATTRBLOB").AsBlob(), method);
    return std::nullopt;
}

bool IsOldReceiver(pdx::TTable& oldMapElm, pdx::TTable& oldMapAttr) {
    return oldMapElm.FindKey({oldMapAttr.FieldByName("MAPID").AsInteger(),
                              oldMapAttr.FieldByName("ELMID").AsInteger()}) &&
           oldMapElm.FieldByName("ELMTYPE").AsInteger() == kOldReceiverType;
}

} // namespace

void CopyMapRows1016(TTableList& tables, const TStep1016State& state) {
    pdx::TTable* old = FindOpenTable(tables, "MAP");
    if (!old)
        return;
    pdx::TTable& map = state.Slot(slMap);
    for (old->First(); !old->Eof(); old->Next()) {
        map.Append();
        for (int i = 0; i < old->FieldCount(); ++i)
            CopyFieldValue(old->Fields(i), map.Fields(i));
        if (map.FieldByName("SIZE").AsInteger() == 0) {
            const std::string specification =
                DefaultCalcSpecification1016(map.FieldByName("METHODID").AsInteger());
            if (!specification.empty()) {
                map.FieldByName("SIZE").SetAsInteger(
                    static_cast<std::int32_t>(specification.size()));
                map.FieldByName("ATTRIB").SetAsBlob(specification);
            }
        }
        map.Post();
        ProgressTick();
    }
}

void UpgradeAttributeBlocks(TStep1016State& state, TTableList& tables) {
    pdx::TTable* oldMapAttr = FindOpenTable(tables, "MAPATTR");
    pdx::TTable* oldMapElm = FindOpenTable(tables, "MAPELM");
    pdx::TTable* oldMap = FindOpenTable(tables, "MAP");
    if (!oldMapAttr || !oldMapElm || !oldMap)
        return;
    oldMapElm->SetIndexName("");
    SelectIndex(*oldMapAttr, "MAPATTRI");
    pdx::TTable& attribs = state.Slot(slAttribs);
    for (attribs.First(); !attribs.Eof(); attribs.Next()) {
        const std::int32_t attribId = attribs.FieldByName("ATTRIBID").AsInteger();
        oldMapAttr->SetRange({attribId}, {attribId});
        // The first element that uses the row decides; a row no element uses
        // stays as it is. Receivers have records of their own by now.
        while (!oldMapAttr->Eof() && IsOldReceiver(*oldMapElm, *oldMapAttr))
            oldMapAttr->Next();
        if (!oldMapAttr->Eof()) {
            const std::optional<TUpgradedBlock> block =
                UpgradedBlock(*oldMapElm, *oldMap, oldMapAttr->FieldByName("MAPID").AsInteger(),
                              oldMapAttr->FieldByName("ELMID").AsInteger(), attribs);
            if (block) {
                attribs.Edit();
                attribs.FieldByName("ATTRSIZE")
                    .SetAsInteger(static_cast<std::int32_t>(block->Bytes.size()));
                attribs.FieldByName("ATTRBLOB").SetAsBlob(block->Bytes);
                attribs.Post();
                // Every model that shares the row loses its results.
                if (block->Filled)
                    for (; !oldMapAttr->Eof(); oldMapAttr->Next()) {
                        state.ChangedModels.insert(oldMapAttr->FieldByName("MAPID").AsInteger());
                        ProgressTick();
                    }
            }
        }
        oldMapAttr->CancelRange();
        ProgressTick();
    }
    oldMapAttr->SetIndexName("");
}

} // namespace dbup50
