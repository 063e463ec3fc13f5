#include "db50/Id_Pdx.h"

#include "DateTimes.h"
#include "contracts/db50/GenInfo.h"
#include "db50/PdxTools.h"
#include "db50/TableDatabase.h"
#include <pdx/Errors.h>
#include <plat/Files.h>
#include <plat/Text.h>
#include <qarn/DataVersions.h>
#include <qarn/L_Identity.h>

#include <algorithm>

namespace db50 {

class TIdTable::TUse {
public:
    explicit TUse(TIdTable& owner) : table_(owner.table_) {
        if (!table_.Active()) {
            owner.Prepare();
            table_.Open();
            opened_ = true;
        }
    }
    ~TUse() {
        if (opened_)
            table_.Close();
    }
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;

private:
    pdx::TTable& table_;
    bool opened_ = false;
};

TIdTable::TIdTable(TTableDatabase* database) : database_(database) {
    table_.SetTableName(kTableName);
    database_->RegisterTable(&table_);
}

TIdTable::~TIdTable() {
    table_.Close();
}

void TIdTable::Prepare() {
    if (!table_.Active())
        table_.SetDatabaseName(database_->ProjectPath());
}

template <typename T, typename Read> T TIdTable::ReadOr(T fallback, Read reader) {
    try {
        TUse use(*this);
        table_.First();
        return reader();
    } catch (const std::exception&) {
        return fallback;
    }
}

bool TIdTable::IsValid() {
    if (!plat::ResolveExisting(database_->ProjectPath() / "DBID.DB"))
        return false;
    try {
        TUse use(*this);
        if (table_.RecordCount() != 1)
            return false;
        table_.First();
        const std::int32_t version = table_.FieldByName("DBVRS").AsInteger();
        return table_.FieldByName("DBSRT").AsString() == kProjectKindMark &&
               version >= qarn::kFirstDataVersion && version <= qarn::kLastDataVersion50;
    } catch (const pdx::EDBEngineError& error) {
        if (error.ErrorCode() == pdx::errNoSuchFile || error.ErrorCode() == pdx::errNoSuchPath)
            return false;
        throw;
    }
}

void TIdTable::CreateTable(const std::string& description) {
    table_.Close();
    Prepare();
    CreateTableFromSchema(table_, SchemaOf(kTableName));
    TUse use(*this);
    table_.Append();
    table_.FieldByName("NAME").SetAsString(CutText(description, 45));
    table_.FieldByName("CREADATE").SetAsDateTime(NowDateTime());
    table_.FieldByName("CREABY").SetAsString(
        CutText(plat::Utf8ToCp1252(qarn::Identity().UserName), 10));
    table_.FieldByName("DBSRT").SetAsString(kProjectKindMark);
    table_.FieldByName("DBVRS").SetAsInteger(qarn::kLastDataVersion50);
    table_.FieldByName("EMPTY").SetAsInteger(0);
    table_.FieldByName("DBASEID").SetAsInteger(NewDatabaseId());
    table_.FieldByName("DBTYPE").SetAsInteger(pkNormal);
    table_.FieldByName("ARCHIVE").SetAsString("");
    table_.Post();
}

void TIdTable::Open() {
    Prepare();
    table_.Open();
}

void TIdTable::Close() {
    table_.Close();
}

void TIdTable::DeleteTable() {
    table_.Close();
    Prepare();
    table_.DeleteTable();
}

void TIdTable::GetName(std::string& name) {
    name = ReadOr(std::string(), [&] { return table_.FieldByName("NAME").AsString(); });
}

std::int32_t TIdTable::GetDatabaseId() {
    return ReadOr(0, [&] { return table_.FieldByName("DBASEID").AsInteger(); });
}

std::int32_t TIdTable::GetDatabaseVersion() {
    return ReadOr(0, [&] { return table_.FieldByName("DBVRS").AsInteger(); });
}

std::int32_t TIdTable::GetDatabaseType() {
    return ReadOr(static_cast<std::int32_t>(pkNormal),
                  [&] { return table_.FieldByName("DBTYPE").AsInteger(); });
}

void TIdTable::SetProjectKind(std::int32_t kind) {
    TUse use(*this);
    table_.First();
    table_.Edit();
    table_.FieldByName("DBTYPE").SetAsInteger(kind);
    if (kind == pkNormal)
        table_.FieldByName("ARCHIVE").SetAsString("");
    else if (kind == pkCompressed)
        table_.FieldByName("ARCHIVE").SetAsString(
            plat::Utf8ToCp1252((database_->ProjectPath() / "DBID.ZAN").string()));
    table_.Post();
}

void TIdTable::CopyIdentity(TIdTable& source) {
    TUse own(*this);
    TUse sourceUse(source);
    table_.First();
    source.table_.First();
    table_.Edit();
    table_.FieldByName("NAME").SetAsString(source.table_.FieldByName("NAME").AsString());
    table_.FieldByName("DBVRS").SetAsInteger(std::max(
        table_.FieldByName("DBVRS").AsInteger(), source.table_.FieldByName("DBVRS").AsInteger()));
    table_.FieldByName("DBASEID").SetAsInteger(source.table_.FieldByName("DBASEID").AsInteger());
    if (table_.FieldByName("DBTYPE").AsInteger() == pkWorkingCopy)
        table_.FieldByName("ARCHIVE").SetAsString(
            plat::Utf8ToCp1252(source.Database()->ProjectPath().string()));
    table_.Post();
}

bool TIdTable::Repair(repair::TParadoxRepair& repairer) {
    table_.Close();
    Prepare();
    return VerifyWithSchema(repairer, table_, SchemaOf(kTableName), false);
}

} // namespace db50
