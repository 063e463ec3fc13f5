// Reading a table's files without trusting them: what verification reports
// and what a rebuild salvages.
#pragma once

#include <pdx/Format.h>
#include <pdx/Table.h>
#include <tu/TableUtil.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tu::detail {

struct TProblem {
    std::string File; // file name without folder
    int ErrorNo = 0;
    int Level = 0;
    std::string Message;
};

// The records of a .DB file that can still be read, in chain order, and what
// is wrong with its header and block chain.
struct TDataScan {
    pdx::TTableHeader Header;
    std::vector<std::uint8_t> Records; // Header.RecordSize bytes each
    // The blocks the records came from, in order, with their record counts.
    std::vector<std::pair<std::uint16_t, int>> Blocks;
    std::int64_t RecordCount = 0;
    std::vector<TProblem> Problems;

    const std::uint8_t* Record(std::int64_t i) const {
        return Records.data() + static_cast<std::size_t>(i) * Header.RecordSize;
    }
};

// Reads dbFile's header (raising the engine's errors when it cannot be read
// or the table is password protected) and salvages its blocks: the chain is
// followed forward from the first block and backward from the last, and
// blocks whose predecessor lay past the end of a truncated file are taken up
// as well, so that one broken link loses no records.
TDataScan ScanDataFile(const std::filesystem::path& dbFile, const TUProgress& progress);

// Checks of a scanned table that need its companion files or its records.
void CheckDuplicateKeys(const TDataScan& scan, const std::string& file,
                        std::vector<TProblem>& problems);
void CheckBlobs(const TDataScan& scan, const std::filesystem::path& dbFile,
                std::vector<TProblem>& problems);
void CheckIndexFiles(const TDataScan& scan, const std::filesystem::path& dbFile,
                     std::vector<TProblem>& problems);

// The table's secondary indexes as their files describe them, in file order;
// files that cannot be read are skipped.
std::vector<pdx::TIndexDef> ReadSecondaryIndexes(const std::filesystem::path& dbFile,
                                                 const pdx::TTableHeader& header);

// The .DB file a name stands for: ".DB" added when the file name has no
// extension, found without regard to case when it exists.
std::filesystem::path DataFileName(const std::filesystem::path& name);
// The files of a table (dbFile's stem with any extension the engine makes).
std::vector<std::filesystem::path> TableFiles(const std::filesystem::path& dbFile);
// Points table at the table a path without extension names.
void NameTable(pdx::TTable& table, const std::filesystem::path& name);

} // namespace tu::detail
