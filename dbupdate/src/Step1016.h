// The phases of the step to data version 1016 and what they share for one
// run: the compound id counter, the receivers and the models whose results
// no longer hold. The phases work on the old tables of the open-table list
// and on the new tables of the step's slots.
#pragma once

#include "dbup/Db_upd.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>

namespace dbup50 {

// The new tables of the step, in slot order.
enum TSlot1016 : std::size_t {
    slMap,
    slElement,
    slMapElm,
    slGeo,
    slPnt,
    slMapAttr,
    slAttribs,
    slLinks,
    slTrans,
    slRessd,
    slResso,
    slResgd,
    slResgo,
    slMapMet,
    slCount1016
};

inline constexpr std::int16_t kOldReceiverType = 700;
inline constexpr std::int16_t kReceiverType = 2000;
inline constexpr std::int16_t kReceiverPointType = 2100;
inline constexpr std::int32_t kReceiverComponents = 6;

struct TStep1016State {
    std::filesystem::path Folder;
    std::span<pdx::TTable* const> Slots;
    // Lowered by kReceiverComponents for each receiver that gets a point.
    std::int32_t CompoundCounter = 0;
    // Old receiver id -> the id of its receiver point (0 until it has one).
    std::map<std::int32_t, std::int32_t> Receivers;
    std::set<std::int32_t> ChangedModels;

    pdx::TTable& Slot(TSlot1016 slot) const { return *Slots[slot]; }
};

// Compound elements and receivers.
void InitCompoundIdCounter(TStep1016State& state, TTableList& tables);
void CollectReceivers(TStep1016State& state);
void CopyElementRows(TTableList& tables, const TStep1016State& state);
void CreateReceiverPoints(TStep1016State& state, TTableList& tables);
void CopyResultRows(TTableList& tables, const TStep1016State& state);

// Calculation specifications and attribute blocks.
void CopyMapRows1016(TTableList& tables, const TStep1016State& state);
void UpgradeAttributeBlocks(TStep1016State& state, TTableList& tables);

// Road surfaces.
void ConvertRoadSurfaceRows(TTableList& tables, const TStep1016State& state);
void RenumberRoadSurfaces(const TStep1016State& state);

} // namespace dbup50
