#include "Inspect.h"

#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <plat/Files.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace tu::detail {

namespace fs = std::filesystem;

namespace {

std::string FileOf(const fs::path& path) {
    return path.filename().string();
}

// The header of an index or data file, or nothing when it cannot be read.
std::optional<pdx::TTableHeader> TryReadHeader(const fs::path& file) {
    try {
        return pdx::ReadHeader(file);
    } catch (const pdx::EDBEngineError&) {
        return std::nullopt;
    }
}

struct TLink {
    std::uint16_t Next = 0;
    std::uint16_t Previous = 0;
    int Records = -1; // -1: the block's record count is invalid
};

// Reads the links of data blocks, keeping what it read.
class TBlockLinks {
public:
    // The file holds limit blocks, the last one perhaps cut short.
    TBlockLinks(const pdx::TRawFile& file, const pdx::TTableHeader& header, std::int64_t limit,
                std::int64_t fileSize)
        : file_(file), header_(header), limit_(limit), fileSize_(fileSize) {}

    std::int64_t Limit() const { return limit_; }
    bool InFile(std::uint16_t number) const { return number >= 1 && number <= limit_; }

    const TLink& Get(std::uint16_t number) {
        auto it = links_.find(number);
        if (it != links_.end())
            return it->second;
        std::uint8_t raw[6];
        file_.ReadAt(Offset(number), raw, sizeof raw);
        TLink link{pdx::GetU16(raw), pdx::GetU16(raw + 2),
                   pdx::BlockRecordCount(raw, header_.RecordSize, header_.BlockSize)};
        // A block cut short must still hold the records it counts.
        if (link.Records > 0 &&
            Offset(number) + 6 + static_cast<std::int64_t>(link.Records) * header_.RecordSize >
                fileSize_)
            link.Records = -1;
        return links_.emplace(number, link).first->second;
    }

    // Bytes of block number that the file holds.
    std::size_t Held(std::uint16_t number) const {
        return static_cast<std::size_t>(
            std::clamp<std::int64_t>(fileSize_ - Offset(number), 0, header_.BlockSize));
    }

    std::int64_t Offset(std::uint16_t number) const {
        return header_.HeaderSize + static_cast<std::int64_t>(number - 1) * header_.BlockSize;
    }

private:
    const pdx::TRawFile& file_;
    const pdx::TTableHeader& header_;
    std::int64_t limit_;
    std::int64_t fileSize_;
    std::map<std::uint16_t, TLink> links_;
};

class TChainSalvage {
public:
    TChainSalvage(TBlockLinks& links, std::vector<TProblem>& problems, const std::string& file)
        : links_(links), problems_(problems), file_(file), seen_(links.Limit() + 1, false) {}

    // Follows Next links from first; answers the blocks taken, in order.
    std::vector<std::uint16_t> Forward(std::uint16_t first, std::uint16_t expectedPrevious,
                                       std::uint16_t expectedLast) {
        std::vector<std::uint16_t> taken;
        std::uint16_t number = first;
        std::uint16_t previous = expectedPrevious;
        while (number != 0) {
            if (!links_.InFile(number)) {
                Report(tuvBlockOutOfRange, 2,
                       "Block " + std::to_string(previous) + " points to block " +
                           std::to_string(number) + ", which is not in the file");
                return taken;
            }
            if (seen_[number]) {
                Report(tuvChainLoops, 2, "Block chain returns to block " + std::to_string(number));
                return taken;
            }
            seen_[number] = true;
            const TLink& link = links_.Get(number);
            if (link.Previous != previous)
                Report(tuvChainBroken, 2,
                       "Block " + std::to_string(number) + " links back to block " +
                           std::to_string(link.Previous) + " instead of " +
                           std::to_string(previous));
            Take(number, link, taken);
            previous = number;
            number = link.Next;
        }
        if (previous != expectedLast && expectedLast != 0)
            Report(tuvChainBroken, 2,
                   "Block chain ends at block " + std::to_string(previous) +
                       " before the last block " + std::to_string(expectedLast));
        return taken;
    }

    // Follows Previous links from last until a block already taken; answers
    // the blocks in chain order.
    std::vector<std::uint16_t> Backward(std::uint16_t last) {
        std::vector<std::uint16_t> taken;
        std::uint16_t number = last;
        while (number != 0 && links_.InFile(number) && !seen_[number]) {
            seen_[number] = true;
            const TLink& link = links_.Get(number);
            Take(number, link, taken);
            number = link.Previous;
        }
        std::reverse(taken.begin(), taken.end());
        return taken;
    }

    // Blocks not taken whose predecessor lay past the end of the file start
    // pieces of the chain that a truncation cut off from both ends.
    std::vector<std::uint16_t> Orphans() {
        std::vector<std::uint16_t> taken;
        for (std::int64_t n = 1; n <= links_.Limit(); ++n) {
            auto number = static_cast<std::uint16_t>(n);
            if (seen_[number])
                continue;
            const TLink& link = links_.Get(number);
            if (link.Records > 0 && link.Previous != 0 && !links_.InFile(link.Previous)) {
                std::vector<std::uint16_t> piece = ForwardQuiet(number, link.Previous);
                taken.insert(taken.end(), piece.begin(), piece.end());
            }
        }
        return taken;
    }

    bool Seen(std::uint16_t number) const { return seen_[number]; }

private:
    std::vector<std::uint16_t> ForwardQuiet(std::uint16_t first, std::uint16_t previous) {
        std::vector<std::uint16_t> taken;
        std::uint16_t number = first;
        while (number != 0 && links_.InFile(number) && !seen_[number]) {
            const TLink& link = links_.Get(number);
            if (link.Previous != previous)
                break;
            seen_[number] = true;
            Take(number, link, taken);
            previous = number;
            number = link.Next;
        }
        return taken;
    }

    void Take(std::uint16_t number, const TLink& link, std::vector<std::uint16_t>& taken) {
        if (link.Records < 0) {
            Report(tuvBlockRecordCount, 2,
                   "Block " + std::to_string(number) + " holds an invalid record count");
            return;
        }
        taken.push_back(number);
    }

    void Report(int errorNo, int level, const std::string& message) {
        problems_.push_back({file_, errorNo, level, message});
    }

    TBlockLinks& links_;
    std::vector<TProblem>& problems_;
    std::string file_;
    std::vector<bool> seen_;
};

} // namespace

void NameTable(pdx::TTable& table, const fs::path& name) {
    table.SetDatabaseName(name.parent_path());
    table.SetTableName(name.filename().string());
}

fs::path DataFileName(const fs::path& name) {
    fs::path file = name;
    if (!file.has_extension())
        file += ".DB";
    if (auto found = plat::ResolveExisting(file))
        return *found;
    return file;
}

std::vector<fs::path> TableFiles(const fs::path& dbFile) {
    std::vector<fs::path> files;
    const std::string stem = dbFile.stem().string();
    for (const plat::TFileEntry& e : plat::ListFolder(dbFile.parent_path(), stem + ".*")) {
        if (e.Directory)
            continue;
        const std::string name = e.Name;
        if (name.size() <= stem.size() + 1 ||
            !plat::SameFileName(name.substr(0, stem.size()), stem))
            continue;
        const std::string ext = name.substr(stem.size() + 1);
        for (const char* mask : {"DB", "PX", "MB", "VAL", "TV", "FAM", "X??", "Y??"})
            if (plat::MatchesMask(ext, mask) && ext.find('.') == std::string::npos) {
                files.push_back(dbFile.parent_path() / name);
                break;
            }
    }
    return files;
}

TDataScan ScanDataFile(const fs::path& dbFile, const TUProgress& progress) {
    TDataScan scan;
    pdx::TRawFile file(dbFile, false);
    scan.Header = pdx::ReadHeader(dbFile);
    const pdx::TTableHeader& h = scan.Header;
    if (h.Encryption != 0)
        pdx::RaiseEngineError(pdx::errPassword, "Table is password protected: " + dbFile.string());
    const std::string name = FileOf(dbFile);
    const std::int64_t size = file.Size();
    const std::int64_t available = (size - h.HeaderSize) / h.BlockSize;
    const bool truncated = (size - h.HeaderSize) % h.BlockSize != 0 || h.FileBlocks > available;
    if (truncated)
        scan.Problems.push_back({name, tuvTruncated, 2,
                                 "The file holds " + std::to_string(available) +
                                     " whole blocks of the " + std::to_string(h.FileBlocks) +
                                     " its header names"});

    // A last block cut after its links still holds what it counts (checked per block).
    const std::int64_t held = available + ((size - h.HeaderSize) % h.BlockSize >= 6 ? 1 : 0);
    TBlockLinks links(file, h, std::min<std::int64_t>(held, 65535), size);
    TChainSalvage salvage(links, scan.Problems, name);
    std::vector<std::uint16_t> blocks;
    if (h.FirstBlock != 0) {
        blocks = salvage.Forward(h.FirstBlock, 0, h.LastBlock);
        // Only a truncation loses blocks from the middle of the chain; other
        // blocks outside it are free blocks, whose records were deleted.
        std::vector<std::uint16_t> orphans;
        if (truncated)
            orphans = salvage.Orphans();
        std::vector<std::uint16_t> tail;
        if (h.LastBlock != 0 && links.InFile(h.LastBlock) && !salvage.Seen(h.LastBlock))
            tail = salvage.Backward(h.LastBlock);
        blocks.insert(blocks.end(), orphans.begin(), orphans.end());
        blocks.insert(blocks.end(), tail.begin(), tail.end());
    }

    std::vector<std::uint8_t> block(h.BlockSize);
    std::size_t done = 0;
    for (std::uint16_t number : blocks) {
        const int count = links.Get(number).Records;
        std::fill(block.begin(), block.end(), 0);
        file.ReadAt(links.Offset(number), block.data(), links.Held(number));
        scan.Records.insert(scan.Records.end(), block.begin() + 6,
                            block.begin() + 6 + static_cast<std::ptrdiff_t>(count) * h.RecordSize);
        scan.RecordCount += count;
        scan.Blocks.emplace_back(number, count);
        if (progress && ++done % 256 == 0)
            progress();
    }

    const bool chainSound = std::none_of(scan.Problems.begin(), scan.Problems.end(),
                                         [](const TProblem& p) { return p.Level >= 2; });
    if (chainSound && scan.RecordCount != h.RecordCount)
        scan.Problems.push_back({name, tuvRecordCount, 1,
                                 "The header counts " + std::to_string(h.RecordCount) +
                                     " records, the blocks hold " +
                                     std::to_string(scan.RecordCount)});
    if (chainSound && !blocks.empty() && blocks.back() != h.LastBlock)
        scan.Problems.push_back({name, tuvBlockCounters, 1,
                                 "The header names block " + std::to_string(h.LastBlock) +
                                     " as the last, the chain ends at block " +
                                     std::to_string(blocks.back())});
    if (h.FirstBlock == 0 && h.RecordCount != 0)
        scan.Problems.push_back({name, tuvRecordCount, 1,
                                 "The header counts " + std::to_string(h.RecordCount) +
                                     " records but names no data block"});
    return scan;
}

void CheckDuplicateKeys(const TDataScan& scan, const std::string& file,
                        std::vector<TProblem>& problems) {
    const pdx::TTableHeader& h = scan.Header;
    if (h.KeyFieldCount == 0 || scan.RecordCount < 2)
        return;
    const pdx::TFieldDesc& lastKey = h.Fields[h.KeyFieldCount - 1u];
    const std::size_t keySize = lastKey.Offset + lastKey.Size;
    std::vector<const std::uint8_t*> keys;
    keys.reserve(static_cast<std::size_t>(scan.RecordCount));
    for (std::int64_t i = 0; i < scan.RecordCount; ++i)
        keys.push_back(scan.Record(i));
    auto less = [&](const std::uint8_t* a, const std::uint8_t* b) {
        return std::memcmp(a, b, keySize) < 0;
    };
    std::sort(keys.begin(), keys.end(), less);
    std::int64_t duplicates = 0;
    const std::uint8_t* first = nullptr;
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (std::memcmp(keys[i - 1], keys[i], keySize) == 0) {
            if (!first)
                first = keys[i];
            ++duplicates;
        }
    if (duplicates == 0)
        return;
    problems.push_back({file, tuvDuplicateKey, 2,
                        std::to_string(duplicates) + " record(s) repeat a key, the first '" +
                            pdx::FieldString(h.Fields[0], first) + "'"});
}

void CheckBlobs(const TDataScan& scan, const fs::path& dbFile, std::vector<TProblem>& problems) {
    const pdx::TTableHeader& h = scan.Header;
    std::vector<const pdx::TFieldDesc*> blobFields;
    for (const pdx::TFieldDesc& f : h.Fields)
        if (pdx::IsBlobType(f.Type))
            blobFields.push_back(&f);
    if (blobFields.empty())
        return;
    const fs::path mbFile =
        pdx::FindFileNoCase(dbFile.parent_path(), dbFile.stem().string() + ".MB");
    const std::string mbName = mbFile.empty() ? dbFile.stem().string() + ".MB" : FileOf(mbFile);
    std::unique_ptr<pdx::TBlobFile> blobs;
    bool blobFileBad = false;
    std::int64_t badPointers = 0;
    std::string firstBad;
    for (std::int64_t i = 0; i < scan.RecordCount; ++i) {
        const std::uint8_t* record = scan.Record(i);
        for (const pdx::TFieldDesc* f : blobFields) {
            const pdx::TBlobRef ref = pdx::ReadBlobRef(record + f->Offset, f->Size);
            if (ref.Length == 0)
                continue;
            if (ref.Offset == 0) {
                if (ref.Length > f->Size - 10u && firstBad.empty())
                    firstBad = f->Name;
                badPointers += ref.Length > f->Size - 10u;
                continue;
            }
            if (blobFileBad)
                continue;
            if (!blobs) {
                if (mbFile.empty()) {
                    problems.push_back({mbName, tuvBlobFileMissing, 2,
                                        "Records point into a blob file that does not exist"});
                    blobFileBad = true;
                    continue;
                }
                try {
                    blobs = std::make_unique<pdx::TBlobFile>(mbFile);
                } catch (const pdx::EDBEngineError&) {
                    problems.push_back(
                        {mbName, tuvBlobFileCorrupt, 2, "The blob file's header is invalid"});
                    blobFileBad = true;
                    continue;
                }
            }
            try {
                blobs->Read(ref);
            } catch (const pdx::EDBEngineError&) {
                if (firstBad.empty())
                    firstBad = f->Name;
                ++badPointers;
            }
        }
    }
    if (badPointers > 0)
        problems.push_back({mbName, tuvBlobPointer, 2,
                            std::to_string(badPointers) +
                                " blob(s) point where there is no blob, the first in field " +
                                firstBad});
}

namespace {

// The index files of a table by their extension's number: 'G'-named
// composite indexes (.XGn/.YGn) and single-field ones (.Xnn/.Ynn).
struct TIndexFiles {
    fs::path X, Y;
};

std::map<std::string, TIndexFiles> SecondaryFiles(const fs::path& dbFile) {
    std::map<std::string, TIndexFiles> files;
    const std::string stem = dbFile.stem().string();
    for (const plat::TFileEntry& e : plat::ListFolder(dbFile.parent_path(), stem + ".*")) {
        if (e.Directory || e.Name.size() != stem.size() + 4 ||
            !plat::SameFileName(e.Name.substr(0, stem.size()), stem) || e.Name[stem.size()] != '.')
            continue;
        std::string ext = e.Name.substr(stem.size() + 1);
        for (char& c : ext)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        const bool named = ext[1] == 'G' && std::isxdigit(static_cast<unsigned char>(ext[2]));
        const bool numbered = std::isxdigit(static_cast<unsigned char>(ext[1])) &&
                              std::isxdigit(static_cast<unsigned char>(ext[2]));
        if ((ext[0] != 'X' && ext[0] != 'Y') || !(named || numbered))
            continue;
        TIndexFiles& pair = files[ext.substr(1)];
        (ext[0] == 'X' ? pair.X : pair.Y) = dbFile.parent_path() / e.Name;
    }
    return files;
}

// A primary index file's header: its type, its key fields (as many as the
// table's) and its entries (the key followed by three 16-bit numbers).
bool PrimaryIndexMatches(const fs::path& px, const pdx::TTableHeader& table) {
    try {
        pdx::TRawFile file(px, false);
        if (file.Size() < 0x58)
            return false;
        std::uint8_t head[0x58];
        file.ReadAt(0, head, sizeof head);
        const pdx::TFieldDesc& lastKey = table.Fields[table.KeyFieldCount - 1u];
        return head[4] == static_cast<std::uint8_t>(pdx::TFileType::PrimaryIndex) &&
               pdx::GetU16(head + 0x21) == table.KeyFieldCount &&
               pdx::GetU16(head) == lastKey.Offset + lastKey.Size + 6u;
    } catch (const pdx::EDBEngineError&) {
        return false;
    }
}

// The primary index names each data block in chain order with its record
// count and the key of its first record; a data file whose chain is damaged
// is not compared (its own rows say more).
void CheckPrimaryIndexEntries(const TDataScan& scan, const fs::path& px,
                              std::vector<TProblem>& problems) {
    // The engine reads a primary index whose last block was cut short after
    // its entries; it is reported for a rebuild all the same.
    if (auto ph = TryReadHeader(px)) {
        std::error_code ec;
        const auto size = static_cast<std::int64_t>(fs::file_size(px, ec));
        if (!ec &&
            size < ph->HeaderSize + static_cast<std::int64_t>(ph->FileBlocks) * ph->BlockSize)
            problems.push_back({FileOf(px), tuvTruncated, 2,
                                "The primary index file is shorter than its header says"});
    }
    const bool chainSound = std::none_of(scan.Problems.begin(), scan.Problems.end(),
                                         [](const TProblem& p) { return p.Level >= 2; });
    if (!chainSound)
        return;
    std::vector<pdx::TIndexEntry> entries;
    try {
        entries = pdx::ReadIndexEntries(px);
    } catch (const pdx::EDBEngineError&) {
        problems.push_back({FileOf(px), tuvPrimaryIndexCorrupt, 2,
                            "The primary index file's tree cannot be read"});
        return;
    }
    const pdx::TTableHeader& h = scan.Header;
    const pdx::TFieldDesc& lastKey = h.Fields[h.KeyFieldCount - 1u];
    const std::size_t keySize = lastKey.Offset + lastKey.Size;
    // Blocks left empty by deletions have no entry.
    std::vector<std::pair<std::uint16_t, int>> blocks;
    std::vector<std::int64_t> firstRecords;
    std::int64_t first = 0;
    for (const auto& [number, count] : scan.Blocks) {
        if (count > 0) {
            blocks.emplace_back(number, count);
            firstRecords.push_back(first);
        }
        first += count;
    }
    bool matches = entries.size() == blocks.size();
    for (std::size_t i = 0; matches && i < entries.size(); ++i)
        matches = entries[i].Block == blocks[i].first && entries[i].Count == blocks[i].second &&
                  entries[i].Key.size() >= keySize &&
                  std::memcmp(entries[i].Key.data(), scan.Record(firstRecords[i]), keySize) == 0;
    if (!matches)
        problems.push_back({FileOf(px), tuvIndexOutOfDate, 2,
                            "The primary index does not describe the data blocks"});
}

// Whether a secondary index file's key fields are fields of the table: the
// single-field form by its extension's number, the named form by the field
// numbers it holds.
bool KeyFieldsKnown(const pdx::TTableHeader& index, const std::string& suffix,
                    const pdx::TTableHeader& table) {
    const int fields = static_cast<int>(table.Fields.size());
    if (suffix[0] != 'G') {
        const int field = std::stoi(suffix, nullptr, 16);
        return field >= 1 && field <= fields;
    }
    // Its own key fields come first; the primary key and "Blk Num" follow.
    int own = static_cast<int>(index.Fields.size()) - 1;
    if (own > table.KeyFieldCount)
        own -= table.KeyFieldCount;
    for (int i = 0; i < own && i < static_cast<int>(index.FieldNumbers.size()); ++i) {
        const int number = index.FieldNumbers[static_cast<std::size_t>(i)] & 0x7FFF;
        if (number < 1 || number > fields)
            return false;
    }
    return true;
}

std::string SecondaryName(const fs::path& dbFile, const std::string& suffix, char kind) {
    return dbFile.stem().string() + "." + kind + suffix;
}

} // namespace

void CheckIndexFiles(const TDataScan& scan, const fs::path& dbFile,
                     std::vector<TProblem>& problems) {
    const pdx::TTableHeader& h = scan.Header;
    const std::string stem = dbFile.stem().string();
    if (h.KeyFieldCount > 0) {
        const fs::path px = pdx::FindFileNoCase(dbFile.parent_path(), stem + ".PX");
        if (px.empty()) {
            problems.push_back(
                {stem + ".PX", tuvPrimaryIndexMissing, 2, "The primary index file is missing"});
        } else if (!PrimaryIndexMatches(px, h)) {
            problems.push_back({FileOf(px), tuvPrimaryIndexCorrupt, 2,
                                "The primary index file does not fit the table's key"});
        } else {
            CheckPrimaryIndexEntries(scan, px, problems);
        }
    }
    for (const auto& [suffix, pair] : SecondaryFiles(dbFile)) {
        if (pair.X.empty() || pair.Y.empty()) {
            const char missing = pair.X.empty() ? 'X' : 'Y';
            problems.push_back({SecondaryName(dbFile, suffix, missing), tuvSecondaryFileMissing, 1,
                                "A secondary index lacks its file"});
            if (pair.X.empty())
                continue;
        }
        auto xh = TryReadHeader(pair.X);
        if (!xh || xh->Fields.empty() || !KeyFieldsKnown(*xh, suffix, h)) {
            problems.push_back({FileOf(pair.X), tuvSecondaryIndexCorrupt, 2,
                                "The secondary index file's header cannot be read"});
            continue;
        }
        const bool maintained = xh->FileType != pdx::TFileType::NonIncSecondaryG;
        if (maintained && xh->RecordCount != h.RecordCount)
            problems.push_back({FileOf(pair.X), tuvIndexOutOfDate, 1,
                                "The index holds " + std::to_string(xh->RecordCount) +
                                    " records, the table " + std::to_string(h.RecordCount)});
    }
}

std::vector<pdx::TIndexDef> ReadSecondaryIndexes(const fs::path& dbFile,
                                                 const pdx::TTableHeader& header) {
    std::vector<pdx::TIndexDef> result;
    const int pk = header.KeyFieldCount;
    for (const auto& [suffix, pair] : SecondaryFiles(dbFile)) {
        if (pair.X.empty())
            continue;
        auto xh = TryReadHeader(pair.X);
        if (!xh || xh->Fields.empty())
            continue;
        pdx::TIndexDef def;
        if (suffix[0] != 'G') {
            // The single-field form is named after its field (".X02": field 2).
            const int field = std::stoi(suffix, nullptr, 16) - 1;
            if (field < 0 || field >= static_cast<int>(header.Fields.size()))
                continue;
            def.Name = header.Fields[static_cast<std::size_t>(field)].Name;
            def.Fields = def.Name;
        } else {
            // Its own key fields, then every primary key field, then the
            // block number; its own fields are named by their table field
            // numbers (the names it holds may be older than the table's), and
            // the first number carries the descending mark.
            int own = static_cast<int>(xh->Fields.size()) - 1;
            if (own > pk)
                own -= pk;
            if (!xh->FieldNumbers.empty() && (xh->FieldNumbers[0] & 0x8000))
                def.Options |= pdx::ixDescending;
            def.Name = xh->IndexName.empty() ? xh->Fields[0].Name : xh->IndexName;
            for (int i = 0; i < own; ++i) {
                std::string name = xh->Fields[static_cast<std::size_t>(i)].Name;
                if (static_cast<std::size_t>(i) < xh->FieldNumbers.size()) {
                    const int number = (xh->FieldNumbers[static_cast<std::size_t>(i)] & 0x7FFF) - 1;
                    if (number >= 0 && number < static_cast<int>(header.Fields.size()))
                        name = header.Fields[static_cast<std::size_t>(number)].Name;
                }
                def.Fields += (i ? ";" : "") + name;
            }
            if (xh->FileType == pdx::TFileType::NonIncSecondaryG)
                def.Options |= pdx::ixNonMaintained;
        }
        bool known = !def.Fields.empty();
        for (std::size_t start = 0; known && start < def.Fields.size();) {
            std::size_t end = def.Fields.find(';', start);
            if (end == std::string::npos)
                end = def.Fields.size();
            known = header.FieldIndex(def.Fields.substr(start, end - start)) >= 0;
            start = end + 1;
        }
        if (known)
            result.push_back(def);
    }
    return result;
}

} // namespace tu::detail
