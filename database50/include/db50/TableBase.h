// What the library's table objects share beside their abstract class: the
// project object that made them, and two services on their engine tables
// (opening one exclusively, counting the records that share a key).
//
// A table object names its engine table after the project folder when it
// opens it. The engine keeps one image of a table per process, loaded at the
// first open, so a table object's RefreshTable closes and reopens the table
// on the same index (RereadTable, db50/PdxTools.h) to see what other
// processes wrote. The counting cursor
// reads through the object's own exclusive open while verify and repair
// pack, and no reading cursor stays open while a table is regenerated.
#pragma once

#include "db50/TableDatabase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pdx {
class TTable;
}

namespace db50 {

class TZtTableBase {
public:
    // The table belongs to the project object database (borrowed).
    explicit TZtTableBase(TTableDatabase* database);
    ~TZtTableBase();
    TZtTableBase(const TZtTableBase&) = delete;
    TZtTableBase& operator=(const TZtTableBase&) = delete;

    TTableDatabase* Database() const { return database_; }

protected:
    // Opens table exclusively; False when another open holds it (lock
    // conflict); other engine errors are raised.
    bool OpenExclusiveTable(pdx::TTable& table);
    // The number of records of sourceTable whose key in indexName is key,
    // counted on a second table object that stays open for the next call.
    std::int32_t CountKeyRecords(pdx::TTable& sourceTable, std::int32_t key,
                                 const std::string& indexName);
    void FreeKeyCounter();

private:
    std::unique_ptr<pdx::TTable> keyCounter_;
    TTableDatabase* database_;
};

} // namespace db50
