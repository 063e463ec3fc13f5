#include "db50/Id_Pdx.h"

#include "DateTimes.h"
#include "db50/GenInfo.h"
#include "db50/PdxTools.h"
#include "db50/db_abs.h"

#include <algorithm>
#include <pdx/Errors.h>
#include <plat/Files.h>
#include <plat/Text.h>
#include <qarn/L_Identity.h>

namespace db50 {

class TIdTable::TUse {
public:
    explicit TUse(TIdTable& Owner) : Table(Owner.Table) {
        if (!Table.Active()) {
            Owner.Prepare();
            Table.Open();
            Opened = true;
        }
    }
    ~TUse() {
        if (Opened)
            Table.Close();
    }
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;

private:
    pdx::TTable& Table;
    bool Opened = false;
};

TIdTable::TIdTable(TDataTypesbaseAbstract* ADatabase) : Database_(ADatabase) {
    Table.SetTableName(kTableName);
    Database_->RegisterTable(&Table);
}

TIdTable::~TIdTable() {
    Table.Close();
}

void TIdTable::Prepare() {
    if (!Table.Active())
        Table.SetDatabaseName(Database_->ProjectPath());
}

template <typename T, typename Read> T TIdTable::ReadOr(T Fallback, Read Reader) {
    try {
        TUse use(*this);
        Table.First();
        return Reader();
    } catch (const std::exception&) {
        return Fallback;
    }
}

bool TIdTable::IsValid() {
    if (!plat::ResolveExisting(Database_->ProjectPath() / "DBID.DB"))
        return false;
    try {
        TUse use(*this);
        if (Table.RecordCount() != 1)
            return false;
        Table.First();
        const std::int32_t version = Table.FieldByName("DBVRS").AsInteger();
        return Table.FieldByName("DBSRT").AsString() == kProjectKindMark &&
               version >= kFirstOpenableDataVersion50 && version <= kLastDataVersion50;
    } catch (const pdx::EDBEngineError& error) {
        if (error.ErrorCode() == pdx::errNoSuchFile || error.ErrorCode() == pdx::errNoSuchPath)
            return false;
        throw;
    }
}

void TIdTable::CreateTable(const std::string& Description) {
    Table.Close();
    Prepare();
    CreateTableFromSchema(Table, SchemaOf(kTableName));
    TUse use(*this);
    Table.Append();
    Table.FieldByName("NAME").SetAsString(CutText(Description, 45));
    Table.FieldByName("CREADATE").SetAsDateTime(NowDateTime());
    Table.FieldByName("CREABY").SetAsString(
        CutText(plat::Utf8ToCp1252(qarn::Identity().UserName), 10));
    Table.FieldByName("DBSRT").SetAsString(kProjectKindMark);
    Table.FieldByName("DBVRS").SetAsInteger(kLastDataVersion50);
    Table.FieldByName("EMPTY").SetAsInteger(0);
    Table.FieldByName("DBASEID").SetAsInteger(NewDatabaseId());
    Table.FieldByName("DBTYPE").SetAsInteger(pkNormal);
    Table.FieldByName("ARCHIVE").SetAsString("");
    Table.Post();
}

void TIdTable::Open() {
    Prepare();
    Table.Open();
}

void TIdTable::Close() {
    Table.Close();
}

void TIdTable::DeleteTable() {
    Table.Close();
    Prepare();
    Table.DeleteTable();
}

void TIdTable::GetName(std::string& Name) {
    Name = ReadOr(std::string(), [&] { return Table.FieldByName("NAME").AsString(); });
}

std::int32_t TIdTable::GetDatabaseId() {
    return ReadOr(0, [&] { return Table.FieldByName("DBASEID").AsInteger(); });
}

std::int32_t TIdTable::GetDatabaseVersion() {
    return ReadOr(0, [&] { return Table.FieldByName("DBVRS").AsInteger(); });
}

std::int32_t TIdTable::GetDatabaseType() {
    return ReadOr(static_cast<std::int32_t>(pkNormal),
                  [&] { return Table.FieldByName("DBTYPE").AsInteger(); });
}

void TIdTable::SetProjectKind(std::int32_t Kind) {
    TUse use(*this);
    Table.First();
    Table.Edit();
    Table.FieldByName("DBTYPE").SetAsInteger(Kind);
    if (Kind == pkNormal)
        Table.FieldByName("ARCHIVE").SetAsString("");
    else if (Kind == pkCompressed)
        Table.FieldByName("ARCHIVE").SetAsString(
            plat::Utf8ToCp1252((Database_->ProjectPath() / "DBID.ZAN").string()));
    Table.Post();
}

void TIdTable::CopyIdentity(TIdTable& Other) {
    TUse own(*this);
    TUse other(Other);
    Table.First();
    Other.Table.First();
    Table.Edit();
    Table.FieldByName("NAME").SetAsString(Other.Table.FieldByName("NAME").AsString());
    Table.FieldByName("DBVRS").SetAsInteger(std::max(Table.FieldByName("DBVRS").AsInteger(),
                                                     Other.Table.FieldByName("DBVRS").AsInteger()));
    Table.FieldByName("DBASEID").SetAsInteger(Other.Table.FieldByName("DBASEID").AsInteger());
    if (Table.FieldByName("DBTYPE").AsInteger() == pkWorkingCopy)
        Table.FieldByName("ARCHIVE").SetAsString(
            plat::Utf8ToCp1252(Other.Database()->ProjectPath().string()));
    Table.Post();
}

bool TIdTable::Repair(repair::TParadoxRepair& Repairer) {
    Table.Close();
    Prepare();
    return VerifyWithSchema(Repairer, Table, SchemaOf(kTableName), false);
}

} // namespace db50
