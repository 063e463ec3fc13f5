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

// Whether the block of an element of type in a model whose method is
// method is upgraded; others keep theirs.
bool UpgradesBlock(std::int32_t type, std::int32_t method) {
    return (type == kIndustrialSiteType && method == kMethod257) ||
           (type == kBuildingType && (method == kMethod258 || method == kMethod259));
}

// The upgraded block of the current row of attribs, used by an element of
// type in a model whose method is method (UpgradesBlock).
TUpgradedBlock UpgradedBlock(TAttributeWalk& fields, std::int32_t type, std::int32_t method,
                             pdx::TTable& attribs) {
    const std::int32_t size = fields.Size.In(attribs).AsInteger();
    if (type == kIndustrialSiteType)
        return IndustrialSiteBlock1016(size, fields.Block.In(attribs).AsBlob());
    return BuildingBlock1016(size, fields.Block.In(attribs).AsBlob(), method);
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
    // The users of the row the walk decides on, from the deciding one on, and
    // the deciding element's type and its model's method.
    std::span<const TAttributeUser> deciding;
    std::int32_t type = 0;
    std::int32_t method = 0;
    // The first element that uses a row decides; a row no element uses stays
    // as it is, as does one whose deciding element the old MAPELM lacks.
    // Receivers have records of their own by now. Whether the block changes
    // follows from the element's type and its model's method.
    const auto decides = [&](std::int32_t attribId) {
        const std::span<const TAttributeUser> rowUsers = users.Of(attribId);
        for (auto user = rowUsers.begin(); user != rowUsers.end(); ++user) {
            const std::optional<TPlacementList::TPlacement> placement =
                placements.Find(user->MapId, user->ElmId);
            if (!placement)
                return false;
            if (placement->Type != kOldReceiverType) {
                deciding = rowUsers.subspan(static_cast<std::size_t>(user - rowUsers.begin()));
                type = placement->Type;
                method = methods.MethodOf(user->MapId);
                return UpgradesBlock(type, method);
            }
        }
        return false;
    };
    // The rows whose blocks stay are read where they lie.
    const pdx::TFieldDesc& id =
        attribs.Header().Fields[static_cast<std::size_t>(fields.AttribId.In(attribs).Index())];
    for (attribs.First();; attribs.Next()) {
        attribs.Scan([&](const std::uint8_t* record) {
            if (decides(pdx::FieldInteger(id, record)))
                return false;
            ProgressTick();
            return true;
        });
        if (attribs.Eof())
            break;
        const TUpgradedBlock block = UpgradedBlock(fields, type, method, attribs);
        attribs.Edit();
        fields.Size.In(attribs).SetAsInteger(static_cast<std::int32_t>(block.Bytes.size()));
        fields.Block.In(attribs).SetAsBlob(block.Bytes);
        attribs.Post();
        // Every model that shares the row from the deciding element on
        // loses its results.
        if (block.Filled)
            for (const TAttributeUser& user : deciding) {
                state.ChangedModels.insert(user.MapId);
                ProgressTick();
            }
        ProgressTick();
    }
    oldMapAttr->SetIndexName("");
}

} // namespace dbup50
