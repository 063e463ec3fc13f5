// The base of every table object of a 5.0 project: the operations the work
// database calls on each of them. The 5.0 library implements them.
#pragma once

#include <cstdint>

namespace db50 {

class TDataTypesbaseAbstract;

class TZtTableAbstract {
public:
    TZtTableAbstract() = default;
    virtual ~TZtTableAbstract() = default;
    TZtTableAbstract(const TZtTableAbstract&) = delete;
    TZtTableAbstract& operator=(const TZtTableAbstract&) = delete;

    // Creates the table's files from its schema.
    virtual void CreateTable() = 0;
    // Opens the table shared.
    virtual void OpenTable() = 0;
    virtual bool OpenExclusive() = 0;
    virtual void CloseTable() = 0;
    // Writes buffered changes to disk.
    virtual void FlushTable() = 0;
    virtual void RefreshTable() = 0;
    virtual void DeleteTable() = 0;
    // Opens or prepares a model's rows or files (mode: shared or exclusive use).
    virtual bool OpenMap(std::int32_t mapId, int mode) = 0;
    virtual void CloseMap(std::int32_t mapId) = 0;
    virtual void CreateMap(std::int32_t mapId) = 0;
    virtual void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) = 0;
    virtual void DeleteMap(std::int32_t mapId) = 0;
    // Copies a model's rows into the same table of another project.
    virtual void ExportMap(std::int32_t mapId, std::int32_t newMapId, std::int32_t reserved,
                           TDataTypesbaseAbstract* targetDatabase) = 0;
};

} // namespace db50
