// The repair engine on a damaged table: the input is a table with its
// companion files as paradox_table's (.DB, .MB, .PX, .XG0, .YG0, .VAL, .JNL
// in that order), verified against a reference made of the fields its own
// header names (of a fixed definition where the header does not read) and
// repaired by the damage level found; a table the repair calls usable is
// then read whole in every index order.
#include "FuzzSupport.h"
#include <TableWalk.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <plat/Exceptions.h>
#include <repair/ParadoxRepair.h>

namespace {

// The fields of the table's header as the table classes would define them.
std::vector<pdx::TFieldDef> ReferenceFields(const std::filesystem::path& dbFile) {
    try {
        const pdx::TDataFile data(dbFile);
        std::vector<pdx::TFieldDef> fields;
        for (const pdx::TFieldDesc& f : data.Header().Fields)
            fields.push_back({f.Name, f.Type, f.Size, false});
        if (!fields.empty())
            return fields;
    } catch (const pdx::EDBEngineError&) {
    }
    return {{"ID", pdx::TFieldType::Long, 0, true}, {"NAME", pdx::TFieldType::Alpha, 24, false}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kExtensions[] = {".DB", ".MB", ".PX", ".XG0", ".YG0", ".VAL", ".JNL"};
    const std::filesystem::path* written = fuzzsupport::WriteTableInput(data, size, kExtensions);
    if (written == nullptr)
        return -1;
    const std::filesystem::path& folder = *written;
    const std::vector<pdx::TFieldDef> fields = ReferenceFields(folder / "T.DB");
    bool usable = false;
    try {
        repair::TParadoxRepair repair(folder);
        pdx::TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName("T");
        usable = repair.VerifyTableWithReference(table, [&](pdx::TTable& reference) {
            reference.FieldDefs() = fields;
            reference.CreateTable();
        });
    } catch (const plat::Exception&) {
    }
    try {
        if (usable)
            ztsupport::WalkTable(folder, "T");
    } catch (const pdx::EDBEngineError&) {
    }
    ztsupport::DeleteTableIfAny(folder, "T");
    return 0;
}
