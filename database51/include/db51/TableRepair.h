// What the project tables ask of the repair engine when a verify-and-repair
// run reaches them: verify one table against a reference made from its
// definition records, and repair it as far as it can.
#pragma once

#include <pdx/Table.h>
#include <pdx/TableDefs.h>

#include <span>

namespace repair {
class TParadoxRepair;
}

namespace db51 {

class TTableRepair {
public:
    virtual ~TTableRepair() = default;

    // Makes a reference table from the definition in the engine's work folder,
    // verifies and repairs the closed table, deletes the reference again and
    // answers whether table is usable.
    virtual bool VerifyTableWithReference(pdx::TTable& table,
                                          std::span<const pdx::TFieldDefRec> fieldDefs,
                                          std::span<const pdx::TIndexDefRec> indexDefs) = 0;
};

// The repair engine of a verify-and-repair run as the tables use it.
class TParadoxTableRepair : public TTableRepair {
public:
    explicit TParadoxTableRepair(repair::TParadoxRepair& engine) : engine_(engine) {}

    bool VerifyTableWithReference(pdx::TTable& table, std::span<const pdx::TFieldDefRec> fieldDefs,
                                  std::span<const pdx::TIndexDefRec> indexDefs) override;

private:
    repair::TParadoxRepair& engine_;
};

} // namespace db51
