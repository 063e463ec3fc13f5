// What the per-model tables ask of the project database that made them: the
// working project folder and the project-wide item id counter.
#pragma once

#include "db51/db_abs.h"

#include <cstdint>
#include <filesystem>

namespace db51 {

// The project's counter of item ids. Item ids are unique in the whole project:
// a new item draws the next id, an item that arrives with an id raises the
// counter past it.
class TIdCounter {
public:
    virtual ~TIdCounter() = default;

    virtual std::int32_t GetNextId() = 0;
    // Afterwards the next id handed out is above Id.
    virtual void UpdateLastId(std::int32_t id) = 0;
};

class TTableDatabase : public TIdCounter {
public:
    // The folder the project's files are worked on in (a compressed project's
    // working folder); empty while not connected.
    virtual std::filesystem::path GetProjectPath() = 0;
};

// The project object as its tables see it.
class TProjectTableDatabase : public TTableDatabase {
public:
    explicit TProjectTableDatabase(TDataTypesbaseAbstract& database) : database_(database) {}

    std::filesystem::path GetProjectPath() override { return database_.GetProjectPath(); }
    std::int32_t GetNextId() override { return database_.GetNextId(); }
    void UpdateLastId(std::int32_t id) override { database_.UpdateLastId(id); }

private:
    TDataTypesbaseAbstract& database_;
};

} // namespace db51
