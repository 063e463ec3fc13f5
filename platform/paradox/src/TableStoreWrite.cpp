// Writing a table's files from its store: the blocks changed since the last
// write in place, under a rollback journal, or every file whole.
//
// The engine's invariants, which every part of the store keeps:
//
// 1. Journal before write. An in-place write puts the original bytes of
//    every range it overwrites, and each file's size, in NAME.JNL, synced
//    with its folder before any file is touched, and deletes it once every
//    file is synced (TInPlaceWrite::Apply). A journal found when the table is
//    read is rolled back first (dropped when cut short in its own write). A
//    whole write syncs every file under a temporary name, then a journal
//    naming the renames (and the index files that go), then renames: a
//    journal found names a write to complete, which is rolled forward
//    (TWholeWrite). Changed blobs are appended to
//    the .MB before either, whose blocks are never written again. In a
//    folder whose syncs are deferred, these syncs are left to the folder's,
//    and the rows streamed into a table made empty here go to its files in
//    place, which are put back as made should the write not complete.
// 2. Kept-store identity. A store kept after its last close is taken again
//    only when no journal lies beside the table, the folder lists the same
//    files of the table, and the data file and every other file the store
//    read (or, after a write, every file) have the device, inode, size and
//    modification time they had when the store read or wrote them
//    (FilesAsLeft), and those stamps tell every write: the folder lies on
//    a local disk that keeps times finer than a second and each stamp
//    shows a part of a second (StampTellsChanges); else the table is read
//    anew. The same holds for the store read again before a first change
//    (Refresh), except that there a data file whose bytes are the ones
//    read or written last (files_.Digest) keeps the store. A flush leaves the data
//    file a later time (StampWritten) or a new inode, or, the first write
//    of a table made empty here and written in place (where syncs are
//    deferred), a larger size: it holds a row at least. In a folder that
//    keeps its listing, no notice of the folder's changes naming one of the
//    files since the store read or wrote them stands for the stamps, and a
//    notice naming one is a change whatever they say; the stamps tell only
//    once those notices are gone (the folder forgotten, notices lost).
// 3. Lock bytes of PDXENGINE.LCK in the table's folder, open-file-description
//    locks. Byte 1 + FNV-1a(data file name in capitals) % 2^30 is held while
//    the table is open here, shared or exclusive as opened, and taken without
//    waiting (errTableLocked). Byte 2^31 further is held exclusively while a
//    flush writes the files or an open rolls a journal back, and shared while
//    an open reads them, each side waiting up to 30 s. Byte 2^30 further
//    (the change byte) is held by a shared open from its first change
//    (TTableStore::BeginChange) to the flush that writes it, after byte
//    3 * 2^30 further, which queues writers in turn; each waits up to 5 s
//    (errTableLocked). A store holding unwritten changes holds the change
//    byte, and reads the table again before its first change when another
//    process wrote it since. A kept store holds none of them. A shared
//    read-only open creates no lock file; without one nothing is locked.
//    In a folder whose syncs are deferred the opens share one descriptor of
//    the lock file, kept until the folder is let go, and each byte is held
//    through it from its first holder here to its last, the strongest way
//    any of them holds it (LockFiles.h).
// 4. On-demand reads. A table of 1 MiB of rows or more in a folder whose
//    syncs are deferred stays in its data file (TRowPool::Page). Every read
//    from the file checks that it has the device, inode, size and time it
//    had when the table was read, and raises the data-corrupt error
//    otherwise. A row reached for writing, a new row, a secondary order
//    built, a write of the table's files, or more block reads than four
//    times the table's blocks and 64 read every row back, held from then on.
#include "FileLatch.h"
#include "Journal.h"
#include "TableStore.h"
#include "TableWriter.h"
#include <pdx/Errors.h>
#include <plat/Files.h>
#include <plat/ScopeExit.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <new>
#include <numeric>
#include <sys/mman.h>
#include <sys/stat.h>

namespace pdx {

namespace fs = std::filesystem;

static std::string IndexFileName(const std::string& stem, char kind, int number) {
    const char* digits = "0123456789ABCDEF";
    return stem + "." + kind +
           (number >= 100 ? std::string{digits[(number - 100) / 16], digits[(number - 100) % 16]}
                          : std::string{'G', digits[number]});
}

// A file of the table's folder: named as on disk where one is there in any
// case, else as given.
static fs::path CompanionFile(const fs::path& folder, const std::string& name) {
    fs::path found = FindFileNoCase(folder, name);
    return found.empty() ? folder / name : found;
}

namespace {

// The form of a secondary index's .XGn file: per record its own key fields,
// the primary key fields, then the number of the data block holding it.
struct TSecondaryForm {
    TTableHeader Header;
    std::vector<int> Fields; // the table's field of each column but the last
    std::vector<std::uint16_t> Numbers;
    std::uint32_t BlockColumn = 0; // offset of "Blk Num"
    // How an entry is made from a record, in spans of bytes: where a span
    // lies in the record and in the entry, and whether it is folded to
    // capitals (an alpha key of a case-insensitive index). Fields that lie
    // back to back in both make one span.
    struct TSpan {
        std::uint32_t From = 0;
        std::uint32_t To = 0;
        std::uint16_t Size = 0;
        bool Folded = false;
    };
    std::vector<TSpan> Spans;
    // The spans not folded as moves of a fixed width, which copy an entry's
    // bytes without a test of each span's size: a span of 2 to 16 bytes
    // goes as two moves of 2, 4 or 8 bytes that may overlap, a longer one as
    // moves of 8, the last overlapping the one before. A move copies bytes
    // of its own span only.
    struct TMove {
        std::uint16_t From = 0;
        std::uint16_t To = 0;
    };
    std::vector<TMove> Moves8, Moves4, Moves2, Moves1;
    std::vector<TSpan> FoldedSpans;
};

// Sets out form's moves and folded spans from its spans.
void PlanMoves(TSecondaryForm& form) {
    for (const TSecondaryForm::TSpan& span : form.Spans) {
        if (span.Folded) {
            form.FoldedSpans.push_back(span);
            continue;
        }
        const auto add = [&](std::vector<TSecondaryForm::TMove>& moves, unsigned width) {
            for (unsigned at = 0;; at += width) {
                at = std::min<unsigned>(at, span.Size - width);
                moves.push_back({static_cast<std::uint16_t>(span.From + at),
                                 static_cast<std::uint16_t>(span.To + at)});
                if (at + width >= span.Size)
                    return;
            }
        };
        if (span.Size >= 8)
            add(form.Moves8, 8);
        else if (span.Size >= 4)
            add(form.Moves4, 4);
        else if (span.Size >= 2)
            add(form.Moves2, 2);
        else if (span.Size == 1)
            add(form.Moves1, 1);
    }
}

TSecondaryForm SecondaryForm(const TTableHeader& table, const TStoreIndex& index,
                             const std::string& xgName) {
    TSecondaryForm form;
    TTableHeader& xh = form.Header;
    xh.FileType = (index.Def.Options & ixNonMaintained) ? TFileType::NonIncSecondaryG
                                                        : TFileType::IncSecondaryG;
    xh.BlockSize = table.BlockSize;
    xh.FileVersionId = table.FileVersionId;
    xh.SortOrder = table.SortOrder;
    xh.SortOrderName = table.SortOrderName;
    xh.CodePage = table.CodePage;
    xh.ChangeCount = table.ChangeCount;
    xh.StampTime = table.StampTime;
    xh.TableName = xgName;
    for (int k = 0; k < index.KeyFields; ++k)
        form.Fields.push_back(index.Fields[static_cast<std::size_t>(k)]);
    for (int k = 0; k < table.KeyFieldCount; ++k)
        form.Fields.push_back(k);
    std::uint32_t offset = 0;
    for (std::size_t k = 0; k < form.Fields.size(); ++k) {
        TFieldDesc f = table.Fields[static_cast<std::size_t>(form.Fields[k])];
        const bool own = static_cast<int>(k) < index.KeyFields;
        const bool folded = own && index.CaseInsensitive && f.Type == TFieldType::Alpha;
        TSecondaryForm::TSpan* last = form.Spans.empty() ? nullptr : &form.Spans.back();
        if (last && !last->Folded && !folded && last->From + last->Size == f.Offset &&
            last->To + last->Size == offset)
            last->Size = static_cast<std::uint16_t>(last->Size + f.Size);
        else
            form.Spans.push_back({f.Offset, offset, f.Size, folded});
        f.Offset = offset;
        offset += f.Size;
        xh.Fields.push_back(f);
        std::uint16_t number =
            static_cast<std::uint16_t>(own ? form.Fields[k] + 1 : static_cast<int>(k) + 1);
        if (k == 0 && index.Descending)
            number |= 0x8000;
        form.Numbers.push_back(number);
    }
    xh.Fields.push_back({"Blk Num", TFieldType::Short, 2, 0, offset});
    form.Numbers.push_back(static_cast<std::uint16_t>(xh.Fields.size()));
    form.BlockColumn = offset;
    xh.RecordSize = static_cast<std::uint16_t>(offset + 2);
    xh.KeyFieldCount = static_cast<std::uint16_t>(xh.Fields.size() - 1);
    xh.IndexFieldNumber = static_cast<std::uint8_t>(form.Fields[0] + 1);
    xh.IndexFlags = static_cast<std::uint8_t>((index.CaseInsensitive ? kIndexCaseInsensitive : 0) |
                                              (index.Descending ? kIndexDescending : 0));
    PlanMoves(form);
    return form;
}

// Makes each move for count entries of size bytes at out from rows: four
// entries a round, so that the loop's own steps are paid once for them
// (every entry of every secondary index written passes here).
template <std::size_t Width>
void MoveAll(const std::vector<TSecondaryForm::TMove>& moves, const std::uint8_t* const* rows,
             std::size_t count, std::size_t size, std::uint8_t* out) {
    for (const TSecondaryForm::TMove& move : moves) {
        const std::size_t from = move.From;
        std::uint8_t* to = out + move.To;
        std::size_t r = 0;
        for (; r + 4 <= count; r += 4, to += 4 * size) {
            std::memcpy(to, rows[r] + from, Width);
            std::memcpy(to + size, rows[r + 1] + from, Width);
            std::memcpy(to + 2 * size, rows[r + 2] + from, Width);
            std::memcpy(to + 3 * size, rows[r + 3] + from, Width);
        }
        for (; r < count; ++r, to += size)
            std::memcpy(to, rows[r] + from, Width);
    }
}

// Writes the .XGn entries of count rows back to back to out: rows[r] holds
// the r-th row, the data block numbered blocks[r] holds it. Each byte is
// written once, an alpha key of a case-insensitive index folded as it is
// copied; each move is made for every entry in turn.
void FillSecondaryEntries(const TSecondaryForm& form, const TCollation& collation,
                          const std::uint8_t* const* rows, const std::uint16_t* blocks,
                          std::size_t count, std::uint8_t* out) {
    const std::size_t size = form.Header.RecordSize;
    MoveAll<8>(form.Moves8, rows, count, size, out);
    MoveAll<4>(form.Moves4, rows, count, size, out);
    MoveAll<2>(form.Moves2, rows, count, size, out);
    MoveAll<1>(form.Moves1, rows, count, size, out);
    if (!form.FoldedSpans.empty())
        for (std::size_t r = 0; r < count; ++r)
            for (const TSecondaryForm::TSpan& span : form.FoldedSpans)
                for (std::size_t c = 0; c < span.Size; ++c)
                    out[r * size + span.To + c] = collation.Fold(rows[r][span.From + c]);
    std::uint8_t* number = out + form.BlockColumn;
    for (std::size_t r = 0; r < count; ++r, number += size)
        EncodeShort(number, static_cast<std::int16_t>(blocks[r]));
}

// Writes the .XGn entry of row, which the data block numbered block holds, to out.
void FillSecondaryEntry(const TSecondaryForm& form, const TCollation& collation,
                        const std::uint8_t* row, std::uint16_t block, std::uint8_t* out) {
    FillSecondaryEntries(form, collation, &row, &block, 1, out);
}

// The data block an .XGn entry names.
std::uint16_t EntryBlock(const TSecondaryForm& form, const std::uint8_t* entry) {
    std::int16_t block = 0;
    DecodeShort(entry + form.BlockColumn, block);
    return static_cast<std::uint16_t>(block);
}

// The key parts of index as they lie in the entries of its .XGn file.
std::vector<TKeyPart> EntryParts(const TStoreIndex& index, const TSecondaryForm& form) {
    std::vector<TKeyPart> parts = index.Parts;
    for (std::size_t k = 0; k < parts.size(); ++k)
        parts[k].Offset = form.Header.Fields[k].Offset;
    return parts;
}

// The first byte from at on where a and b differ, or end.
std::size_t FirstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t at,
                            std::size_t end) {
    for (; at + 8 <= end; at += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        if (x != y) {
            const std::uint64_t differ = x ^ y;
            return at + static_cast<std::size_t>(std::endian::native == std::endian::little
                                                     ? std::countr_zero(differ)
                                                     : std::countl_zero(differ)) /
                            8;
        }
    }
    while (at < end && a[at] == b[at])
        ++at;
    return at;
}

// Whether the size bytes at a and b are the same: 8 to 16 bytes
// compare as two words, which may overlap, without a call.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    if (size < 8 || size > 16)
        return std::memcmp(a, b, size) == 0;
    std::uint64_t a0 = 0, b0 = 0, a1 = 0, b1 = 0;
    std::memcpy(&a0, a, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&a1, a + size - 8, 8);
    std::memcpy(&b1, b + size - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether entry holds the bytes of spans as FillSecondaryEntry makes them of row.
bool IsEntryOf(const std::vector<TSecondaryForm::TSpan>& spans, const TCollation& collation,
               const std::uint8_t* row, const std::uint8_t* entry) {
    for (const TSecondaryForm::TSpan& span : spans) {
        const std::uint8_t* from = row + span.From;
        const std::uint8_t* to = entry + span.To;
        if (!span.Folded) {
            if (!SameBytes(from, to, span.Size))
                return false;
            continue;
        }
        for (std::size_t c = 0; c < span.Size; ++c)
            if (collation.Fold(from[c]) != to[c])
                return false;
    }
    return true;
}

// Brings firsts up to layout, whose blocks dirty are the ones changed since
// they were taken from it (all of them under another generation); fill
// makes the size bytes of a record by id.
template <class TFill>
void TakeFirsts(TFirstRecords& firsts, const TBlockLayout& layout,
                const std::vector<std::uint16_t>& dirty, std::size_t size, TFill fill) {
    const auto take = [&](std::size_t n) {
        fill(layout.Block(static_cast<std::uint16_t>(n)).Ids.front(),
             &firsts.Bytes[(n - 1) * size]);
    };
    firsts.Bytes.resize(layout.BlockCount() * size);
    if (firsts.Generation != layout.Generation()) {
        firsts.Generation = layout.Generation();
        for (std::size_t n = 1; n <= layout.BlockCount(); ++n)
            take(n);
    } else {
        for (const std::uint16_t n : dirty)
            take(n);
    }
}

// Leaves file a later modification time than it had, even within one tick
// of the file system's clock: how other processes see that it was written.
void StampWritten(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    timespec stamp = st.st_mtim;
    if (now.tv_sec > stamp.tv_sec || (now.tv_sec == stamp.tv_sec && now.tv_nsec > stamp.tv_nsec))
        stamp = now;
    else if (++stamp.tv_nsec == 1000000000) {
        stamp.tv_nsec = 0;
        ++stamp.tv_sec;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, stamp};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& file) {
    TRawFile raw(file, false);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(raw.Size()));
    raw.ReadAt(0, bytes.data(), bytes.size());
    return bytes;
}

// Writes the blocks of an index file whose bytes differ from what it holds
// (old, read when not known).
void WriteTreeChanges(TInPlaceWrite& write, const fs::path& file, std::vector<std::uint8_t>& old,
                      const std::vector<std::uint8_t>& bytes, std::size_t blockSize) {
    if (old.empty())
        old = ReadWholeFile(file);
    const std::size_t headerSize = GetU16(&bytes[2]);
    auto writeChanged = [&](std::size_t from, std::size_t size) {
        if (from + size > old.size() || std::memcmp(&old[from], &bytes[from], size) != 0)
            write.Write(file, static_cast<std::int64_t>(from),
                        std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                                  bytes.begin() +
                                                      static_cast<std::ptrdiff_t>(from + size)));
    };
    writeChanged(0, headerSize);
    for (std::size_t at = headerSize; at < bytes.size(); at += blockSize)
        writeChanged(at, blockSize);
    if (old.size() != bytes.size())
        write.SetSize(file, static_cast<std::int64_t>(bytes.size()));
}

// Writes in place the index file (.PX, .YGn) over layout's blocks, whose
// blocks dirty changed since the last write: the entries of those blocks
// alone while the blocks are the ones image was made from (the file's
// bytes, kept with kept), else the file made anew from every block. Firsts
// holds the key of each block's first record, size bytes apart. Image and
// kept hold the file as written from then on; a write that fails forgets
// them (TStoreOrders::ForgetLayouts).
void WriteTree(TInPlaceWrite& write, const fs::path& file, std::vector<std::uint8_t>& image,
               TIndexLevels& kept, const TTableHeader& dataHeader, TFileType type,
               int keyFieldCount, const TBlockLayout& layout,
               const std::vector<std::uint16_t>& dirty, const TFirstRecords& firsts,
               std::size_t size) {
    const std::string name = file.filename().string();
    const auto leafOf = [&](std::uint16_t n) {
        return TIndexLeaf{&firsts.Bytes[(n - 1u) * size], n,
                          static_cast<std::uint32_t>(layout.Block(n).Ids.size())};
    };
    if (!image.empty() && kept.Generation == layout.Generation() && kept.Shape == layout.Shape()) {
        std::vector<TIndexLeaf> leaves;
        leaves.reserve(dirty.size());
        for (const std::uint16_t n : dirty)
            leaves.push_back(leafOf(n));
        std::vector<std::uint16_t> changed;
        if (SetIndexLeaves(image, kept, name, dataHeader, type, keyFieldCount, leaves, changed)) {
            for (const std::uint16_t b : changed) {
                const std::size_t at = kept.HeadSize + (b - 1u) * std::size_t{kept.BlockSize};
                write.Write(file, static_cast<std::int64_t>(at),
                            std::vector<std::uint8_t>(
                                image.begin() + static_cast<std::ptrdiff_t>(at),
                                image.begin() + static_cast<std::ptrdiff_t>(at + kept.BlockSize)));
            }
            return;
        }
    }
    std::vector<TIndexLeaf> leaves;
    leaves.reserve(layout.BlockCount());
    for (std::uint16_t n = layout.First(); n != 0; n = layout.Block(n).Next)
        leaves.push_back(leafOf(n));
    std::vector<std::uint8_t> bytes =
        BuildIndexImage(name, dataHeader, type, keyFieldCount, leaves, &kept);
    kept.Generation = layout.Generation();
    kept.Shape = layout.Shape();
    WriteTreeChanges(write, file, image, bytes, dataHeader.BlockSize);
    image = std::move(bytes);
}

// Copies the entries of size bytes that ids name (the one of id at id of
// entries) back to back to out, in that order.
template <std::size_t Width>
void GatherEntriesBy(std::uint8_t* out, const std::uint8_t* entries, const std::uint32_t* ids,
                     std::size_t count, std::size_t size) {
    // Each entry as two moves of Width bytes that may overlap each other:
    // the entries are from Width to twice that long.
    for (std::size_t r = 0; r < count; ++r, out += size) {
        const std::uint8_t* from = entries + std::size_t{ids[r]} * size;
        std::memcpy(out, from, Width);
        std::memcpy(out + size - Width, from + size - Width, Width);
    }
}

void GatherEntries(std::uint8_t* out, const std::uint8_t* entries, const std::uint32_t* ids,
                   std::size_t count, std::size_t size) {
    // The width of the moves is chosen once for all the entries of a block.
    if (size >= 16 && size <= 32)
        GatherEntriesBy<16>(out, entries, ids, count, size);
    else if (size >= 8 && size < 16)
        GatherEntriesBy<8>(out, entries, ids, count, size);
    else if (size >= 4 && size < 8)
        GatherEntriesBy<4>(out, entries, ids, count, size);
    else
        for (std::size_t r = 0; r < count; ++r)
            std::memcpy(out + r * size, entries + std::size_t{ids[r]} * size, size);
}

// The file name (the table's stem and an extension) beside dbFile: named as
// files, a listing of the folder, finds it in any case, else as given.
fs::path ListedCompanion(const TTableFiles& files, const fs::path& dbFile,
                         const std::string& name) {
    const fs::path found = files.Find(name.substr(dbFile.stem().string().size()));
    return found.empty() ? dbFile.parent_path() / name : found;
}

// Stages the .XGn file of index over a data file dbFile whose header is
// header (its alpha keys folded by collation), its entries those of the rows
// ids in the index's order, and its .YGn file, each named as files finds it,
// and lays out index's blocks for ids below idLimit. The entries are
// entries' (the one of row id at id), when given; else made from the rows:
// rowOf gives a row's bytes, blockOf the data block holding it. Answers the
// .YGn file's bytes.
template <class TRowOf, class TBlockOf>
std::vector<std::uint8_t>
StageIndexFiles(TWholeWrite& write, const TTableFiles& files, const fs::path& dbFile,
                const TTableHeader& header, const TCollation& collation, TStoreIndex& index,
                std::vector<std::uint32_t> ids, std::size_t idLimit, const std::uint8_t* entries,
                TRowOf rowOf, TBlockOf blockOf) {
    const std::string stem = dbFile.stem().string();
    const std::string xgName = IndexFileName(stem, 'X', index.FileNumber);
    TSecondaryForm form = SecondaryForm(header, index, xgName);
    TTableHeader& xh = form.Header;
    // Each block's entries are made in the room the block is written
    // from, in index order; the first of each is kept for the .YGn file.
    const std::uint16_t xrs = xh.RecordSize;
    const std::size_t perBlock = (xh.BlockSize - 6u) / xrs;
    std::vector<std::uint8_t> firsts;
    firsts.reserve((ids.size() + perBlock - 1) / perBlock * xrs);
    std::vector<const std::uint8_t*> rows(perBlock);
    std::vector<std::uint16_t> blocks(perBlock);
    const std::vector<TBlockRun> xblocks = WriteDataFile(
        write, ListedCompanion(files, dbFile, xgName), xh, ids.size(),
        [&](std::size_t first, std::size_t count, std::uint8_t* out) {
            if (entries) {
                GatherEntries(out, entries, &ids[first], count, xrs);
            } else {
                for (std::size_t r = 0; r < count; ++r) {
                    const std::uint32_t id = ids[first + r];
                    rows[r] = rowOf(id);
                    blocks[r] = blockOf(id);
                }
                FillSecondaryEntries(form, collation, rows.data(), blocks.data(), count, out);
            }
            firsts.insert(firsts.end(), out, out + xrs);
        },
        form.Numbers, index.Def.Name);
    std::vector<TIndexLeaf> leaves;
    leaves.reserve(xblocks.size());
    for (std::size_t b = 0; b < xblocks.size(); ++b)
        leaves.push_back({&firsts[b * xrs], static_cast<std::uint16_t>(b + 1), xblocks[b].Count});
    std::vector<std::uint8_t> treeFile = WriteIndexFile(
        write, ListedCompanion(files, dbFile, IndexFileName(stem, 'Y', index.FileNumber)), xh,
        TFileType::SecondaryIndexG, xh.KeyFieldCount, leaves);
    index.Layout.Pack(std::move(ids), perBlock, idLimit);
    return treeFile;
}

// Stages the removal of every index file (.XGn, .YGn) of the table of
// dbFile that files lists with a number none of written (the .XGn names of
// the indexes written) has.
void StageGoneIndexFiles(TWholeWrite& write, const TTableFiles& files, const fs::path& dbFile,
                         const std::vector<std::string>& written) {
    const std::string stem = dbFile.stem().string();
    for (const std::string& name : files.TableFileNames()) {
        if (name.size() != stem.size() + 4 ||
            !plat::SameFileName(name.substr(0, stem.size() + 1), stem + "."))
            continue;
        std::string ext = name.substr(stem.size() + 1);
        for (char& c : ext)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if ((ext[0] != 'X' && ext[0] != 'Y') || ext[1] != 'G' || HexDigit(ext[2]) < 0)
            continue;
        bool keep = false;
        for (const std::string& w : written)
            keep = keep || plat::SameFileName(w.substr(stem.size() + 3), ext.substr(2));
        if (!keep)
            write.Remove(dbFile.parent_path() / name);
    }
}

} // namespace

void TTableStore::SetValidity(const TValidity& checks) {
    WriteValidityFile(dbFile_, image_.Header, checks);
    files_.Seen.Known = false;
    TakeValidity(checks, {}, {});
}

// The file is seen as read: a later open that finds it changed reads the
// table again.
void TTableStore::TakeValidity(const TValidity& checks, const fs::path& file,
                               const TFileStamp& stamp) {
    image_.ValidityRead = true;
    image_.Validity = checks;
    image_.Validity.Fields.resize(image_.Header.Fields.size());
    image_.ValidityProblem.clear();
    NoteRequiredFields();
    if (!file.empty() && files_.Seen.Known)
        files_.Seen.Stamps.emplace_back(file.filename().string(), stamp);
}

void TTableStore::Flush(bool force) {
    if (readOnly_ || (!pending_.Dirty() && !force)) {
        EndChange();
        return;
    }
    if (force)
        pending_.NoteWhole();
    files_.DataFileAsRead = false;
    files_.HeadWritten.clear();
    {
        const TFileLatch writing(locks_.File(), locks_.WriteByte(), plat::TLockKind::Exclusive,
                                 dbFile_);
        writing_ = true;
        const auto written = plat::OnScopeExit([this] { writing_ = false; });
        WriteFiles();
    }
    files_.Identity = FileIdentity();
    files_.Digest = ContentDigest(files_.Identity);
    files_.Seen.Known = false;
    pending_.Clear();
    EndChange();
    AfterTransition();
}

// A data file written whole or in place holds its header and its blocks,
// no more; the header's bytes are laid out again here rather than read
// back from the file.
void TTableStore::NoteDataFileWritten(const TTableHeader& dbHeader,
                                      const std::vector<std::uint16_t>& fieldIds) {
    files_.HeadWritten = BuildHeader(dbHeader, fieldIds, {});
    files_.SizeWritten = static_cast<std::int64_t>(files_.HeadWritten.size()) +
                         static_cast<std::int64_t>(dbHeader.FileBlocks) * dbHeader.BlockSize;
}

TTableHeader TTableStore::DataFileHeader(std::vector<std::uint16_t>& fieldIds) const {
    TTableHeader dbHeader = image_.Header;
    dbHeader.FileType = Keyed() ? TFileType::KeyedData : TFileType::UnkeyedData;
    dbHeader.TableName = dbFile_.filename().string();
    // The fields keep their ids (a field added by a restructure has a later
    // one), where the header holds a plausible set of them.
    fieldIds = image_.Header.FieldNumbers;
    std::vector<std::uint16_t> sorted = fieldIds;
    std::sort(sorted.begin(), sorted.end());
    const bool plausible =
        sorted.size() == image_.Header.Fields.size() && !sorted.empty() && sorted.front() > 0 &&
        std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end() &&
        (image_.Header.NextFieldId == 0 || sorted.back() < image_.Header.NextFieldId);
    if (!plausible)
        fieldIds.clear();
    return dbHeader;
}

// The .XGn file of index when its header and blocks are those its entries
// for rows rows make; null for one that does not read or does not fit.
static std::unique_ptr<TDataFile> OpenSecondaryFile(const fs::path& xg, const TSecondaryForm& form,
                                                    const TStoreIndex& index, std::size_t rows) {
    try {
        auto file = std::make_unique<TDataFile>(xg);
        const TTableHeader& h = file->Header();
        if (h.RecordSize != form.Header.RecordSize || h.BlockSize != form.Header.BlockSize ||
            h.HeaderSize != BuildHeader(form.Header, form.Numbers, index.Def.Name).size() ||
            file->Blocks().size() != h.FileBlocks ||
            file->FileSize() !=
                h.HeaderSize + static_cast<std::int64_t>(h.FileBlocks) * h.BlockSize ||
            file->RecordCount() != static_cast<std::int64_t>(rows))
            return nullptr;
        for (const TBlockInfo& b : file->Blocks())
            if (b.RecordCount == 0)
                return nullptr;
        return file;
    } catch (const EDBEngineError&) {
        return nullptr;
    }
}

namespace {

struct TFreeRoom {
    void operator()(std::uint8_t* room) const { std::free(room); }
};
using TScratchRoom = std::unique_ptr<std::uint8_t[], TFreeRoom>;

// Room for bytes, not cleared. Room of a huge page or more is asked for in
// huge pages where the system gives them: filled at once, as a whole index
// file read into it is, it would otherwise be faulted in a small page at a
// time, thousands of faults for the index of a large table.
TScratchRoom ScratchRoom(std::size_t bytes) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const bool huge = bytes >= kHugePage;
    const std::size_t size =
        huge ? (bytes + kHugePage - 1) / kHugePage * kHugePage : std::max<std::size_t>(bytes, 1);
    TScratchRoom room(
        static_cast<std::uint8_t*>(huge ? std::aligned_alloc(kHugePage, size) : std::malloc(size)));
    if (!room)
        throw std::bad_alloc();
    if (huge)
        ::madvise(room.get(), size, MADV_HUGEPAGE);
    return room;
}

// How far ahead of the entry being checked the next ones are fetched: they
// lie anywhere in the file.
constexpr std::size_t kEntriesAhead = 8;

// The rows of one data block by the bytes of their primary key (the key
// fields lead a record), in an open-addressed table.
class TRowsByKey {
public:
    struct TRow {
        std::uint32_t Id = kNone;
        const std::uint8_t* Bytes = nullptr;
    };
    TRowsByKey(std::size_t rows, std::size_t keyBytes)
        : slots_(std::bit_ceil(2 * rows + 2)), keyBytes_(keyBytes),
          shift_(64 - std::countr_zero(slots_.size())) {}
    void Clear() {
        for (const std::size_t s : used_)
            slots_[s] = {};
        used_.clear();
    }
    void Add(std::uint32_t id, const std::uint8_t* row) {
        std::size_t s = Slot(row);
        while (slots_[s].Id != kNone)
            s = (s + 1) & (slots_.size() - 1);
        slots_[s] = {id, row};
        used_.push_back(s);
    }
    // The row whose key is key's bytes; its Id is kNone when there is none.
    const TRow& Find(const std::uint8_t* key) const {
        for (std::size_t s = Slot(key);; s = (s + 1) & (slots_.size() - 1))
            if (slots_[s].Id == kNone || SameBytes(slots_[s].Bytes, key, keyBytes_))
                return slots_[s];
    }
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

private:
    // Eight bytes at a time, multiplied through: keys are short. A last
    // short word is padded with zeros.
    std::size_t Slot(const std::uint8_t* key) const {
        constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
        std::uint64_t hash = keyBytes_;
        const auto mix = [&](std::uint64_t word) {
            hash = (hash ^ word) * kMix;
            hash ^= hash >> 29;
        };
        std::size_t at = 0;
        for (; at + 8 <= keyBytes_; at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, key + at, 8);
            mix(word);
        }
        if (at < keyBytes_) {
            std::uint64_t word = 0;
            std::memcpy(&word, key + at, keyBytes_ - at);
            mix(word);
        }
        return static_cast<std::size_t>(hash * kMix >> shift_);
    }
    std::vector<TRow> slots_;
    std::vector<std::size_t> used_; // the slots taken since the last Clear
    std::size_t keyBytes_;
    int shift_; // leaves the bits that number a slot
};

} // namespace

// The order taken is the one a rebuild gives: the rebuild sorts by Less, the
// key fields compared and then the rows' record order, and each entry
// follows the one before by the key fields alone. They are compared in the
// entries, which hold them back to back as the rows do (an alpha key folded
// as the compare folds it), from the field where the two first differ on:
// equal bytes compare equal in every field. Entries that tie, which a keyed
// table's never do, are left to the rebuild. Every entry is the one its row
// makes, and names the row's data block: the entries are checked a data
// block at a time, each block's rows found by their primary key, so that the
// rows are read in the order they are held.
bool TTableStore::AdoptStoredOrder(TStoreIndex& index, const TDataFile& file,
                                   const std::string& xgName) {
    if (!Keyed())
        return false;
    image_.Pool.Unpage();
    const TSecondaryForm form = SecondaryForm(image_.Header, index, xgName);
    const std::size_t entrySize = form.Header.RecordSize;
    const auto rows = static_cast<std::size_t>(LiveRows());
    const TScratchRoom entries = ScratchRoom(rows * entrySize);
    try {
        file.ReadRecords([&](std::size_t row, std::size_t count) {
            return std::pair{&entries[row * entrySize], count};
        });
    } catch (const EDBEngineError&) {
        return false;
    }
    // In order, and counted by the data block each names. The part holding
    // the first byte where an entry differs from the one before decides
    // their order: by that byte when it compares bytewise, else by the
    // collation from that part on.
    TStoreIndex shape;
    shape.Parts = EntryParts(index, form);
    std::vector<std::size_t> partOfByte(form.BlockColumn);
    for (std::size_t k = 0; k < shape.Parts.size(); ++k)
        std::fill_n(partOfByte.begin() + shape.Parts[k].Offset, shape.Parts[k].Size, k);
    const auto follows = [&](const std::uint8_t* before, const std::uint8_t* entry) {
        const std::size_t at = FirstDifference(before, entry, 0, form.BlockColumn);
        if (at == form.BlockColumn)
            return false;
        const TKeyPart& part = shape.Parts[partOfByte[at]];
        if (!part.Alpha)
            return (before[at] < entry[at]) != part.Reversed;
        return ComparePartsFrom(shape, before, entry, partOfByte[at], shape.Parts.size()) < 0;
    };
    const std::size_t blocks = orders_.Layout.BlockCount();
    std::vector<std::size_t> firstOfBlock(blocks + 2, 0);
    const auto blockOfEntry = std::make_unique_for_overwrite<std::uint16_t[]>(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::uint8_t* entry = &entries[i * entrySize];
        const std::uint16_t block = EntryBlock(form, entry);
        if (block == 0 || block > blocks || (i > 0 && !follows(entry - entrySize, entry)))
            return false;
        blockOfEntry[i] = block;
        ++firstOfBlock[block + 1u];
    }
    std::partial_sum(firstOfBlock.begin(), firstOfBlock.end(), firstOfBlock.begin());
    // The entries of each data block together, each block's in order.
    std::vector<std::uint32_t> byBlock(rows);
    {
        std::vector<std::size_t> next(firstOfBlock.begin(), firstOfBlock.end() - 1);
        for (std::size_t i = 0; i < rows; ++i)
            byBlock[next[blockOfEntry[i]]++] = static_cast<std::uint32_t>(i);
    }
    const TFieldDesc& lastKey = image_.Header.Fields[image_.Header.KeyFieldCount - 1u];
    const std::size_t keyAt = form.Header.Fields[static_cast<std::size_t>(index.KeyFields)].Offset;
    const std::size_t keyBytes = lastKey.Offset + lastKey.Size;
    TRowsByKey byKey((image_.Header.BlockSize - 6u) / image_.Header.RecordSize, keyBytes);
    // An entry is found by its primary key, its last span (the primary key
    // fields lead a record, so no own field joins theirs): the other spans
    // remain to be checked.
    std::vector<TSecondaryForm::TSpan> spans = form.Spans;
    if (spans.back().From == 0 && spans.back().To == keyAt && spans.back().Size == keyBytes)
        spans.pop_back();
    // The entries, in strict order, differ from each other, and so do the
    // rows that make them: as many entries as rows, each matched, match
    // every row once.
    std::vector<std::uint32_t> ids(rows);
    for (std::size_t block = 1; block <= blocks; ++block) {
        byKey.Clear();
        for (const std::uint32_t id : orders_.Layout.Block(static_cast<std::uint16_t>(block)).Ids)
            byKey.Add(id, Row(id));
        for (std::size_t k = firstOfBlock[block]; k < firstOfBlock[block + 1]; ++k) {
            if (k + kEntriesAhead < rows)
                __builtin_prefetch(&entries[byBlock[k + kEntriesAhead] * entrySize]);
            const std::uint8_t* entry = &entries[byBlock[k] * entrySize];
            const TRowsByKey::TRow& row = byKey.Find(entry + keyAt);
            // The block it names is the row's: the row was found among its rows.
            if (row.Id == TRowsByKey::kNone ||
                !IsEntryOf(spans, image_.Collation, row.Bytes, entry))
                return false;
            ids[byBlock[k]] = row.Id;
        }
    }
    std::vector<std::uint16_t> numbers, counts;
    for (const TBlockInfo& b : file.Blocks()) {
        numbers.push_back(b.Number);
        counts.push_back(b.RecordCount);
    }
    index.Order.Assign(ids);
    index.Pending.clear();
    index.Built = true;
    index.Layout.Adopt(numbers, counts, ids, (form.Header.BlockSize - 6u) / entrySize,
                       image_.Sequence.Size());
    return true;
}

void TTableStore::AdoptSecondaryLayouts() {
    if (!pending_.NoChangeNoted())
        return;
    AdoptReadLayout();
    if (readOnly_ || !orders_.Layout.Known())
        return;
    const std::string stem = dbFile_.stem().string();
    for (std::size_t i = 1; i < orders_.Indexes.size(); ++i) {
        TStoreIndex& index = orders_.Indexes[i];
        if (index.Temporary || index.Layout.Known() || index.FileNumber < 0 ||
            index.FileNumber >= 100 || index.OutOfDate)
            continue;
        const std::string xgName = IndexFileName(stem, 'X', index.FileNumber);
        // The files as read: nothing was written since.
        const fs::path xg = files_.Listed.Find(xgName.substr(stem.size()));
        if (xg.empty())
            continue;
        const TSecondaryForm form = SecondaryForm(image_.Header, index, xgName);
        const std::unique_ptr<TDataFile> file =
            OpenSecondaryFile(xg, form, index, static_cast<std::size_t>(LiveRows()));
        if (!index.Built && file && AdoptStoredOrder(index, *file, xgName))
            continue;
        EnsureBuilt(i);
        if (!file)
            continue;
        try {
            // Every entry as this table's records make it, in the index's order.
            const TTableHeader& h = file->Header();
            std::vector<std::uint16_t> numbers, counts;
            std::vector<std::uint32_t> ids;
            ids.reserve(index.Order.Size());
            std::vector<std::uint8_t> block, entry(h.RecordSize);
            auto p = index.Order.Begin();
            bool same = true;
            for (const TBlockInfo& b : file->Blocks()) {
                file->ReadBlock(b.Number, block);
                for (int r = 0; r < b.RecordCount && same; ++r, p = index.Order.Next(p)) {
                    const std::uint32_t id = index.Order.At(p);
                    FillSecondaryEntry(form, image_.Collation, Row(id), orders_.Layout.BlockOf(id),
                                       entry.data());
                    same = std::memcmp(entry.data(),
                                       &block[6 + static_cast<std::size_t>(r) * h.RecordSize],
                                       h.RecordSize) == 0;
                    ids.push_back(id);
                }
                if (!same)
                    break;
                numbers.push_back(b.Number);
                counts.push_back(b.RecordCount);
            }
            if (same)
                index.Layout.Adopt(numbers, counts, ids, (h.BlockSize - 6u) / h.RecordSize,
                                   image_.Sequence.Size());
        } catch (const EDBEngineError&) {
            // A file that does not read is written anew.
        }
    }
}

void TTableStore::WriteFiles() {
    // The rows still in the data file are read first: it is about to be
    // replaced. A streamed table's rows stay where they are: its secondary
    // index files are written from the entries they kept.
    if (!stream_)
        image_.Pool.Unpage();
    ReadSecondaries();
    if (LiveRows() > 0)
        CheckKeyOrders();
    for (std::size_t i = 0; i < (stream_ ? 1 : orders_.Indexes.size()); ++i)
        EnsureBuilt(i);

    // Blobs changed since the last write go to the end of the .MB file first:
    // the data file written next is the first to point at them, and blocks
    // already in the file are never written again.
    bool hasBlobs = false;
    for (const TFieldDesc& f : image_.Header.Fields)
        hasBlobs = hasBlobs || IsBlobType(f.Type);
    if (hasBlobs && (!image_.Blobs.Empty() || !BlobFile())) {
        std::vector<TBlobWrite> writes;
        for (const TBlobChanges::TChange& change : image_.Blobs.InOrder()) {
            const TFieldDesc& f = image_.Header.Fields[static_cast<std::size_t>(change.Field)];
            writes.push_back({image_.Pool.Row(change.Row) + f.Offset, f.Size, change.Data});
        }
        const fs::path mb = CompanionFile(dbFile_.parent_path(), dbFile_.stem().string() + ".MB");
        StoreBlobs(mb, writes);
        image_.Blobs.Clear();
        image_.BlobFile = std::make_unique<TBlobFile>(mb);
        image_.BlobFileOpened = true;
    }
    try {
        if (stream_)
            WriteStreamedFiles();
        else if (!WriteChanges())
            WriteAllFiles();
    } catch (...) {
        // The blocks as laid out for the write that failed are not the files'.
        orders_.ForgetLayouts();
        throw;
    }
}

// Takes the changed records out of their blocks and places those still
// there after the record before them in index's order.
void TTableStore::PlaceChanges(TBlockLayout& layout, const TStoreIndex& index,
                               const std::vector<std::uint32_t>& changed) const {
    std::vector<std::uint32_t> live;
    for (std::uint32_t id : changed) {
        if (layout.Holds(id))
            layout.Erase(id);
        if (IsLive(id))
            live.push_back(id);
    }
    std::sort(live.begin(), live.end(),
              [&](std::uint32_t a, std::uint32_t b) { return Less(index, a, b); });
    for (std::uint32_t id : live) {
        const auto before = index.Order.Prior(Find(index, id));
        const bool hasBefore = !index.Order.IsEnd(before);
        layout.InsertAfter(hasBefore ? index.Order.At(before) : 0, hasBefore, id);
    }
}

// Writes only the blocks that changed since the files were last read or
// written, under a rollback journal. Answers false, having written nothing,
// when the files are to be written whole: after a restructure, for files
// whose blocks are not known or that another process wrote (or left a
// journal beside), or for changes to much of the table.
bool TTableStore::WriteChanges() {
    AdoptReadLayout();
    std::error_code ec;
    if (pending_.Restructured() || !orders_.Layout.Known() || FileIdentity() != files_.Identity ||
        pending_.Changed().size() > 64 + static_cast<std::size_t>(LiveRows()) / 8 ||
        fs::exists(JournalPath(dbFile_), ec))
        return false;
    const fs::path folder = dbFile_.parent_path();
    const std::string stem = dbFile_.stem().string();
    auto existing = [&](const std::string& name) { return FindFileNoCase(folder, name); };
    std::vector<std::uint16_t> fieldIds;
    TTableHeader dbHeader = DataFileHeader(fieldIds);
    if (BuildHeader(dbHeader, fieldIds, {}).size() != image_.Header.HeaderSize)
        return false;
    const fs::path px = Keyed() ? existing(stem + ".PX") : fs::path();
    if (Keyed() && px.empty())
        return false;
    std::vector<std::pair<fs::path, fs::path>> secondaryFiles(orders_.Indexes.size());
    for (std::size_t i = 1; i < orders_.Indexes.size(); ++i) {
        const TStoreIndex& index = orders_.Indexes[i];
        if (index.Temporary)
            continue;
        if (index.FileNumber < 0 || index.FileNumber >= 100 || index.OutOfDate)
            return false;
        secondaryFiles[i] = {existing(IndexFileName(stem, 'X', index.FileNumber)),
                             existing(IndexFileName(stem, 'Y', index.FileNumber))};
        if (secondaryFiles[i].first.empty() || secondaryFiles[i].second.empty())
            return false;
    }

    pending_.SortChanged();
    TInPlaceWrite write(dbFile_);

    // The data file: its header, then the blocks whose records changed.
    const std::uint16_t rs = image_.Header.RecordSize;
    PlaceChanges(orders_.Layout, orders_.Indexes[0], pending_.Changed());
    dbHeader.RecordCount = static_cast<std::uint32_t>(LiveRows());
    dbHeader.UsedBlocks = static_cast<std::uint16_t>(orders_.Layout.BlockCount());
    dbHeader.FileBlocks = dbHeader.UsedBlocks;
    dbHeader.FirstBlock = orders_.Layout.First();
    dbHeader.LastBlock = orders_.Layout.Last();
    write.Write(dbFile_, 0, BuildHeader(dbHeader, fieldIds, {}));
    std::vector<std::uint8_t> block(image_.Header.BlockSize);
    const std::vector<std::uint16_t> dirtyData = orders_.Layout.TakeDirty();
    for (const std::uint16_t n : dirtyData) {
        const TBlockLayout::TBlock& b = orders_.Layout.Block(n);
        StartDataBlock(block, b.Next, b.Prev, b.Ids.size(), rs);
        for (std::size_t r = 0; r < b.Ids.size(); ++r)
            std::memcpy(&block[6 + r * rs], Row(b.Ids[r]), rs);
        write.Write(dbFile_,
                    image_.Header.HeaderSize +
                        (n - 1) * static_cast<std::int64_t>(image_.Header.BlockSize),
                    block);
    }
    write.SetSize(dbFile_, image_.Header.HeaderSize +
                               static_cast<std::int64_t>(orders_.Layout.BlockCount()) *
                                   image_.Header.BlockSize);
    if (Keyed()) {
        const TFieldDesc& lastKey = image_.Header.Fields[image_.Header.KeyFieldCount - 1u];
        const std::size_t keyBytes = lastKey.Offset + lastKey.Size;
        TakeFirsts(
            orders_.Firsts, orders_.Layout, dirtyData, keyBytes,
            [&](std::uint32_t id, std::uint8_t* out) { std::memcpy(out, Row(id), keyBytes); });
        WriteTree(write, px, orders_.TreeFile, orders_.TreeLevels, dbHeader,
                  TFileType::PrimaryIndex, image_.Header.KeyFieldCount, orders_.Layout, dirtyData,
                  orders_.Firsts, keyBytes);
    }

    // Each secondary index: the blocks of its changed records, and the
    // block numbers in the entries of records that moved to another data
    // block.
    std::vector<std::uint32_t> moved = orders_.Layout.TakeMoved();
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    for (std::size_t i = 1; i < orders_.Indexes.size(); ++i) {
        TStoreIndex& index = orders_.Indexes[i];
        if (index.Temporary)
            continue;
        const auto& [xg, yg] = secondaryFiles[i];
        TSecondaryForm form =
            SecondaryForm(image_.Header, index, IndexFileName(stem, 'X', index.FileNumber));
        TTableHeader& xh = form.Header;
        const std::uint16_t xrs = xh.RecordSize;
        std::vector<std::uint16_t> dirty;
        if (index.Layout.Known()) {
            PlaceChanges(index.Layout, index, pending_.Changed());
            dirty = index.Layout.TakeDirty();
        } else {
            // Blocks not known since the table was read: the file is laid out anew.
            index.Layout.Pack(index.Order.Ids(), (xh.BlockSize - 6u) / xrs, image_.Sequence.Size());
            for (std::size_t n = 1; n <= index.Layout.BlockCount(); ++n)
                dirty.push_back(static_cast<std::uint16_t>(n));
        }
        index.Layout.TakeMoved();
        const TBlockLayout& layout = index.Layout;
        xh.RecordCount = static_cast<std::uint32_t>(index.Order.Size());
        xh.UsedBlocks = static_cast<std::uint16_t>(layout.BlockCount());
        xh.FileBlocks = xh.UsedBlocks;
        xh.FirstBlock = layout.First();
        xh.LastBlock = layout.Last();
        const std::vector<std::uint8_t> head = BuildHeader(xh, form.Numbers, index.Def.Name);
        write.Write(xg, 0, head);
        for (std::uint16_t n : dirty) {
            const TBlockLayout::TBlock& b = layout.Block(n);
            StartDataBlock(block, b.Next, b.Prev, b.Ids.size(), xrs);
            for (std::size_t r = 0; r < b.Ids.size(); ++r)
                FillSecondaryEntry(form, image_.Collation, Row(b.Ids[r]),
                                   orders_.Layout.BlockOf(b.Ids[r]), &block[6 + r * xrs]);
            write.Write(xg,
                        static_cast<std::int64_t>(head.size()) +
                            (n - 1) * static_cast<std::int64_t>(xh.BlockSize),
                        block);
        }
        // An entry that only names another data block now, in a block not
        // written whole, has that number alone written.
        for (const std::uint32_t id : moved) {
            if (!layout.Holds(id) ||
                std::binary_search(dirty.begin(), dirty.end(), layout.BlockOf(id)))
                continue;
            const std::uint16_t n = layout.BlockOf(id);
            const std::vector<std::uint32_t>& ids = layout.Block(n).Ids;
            const auto r =
                static_cast<std::int64_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
            std::vector<std::uint8_t> number(2);
            EncodeShort(number.data(), static_cast<std::int16_t>(orders_.Layout.BlockOf(id)));
            write.Write(xg,
                        static_cast<std::int64_t>(head.size()) +
                            (n - 1) * static_cast<std::int64_t>(xh.BlockSize) + 6 + r * xrs +
                            form.BlockColumn,
                        std::move(number));
        }
        write.SetSize(xg, static_cast<std::int64_t>(head.size()) +
                              static_cast<std::int64_t>(layout.BlockCount()) * xh.BlockSize);
        // Its index: over the first entry of each block.
        TakeFirsts(index.Firsts, layout, dirty, xrs, [&](std::uint32_t id, std::uint8_t* out) {
            FillSecondaryEntry(form, image_.Collation, Row(id), orders_.Layout.BlockOf(id), out);
        });
        WriteTree(write, yg, index.TreeFile, index.TreeLevels, xh, TFileType::SecondaryIndexG,
                  xh.KeyFieldCount, layout, dirty, index.Firsts, xrs);
    }

    write.Apply();
    StampWritten(dbFile_);
    NoteDataFileWritten(dbHeader, fieldIds);
    image_.Header.RecordCount = dbHeader.RecordCount;
    return true;
}

// Writes every file of the table whole, all staged under temporary names and
// put in place together under the journal, and keeps their blocks for the
// writes that follow.
void TTableStore::WriteAllFiles() {
    orders_.ForgetLayouts();
    // A write that failed and could not be rolled back.
    RecoverJournal(dbFile_);
    TWholeWrite write(dbFile_);
    const fs::path folder = dbFile_.parent_path();
    const std::string stem = dbFile_.stem().string();

    // Records in primary-key (or record) order.
    const TStoreIndex& primary = orders_.Indexes[0];
    std::vector<std::uint32_t> ids = primary.Order.Ids();
    std::vector<const std::uint8_t*> records;
    records.reserve(ids.size());
    for (const std::uint32_t id : ids)
        records.push_back(Row(id));
    std::vector<std::uint16_t> fieldIds;
    TTableHeader dbHeader = DataFileHeader(fieldIds);
    orders_.Layout.Pack(std::move(ids), (image_.Header.BlockSize - 6u) / image_.Header.RecordSize,
                        image_.Sequence.Size());
    std::vector<TBlockRun> blocks = WriteDataFile(write, dbFile_, dbHeader, records, fieldIds, {});
    image_.Header.HeaderSize = dbHeader.HeaderSize;
    image_.Header.RecordCount = dbHeader.RecordCount;

    if (Keyed())
        orders_.TreeFile =
            WriteIndexFile(write, CompanionFile(folder, stem + ".PX"), dbHeader,
                           TFileType::PrimaryIndex, image_.Header.KeyFieldCount, records, blocks);
    WriteSecondaryFiles(write, false);
    write.Apply();
    NoteDataFileWritten(dbHeader, fieldIds);
}

// The streamed rows are the live rows in key order, ids 0 on: the data file
// holds them as a whole write would have laid them out.
void TTableStore::WriteStreamedFiles() {
    // Written whole, and whole again at the next flush should this write fail.
    pending_.NoteWhole();
    const std::unique_ptr<TRowStream> stream = std::move(stream_->Rows);
    stream_.reset();
    // The rows not written out yet are held: their entries are made now.
    MakeStreamEntries(image_.Sequence.Size());
    // A large table stays in its data file from now on, as when it is read;
    // another holds its rows.
    const bool onDemand = ReadOnDemand(LiveRows() * image_.Header.RecordSize);
    if (!onDemand)
        image_.Pool.Unpage();
    orders_.ForgetLayouts();
    std::vector<std::uint16_t> fieldIds;
    TTableHeader dbHeader = DataFileHeader(fieldIds);
    try {
        TWholeWrite* write = &stream->Finish(dbHeader, fieldIds);
        image_.Header.HeaderSize = dbHeader.HeaderSize;
        image_.Header.RecordCount = dbHeader.RecordCount;
        // Block n holds the rows after those of the blocks before it, in order.
        const std::vector<std::uint16_t>& counts = stream->BlockCounts();
        std::vector<std::uint16_t> numbers(counts.size());
        std::iota(numbers.begin(), numbers.end(), std::uint16_t{1});
        orders_.Layout.AdoptCount(numbers, counts,
                                  (image_.Header.BlockSize - 6u) / image_.Header.RecordSize);
        if (Keyed()) {
            orders_.TreeFile = WriteIndexFile(
                *write, CompanionFile(dbFile_.parent_path(), dbFile_.stem().string() + ".PX"),
                dbHeader, TFileType::PrimaryIndex, image_.Header.KeyFieldCount, stream->Leaves());
        }
        WriteSecondaryFiles(*write, true);
        write->Apply();
    } catch (...) {
        TakeBackStreamedRows();
        throw;
    }
    NoteDataFileWritten(dbHeader, fieldIds);
    if (onDemand)
        image_.Pool.Page(image_.Header.RecordSize,
                         std::make_unique<TDataFile>(dbFile_, stream->BlockCounts()), kHeldBlocks);
}

void TTableStore::TakeBackStreamedRows() {
    // The orders not sorted yet are built from the rows when next needed.
    streamEntries_ = 0;
    for (TStoreIndex& index : orders_.Indexes) {
        index.StreamEntries.reset();
        index.StreamRoom = 0;
    }
    try {
        image_.Pool.Unpage();
        return;
    } catch (const EDBEngineError&) {
        // The rows that did not read are dropped below.
    }
    image_.Pool.Reset(image_.Header.RecordSize, 0);
    image_.DropRows();
    for (TStoreIndex& index : orders_.Indexes) {
        index.Order.Clear();
        index.Pending.clear();
        index.Built = true;
    }
    ++version_;
    Discard();
}

void TTableStore::MakeStreamEntries(std::size_t rows) {
    if (rows <= streamEntries_)
        return;
    const std::string stem = dbFile_.stem().string();
    std::vector<std::pair<TStoreIndex*, TSecondaryForm>> forms;
    for (std::size_t i = 1; i < orders_.Indexes.size(); ++i) {
        TStoreIndex& index = orders_.Indexes[i];
        if (index.Temporary)
            continue;
        forms.emplace_back(&index, SecondaryForm(image_.Header, index,
                                                 IndexFileName(stem, 'X', index.FileNumber)));
        // Room for the rows to come as they double, not cleared: every
        // entry is written before it is read.
        const std::size_t bytes = rows * forms.back().second.Header.RecordSize + 16;
        if (index.StreamRoom < bytes) {
            const std::size_t room = std::max(bytes, 2 * index.StreamRoom);
            auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(room);
            if (index.StreamEntries)
                std::memcpy(grown.get(), index.StreamEntries.get(), index.StreamRoom);
            index.StreamEntries = std::move(grown);
            index.StreamRoom = room;
        }
        // The sixteen bytes after the last entry, which a sort reads.
        std::memset(&index.StreamEntries[bytes - 16], 0, 16);
    }
    // The rows streamed lie in the data file's blocks in id order, each
    // block full; their entries are made a batch of rows at a time.
    const std::size_t perBlock = (image_.Header.BlockSize - 6u) / image_.Header.RecordSize;
    constexpr std::size_t kBatch = 256;
    std::array<const std::uint8_t*, kBatch> from{};
    std::array<std::uint16_t, kBatch> blocks{};
    for (std::size_t first = streamEntries_; !forms.empty() && first < rows; first += kBatch) {
        const std::size_t count = std::min(kBatch, rows - first);
        std::size_t block = first / perBlock + 1;
        std::size_t inBlock = first % perBlock;
        for (std::size_t r = 0; r < count; ++r) {
            from[r] = Row(static_cast<std::uint32_t>(first + r));
            blocks[r] = static_cast<std::uint16_t>(block);
            if (++inBlock == perBlock) {
                inBlock = 0;
                ++block;
            }
        }
        for (auto& [index, form] : forms)
            FillSecondaryEntries(form, image_.Collation, from.data(), blocks.data(), count,
                                 &index->StreamEntries[first * form.Header.RecordSize]);
    }
    streamEntries_ = rows;
}

std::vector<std::uint32_t> TTableStore::StreamedOrder(const TStoreIndex& index) const {
    const TSecondaryForm form = SecondaryForm(
        image_.Header, index, IndexFileName(dbFile_.stem().string(), 'X', index.FileNumber));
    return SortEntries(index, EntryParts(index, form), form.BlockColumn, index.StreamEntries.get(),
                       form.Header.RecordSize, streamEntries_);
}

void TTableStore::WriteSecondaryFiles(TWholeWrite& write, bool streamed) {
    const std::string stem = dbFile_.stem().string();
    // One listing of the folder finds every index file there: those written
    // again keep their names on disk, those of indexes gone are removed.
    const TTableFiles files(dbFile_);
    // Secondary indexes: a table of (own key, primary key, block number) in
    // index order, and its index.
    std::vector<std::string> written;
    for (std::size_t i = 1; i < orders_.Indexes.size(); ++i) {
        TStoreIndex& index = orders_.Indexes[i];
        if (index.Temporary)
            continue;
        if (index.FileNumber >= 100) {
            // The older single-field form is written again in the named form.
            write.Remove(
                ListedCompanion(files, dbFile_, IndexFileName(stem, 'X', index.FileNumber)));
            write.Remove(
                ListedCompanion(files, dbFile_, IndexFileName(stem, 'Y', index.FileNumber)));
            index.FileNumber = -1;
            std::vector<bool> used(16, false);
            for (const TStoreIndex& other : orders_.Indexes)
                if (other.FileNumber >= 0 && other.FileNumber < 16)
                    used[static_cast<std::size_t>(other.FileNumber)] = true;
            for (int n = 0; n < 16 && index.FileNumber < 0; ++n)
                if (!used[static_cast<std::size_t>(n)])
                    index.FileNumber = n;
        }
        std::vector<std::uint32_t> xids;
        if (streamed) {
            // The order as an open would find it; the rows stay out.
            xids = StreamedOrder(index);
            index.Order.Assign(xids);
            index.Pending.clear();
            index.Built = true;
        } else {
            xids = index.Order.Ids();
        }
        index.TreeFile = StageIndexFiles(
            write, files, dbFile_, image_.Header, image_.Collation, index, std::move(xids),
            image_.Sequence.Size(), streamed ? index.StreamEntries.get() : nullptr,
            [this](std::uint32_t id) { return Row(id); },
            [this](std::uint32_t id) { return orders_.Layout.BlockOf(id); });
        if (streamed) {
            index.StreamEntries.reset();
            index.StreamRoom = 0;
        }
        index.OutOfDate = false;
        written.push_back(IndexFileName(stem, 'X', index.FileNumber));
    }
    StageGoneIndexFiles(write, files, dbFile_, written);
}

std::vector<TStoreIndex>
TTableStore::StageCreatedIndexes(TWholeWrite& write, const TTableFiles& files,
                                 const fs::path& dbFile, const TTableHeader& header,
                                 const std::vector<TIndexDef>& secondaries) {
    // Checked as AddIndex checks each, before anything is staged.
    std::vector<TStoreIndex> indexes;
    for (const TIndexDef& def : secondaries) {
        for (const TStoreIndex& other : indexes)
            if (plat::SameFileName(other.Def.Name, def.Name))
                RaiseEngineError(0x2707, "Index already exists: " + def.Name);
        TStoreIndex& index = indexes.emplace_back(MakeIndexOver(header, def));
        index.FileNumber = static_cast<int>(indexes.size()) - 1;
        if (index.FileNumber >= 16)
            RaiseEngineError(ecLimit << 8 | 0x0B,
                             "Too many indexes on " + dbFile.filename().string());
    }
    // Without rows no entry is made, nor any key folded.
    const TCollation collation = TCollation::ForSortOrder(header.SortOrderName);
    const std::string stem = dbFile.stem().string();
    std::vector<std::string> written;
    for (TStoreIndex& index : indexes) {
        index.TreeFile = StageIndexFiles(
            write, files, dbFile, header, collation, index, {}, 0, nullptr,
            [](std::uint32_t) -> const std::uint8_t* { return nullptr; },
            [](std::uint32_t) { return std::uint16_t{0}; });
        written.push_back(IndexFileName(stem, 'X', index.FileNumber));
    }
    StageGoneIndexFiles(write, files, dbFile, written);
    return indexes;
}

void TTableStore::TakeCreated(std::vector<TStoreIndex> secondaries,
                              std::vector<std::uint8_t> pxFile) {
    orders_.ForgetLayouts();
    orders_.Layout.Pack({}, (image_.Header.BlockSize - 6u) / image_.Header.RecordSize,
                        image_.Sequence.Size());
    if (Keyed())
        orders_.TreeFile = std::move(pxFile);
    orders_.SecondariesUnread = false;
    orders_.Indexes.resize(1);
    for (TStoreIndex& index : secondaries) {
        BuildOrder(index);
        orders_.Indexes.push_back(std::move(index));
    }
}

} // namespace pdx
