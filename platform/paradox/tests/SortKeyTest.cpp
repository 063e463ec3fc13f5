// Sorts order rows by keys encoded once per row: the encoded bytes must order
// every pair of fields as the full compare does, in every sort order and
// index kind, and the indexes a sort builds must walk as the full compare
// orders their rows.
#include "../src/CopyBytes.h"
#include <ScratchDir.h>
#include <pdx/Collation.h>
#include <pdx/Table.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace pdx;

namespace {

constexpr std::size_t kNameSize = 12;

// Accents, case, letters that weigh as two, blanks, equal beginnings, empty
// fields and fields filled to the last byte.
const std::vector<std::string> kAwkward = {"",
                                           " ",
                                           "a",
                                           "A",
                                           "ab",
                                           "a b",
                                           "ab ",
                                           "ab  ",
                                           "Ab",
                                           "AB",
                                           "aB",
                                           "abc",
                                           "\xC4rger",
                                           "Aerger",
                                           "aerger",
                                           "\xE4rger",
                                           "AERGER",
                                           "Stra\xDF\x65",
                                           "Strasse",
                                           "STRASSE",
                                           "\xC9mile",
                                           "Emile",
                                           "emile",
                                           "M\xFCller",
                                           "Mueller",
                                           "Muller",
                                           "M\xDCLLER",
                                           "\xDEorn",
                                           "\xFEorn",
                                           "Thorn",
                                           "\xC5sa",
                                           "zz",
                                           "Zz",
                                           "ABCDEFGHIJKL",
                                           "ABCDEFGHIJK",
                                           "ABCDEFGHIJK ",
                                           "1",
                                           "10",
                                           "9",
                                           "\xD8ster",
                                           "-",
                                           "a-b"};

std::vector<std::uint8_t> Field(const std::string& value, std::size_t size = kNameSize) {
    std::vector<std::uint8_t> field(size, 0);
    std::copy(value.begin(), value.end(), field.begin());
    return field;
}

int Sign(int c) {
    return (c > 0) - (c < 0);
}

int CompareBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end()) -
           std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

// Every pair of awkward fields (and a field with bytes after its NUL) in each
// sort order, as stored and folded: the encoded bytes compare as the full
// compare does, and no field's bytes begin another's unless they are equal.
TEST(SortKey, BytesOrderFieldsAsTheFullCompare) {
    std::vector<std::vector<std::uint8_t>> fields;
    for (const std::string& value : kAwkward)
        fields.push_back(Field(value));
    fields.push_back(Field("ab"));
    fields.back()[4] = 'x';
    fields.push_back(Field(std::string("a\x01", 2)));
    for (const char* order : {"ANSIINTL", "ANSII850", "DBWINUS0"}) {
        const TCollation collation = TCollation::ForSortOrder(order);
        for (const bool folded : {false, true}) {
            std::vector<std::vector<std::uint8_t>> keys;
            for (const auto& field : fields) {
                keys.emplace_back();
                collation.AppendSortKey(keys.back(), field.data(), field.size(), folded);
            }
            for (std::size_t i = 0; i < fields.size(); ++i)
                for (std::size_t j = 0; j < fields.size(); ++j) {
                    const int full = Sign(
                        collation.Compare(fields[i].data(), fields[j].data(), kNameSize, folded));
                    const int bytes = CompareBytes(keys[i], keys[j]);
                    EXPECT_EQ(bytes, full) << order << (folded ? " folded " : " ") << i << " " << j;
                    const bool begins = keys[i].size() < keys[j].size() &&
                                        std::equal(keys[i].begin(), keys[i].end(), keys[j].begin());
                    EXPECT_FALSE(begins) << order << " " << i << " " << j;
                }
        }
    }
}

namespace {

struct TRow {
    std::int32_t Id;
    std::string Name;
    std::string Town;
    std::int16_t Code;
    std::int32_t Group;
    double Mass;
};

// The full compare of two rows over an index's fields (names of TRow's
// members), a descending index's own fields reversed, then by Id.
class TFullOrder {
public:
    TFullOrder(const TCollation& collation, std::vector<char> fields, bool descending, bool folded)
        : collation_(collation), fields_(std::move(fields)), descending_(descending),
          folded_(folded) {}

    bool operator()(const TRow& a, const TRow& b) const {
        for (const char field : fields_) {
            int c = 0;
            if (field == 'C') {
                c = (a.Code > b.Code) - (a.Code < b.Code);
            } else if (field == 'G') {
                c = (a.Group > b.Group) - (a.Group < b.Group);
            } else if (field == 'M') {
                c = (a.Mass > b.Mass) - (a.Mass < b.Mass);
            } else if (field == 'I') {
                c = (a.Id > b.Id) - (a.Id < b.Id);
            } else {
                const auto x = Field(field == 'N' ? a.Name : a.Town);
                const auto y = Field(field == 'N' ? b.Name : b.Town);
                c = Sign(collation_.Compare(x.data(), y.data(), kNameSize, folded_));
            }
            if (c != 0)
                return descending_ ? c > 0 : c < 0;
        }
        return a.Id < b.Id;
    }

private:
    const TCollation& collation_;
    std::vector<char> fields_;
    bool descending_;
    bool folded_;
};

struct TIndexCase {
    const char* Name;
    const char* Fields;
    std::uint8_t Options;
    std::vector<char> Compared; // N: name, T: town, C: code, G: group, M: mass, I: id
};

const std::vector<TIndexCase> kIndexes = {
    {"BYNAME", "Name", 0, {'N'}},
    {"NAMECI", "Name", ixCaseInsensitive, {'N'}},
    {"NAMEDESC", "Name", ixDescending, {'N'}},
    {"NAMEDCI", "Name", ixDescending | ixCaseInsensitive, {'N'}},
    {"TOWNNAME", "Town;Name", 0, {'T', 'N'}},
    {"CODENAME", "Code;Name", ixDescending, {'C', 'N'}},
    {"NAMECODE", "Name;Code", ixUnique, {'N', 'C'}},
    {"BYCODE", "Code", 0, {'C'}},
    {"CODEDESC", "Code", ixDescending, {'C'}},
    // Keys of numbers past sixteen bytes, alike in their first sixteen.
    {"GRPMASS", "Group;Mass;Code", 0, {'G', 'M', 'C'}},
    {"MASSGRP", "Mass;Group;Code", ixDescending, {'M', 'G', 'C'}},
    // Numbers back to back in the record, descending, with many ties; the
    // primary key's field in an index's own key, descending there.
    {"CODEGRPD", "Code;Group", ixDescending, {'C', 'G'}},
    {"GRPIDDESC", "Group;Id", ixDescending, {'G', 'I'}},
};

const double kMasses[] = {-2.5, 0.0, 3e9};

std::vector<std::int32_t> WalkIds(TTable& t, const std::string& index) {
    t.SetIndexName(index);
    std::vector<std::int32_t> ids;
    for (t.First(); !t.Eof(); t.Next())
        ids.push_back(t.FieldByName("Id").AsInteger());
    return ids;
}

void Post(TTable& t, const TRow& row) {
    t.Insert();
    t.FieldByName("Id").SetAsInteger(row.Id);
    t.FieldByName("Name").SetAsString(row.Name);
    t.FieldByName("Town").SetAsString(row.Town);
    t.FieldByName("Code").SetAsInteger(row.Code);
    t.FieldByName("Group").SetAsInteger(row.Group);
    t.FieldByName("Mass").SetAsFloat(row.Mass);
    t.Post();
}

} // namespace

// Rows with awkward names and towns, posted out of order into a table with
// an index of every kind (and numbers apart from the primary key, ascending
// and descending, some keys longer than sixteen bytes, some back to back,
// one holding the primary key's field): each index walks as the full compare orders
// the rows when its order is sorted from the rows posted, merged with rows posted after it was
// built, and built again from the table as stored.
TEST(SortKey, IndexesOfEveryKindWalkInTheFullOrder) {
    for (const char* order : {"ANSIINTL", "DBWINUS0"}) {
        SCOPED_TRACE(order);
        const TCollation collation = TCollation::ForSortOrder(order);
        std::vector<TRow> rows;
        std::int32_t id = 0;
        for (const std::string& name : kAwkward)
            for (std::int16_t code : {2, -1, 7}) {
                ++id;
                rows.push_back({id, name,
                                kAwkward[static_cast<std::size_t>(id * 7) % kAwkward.size()], code,
                                id % 2 - 1, kMasses[static_cast<std::size_t>(id) % 3]});
            }
        std::shuffle(rows.begin(), rows.end(), std::mt19937(85));

        TScratchDir dir;
        TTable t;
        t.SetDatabaseName(dir.Path());
        t.SetTableName("KEYS");
        t.SetSortOrder(1252, 0x62, order);
        t.FieldDefs() = {{"Id", TFieldType::Long, 0, true},
                         {"Name", TFieldType::Alpha, kNameSize, false},
                         {"Town", TFieldType::Alpha, kNameSize, false},
                         {"Code", TFieldType::Short, 0, false},
                         {"Group", TFieldType::Long, 0, false},
                         {"Mass", TFieldType::Number, 0, false}};
        t.IndexDefs() = {{"", "Id", ixPrimary | ixUnique}};
        for (const TIndexCase& index : kIndexes)
            t.IndexDefs().push_back({index.Name, index.Fields, index.Options});
        t.CreateTable();
        t.Open();
        const auto expectWalks = [&](std::size_t posted, const char* when) {
            for (const TIndexCase& index : kIndexes) {
                std::vector<TRow> expected(rows.begin(),
                                           rows.begin() + static_cast<std::ptrdiff_t>(posted));
                std::sort(expected.begin(), expected.end(),
                          TFullOrder(collation, index.Compared, index.Options & ixDescending,
                                     index.Options & ixCaseInsensitive));
                std::vector<std::int32_t> ids;
                for (const TRow& row : expected)
                    ids.push_back(row.Id);
                EXPECT_EQ(WalkIds(t, index.Name), ids) << index.Name << " " << when;
            }
        };
        const std::size_t half = rows.size() / 2;
        for (std::size_t i = 0; i < half; ++i)
            Post(t, rows[i]);
        expectWalks(half, "sorted from posted rows");
        for (std::size_t i = half; i < rows.size(); ++i)
            Post(t, rows[i]);
        expectWalks(rows.size(), "merged with rows posted after");
        t.Close();

        t.Open();
        for (const TIndexCase& index : kIndexes)
            t.RegenerateIndex(index.Name);
        expectWalks(rows.size(), "built again from the stored table");
        t.Close();
    }
}

// An unkeyed table's indexes on numbers back to back (one span, shorter and
// longer than eight bytes, and descending): rows walk as their values order
// them, rows of equal keys in the order they were posted, when the order is
// sorted from the rows posted and merged with rows posted after. The rows
// come in no order, or in interleaved runs of unequal length each in order
// (fewer runs than are merged at once, and more), with equal keys across
// runs.
TEST(SortKey, NumbersBackToBackWalkInValueOrder) {
    struct TNumbers {
        std::int32_t A;
        std::int16_t B;
        std::int32_t C;
        std::int32_t Posted;
    };
    const auto before = [](const TNumbers& a, const TNumbers& b, int fields) {
        if (a.A != b.A)
            return a.A < b.A;
        if (a.B != b.B)
            return a.B < b.B;
        return fields > 2 && a.C < b.C;
    };
    for (const int runs : {0, 3, 20, 45}) {
        SCOPED_TRACE(runs);
        std::vector<TNumbers> rows;
        std::mt19937 rng(1020);
        const int count = runs == 0 ? 2000 : 0;
        for (std::int32_t i = 0; i < count; ++i)
            rows.push_back({static_cast<std::int32_t>(rng() % 7) - 3,
                            static_cast<std::int16_t>(rng() % 5 - 2),
                            static_cast<std::int32_t>(rng() % 3) - 1, i});
        for (int run = 0; run < runs; ++run) {
            const auto first = static_cast<std::ptrdiff_t>(rows.size());
            for (int i = 0; i < 10 + 7 * run; ++i)
                rows.push_back({static_cast<std::int32_t>(rng() % 7) - 3,
                                static_cast<std::int16_t>(rng() % 5 - 2),
                                static_cast<std::int32_t>(rng() % 3) - 1, 0});
            std::sort(rows.begin() + first, rows.end(),
                      [&](const TNumbers& a, const TNumbers& b) { return before(a, b, 3); });
        }
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].Posted = static_cast<std::int32_t>(i);
        TScratchDir dir;
        TTable t;
        t.SetDatabaseName(dir.Path());
        t.SetTableName("NUMS");
        t.FieldDefs() = {{"A", TFieldType::Long, 0, false},
                         {"B", TFieldType::Short, 0, false},
                         {"C", TFieldType::Long, 0, false},
                         {"Posted", TFieldType::Long, 0, false}};
        t.IndexDefs() = {{"AB", "A;B", 0}, {"ABC", "A;B;C", 0}, {"ABCDESC", "A;B;C", ixDescending}};
        t.CreateTable();
        t.Open();
        const auto expectWalks = [&](std::size_t posted, const char* when) {
            for (const char* index : {"AB", "ABC", "ABCDESC"}) {
                const std::string name = index;
                const int fields = name == "AB" ? 2 : 3;
                const bool descending = name == "ABCDESC";
                std::vector<TNumbers> expected(rows.begin(),
                                               rows.begin() + static_cast<std::ptrdiff_t>(posted));
                std::stable_sort(
                    expected.begin(), expected.end(), [&](const TNumbers& a, const TNumbers& b) {
                        return descending ? before(b, a, fields) : before(a, b, fields);
                    });
                std::vector<std::int32_t> ids;
                for (const TNumbers& row : expected)
                    ids.push_back(row.Posted);
                t.SetIndexName(index);
                std::vector<std::int32_t> walked;
                for (t.First(); !t.Eof(); t.Next())
                    walked.push_back(t.FieldByName("Posted").AsInteger());
                EXPECT_EQ(walked, ids) << index << " " << when;
            }
        };
        const auto post = [&](std::size_t from, std::size_t to) {
            t.SetIndexName(""); // no open reads the indexes: rows wait to join them
            for (std::size_t i = from; i < to; ++i) {
                t.Insert();
                t.FieldByName("A").SetAsInteger(rows[i].A);
                t.FieldByName("B").SetAsInteger(rows[i].B);
                t.FieldByName("C").SetAsInteger(rows[i].C);
                t.FieldByName("Posted").SetAsInteger(rows[i].Posted);
                t.Post();
            }
        };
        post(0, rows.size() / 2);
        expectWalks(rows.size() / 2, "sorted from posted rows");
        post(rows.size() / 2, rows.size());
        expectWalks(rows.size(), "merged with rows posted after");
    }
}

// A table keyed by two numbers, with descending indexes on each of its key
// fields: the rest of the key follows an index's own field, ascending, and
// may lie right after it in the record. Rows posted out of order walk as
// their values order them when the order is sorted from the rows posted,
// when rows join it by a search each, and when it is built again.
TEST(SortKey, DescendingIndexesOnKeyFieldsWalkInValueOrder) {
    struct TCase {
        const char* Index;
        const char* Field;
    };
    const std::vector<TCase> cases = {{"BDOWN", "B"}, {"ADOWN", "A"}};
    std::vector<std::pair<std::int32_t, std::int32_t>> rows;
    for (std::int32_t a = -2; a <= 2; ++a)
        for (std::int32_t b = 0; b < 40; ++b)
            rows.emplace_back(a, (b * 17) % 40 - 20);
    std::shuffle(rows.begin(), rows.end(), std::mt19937(1031));
    TScratchDir dir;
    TTable t;
    t.SetDatabaseName(dir.Path());
    t.SetTableName("PAIRS");
    t.FieldDefs() = {{"A", TFieldType::Long, 0, true}, {"B", TFieldType::Long, 0, true}};
    t.IndexDefs() = {{"", "A;B", ixPrimary | ixUnique}};
    for (const TCase& c : cases)
        t.IndexDefs().push_back({c.Index, c.Field, ixDescending});
    t.CreateTable();
    t.Open();
    const auto expectWalks = [&](std::size_t posted, const char* when) {
        for (const TCase& c : cases) {
            std::vector<std::pair<std::int32_t, std::int32_t>> expected(
                rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(posted));
            const bool byA = c.Field[0] == 'A';
            std::sort(expected.begin(), expected.end(), [&](const auto& x, const auto& y) {
                const std::int32_t ownX = byA ? x.first : x.second;
                const std::int32_t ownY = byA ? y.first : y.second;
                return ownX != ownY ? ownX > ownY : x < y;
            });
            t.SetIndexName(c.Index);
            std::vector<std::pair<std::int32_t, std::int32_t>> walked;
            for (t.First(); !t.Eof(); t.Next())
                walked.emplace_back(t.Fields(0).AsInteger(), t.Fields(1).AsInteger());
            EXPECT_EQ(walked, expected) << c.Index << " " << when;
        }
    };
    const auto post = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            t.Insert();
            t.Fields(0).SetAsInteger(rows[i].first);
            t.Fields(1).SetAsInteger(rows[i].second);
            t.Post();
        }
    };
    post(0, rows.size() / 2);
    expectWalks(rows.size() / 2, "sorted from posted rows");
    post(rows.size() / 2, rows.size()); // an open navigates in the last index
    expectWalks(rows.size(), "rows placed by a search each");
    for (const TCase& c : cases)
        t.RegenerateIndex(c.Index);
    expectWalks(rows.size(), "built again");
}

// Keys and index entries are put together by copies of a few bytes in moves
// that may overlap each other: each size copies its bytes and no others.
TEST(SortKeys, FewByteCopiesTakeExactlyTheirBytes) {
    std::vector<std::uint8_t> from(48);
    for (std::size_t i = 0; i < from.size(); ++i)
        from[i] = static_cast<std::uint8_t>(i + 1);
    for (std::size_t size = 0; size <= 40; ++size) {
        std::vector<std::uint8_t> to(48, 0xEE);
        CopyBytes(to.data() + 3, from.data() + 5, size);
        for (std::size_t i = 0; i < to.size(); ++i) {
            const bool copied = i >= 3 && i < 3 + size;
            EXPECT_EQ(to[i], copied ? from[i + 2] : 0xEE) << size << " bytes, at " << i;
        }
    }
}
