// The element translation library that the 5.0 clipboard loads from the
// program's folder (ZTS_TRNS.DLL, here ZTS_TRNS.so): it decides which element
// types may go from a model of one calculation method into a model of another
// and converts them. A missing library or function means "no translation".
#pragma once

#include <cstdint>

namespace db50 {

class TDataTypesbaseInterface;
class TElementData;

// The library's file name before the ".so" rule: the product short form +
// this suffix.
inline constexpr const char* kTranslationLibrarySuffix = "S_TRNS.DLL";

// Whether an element of ItemType may go from a model of SourceMethodId into a
// model of TargetMethodId.
using TCanTranslateItem = bool (*)(std::int16_t sourceMethodId, std::int16_t targetMethodId,
                                   std::int16_t itemType);
inline constexpr const char* kCanTranslateItem = "CanTranslateItem";

// A new element (the caller stores it, takes its id and releases it) made
// from Element of SourceMapId for the model TargetMapId, or null. With NewIds
// the element is to be stored under a new id, else under its own; Offset is
// the library's to interpret.
using TTranslateItem = TElementData* (*)(TDataTypesbaseInterface* database,
                                         std::int16_t sourceMethodId, std::int32_t sourceMapId,
                                         TElementData* element, std::int16_t& targetMethodId,
                                         std::int32_t& targetMapId, bool newIds,
                                         std::int32_t offset);
inline constexpr const char* kTranslateItem = "TranslateItem";

} // namespace db50
