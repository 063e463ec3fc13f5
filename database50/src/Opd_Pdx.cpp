#include "db50/Opd_Pdx.h"

#include "DateTimes.h"
#include "db50/GenInfo.h"
#include "db50/Id_Pdx.h"
#include "db50/db_abs.h"

#include <plat/Text.h>
#include <qarn/L_Identity.h>

namespace db50 {

namespace {

constexpr char kUserField[] = "USERNAME";
constexpr char kMachineField[] = "MACHINE";
constexpr char kDateTimeField[] = "DATETIME";
constexpr char kPathField[] = "PATH";

} // namespace

TOpenDBTable::TOpenDBTable(TDataTypesbaseAbstract* ADatabase)
    : TZtTableAbstract(ADatabase),
      OwnUser_(CutText(plat::Utf8ToCp1252(qarn::Identity().UserName), 10)),
      OwnMachine_(CutText(plat::Utf8ToCp1252(qarn::Identity().ComputerName), 10)) {
    Table.SetTableName(kTableName);
    Database()->RegisterTable(&Table);
}

TOpenDBTable::~TOpenDBTable() {
    Table.Close();
}

void TOpenDBTable::Prepare() {
    if (!Table.Active())
        Table.SetDatabaseName(Database()->ProjectPath());
}

void TOpenDBTable::CreateTable() {
    Prepare();
    CreateTableFromSchema(Table, SchemaOf(kTableName));
}

void TOpenDBTable::OpenTable() {
    Prepare();
    if (!TableFileExists(Database()->ProjectPath(), Table))
        CreateTable();
    Table.SetExclusive(true);
    OpenRetryingWhileLocked(Table, LockRetry);
}

bool TOpenDBTable::OpenExclusive() {
    OpenTable();
    return true;
}

void TOpenDBTable::CloseTable() {
    FlushTable();
    Table.Close();
}

void TOpenDBTable::FlushTable() {
    if (Table.Active())
        Table.FlushBuffers();
}

void TOpenDBTable::RefreshTable() {
    RereadTable(Table);
}

void TOpenDBTable::DeleteTable() {
    CloseTable();
    Prepare();
    Table.DeleteTable();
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

void TOpenDBTable::ReadRecord(TOpenDBRecord& Record) {
    Record.UserName = Table.FieldByName(kUserField).AsString();
    Record.Machine = Table.FieldByName(kMachineField).AsString();
    Record.DateTime = Table.FieldByName(kDateTimeField).AsDateTime();
    Record.Path = Table.FieldByName(kPathField).AsString();
}

void TOpenDBTable::StoreRecord(const TOpenDBRecord& Record) {
    const std::string user = CutText(Record.UserName, 10);
    const std::string machine = CutText(Record.Machine, 10);
    if (Table.FindKey({user, machine})) {
        Table.Edit();
    } else {
        Table.Insert();
        Table.FieldByName(kUserField).SetAsString(user);
        Table.FieldByName(kMachineField).SetAsString(machine);
    }
    Table.FieldByName(kDateTimeField).SetAsDateTime(Record.DateTime);
    Table.FieldByName(kPathField).SetAsString(CutText(Record.Path, 255));
    Table.Post();
}

void TOpenDBTable::RegisterSession(const std::filesystem::path& Path) {
    StoreRecord({OwnUser_, OwnMachine_, NowDateTime(), plat::Utf8ToCp1252(Path.string())});
}

bool TOpenDBTable::FindOwnEntry() {
    for (Table.First(); !Table.Eof(); Table.Next())
        if (Table.FieldByName(kUserField).AsString() == OwnUser_ &&
            Table.FieldByName(kMachineField).AsString() == OwnMachine_)
            return true;
    return false;
}

bool TOpenDBTable::IsOpenByMe() {
    return FindOwnEntry();
}

bool TOpenDBTable::IsOpenByOthers() {
    for (Table.First(); !Table.Eof(); Table.Next())
        if (Table.FieldByName(kUserField).AsString() != OwnUser_ ||
            Table.FieldByName(kMachineField).AsString() != OwnMachine_)
            return true;
    return false;
}

bool TOpenDBTable::CanOpen(std::int32_t DatabaseType) {
    Table.First();
    switch (DatabaseType) {
    case pkNormal:
        return true;
    case pkCompressed:
    case pkWorkingCopy:
        return Table.IsEmpty();
    default:
        return false;
    }
}

bool TOpenDBTable::RegisterIfFree(const std::filesystem::path& Path, std::int32_t DatabaseType) {
    if (!CanOpen(DatabaseType))
        return false;
    RegisterSession(Path);
    return true;
}

void TOpenDBTable::RemoveEntries(const std::string& User, const std::string& Machine) {
    const pdx::TKey key{CutText(User, 10), CutText(Machine, 10)};
    Table.SetRange(key, key);
    while (!Table.IsEmpty()) {
        Table.First();
        Table.Delete();
    }
    Table.CancelRange();
}

bool TOpenDBTable::UnregisterSession() {
    RemoveEntries(OwnUser_, OwnMachine_);
    return true;
}

void TOpenDBTable::GetMyPath(std::filesystem::path& Path) {
    Path.clear();
    if (FindOwnEntry())
        Path = plat::Cp1252ToUtf8(Table.FieldByName(kPathField).AsString());
}

void TOpenDBTable::EmptyTable() {
    Table.EmptyTable();
}

bool TOpenDBTable::Repair(repair::TParadoxRepair& Repairer) {
    Table.Close();
    Prepare();
    return VerifyWithSchema(Repairer, Table, SchemaOf(kTableName), true);
}

} // namespace db50
