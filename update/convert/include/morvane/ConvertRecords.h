// The record-level steps of converting a 5.0 project into a 5.1 project: the
// model record, the road-surface records of a model, groups, control values,
// the element-type rule of method 1538 and the upgrade of attribute blocks.
// Each step reads a 5.0 record as the 5.0 library handed it out and makes or
// fills the 5.1 record; storing the result is the caller's business.
#pragma once

#include <contracts/db50/ElemData.h>
#include <contracts/db50/GenInfo.h>
#include <contracts/db51/GenInfo.h>
#include <contracts/db51/ModelInfo.h>
#include <contracts/elements/ElemData.h>

#include <cstdint>

namespace morvane {

// Calculation methods whose model records carry extra settings or road surfaces.
inline constexpr std::int16_t kMethodWithUpgradedItems = 1538;
// The item type that method 1538 renames, and its new type.
inline constexpr std::uint16_t kOldSourceType = 3100;
inline constexpr std::uint16_t kUpgradedSourceType = 1400;

// Record type and size of the road-surface records in the 5.0 method table.
inline constexpr std::uint16_t kRoadSurfaceRecordType = 0;
inline constexpr std::uint16_t kRoadSurfaceRecordSize = 639;

// A new 5.1 model record (made the program's way) filled from old: identity
// with id 0 under newParentId, lock, description, memo, extent, periods and
// calculation specification. The caller releases it.
db51::TMapInfo* ConvertMapRecord(const db50::TMapInfo& old, std::int32_t newParentId);

// Whether models of the method keep their road surfaces in the new record.
bool MethodHasRoadSurfaces(std::int16_t methodId);
// Whether models of the method get 16 extra zero bytes of calculation data.
bool MethodHasExtraCalcData(std::int16_t methodId);

// Stores the records of surfaces (road-surface records of 639 bytes) as the
// "ROADSURFACES" entry of info's data list, replacing an entry of that name.
// A list without records leaves info alone; answers whether the entry was
// written.
bool AddRoadSurfaces(db51::TMapInfo& info, db50::TMapMethodInfo& surfaces);

// A new 5.1 group with old's name, memo and values, id 0, under newParentId.
db51::TGroupInfo* ConvertGroupRecord(const db50::TGroupInfo& old, std::int32_t newParentId);

// A new 5.1 control value for the new category, item and group ids, with
// old's text and its levels moved to the 5.1 order (old values 2-5 become
// values 1-4, old value 1 becomes value 5, each cut to 16 bits). A control
// value whose category or item has no new id (0 or less) is dropped: the
// answer is null then.
db51::TControlInfo* ConvertControlRecord(const db50::TControlInfo& old, std::int32_t categoryId,
                                         std::int32_t itemId, std::int32_t groupId);

// The item type a 5.0 item of itemType gets in a model of methodId.
std::uint16_t ConvertedItemType(std::int16_t methodId, std::uint16_t itemType);
// Whether an item of the converted type has its attribute block upgraded.
bool NeedsAttributeUpgrade(std::int16_t methodId, std::uint16_t convertedType);

// Brings an attribute block to the "V1.1" layout: an untagged block becomes
// "V1.0" first, a "V1.0" block becomes "V1.1"; a block tagged otherwise stays
// as it is. A block shorter than the layout it is read as is taken as if
// padded with zero bytes. Answers whether the block is now "V1.1".
bool UpgradeAttributeBlob(db51::TAttributesInfo& attributes);

// A new 5.1 item (id 0) made from the 5.0 item old of a model of methodId:
// the converted type, newGroupId, old's first kid id, short information,
// attributes (links still the old ids; upgraded where the type asks for it)
// and geometry. Kids are not converted. The caller releases it. Old's long
// text moves over to it (old keeps none): an old item is converted once and
// let go of, and the new item then needs no room of its own for the text.
TElementData* ConvertItemRecord(db50::TElementData& old, std::int16_t methodId,
                                std::int32_t newGroupId);

} // namespace morvane
