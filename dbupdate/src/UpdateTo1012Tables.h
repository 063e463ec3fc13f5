// The thirteen tables the step to 1012 rebuilds besides MAP: their rows copied
// once to every model an old model turns into, routed by model and method to
// one new model, or (the attributes) converted.
#pragma once

#include "dbup/Db_upd.h"
#include "dbup/UpdateTo1012.h"
#include <pdx/Table.h>

#include <span>

namespace dbup50 {

// The new-table slots of the step, in slot order.
enum T1012Slot : std::size_t {
    slOpenMap,
    slMap,
    slMapGrp,
    slMapCat,
    slControl,
    slMapElm,
    slMapAttr,
    slAttribs,
    slLinks,
    slNoTrans,
    slAllTrans,
    slTrans,
    slPeriod,
    slMeasrmnt,
    slCount
};

// What each copy works on: the old tables, the new ones and the register.
struct T1012Copy {
    TTableList& Tables;
    std::span<pdx::TTable* const> Slots;
    const TMapMethodRegister& Register;
};

// A value passed on as a plain value of the destination's type: an empty
// integer or date-time gives 0, an empty text stays empty.
template <class TSource> void AssignByValue(const TSource& source, pdx::TField destination) {
    switch (destination.DataType()) {
    case pdx::TFieldType::Alpha:
        destination.SetAsString(source.AsString());
        break;
    case pdx::TFieldType::Short:
    case pdx::TFieldType::Long:
    case pdx::TFieldType::AutoInc:
        destination.SetAsInteger(source.AsInteger());
        break;
    case pdx::TFieldType::Date:
    case pdx::TFieldType::Time:
    case pdx::TFieldType::Timestamp:
        destination.SetAsDateTime(source.IsNull() ? 0.0 : source.AsDateTime());
        break;
    default:
        destination.SetAsFloat(source.AsFloat());
        break;
    }
}

// In this order, after the models are made.
void CopyOpenMaps(const T1012Copy& copy);
void CopyMapGroups(const T1012Copy& copy);
void CopyMapCategories(const T1012Copy& copy);
void CopyControls(const T1012Copy& copy);
void CopyMapElements(const T1012Copy& copy);
void CopyAttributes(const T1012Copy& copy);
void CopyResults(const T1012Copy& copy);
void CopyPeriods(const T1012Copy& copy);
void CopyMeasurements(const T1012Copy& copy);

} // namespace dbup50
