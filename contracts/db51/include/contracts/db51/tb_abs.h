// The common base of the project's table objects: the operations every table
// object has. A per-model table implements the model operations; a
// project-level table answers False to OpenMap and ignores the others. Tables
// are made and freed by the project's database object.
#pragma once

#include <cstdint>

namespace db51 {

class TZtTableAbstract {
public:
    TZtTableAbstract() = default;
    virtual ~TZtTableAbstract() = default;
    TZtTableAbstract(const TZtTableAbstract&) = delete;
    TZtTableAbstract& operator=(const TZtTableAbstract&) = delete;

    // Creates the table's files.
    virtual void CreateTable() = 0;
    // Opens the table; a Paradox table creates its files when they are missing.
    virtual void OpenTable() = 0;
    virtual void CloseTable() = 0;
    // Writes buffered changes to disk.
    virtual void FlushTable() = 0;
    // Rereads the table.
    virtual void RefreshTable() = 0;
    // Closes the table and deletes its files.
    virtual void DeleteTable() = 0;

    // Per-model operations.
    virtual bool OpenMap(std::int32_t mapId) = 0;
    virtual void CloseMap(std::int32_t mapId) = 0;
    virtual void CreateMap(std::int32_t mapId) = 0;
    virtual void CopyMap(std::int32_t srcMapId, std::int32_t dstMapId) = 0;
    virtual void DeleteMap(std::int32_t mapId) = 0;
};

} // namespace db51
