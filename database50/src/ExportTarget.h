// The table of the target project that a table's ExportMap writes into: the
// target is reached through its project object, and a table of another
// class than the one the export writes to is refused before anything is
// copied.
#pragma once

#include <contracts/db50/DbIntf.h>
#include <plat/Exceptions.h>

namespace db50 {

// The table that the accessor get answers on the project object targetDatabase, as a T.
template <class T, class TProjectTable>
T& ExportTargetTable(TDataTypesbaseAbstract* targetDatabase,
                     TProjectTable* (TDataTypesbaseInterface::*get)()) {
    auto* project = dynamic_cast<TDataTypesbaseInterface*>(targetDatabase);
    T* table = project != nullptr ? dynamic_cast<T*>((project->*get)()) : nullptr;
    if (table == nullptr)
        throw plat::Exception("Invalid class typecast");
    return *table;
}

} // namespace db50
