// A converted project read back through the bound 5.1 library, for the tests
// of whole runs and for the run of the installed program.
#pragma once

#include "morvane/DB_WRAP.h"
#include <contracts/db51/Elm_Intf.h>
#include <contracts/db51/Map_Intf.h>
#include <contracts/db51/ModelInfo.h>

#include <filesystem>
#include <map>
#include <string>

namespace runtest {

// The models of a converted project, read back through the 5.1 client layer:
// description -> number of items (-1 for entries that are no model).
inline std::map<std::string, int> ConvertedModels(const std::filesystem::path& folder) {
    std::map<std::string, int> models;
    morvane::TDataTypesbaseWrapper& db = *morvane::Database51;
    if (!db.Open(folder))
        return models;
    db51::TMapTableInterface& maps = *db.GetMapTable();
    for (int i = 0; i < maps.GetMapCount(); ++i) {
        const db51::TMapInfo* info = maps.GetMapAt(i);
        int count = -1;
        if (info->MapType == db51::mtModel && db.OpenModel(info->MapId)) {
            count = db.GetElmTable()->GetItemCount(info->MapId);
            db.CloseModel(info->MapId);
        }
        models[info->Description] = count;
    }
    db.Close();
    return models;
}

} // namespace runtest
