// The first change after a table is read takes each secondary index's order
// from its .XGn file when the file holds it, and builds it from the rows
// otherwise. Either way the order, the files written in place and the files
// read again afterwards must be those of an order built from the rows: a
// file whose entries are out of order, tie the wrong way, name another
// block or no row, or are too few is not to be believed.
#include "InPlaceCheck.h"
#include <PxlibCheck.h>
#include <ScratchDir.h>
#include <pdx/Collation.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

using namespace pdx;
namespace fs = std::filesystem;

namespace {

void DefineItems(TTable& t, const fs::path& folder) {
    t.SetDatabaseName(folder);
    t.SetTableName("ITEMS");
    t.FieldDefs() = {{"ID", TFieldType::Long, 0, true},
                     {"NAME", TFieldType::Alpha, 10, false},
                     {"KIND", TFieldType::Short, 0, false},
                     {"CODE", TFieldType::Alpha, 8, false}};
    t.IndexDefs() = {{"ITEMS", "ID", ixPrimary | ixUnique}, {"BYNAME", "NAME", 0},
                     {"CODES", "CODE", ixUnique},           {"KINDDOWN", "KIND", ixDescending},
                     {"NOCASE", "NAME", ixCaseInsensitive}, {"KINDNAME", "KIND;NAME", 0}};
}

// Ids are multiples of 3, so that an id one above a row's names no row.
// Names repeat in several cases, so that the indexes on them hold long
// runs of equal keys, their ties broken by the id.
const fs::path& TemplateFolder() {
    static const TScratchDir folder("zt-stored-order");
    static const bool made = [] {
        static const char* const kWords[] = {"ash", "Ash", "ASH", "birch", "Birch", "cedar"};
        TTable t;
        DefineItems(t, folder.Path());
        t.CreateTable();
        t.Open();
        for (int n = 1; n <= 1500; ++n) {
            t.Insert();
            t.FieldByName("ID").SetAsInteger(3 * ((n * 7919) % 1500 + 1));
            t.FieldByName("NAME").SetAsString(std::string(kWords[n % 6]) + " " +
                                              std::to_string(n % 3));
            t.FieldByName("KIND").SetAsInteger(n % 9);
            t.FieldByName("CODE").SetAsString("C" + std::to_string(n));
            t.Post();
        }
        return true;
    }();
    (void)made;
    return folder.Path();
}

// The .XGn file of the index named name.
fs::path SecondaryFile(const fs::path& folder, const std::string& name) {
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string file = e.path().filename().string();
        if (file.size() == 9 && file.substr(0, 8) == "ITEMS.XG" &&
            ReadHeader(e.path()).IndexName == name)
            return e.path();
    }
    ADD_FAILURE() << "no file for index " << name;
    return {};
}

// An .XGn file opened for changing its entries in place, by their place in
// the file's order.
class TEntries {
public:
    explicit TEntries(const fs::path& file) : file_(file), data_(file) {
        std::vector<std::uint8_t> block;
        for (const TBlockInfo& b : data_.Blocks())
            for (int r = 0; r < b.RecordCount; ++r)
                offsets_.push_back(data_.BlockOffset(b.Number) + 6 +
                                   static_cast<std::int64_t>(r) * Size());
    }
    std::size_t Count() const { return offsets_.size(); }
    std::size_t Size() const { return data_.Header().RecordSize; }
    // The entry's own key: every byte before the primary key and block number.
    std::string Key(std::size_t n) const { return Get(n).substr(0, Size() - 6); }
    std::string Get(std::size_t n) const {
        std::string bytes(Size(), '\0');
        std::ifstream in(file_, std::ios::binary);
        in.seekg(offsets_[n]);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }
    void Put(std::size_t n, const std::string& bytes) const {
        std::fstream out(file_, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(offsets_[n]);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void Swap(std::size_t a, std::size_t b) const {
        const std::string x = Get(a), y = Get(b);
        Put(a, y);
        Put(b, x);
    }
    // The first n from from on whose own key compares as wanted with the next one's.
    std::size_t FindPair(std::size_t from, bool equalKeys) const {
        for (std::size_t n = from; n + 1 < Count(); ++n)
            if ((Key(n) == Key(n + 1)) == equalKeys)
                return n;
        ADD_FAILURE() << "no such pair of entries";
        return from;
    }
    const TDataFile& Data() const { return data_; }

private:
    fs::path file_;
    TDataFile data_;
    std::vector<std::int64_t> offsets_;
};

// Changes in the data file, by change, the row of the middle entry of xg.
void ChangeMiddleRow(const fs::path& xg, const std::function<void(std::string&)>& change) {
    const TEntries e(xg);
    const std::string entry = e.Get(e.Count() / 2);
    const fs::path db = xg.parent_path() / "ITEMS.DB";
    const TDataFile data(db);
    for (const TBlockInfo& b : data.Blocks())
        for (int r = 0; r < b.RecordCount; ++r) {
            const std::int64_t at = data.BlockOffset(b.Number) + 6 +
                                    static_cast<std::int64_t>(r) * data.Header().RecordSize;
            std::fstream f(db, std::ios::binary | std::ios::in | std::ios::out);
            std::string row(data.Header().RecordSize, '\0');
            f.seekg(at);
            f.read(row.data(), static_cast<std::streamsize>(row.size()));
            if (row.substr(0, 4) != entry.substr(entry.size() - 6, 4))
                continue;
            change(row);
            f.seekp(at);
            f.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
}

// How a case spoils the index's file before the table is opened.
using TSpoil = std::function<void(const fs::path& xg)>;

struct TCase {
    const char* Name;
    TSpoil Spoil;
    bool NeedsTies; // the case swaps entries of equal own keys
};

const std::vector<TCase>& Cases() {
    static const std::vector<TCase> cases = {
        {"intact", [](const fs::path&) {}, false},
        {"two entries swapped",
         [](const fs::path& xg) {
             const TEntries e(xg);
             const std::size_t n = e.FindPair(e.Count() / 2, false);
             e.Swap(n, n + 1);
         },
         false},
        {"a tie broken the wrong way",
         [](const fs::path& xg) {
             const TEntries e(xg);
             const std::size_t n = e.FindPair(e.Count() / 3, true);
             e.Swap(n, n + 1);
         },
         true},
        {"an entry naming another data block",
         [](const fs::path& xg) {
             const TEntries e(xg);
             std::string entry = e.Get(e.Count() / 2);
             entry[entry.size() - 1] = static_cast<char>(entry.back() ^ 1);
             e.Put(e.Count() / 2, entry);
         },
         false},
        {"an entry naming no row",
         [](const fs::path& xg) {
             // Its id one higher (no row's): still in order between its neighbours.
             const TEntries e(xg);
             std::size_t n = e.Count() / 2;
             while (static_cast<unsigned char>(e.Get(n)[e.Size() - 3]) == 0xFF)
                 ++n;
             std::string entry = e.Get(n);
             ++entry[e.Size() - 3];
             e.Put(n, entry);
         },
         false},
        {"an entry repeated in place of the next",
         [](const fs::path& xg) {
             const TEntries e(xg);
             e.Put(e.Count() / 2 + 1, e.Get(e.Count() / 2));
         },
         false},
        {"an entry gone from the last block",
         [](const fs::path& xg) {
             const TEntries e(xg);
             const TBlockInfo last = e.Data().Blocks().back();
             // The block's header holds the offset of its last record.
             std::fstream f(xg, std::ios::binary | std::ios::in | std::ios::out);
             const std::int64_t at = e.Data().BlockOffset(last.Number) + 4;
             const auto lastOffset = static_cast<std::uint16_t>((last.RecordCount - 2) * e.Size());
             const char bytes[2] = {static_cast<char>(lastOffset & 0xFF),
                                    static_cast<char>(lastOffset >> 8)};
             f.seekp(at);
             f.write(bytes, 2);
         },
         false},
        {"a row changed behind the index's back",
         [](const fs::path& xg) {
             // Its fields of every index changed in the data file, so that
             // its entries no longer match it.
             ChangeMiddleRow(xg, [](std::string& row) {
                 ++row[5];                      // NAME's second letter
                 ++row[15];                     // KIND
                 row[row.find('\0', 16)] = 'x'; // CODE, longer and still unique
             });
         },
         false},
        {"a row's name changed in its last byte only",
         [](const fs::path& xg) {
             ChangeMiddleRow(xg, [](std::string& row) { row[4 + 9] = 'x'; });
         },
         false},
        {"the file cut short",
         [](const fs::path& xg) { fs::resize_file(xg, fs::file_size(xg) - 100); }, false},
    };
    return cases;
}

// The ids of the entries of an .XGn file in its order (the id is the
// primary key, just before the block number).
std::vector<std::int32_t> IdsOfEntries(const fs::path& xg) {
    std::vector<std::int32_t> ids;
    for (const pdxtest::TChainRecord& r : pdxtest::ChainRecords(xg)) {
        std::int32_t id = 0;
        DecodeLong(reinterpret_cast<const std::uint8_t*>(r.Bytes.data()) + r.Bytes.size() - 6, id);
        ids.push_back(id);
    }
    return ids;
}

std::vector<std::int32_t> IdsInOrder(TTable& t, const std::string& index) {
    t.SetIndexName(index);
    std::vector<std::int32_t> ids;
    for (t.First(); !t.Eof(); t.Next())
        ids.push_back(t.FieldByName("ID").AsInteger());
    return ids;
}

// One post, one edit and one delete, flushed: the first change takes the
// orders from the files or builds them.
void ChangeAndFlush(TTable& t) {
    t.Insert();
    t.FieldByName("ID").SetAsInteger(1);
    t.FieldByName("NAME").SetAsString("ash 1");
    t.FieldByName("KIND").SetAsInteger(4);
    t.FieldByName("CODE").SetAsString("NEW");
    t.Post();
    ASSERT_TRUE(t.FindKey({300}));
    t.Edit();
    t.FieldByName("NAME").SetAsString("Birch 2");
    t.FieldByName("KIND").SetAsInteger(7);
    t.Post();
    ASSERT_TRUE(t.FindKey({600}));
    t.Delete();
    t.FlushBuffers();
}

} // namespace

// Every case against every kind of index: after the change the index's
// order, in memory and in the files written, is the one built from the
// rows, the other files agree with the table written whole, and the table
// reads the same when read again.
TEST(StoredOrder, FirstChangeKeepsOnlyAnOrderTheRowsGive) {
    for (const char* index : {"BYNAME", "CODES", "KINDDOWN", "NOCASE", "KINDNAME"}) {
        for (const TCase& c : Cases()) {
            if (c.NeedsTies && std::string(index) == "CODES")
                continue; // a unique key has no ties
            SCOPED_TRACE(std::string(index) + ": " + c.Name);
            TScratchDir dir;
            for (const auto& e : fs::directory_iterator(TemplateFolder()))
                fs::copy_file(e.path(), dir / e.path().filename());
            c.Spoil(SecondaryFile(dir.Path(), index));
            std::vector<std::int32_t> inMemory;
            {
                TTable t;
                DefineItems(t, dir.Path());
                t.Open();
                ChangeAndFlush(t);
                ASSERT_FALSE(HasFatalFailure());
                inMemory = IdsInOrder(t, index);
            }
            pdxtest::CheckAgainstWholeWrite(dir.Path(), "ITEMS",
                                            [](TTable& t) { DefineItems(t, {}); });
#ifdef ZT_HAVE_PXLIB
            pdxtest::CompareWithPxlib(dir / "ITEMS.DB");
#endif
            ASSERT_FALSE(HasFatalFailure());
            const std::vector<std::int32_t> written =
                IdsOfEntries(SecondaryFile(dir.Path(), index));
            EXPECT_EQ(inMemory, written);
            // Read again from the files: a later time on the data file keeps
            // the store of the change from being taken again.
            const fs::path db = dir / "ITEMS.DB";
            fs::last_write_time(db, fs::last_write_time(db) + std::chrono::seconds(1));
            TTable again;
            DefineItems(again, dir.Path());
            again.SetReadOnly(true);
            again.Open();
            EXPECT_EQ(IdsInOrder(again, index), written);
        }
    }
}

// Entries are compared in the file as the rows are, a case-insensitive
// index's alpha keys folded to capitals there: folding what is folded
// changes nothing.
TEST(StoredOrder, FoldingIsIdempotent) {
    for (const char* order : {"ANSIINTL", "ANSII850", "ASCII", "INTL850"}) {
        const TCollation collation = TCollation::ForSortOrder(order);
        for (int c = 0; c < 256; ++c) {
            const std::uint8_t folded = collation.Fold(static_cast<std::uint8_t>(c));
            EXPECT_EQ(collation.Fold(folded), folded) << order << " " << c;
        }
    }
}
