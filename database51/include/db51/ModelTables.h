// What the per-model tables (groups, control values, items) share: the
// warning for a missing table file, the walk over the project's models and
// the closing of a model's table.
//
// The per-model tables implement the abstract table classes of contracts_db51.
// They ask their project only through TTableDatabase (db51/TableDatabase.h:
// the project folder and the item id counter; TProjectTableDatabase adapts
// the project object) and the model tree only through TMapTableInterface, so
// that tests give them small fakes. A table never stores a record its reader
// would refuse (a text above the streamer's limit raises instead), never
// deletes the file of a model it holds open, skips stored blocks of another
// kind or version, and refuses a group whose parent is not in the model.
#pragma once

#include "contracts/db51/Map_Intf.h"
#include "plat/Exceptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace db51 {

// Warns that the model's table file tableName is missing and will be made empty.
void WarnTableMissing(const std::string& tableName);

// Opens the model table and calls action with the id of every model (entries
// of kind mtModel) in the table's order; closes the model table afterwards,
// also when action raises. Nothing happens when the model table does not open.
void ForEachModel(TMapTableInterface& mapTable, const std::function<void(std::int32_t)>& action);

// Raises plat::EInOutError unless the streamer that encoded a record kept no
// error: a record the reader would refuse (a text too long, say) is never stored.
void CheckEncoded(bool streamerError, const char* what);

// The table a project object answers; raises when the project has none (it
// is not open), which is a programming error of the caller.
template <class T> T& RequireTable(T* table) {
    if (!table)
        throw plat::Exception("The project's tables are not open");
    return *table;
}

// Takes model mapId's entry out of models (a map of entries holding the
// model's Table) and closes its table here, not by its destructor, so that a
// failing last write reaches the caller. Nothing happens for a model not open.
template <class Models> void CloseModelTable(Models& models, std::int32_t mapId) {
    const auto found = models.find(mapId);
    if (found == models.end())
        return;
    const auto table = std::move(found->second.Table);
    models.erase(found);
    if (table)
        table->Close();
}

} // namespace db51
