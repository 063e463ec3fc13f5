// A validity file alone, read for a fixed table with one field of every kind
// that the file's checks can name, parsed for that table holding the file's
// own stamps, and for the same table seen at level 3 (whose validity files
// are refused whatever they hold).
#include "FuzzSupport.h"
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <pdx/Validity.h>

namespace {

// The table the input's .VAL is read for, made once per process.
const std::filesystem::path& TableFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made = fuzzsupport::ProcessFolder() / "table";
        std::filesystem::create_directories(made);
        pdx::TTable table;
        table.SetDatabaseName(made);
        table.SetTableName("T");
        table.FieldDefs() = {{"ID", pdx::TFieldType::AutoInc, 0, true},
                             {"NAME", pdx::TFieldType::Alpha, 20, true},
                             {"VALUE", pdx::TFieldType::Number, 0, false},
                             {"DAY", pdx::TFieldType::Date, 0, false},
                             {"NOTE", pdx::TFieldType::Memo, 10, false}};
        table.IndexDefs() = {{"", "ID", static_cast<std::uint8_t>(pdx::ixPrimary | pdx::ixUnique)}};
        table.CreateTable();
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path db = TableFolder() / "T.DB";
    static const pdx::TTableHeader header = pdx::TDataFile(db).Header();
    fuzzsupport::WriteFile(TableFolder() / "T.VAL",
                           std::string(reinterpret_cast<const char*>(data), size));
    try {
        pdx::ReadValidityFile(TableFolder() / "T.VAL", header);
    } catch (const pdx::EDBEngineError&) {
    }
    // The same bytes for the table as if it held the file's own stamps: such
    // a file is read whatever key-field count it gives.
    if (size >= 9) {
        pdx::TTableHeader stamped = header;
        stamped.ChangeCount = data[0];
        stamped.StampTime = pdx::GetU32(data + 3);
        stamped.NextFieldId = pdx::GetU16(data + 7);
        try {
            pdx::ParseValidityFile(std::vector<std::uint8_t>(data, data + size), stamped, "T.VAL");
        } catch (const pdx::EDBEngineError&) {
        }
    }
    static const pdx::TTableHeader level3 = [] {
        pdx::TTableHeader h = header;
        h.FileVersionId = 3;
        return h;
    }();
    try {
        pdx::ParseValidityFile(std::vector<std::uint8_t>(data, data + size), level3, "T.VAL");
    } catch (const pdx::EDBEngineError&) {
    }
    return 0;
}
