#include "db50/IdAdmin.h"

#include "db50/PdxTools.h"
#include <plat/Exceptions.h>
#include <qarn/L_FileUtils.h>

#include <cstdio>

namespace db50 {

namespace {

constexpr char kSchemaName[] = "IDADM";
constexpr char kOrgIdField[] = "ORGID";
constexpr char kNewIdField[] = "NEWID";
// Three hexadecimal digits number the scratch tables of one folder.
constexpr int kTableNumbers = 0x1000;

std::string NumberedName(int number) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03X", number);
    return std::string(kSchemaName) + digits;
}

} // namespace

TIdAdmin::TIdAdmin(const std::filesystem::path& folder) {
    table_.SetDatabaseName(folder);
    // Two translations live at once during an export (groups and elements):
    // each takes a name of its own.
    for (int number = 0;; ++number) {
        if (number == kTableNumbers)
            throw plat::Exception("No free name for an id translation table in " + folder.string());
        table_.SetTableName(NumberedName(number));
        if (!table_.Exists())
            break;
    }
    CreateTableFromSchema(table_, SchemaOf(kSchemaName));
    table_.SetExclusive(true);
    table_.Open();
}

TIdAdmin::~TIdAdmin() {
    try {
        table_.Close();
        table_.DeleteTable();
    } catch (const std::exception&) {
        // A scratch table left behind goes with the module's temporary folder.
    }
}

void TIdAdmin::Add(std::int32_t orgId, std::int32_t newId) {
    table_.Insert();
    table_.FieldByName(kOrgIdField).SetAsInteger(orgId);
    table_.FieldByName(kNewIdField).SetAsInteger(newId);
    try {
        table_.Post();
    } catch (...) {
        table_.Cancel();
        throw;
    }
}

std::int32_t TIdAdmin::Find(std::int32_t orgId) {
    return table_.FindKey({orgId}) ? table_.FieldByName(kNewIdField).AsInteger() : 0;
}

TItemTranslate::TItemTranslate() : admin_(qarn::GetModuleTempFolder()) {}

} // namespace db50
