// The project's result tables as the element table drives them: the element
// table owns them, hands them out and passes the per-model open, close and
// delete and the table-level work on to them.
#pragma once

#include "db51/TableDatabase.h"

#include <cstdint>
#include <memory>

namespace repair {
class TParadoxRepair;
}

namespace db51 {

class TResTableInterface;

class TElementResults {
public:
    virtual ~TElementResults() = default;

    virtual TResTableInterface* GetResTable() = 0;
    virtual bool OpenMap(std::int32_t mapId) = 0;
    virtual void CloseMap(std::int32_t mapId) = 0;
    virtual void DeleteMap(std::int32_t mapId) = 0;
    virtual void CreateTable() = 0;
    virtual void OpenTable() = 0;
    virtual void CloseTable() = 0;
    virtual void FlushTable() = 0;
    virtual void DeleteTable() = 0;
    virtual bool RegenerateResultTables(repair::TParadoxRepair& repair) = 0;
    virtual bool VerifyResultTables(repair::TParadoxRepair& repair) = 0;
};

// The result tables of database's project (TResTable).
std::unique_ptr<TElementResults> CreateElementResults(TTableDatabase& database);

} // namespace db51
