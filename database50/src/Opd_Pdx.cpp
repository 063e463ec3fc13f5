#include "db50/Opd_Pdx.h"

#include "DateTimes.h"
#include "contracts/db50/GenInfo.h"
#include "contracts/db50/db_abs.h"
#include "db50/Id_Pdx.h"
#include <plat/Text.h>
#include <qarn/L_Identity.h>

namespace db50 {

namespace {

constexpr char kUserField[] = "USERNAME";
constexpr char kMachineField[] = "MACHINE";
constexpr char kDateTimeField[] = "DATETIME";
constexpr char kPathField[] = "PATH";

} // namespace

TOpenDBTable::TOpenDBTable(TTableDatabase* database)
    : TZtTableBase(database), ownUser_(CutText(plat::Utf8ToCp1252(qarn::Identity().UserName), 10)),
      ownMachine_(CutText(plat::Utf8ToCp1252(qarn::Identity().ComputerName), 10)) {
    table_.SetTableName(kTableName);
    Database()->RegisterTable(&table_);
}

// The table's own destructor closes it: a register's last write that fails
// then cannot end the process from inside a destructor.
TOpenDBTable::~TOpenDBTable() = default;

void TOpenDBTable::Prepare() {
    if (!table_.Active())
        table_.SetDatabaseName(Database()->ProjectPath());
}

void TOpenDBTable::CreateTable() {
    Prepare();
    CreateTableFromSchema(table_, SchemaOf(kTableName));
}

void TOpenDBTable::OpenTable() {
    Prepare();
    if (!TableFileExists(Database()->ProjectPath(), table_))
        CreateTable();
    table_.SetExclusive(true);
    OpenRetryingWhileLocked(table_, LockRetry);
}

bool TOpenDBTable::OpenExclusive() {
    OpenTable();
    return true;
}

void TOpenDBTable::CloseTable() {
    FlushTable();
    table_.Close();
}

void TOpenDBTable::FlushTable() {
    if (table_.Active())
        table_.FlushBuffers();
}

void TOpenDBTable::RefreshTable() {
    RereadTable(table_);
}

void TOpenDBTable::DeleteTable() {
    CloseTable();
    Prepare();
    table_.DeleteTable();
}

// The register has no rows per model.
bool TOpenDBTable::OpenMap(std::int32_t, int) {
    return false;
}
void TOpenDBTable::CloseMap(std::int32_t) {}
void TOpenDBTable::CreateMap(std::int32_t) {}
void TOpenDBTable::CopyMap(std::int32_t, std::int32_t) {}
void TOpenDBTable::DeleteMap(std::int32_t) {}
void TOpenDBTable::ExportMap(std::int32_t, std::int32_t, std::int32_t, TDataTypesbaseAbstract*) {}

void TOpenDBTable::ReadRecord(TOpenDBRecord& record) {
    record.UserName = table_.FieldByName(kUserField).AsString();
    record.Machine = table_.FieldByName(kMachineField).AsString();
    record.DateTime = table_.FieldByName(kDateTimeField).AsDateTime();
    record.Path = table_.FieldByName(kPathField).AsString();
}

void TOpenDBTable::StoreRecord(const TOpenDBRecord& record) {
    const std::string user = CutText(record.UserName, 10);
    const std::string machine = CutText(record.Machine, 10);
    if (table_.FindKey({user, machine})) {
        table_.Edit();
    } else {
        table_.Insert();
        table_.FieldByName(kUserField).SetAsString(user);
        table_.FieldByName(kMachineField).SetAsString(machine);
    }
    table_.FieldByName(kDateTimeField).SetAsDateTime(record.DateTime);
    table_.FieldByName(kPathField).SetAsString(CutText(record.Path, 255));
    table_.Post();
}

void TOpenDBTable::RegisterSession(const std::filesystem::path& path) {
    StoreRecord({ownUser_, ownMachine_, NowDateTime(), plat::Utf8ToCp1252(path.string())});
}

bool TOpenDBTable::FindOwnEntry() {
    for (table_.First(); !table_.Eof(); table_.Next())
        if (table_.FieldByName(kUserField).AsString() == ownUser_ &&
            table_.FieldByName(kMachineField).AsString() == ownMachine_)
            return true;
    return false;
}

bool TOpenDBTable::IsOpenByMe() {
    return FindOwnEntry();
}

bool TOpenDBTable::IsOpenByOthers() {
    for (table_.First(); !table_.Eof(); table_.Next())
        if (table_.FieldByName(kUserField).AsString() != ownUser_ ||
            table_.FieldByName(kMachineField).AsString() != ownMachine_)
            return true;
    return false;
}

bool TOpenDBTable::CanOpen(std::int32_t databaseType) {
    table_.First();
    switch (databaseType) {
    case pkNormal:
        return true;
    case pkCompressed:
    case pkWorkingCopy:
        return table_.IsEmpty();
    default:
        return false;
    }
}

bool TOpenDBTable::RegisterIfFree(const std::filesystem::path& path, std::int32_t databaseType) {
    if (!CanOpen(databaseType))
        return false;
    RegisterSession(path);
    return true;
}

void TOpenDBTable::RemoveEntries(const std::string& user, const std::string& machine) {
    const pdx::TKey key{CutText(user, 10), CutText(machine, 10)};
    table_.SetRange(key, key);
    while (!table_.IsEmpty()) {
        table_.First();
        table_.Delete();
    }
    table_.CancelRange();
}

bool TOpenDBTable::UnregisterSession() {
    RemoveEntries(ownUser_, ownMachine_);
    return true;
}

void TOpenDBTable::GetMyPath(std::filesystem::path& path) {
    path.clear();
    if (FindOwnEntry())
        path = plat::Cp1252ToUtf8(table_.FieldByName(kPathField).AsString());
}

void TOpenDBTable::EmptyTable() {
    table_.EmptyTable();
}

bool TOpenDBTable::Repair(repair::TParadoxRepair& repairer) {
    table_.Close();
    Prepare();
    return VerifyWithSchema(repairer, table_, SchemaOf(kTableName), true);
}

} // namespace db50
