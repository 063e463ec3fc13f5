// Calculation specifications and attribute blocks of the methods 257, 258
// and 259 at data version 1016.
#include "Step1016.h"
#include "dbup/AttributeBlocks1016.h"
#include "dbup/AttributeRecords.h"
#include "dbup/Db_UpdUtils.h"

#include <optional>
#include <span>

namespace dbup50 {

namespace {

constexpr std::int16_t kIndustrialSiteType = 400;
constexpr std::int16_t kBuildingType = 100;

// The fields the walk over the attribute rows reads and sets, each named once.
struct TAttributeWalk {
    pdx::TFieldRef AttribId{"ATTRIBID"}, Size{"ATTRSIZE"}, Block{"ATTRBLOB"}; // new ATTRIBS
};

// The upgraded block of an element of type in a model whose method is
// method; none for a type and method that keep their block.
std::optional<TUpgradedBlock> UpgradedBlock(TAttributeWalk& fields, std::int32_t type,
                                            std::int32_t method, pdx::TTable& attribs) {
    if (type == kIndustrialSiteType && method == kMethod257)
        return IndustrialSiteBlock1016(fields.Size.In(attribs).AsInteger(),
                                       fields.Block.In(attribs).AsBlob());
    if (type == kBuildingType && (method == kMethod258 || method == kMethod259))
        return BuildingBlock1016(fields.Size.In(attribs).AsInteger(),
                                 fields.Block.In(attribs).AsBlob(), method);
    return std::nullopt;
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
    // The users of every row and the placements of the old elements, each
    // read in one walk of its table.
    TLinkTable links(*oldMapAttr);
    TAttributeUserList users(links);
    TPlacementList placements(*oldMapElm);
    pdx::TTable& attribs = state.Slot(slAttribs);
    TAttributeWalk fields;
    // The old models' methods, read once (a model without one has none).
    const TMethodList methods(*oldMap);
    for (attribs.First(); !attribs.Eof(); attribs.Next()) {
        const std::int32_t attribId = fields.AttribId.In(attribs).AsInteger();
        // The first element that uses the row decides; a row no element uses
        // stays as it is, as does one whose deciding element the old MAPELM
        // lacks. Receivers have records of their own by now.
        const std::span<const TAttributeUser> rowUsers = users.Of(attribId);
        auto decider = rowUsers.begin();
        std::optional<TPlacementList::TPlacement> placement;
        for (; decider != rowUsers.end(); ++decider) {
            placement = placements.Find(decider->MapId, decider->ElmId);
            if (!placement || placement->Type != kOldReceiverType)
                break;
        }
        if (decider != rowUsers.end() && placement) {
            const std::optional<TUpgradedBlock> block = UpgradedBlock(
                fields, placement->Type, methods.MethodOf(decider->MapId), attribs);
            if (block) {
                attribs.Edit();
                fields.Size.In(attribs).SetAsInteger(
                    static_cast<std::int32_t>(block->Bytes.size()));
                fields.Block.In(attribs).SetAsBlob(block->Bytes);
                attribs.Post();
                // Every model that shares the row from the deciding element
                // on loses its results.
                if (block->Filled)
                    for (auto user = decider; user != rowUsers.end(); ++user) {
                        state.ChangedModels.insert(user->MapId);
                        ProgressTick();
                    }
            }
        }
        ProgressTick();
    }
    oldMapAttr->SetIndexName("");
}

} // namespace dbup50
