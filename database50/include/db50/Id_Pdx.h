// The identity table DBID of a 5.0 project: one record with the project's
// description, creator, kind mark, data version, random project id and
// storage type. Every operation opens the table when it is closed and closes
// it again before it returns.
#pragma once

#include <pdx/Table.h>

#include <cstdint>
#include <string>

namespace repair {
class TParadoxRepair;
}

namespace db50 {

class TTableDatabase;

inline constexpr char kProjectKindMark[] = "ZT01";

// Storage types of a project.
enum TProjectKind : std::int32_t {
    pkNormal = 1,
    pkCompressed = 2,
    pkWorkingCopy = 3,
};

class TIdTable {
public:
    static constexpr char kTableName[] = "DBID";

    // Registers its engine table with database (borrowed).
    explicit TIdTable(TTableDatabase* database);
    ~TIdTable();
    TIdTable(const TIdTable&) = delete;
    TIdTable& operator=(const TIdTable&) = delete;

    // The project folder holds "DBID.DB" with exactly one record of the kind
    // "ZT01" and a data version from 1008 to 1031. A missing file or path
    // answers False; other engine errors are raised.
    bool IsValid();
    // Creates the table anew with the record of a new project.
    void CreateTable(const std::string& description);
    void Open();
    void Close();
    void DeleteTable();

    // Readers answer empty, 0 or (type) 1 on any error.
    void GetName(std::string& name);
    std::int32_t GetDatabaseId();
    std::int32_t GetDatabaseVersion();
    std::int32_t GetDatabaseType();
    // DBTYPE := kind; a normal project has no archive, a compressed one
    // "DBID.ZAN" in its folder.
    void SetProjectKind(std::int32_t kind);
    // Takes other's name, database id and the larger data version; a working
    // copy also records other's folder as its archive.
    void CopyIdentity(TIdTable& other);

    // The repair engine's verification of the table.
    bool Repair(repair::TParadoxRepair& repairer);

    TTableDatabase* Database() const { return database_; }

private:
    // Opens the table when it is closed; closes what it opened when it goes.
    class TUse;

    void Prepare();
    template <typename T, typename Read> T ReadOr(T fallback, Read reader);

    pdx::TTable table_;
    TTableDatabase* database_;
};

} // namespace db50
