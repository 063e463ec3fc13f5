// Reading a table's files into its store: the records, the blocks that hold
// them, the secondary indexes and the validity checks; and reading them
// again when another process wrote them.
#include "FileLatch.h"
#include "FileStamp.h"
#include "Journal.h"
#include "TableStore.h"
#include <pdx/Errors.h>
#include <plat/DeferredSync.h>
#include <plat/Files.h>
#include <plat/FolderNames.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace pdx {

namespace fs = std::filesystem;

// The stamp of file (FileStampOf); empty for a file that is not there.
static TFileStamp FileStamp(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return {};
    return FileStampOf(st);
}

TFileStamp TTableStore::FileIdentity() const {
    return FileStamp(dbFile_);
}

bool IsTableFileName(const std::string& name, const std::string& stem) {
    if (name.size() <= stem.size() + 1 || name[stem.size()] != '.' ||
        !plat::SameFileName(std::string_view(name).substr(0, stem.size()), stem))
        return false;
    std::string ext = name.substr(stem.size() + 1);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Index files: .Xnn, .Ynn, .XGn, .YGn (and shorter, as "X??" matches).
    if ((ext[0] == 'X' || ext[0] == 'Y') && ext.size() <= 3)
        return true;
    for (const char* known : {"DB", "PX", "MB", "VAL", "TV", "FAM"})
        if (ext == known)
            return true;
    return false;
}

// In a folder that keeps its listing the notices of its changes tell from
// here on whether the files stay as written, for as long as they are kept
// (the folder is forgotten as a project closes); the stamps of the files
// tell beyond that, and wherever there are no notices.
void TTableStore::SeeAllFiles() {
    files_.Listed = TTableFiles(dbFile_);
    files_.Seen.Known = true;
    files_.Seen.Stamps.clear();
    const fs::path folder = dbFile_.parent_path();
    // The listing takes in the notices of the write just made: the mark
    // comes after them.
    const std::vector<std::string> names = files_.Listed.TableFileNames();
    files_.Seen.Mark = plat::MarkFolder(folder);
    const std::string dataName = dbFile_.filename().string();
    for (const std::string& name : names)
        if (name != dataName)
            files_.Seen.Stamps.emplace_back(name, FileStamp(folder / name));
}

void TTableStore::SeeFileRead(const fs::path& file) const {
    if (files_.Seen.Known)
        files_.Seen.Stamps.emplace_back(file.filename().string(), FileStamp(file));
}

// A store that never listed its folder read nothing but its data file:
// which other files lie beside it is asked when they are first needed (the
// listing given is looked at only when the files may be as left: a store
// read again takes it unlisted). Where notices of the folder's changes name
// none of the files since the store read or wrote them, their stamps are
// not looked at.
bool TTableStore::FilesAsLeft(const TTableFiles& files, bool takeNotices) const {
    if (!files_.Seen.Known || files_.Identity.Empty())
        return false;
    const fs::path folder = dbFile_.parent_path();
    plat::TFolderMark now;
    if (!files_.Seen.Mark.Empty()) {
        const std::uint64_t watch = files_.Seen.Mark.Watch;
        const std::vector<std::string> names =
            files_.Listed.Listed() ? files_.Listed.TableFileNames()
                                   : std::vector<std::string>{dbFile_.filename().string()};
        if (plat::UnchangedSince(folder, files_.Seen.Mark, names, takeNotices))
            return !files_.Listed.Listed() || files.TableFileNames() == names;
        // A notice named one of the files: changed, whatever the stamps say
        // (two writes within the times' granularity leave one time). Only
        // where the notices since the mark are gone (the folder forgotten,
        // notices lost) do the stamps tell.
        now = plat::MarkFolder(folder);
        if (now.Watch == watch)
            return false;
    }
    if (!StampTellsChanges(files_.Identity) || FileIdentity() != files_.Identity ||
        (files_.Listed.Listed() && files.TableFileNames() != files_.Listed.TableFileNames()))
        return false;
    // The other files lie on the data file's disk: their stamps need only
    // show a part of a second.
    for (const auto& [name, stamp] : files_.Seen.Stamps)
        if (stamp.Nanoseconds == 0 || FileStamp(folder / name) != stamp)
            return false;
    // The notices from before the stamps were looked at tell again.
    files_.Seen.Mark = now;
    return true;
}

bool TTableStore::StampTellsChanges(const TFileStamp& stamp) const {
    return stamp.Nanoseconds != 0 && plat::OnLocalDisk(dbFile_.parent_path(), stamp.Device);
}

std::optional<std::uint64_t> TTableStore::ContentDigest(const TFileStamp& stamp) const {
    if (stamp.Empty() || StampTellsChanges(stamp))
        return std::nullopt;
    // FNV-1a over the file's bytes, eight at a time.
    const TRawFile file(dbFile_, false);
    std::uint64_t digest = 1469598103934665603ULL;
    std::vector<std::uint64_t> chunk(8192);
    const std::int64_t size = file.Size();
    for (std::int64_t at = 0; at < size;) {
        const auto bytes = static_cast<std::size_t>(
            std::min<std::int64_t>(size - at, static_cast<std::int64_t>(chunk.size() * 8)));
        std::fill(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>((bytes + 7) / 8), 0);
        file.ReadAt(at, chunk.data(), bytes);
        for (std::size_t i = 0; i < (bytes + 7) / 8; ++i)
            digest = (digest ^ chunk[i]) * 1099511628211ULL;
        at += static_cast<std::int64_t>(bytes);
    }
    return digest ^ static_cast<std::uint64_t>(size);
}

void TTableStore::Refresh() {
    if (pending_.Dirty() || !image_.Blobs.Empty())
        return;
    const TFileStamp identity = FileIdentity();
    if (identity.Empty() || (identity == files_.Identity && StampTellsChanges(identity)))
        return;
    // A stamp that cannot tell: the bytes tell instead.
    if (identity == files_.Identity && files_.Digest && ContentDigest(identity) == files_.Digest)
        return;
    Unload();
    LoadUnlessWriting();
    // Opens may navigate in any index read before.
    ReadSecondaries();
    ++version_;
}

void TTableStore::Unload() {
    image_.DropRows();
    image_.BlobFile.reset();
    image_.BlobFileOpened = false;
    orders_.Indexes.clear();
    orders_.SecondariesUnread = false;
    image_.ValidityRead = false;
}

// A journal beside the table is left by a write that did not end: rolled
// back once no writer holds the table, before the files are read. The
// journal is looked for once the read latch is held; the other files (index,
// blob and validity files) are found when first read.
void TTableStore::LoadUnlessWriting(TTableFiles* listed, std::unique_ptr<TRawFile> opened) {
    bool journal = false;
    for (int attempt = 0;; ++attempt) {
        {
            std::optional<TFileLatch> reading;
            if (!listed)
                reading.emplace(locks_.File(), locks_.WriteByte(), plat::TLockKind::Shared,
                                dbFile_);
            TTableFiles files = listed ? std::move(*listed) : TTableFiles(dbFile_);
            listed = nullptr;
            // Past a hundred interrupted writes the table is read as it is.
            if (attempt == 100 || !files.HasJournal()) {
                if (forChange_)
                    RemoveStrayTempFiles(files);
                const bool reuse = kept_ && !journal && FilesAsLeft(files);
                kept_ = false;
                files_.Listed = std::move(files);
                if (!reuse) {
                    Unload();
                    Load(std::move(opened));
                }
                return;
            }
        }
        // The roll-back may put other files in the data file's place.
        opened.reset();
        journal = true;
        const TFileLatch writing(locks_.File(), locks_.WriteByte(), plat::TLockKind::Exclusive,
                                 dbFile_);
        RecoverJournal(dbFile_);
    }
}

// A stamp no header read in this process had before.
static std::uint64_t NextLayoutStamp() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// The indexes' key parts hold the offsets, sizes and types of the fields.
static bool SameLayout(const TFieldDesc& a, const TFieldDesc& b) {
    return a.Type == b.Type && a.Size == b.Size && a.Offset == b.Offset;
}

bool TTableStore::TakeHeaderAsWritten() {
    try {
        const std::vector<std::uint8_t> head = std::move(files_.HeadWritten);
        files_.HeadWritten.clear();
        TTableHeader h = head.empty() ? ReadHeader(dbFile_)
                                      : ParseHeader(head.data(), head.size(), files_.SizeWritten,
                                                    dbFile_.native());
        if (h.RecordSize != image_.Header.RecordSize || h.HeaderSize != image_.Header.HeaderSize ||
            h.BlockSize != image_.Header.BlockSize ||
            h.KeyFieldCount != image_.Header.KeyFieldCount ||
            !std::equal(h.Fields.begin(), h.Fields.end(), image_.Header.Fields.begin(),
                        image_.Header.Fields.end(), SameLayout) ||
            static_cast<std::int64_t>(h.RecordCount) != LiveRows() ||
            h.SortOrderName != image_.Header.SortOrderName)
            return false;
        image_.Header = std::move(h);
        image_.LayoutStamp = NextLayoutStamp();
        files_.DataFileAsRead = true;
    } catch (const EDBEngineError&) {
        return false;
    }
    return true;
}

// A large table in a folder that only this process changes stays in its data
// file while it is only read: its rows are read as they are asked for (see
// TRowPool). Elsewhere another process may write the file in place at any
// time, and the table is read whole, as it is when small. A table opened
// exclusively for writing is read so too: the version update's steps walk
// their old tables once, copying them into new ones, and change few of them;
// the first change reads the rest.
bool TTableStore::ReadOnDemand(std::int64_t rowBytes) const {
    constexpr std::int64_t kSmallTable = 1 << 20;
    return rowBytes >= kSmallTable && plat::IsSyncDeferred(dbFile_);
}

// Marked before any file is read (the open looked at the folder's names
// just now): a change from here on is noticed. The folder is the one the
// listing taken just before names (the data file's). A folder that keeps no
// listing gives no mark: it is not asked.
void TTableStore::MarkFilesSeen() {
    files_.Seen.Mark =
        files_.Listed.FolderKept() ? plat::MarkFolder(files_.Listed.Folder()) : plat::TFolderMark{};
}

void TTableStore::Load(std::unique_ptr<TRawFile> opened) {
    MarkFilesSeen();
    LoadData(opened ? std::make_unique<TDataFile>(std::move(opened))
                    : std::make_unique<TDataFile>(dbFile_));
}

void TTableStore::LoadData(std::unique_ptr<TDataFile> data) {
    files_.Identity = data->Stamp();
    files_.Digest = ContentDigest(files_.Identity);
    image_.CreatedEmpty = TakeCreatedEmpty(key_, files_.Identity);
    files_.Seen.Known = true;
    files_.Seen.Stamps.clear();
    MakeRoomToRead(static_cast<std::size_t>(data->FileSize()));
    image_.Header = data->Header();
    image_.LayoutStamp = NextLayoutStamp();
    files_.DataFileAsRead = true;
    image_.Collation = TCollation::ForSortOrder(image_.Header.SortOrderName);
    const auto rows = static_cast<std::size_t>(data->RecordCount());
    AdoptLayout(*data);
    if (ReadOnDemand(data->RecordCount() * data->Header().RecordSize)) {
        image_.Pool.Page(image_.Header.RecordSize, std::move(data), kHeldBlocks);
    } else {
        image_.Pool.Reset(image_.Header.RecordSize, rows);
        data->ReadRecords([&](std::size_t row, std::size_t) {
            const auto id = static_cast<std::uint32_t>(row);
            return std::pair{image_.Pool.Row(id), image_.Pool.RowsInBlockFrom(id)};
        });
    }
    image_.Sequence.Reset(image_.NextSequence, rows);
    image_.NextSequence += rows;
    image_.IsFree.assign(rows, false);
    image_.UnfoldedCounted = false;
    image_.AlphaFields.clear();
    image_.AutoIncFields.clear();
    for (std::size_t i = 0; i < image_.Header.Fields.size(); ++i) {
        if (image_.Header.Fields[i].Type == TFieldType::Alpha)
            image_.AlphaFields.push_back(i);
        if (image_.Header.Fields[i].Type == TFieldType::AutoInc)
            image_.AutoIncFields.push_back(i);
    }
    TIndexDef primary;
    primary.Options = ixPrimary | ixUnique;
    for (int i = 0; i < image_.Header.KeyFieldCount; ++i) {
        if (i > 0)
            primary.Fields += ';';
        primary.Fields += image_.Header.Fields[static_cast<std::size_t>(i)].Name;
    }
    TStoreIndex& index = orders_.Indexes.emplace_back(MakeIndex(primary));
    // One pass over the rows (a table read on demand reads its file for
    // it): whether the rows came in key order (the blocks of a keyed table
    // hold them so), which makes the primary order the rows' own.
    // Rows are taken a block's run at a time; the last row of a run is kept
    // to compare the next run's first with. Equal keys stay in order: the
    // rows' sequence follows their place in the file.
    const std::size_t recordSize = image_.Header.RecordSize;
    const int keyFields = static_cast<int>(index.Fields.size());
    std::vector<std::uint8_t> lastOfRun; // taken when another run follows
    // A key that compares as one number (most keys) is compared so: every
    // row of the table is compared with the one before it.
    const unsigned numberBytes = NumberKeyBytes(index, keyFields);
    const std::uint32_t numberAt = index.Parts.empty() ? 0 : index.Parts[0].Offset;
    const auto below = [&](const std::uint8_t* row, const std::uint8_t* prior) {
        if (numberBytes != 0)
            return BigEndianBytes(row + numberAt, numberBytes) <
                   BigEndianBytes(prior + numberAt, numberBytes);
        return Compare(index, row, prior, keyFields) < 0;
    };
    bool inOrder = true;
    for (std::uint32_t first = 0; first < rows && inOrder;) {
        const std::uint8_t* run = Row(first);
        const std::size_t count =
            std::min<std::size_t>(image_.Pool.RowsInBlockFrom(first), rows - first);
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint8_t* row = run + k * recordSize;
            const std::uint8_t* prior = k > 0 ? row - recordSize : lastOfRun.data();
            if ((first > 0 || k > 0) && below(row, prior)) {
                inOrder = false;
                break;
            }
        }
        first += static_cast<std::uint32_t>(count);
        if (first < rows) {
            const std::uint8_t* last = run + (count - 1) * recordSize;
            lastOfRun.assign(last, last + recordSize);
        }
    }
    if (inOrder) {
        index.Order.AssignCount(rows);
        index.Built = true;
    } else {
        BuildOrder(index);
    }
    orders_.SecondariesUnread = true;
}

// The blocks of the data file as read are kept for writing changes in place
// when the file holds every block once, in key order, with no unused block.
// Which record each block holds is laid out only before the first change
// (AdoptReadLayout): a table that is only read never needs it.
void TTableStore::AdoptLayout(const TDataFile& data) {
    pending_.ForgetChanges();
    orders_.TreeFile.clear();
    orders_.TreeLevels = {};
    orders_.Layout.Forget();
    orders_.ReadBlocks.clear();
    const TTableHeader& h = data.Header();
    if (data.Blocks().size() != h.FileBlocks ||
        data.FileSize() != h.HeaderSize + static_cast<std::int64_t>(h.FileBlocks) * h.BlockSize)
        return;
    for (const TBlockInfo& b : data.Blocks())
        if (b.RecordCount == 0)
            return;
    orders_.ReadBlocks = data.Blocks();
}

void TTableStore::AdoptReadLayout() {
    if (orders_.ReadBlocks.empty())
        return;
    std::vector<std::uint16_t> numbers, counts;
    numbers.reserve(orders_.ReadBlocks.size());
    counts.reserve(orders_.ReadBlocks.size());
    for (const TBlockInfo& b : orders_.ReadBlocks) {
        numbers.push_back(b.Number);
        counts.push_back(b.RecordCount);
    }
    orders_.ReadBlocks.clear();
    // Only the files as read: the records in them in the order they were read.
    if (!pending_.NoChangeNoted())
        return;
    const TOrderedIndex& order = orders_.Indexes[0].Order;
    if (std::accumulate(counts.begin(), counts.end(), std::size_t{0}) != order.Size())
        return;
    // Held as a run when it is: then there is nothing to check.
    std::uint32_t at = 0;
    if (!order.IsCount())
        for (auto p = order.Begin(); !order.IsEnd(p); p = order.Next(p))
            if (order.At(p) != at++)
                return;
    orders_.Layout.AdoptCount(numbers, counts,
                              (image_.Header.BlockSize - 6u) / image_.Header.RecordSize);
}

void TTableStore::ReadValidity() const {
    if (image_.ValidityRead)
        return;
    image_.ValidityRead = true;
    image_.Validity = {};
    image_.ValidityProblem.clear();
    try {
        const fs::path file = files_.Listed.Find(".VAL");
        if (!file.empty()) {
            SeeFileRead(file);
            image_.Validity = ReadValidityFile(file, image_.Header);
        }
    } catch (const EDBEngineError& e) {
        image_.ValidityProblem = e.what();
    }
    image_.Validity.Fields.resize(image_.Header.Fields.size());
    NoteRequiredFields();
}

void TTableStore::NoteRequiredFields() const {
    image_.RequiredFields.clear();
    for (std::size_t i = 0; i < image_.Validity.Fields.size(); ++i)
        if (image_.Validity.Fields[i].Required &&
            image_.Header.Fields[i].Type != TFieldType::AutoInc)
            image_.RequiredFields.push_back(i);
    image_.FilledFields.clear();
    for (std::size_t i = 0; i < image_.Header.Fields.size(); ++i) {
        const TFieldDesc& f = image_.Header.Fields[i];
        if (f.Type == TFieldType::AutoInc ||
            (i < image_.Validity.Fields.size() && image_.Validity.Fields[i].Required))
            image_.FilledFields.push_back({f.Offset, f.Size});
    }
}

const TBlobFile* TTableStore::BlobFile() const {
    if (!image_.BlobFileOpened) {
        const fs::path file = files_.Listed.Find(".MB");
        if (!file.empty()) {
            SeeFileRead(file);
            image_.BlobFile = std::make_unique<TBlobFile>(file);
        }
        image_.BlobFileOpened = true;
    }
    return image_.BlobFile.get();
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The indexes join the store only when every file reads: until then each
// use of the indexes raises what is wrong with them.
void TTableStore::ReadSecondaries() {
    if (!orders_.SecondariesUnread)
        return;
    std::vector<TStoreIndex> read;
    const fs::path folder = dbFile_.parent_path();
    for (const auto& [number, name] : files_.Listed.SecondaryFiles()) {
        const fs::path path = folder / name;
        SeeFileRead(path);
        TTableHeader h = ReadHeader(path);
        TIndexDef def;
        const int pk = image_.Header.KeyFieldCount;
        int own = static_cast<int>(h.Fields.size());
        if (number >= 100) {
            // The older single-field form, named after its field (".X02": field 2).
            const int field = number - 100 - 1;
            if (field < 0 || field >= static_cast<int>(image_.Header.Fields.size()))
                continue;
            def.Name = image_.Header.Fields[static_cast<std::size_t>(field)].Name;
            def.Fields = def.Name;
        } else {
            // Named composite form: its own key fields, then every primary
            // key field (again even where the key holds it), then "Blk Num".
            // An index of an unkeyed table ends instead in a hidden column
            // of record numbers, which names no field of the table.
            own -= 1;
            if (pk == 0) {
                while (own > 1 && image_.Header.FieldIndex(
                                      h.Fields[static_cast<std::size_t>(own - 1)].Name) < 0)
                    --own;
            } else if (own > pk) {
                own -= pk;
            }
            if ((!h.FieldNumbers.empty() && (h.FieldNumbers[0] & 0x8000)) ||
                (h.IndexFlags & kIndexDescending))
                def.Options |= ixDescending;
            if (h.IndexFlags & kIndexCaseInsensitive)
                def.Options |= ixCaseInsensitive;
            def.Name = h.IndexName.empty() ? h.Fields[0].Name : h.IndexName;
            // Its fields are named by the names the index file holds: the
            // field numbers beside them go stale when the table's structure
            // changes under an index that is out of date. A name the table
            // lacks falls back to the number.
            for (int i = 0; i < own; ++i) {
                std::string name = h.Fields[static_cast<std::size_t>(i)].Name;
                if (image_.Header.FieldIndex(name) < 0 &&
                    static_cast<std::size_t>(i) < h.FieldNumbers.size()) {
                    const int number = (h.FieldNumbers[static_cast<std::size_t>(i)] & 0x7FFF) - 1;
                    if (number >= 0 && number < static_cast<int>(image_.Header.Fields.size()))
                        name = image_.Header.Fields[static_cast<std::size_t>(number)].Name;
                }
                def.Fields += (i ? ";" : "") + name;
            }
            if (h.FileType == TFileType::NonIncSecondaryG)
                def.Options |= ixNonMaintained;
        }
        TStoreIndex index = MakeIndex(def);
        index.FileNumber = number;
        index.OutOfDate =
            !(def.Options & ixNonMaintained) && h.RecordCount != image_.Header.RecordCount;
        // A secondary order is built when first used (a unique one by the
        // first post, which checks it).
        read.push_back(std::move(index));
    }
    orders_.SecondariesUnread = false;
    for (TStoreIndex& index : read)
        orders_.Indexes.push_back(std::move(index));
}

} // namespace pdx
