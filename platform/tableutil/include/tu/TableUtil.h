// The table utility: verifies a Paradox table into an error table and rebuilds
// a table from whatever of it is still readable.
//
// Every call works inside a utility session (TUInit .. TUExit) and answers a
// result code: 0 for success, otherwise one of the codes below or an engine
// error code; TUGetErrorString gives the text of any of them.
//
// Verification reads the table's files without trusting them and writes one
// row per problem into an error table (a Paradox table) with these columns:
//   0 Date     when the table was verified
//   1 Folder   the table's folder
//   2 Table    the table's name without extension
//   3 File     the file the problem lies in ("ORDERS.PX")
//   4 ErrorNo  the problem's error number (below)
//   5 Level    its damage level: 0 warning, 1 slight damage, recoverable,
//              2 moderate damage, recoverable, 3 serious damage, possibly
//              recoverable, 4 irrecoverable damage
//   6 Message  what was found
// and answers the highest level found. The checks answer level 1 for
// counters and secondary index files (a secondary index out of date: 45),
// level 2 for damage that loses or endangers records (truncation, a broken
// chain, duplicate keys, blob pointers into nowhere, a lost or unreadable
// blob file, a missing primary index) and level 4 for a header that cannot
// be read; none answers level 3 at present. A data or primary index file cut
// after its last record is reported as truncated. The error numbers, result
// codes and their texts are one table (src/Session.cpp).
//
// Rebuilding salvages every readable record (and blob) into memory, moves
// the table's files to a backup name, creates the table anew from a
// descriptor through the engine and inserts the records; records whose key
// is already taken go to a key-violation table, records that could not be
// carried over whole (an unreadable blob, a value the new field refuses) are
// kept with that value blank and copied to a problem table. Any failure
// removes what was made and puts the original files back, so a failed rebuild
// leaves the table exactly as it was; a table open elsewhere is not rebuilt
// (the engine's lock conflict, 0x2801). Secondary index definitions are read
// from the .XGn/.Xnn headers the way the engine reads them.
#pragma once

#include <pdx/Table.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tu {

using TUSession = std::uint32_t;

// ---- result codes of the calls (besides the engine's own error codes) ----
inline constexpr int tuOK = 0;
inline constexpr int tuErrNoSession = 0x3E01;  // not a session of TUInit
inline constexpr int tuErrDriver = 0x3E02;     // driver type other than "PARADOX"
inline constexpr int tuErrErrorTable = 0x3E03; // the error table cannot be written
inline constexpr int tuErrDescriptor = 0x3E04; // descriptor without fields
inline constexpr int tuErrBackup = 0x3E05;     // the table cannot be moved to its backup
inline constexpr int tuErrCreate = 0x3E06;     // the rebuilt table cannot be made
inline constexpr int tuErrUnreadable = 0x3E07; // the table's header cannot be read
inline constexpr int tuErrTooManySessions = 0x3E08;

// ---- error numbers of the error table's rows ----
inline constexpr int tuvHeaderCorrupt = 1;
inline constexpr int tuvTruncated = 2;
inline constexpr int tuvChainBroken = 3;
inline constexpr int tuvChainLoops = 4;
inline constexpr int tuvBlockOutOfRange = 5;
inline constexpr int tuvBlockRecordCount = 6;
inline constexpr int tuvRecordCount = 7;
inline constexpr int tuvBlockCounters = 8;
inline constexpr int tuvDuplicateKey = 10;
inline constexpr int tuvPrimaryIndexMissing = 20;
inline constexpr int tuvPrimaryIndexCorrupt = 21;
inline constexpr int tuvSecondaryFileMissing = 22;
inline constexpr int tuvSecondaryIndexCorrupt = 23;
inline constexpr int tuvBlobFileMissing = 30;
inline constexpr int tuvBlobFileCorrupt = 31;
inline constexpr int tuvBlobPointer = 32;
// A maintained secondary index whose file holds another number of records
// than the table (level 1: the engine regenerates it when it is selected).
inline constexpr int tuvIndexOutOfDate = 45;

// The text of a result code or error number; "Unknown error $XXXX" for others.
std::string TUGetErrorString(int code);

// ---- sessions ----
int TUInit(TUSession& session);
int TUExit(TUSession session);
// Called now and then during long work, so that the caller can keep its
// window alive; the utility never stops half-way through a table.
using TUProgress = std::function<void()>;
int TUSetProgress(TUSession session, TUProgress progress);

// ---- verification ----
// The error table is replaced for option 0 and appended to (made when absent)
// for 1. The .DB file is tableName (".DB" may be left out); errTableName names
// the error table's .DB. The highest level of the rows written goes to level.
int TUVerifyTable(TUSession session, const std::filesystem::path& tableName,
                  const std::string& driverType, const std::filesystem::path& errTableName,
                  const std::string& password, int option, int& level);

// ---- rebuilding ----
struct TCRTblCounts {
    int Fields = 0;
    int Indexes = 0;
    int Security = 0;
    int ValChecks = 0;
    int RefIntegrity = 0;
    int OptParams = 0;
    int OptDataLen = 0;
};

// What a table is made from.
struct TCRTblDesc {
    std::filesystem::path TableName;      // the table to make
    std::string TableType;                // "PARADOX"
    std::filesystem::path ErrorTableName; // receives the descriptor's problems
    std::vector<pdx::TFieldDef> Fields;
    std::vector<pdx::TIndexDef> Indexes; // primary first
    bool Pack = false;
};

// The counts of source's structure; fails when source's header cannot be read.
int TUGetCRTblDescCount(TUSession session, const std::filesystem::path& source,
                        TCRTblCounts& counts);
// Fills desc's fields and indexes from source's structure (secondary indexes
// from their files), leaving its names alone.
int TUFillCRTblDesc(TUSession session, TCRTblDesc& desc, const std::filesystem::path& source,
                    const std::string& password);
// What a rebuild could not carry over, in records.
struct TRebuildCounts {
    // Counted by the header of a table whose block chain is damaged, but in
    // no block that could still be read (a truncated file, a lost block).
    std::int64_t Unreadable = 0;
    // Refused by the new table: their key was taken, or a value it requires
    // was unreadable.
    std::int64_t KeyViolations = 0;
    std::int64_t Refused = 0;
    // Written with a value left blank (an unreadable blob, a refused value).
    std::int64_t Incomplete = 0;

    // The records the rebuilt table does not hold.
    std::int64_t Unsaved() const { return Unreadable + KeyViolations + Refused; }
};

// Rebuilds tableName with desc's structure from the records its files still
// hold. The old files are kept under backupName (a path without extension);
// keyViolName and problemName (paths without extension) receive the records
// that could not be placed, and are only made when there are such records.
// counts, when given, receives what the rebuild could not carry over.
int TURebuildTable(TUSession session, const std::filesystem::path& tableName,
                   const std::string& driverType, const std::filesystem::path& backupName,
                   const std::filesystem::path& keyViolName,
                   const std::filesystem::path& problemName, const TCRTblDesc& desc,
                   TRebuildCounts* counts = nullptr);

} // namespace tu
