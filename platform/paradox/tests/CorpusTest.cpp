// Every real table of the shared corpus: header facts as the catalogue lists
// them, every record read, non-blob values equal to pxlib's, every blob read
// and checked against its leader.
#include "TestFiles.h"
#include <PxlibCheck.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>
#include <pdx/Table.h>
#include <plat/Files.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace pdx;

namespace {

QJsonArray LoadCatalogue() {
    QFile file(QString::fromStdString((pdxtest::CorpusDir() / "CATALOGUE.json").string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

std::filesystem::path TablePath(const QJsonObject& e) {
    return pdxtest::CorpusDir() / e["repo"].toString().toStdString() /
           e["outdir"].toString().toStdString() / e["db"].toString().toUtf8().toStdString();
}

} // namespace

TEST(Corpus, HeadersMatchTheCatalogue) {
    QJsonArray catalogue = LoadCatalogue();
    ASSERT_FALSE(catalogue.isEmpty()) << "corpus catalogue not found in " << pdxtest::CorpusDir();
    for (const QJsonValue& v : catalogue) {
        QJsonObject e = v.toObject();
        SCOPED_TRACE(TablePath(e).string());
        TDataFile data(TablePath(e));
        const TTableHeader& h = data.Header();
        EXPECT_EQ(h.Version(), e["version"].toInt());
        EXPECT_EQ(std::to_string(h.Level()), e["level"].toString().toStdString());
        EXPECT_EQ(h.RecordCount, static_cast<std::uint32_t>(e["records"].toInt()));
        EXPECT_EQ(data.RecordCount(), e["records"].toInt());
        EXPECT_EQ(h.RecordSize, e["recsize"].toInt());
        EXPECT_EQ(h.BlockSize, static_cast<std::uint32_t>(e["blocksize"].toInt() * 1024));
        EXPECT_EQ(h.FileBlocks, e["fileblocks"].toInt());
        EXPECT_EQ(h.CodePage, e["codepage"].toInt());
        EXPECT_EQ(h.KeyFieldCount, e["pk"].toInt());
        EXPECT_EQ(h.SortOrder, e["sortorder"].toInt());
        EXPECT_EQ(h.AutoInc, e["autoinc"].toInt());
        EXPECT_EQ(h.IsKeyed(), e["filetype"].toString() == "indexed DB");
        QJsonArray fields = e["fields"].toArray();
        ASSERT_EQ(h.Fields.size(), static_cast<std::size_t>(fields.size()));
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const TFieldDesc& f = h.Fields[static_cast<std::size_t>(i)];
            std::string size = std::to_string(f.Type == TFieldType::BCD ? f.Decimals : f.Size);
            // The catalogue holds names as pxlib hands them over, bytes as UTF-8 escapes.
            QString expected = fields[i].toString();
            std::string ours = f.Name + ":" + FieldTypeLetter(f.Type) + size;
            EXPECT_EQ(QString::fromLatin1(ours.c_str()).toUtf8().toStdString() ==
                              expected.toUtf8().toStdString() ||
                          ours == expected.toUtf8().toStdString(),
                      true)
                << ours << " vs " << expected.toStdString();
        }
    }
}

TEST(Corpus, EveryRecordMatchesPxlib) {
    QJsonArray catalogue = LoadCatalogue();
    ASSERT_FALSE(catalogue.isEmpty()) << "corpus catalogue not found in " << pdxtest::CorpusDir();
    for (const QJsonValue& v : catalogue)
        pdxtest::CompareWithPxlib(TablePath(v.toObject()));
}

TEST(Corpus, EveryBlobReads) {
    QJsonArray catalogue = LoadCatalogue();
    ASSERT_FALSE(catalogue.isEmpty()) << "corpus catalogue not found in " << pdxtest::CorpusDir();
    for (const QJsonValue& v : catalogue) {
        QJsonObject e = v.toObject();
        SCOPED_TRACE(TablePath(e).string());
        int external = e["blobs_external"].toInt();
        if (e["mb"].toArray().isEmpty() && external > 0) {
            // The table's .MB file is missing: blobs held outside the record
            // cannot be read, and say so.
            try {
                pdxtest::CheckBlobs(TablePath(e));
                ADD_FAILURE() << "blobs read without their file";
            } catch (const EDBEngineError& err) {
                EXPECT_EQ(err.ErrorCode(), errNoSuchFile);
            }
            continue;
        }
        EXPECT_EQ(pdxtest::CheckBlobs(TablePath(e)), e["blobs_nonempty"].toInt());
    }
}

namespace {

// The key of a record: the bytes of its leading keySize bytes.
std::string Lead(const std::uint8_t* record, std::size_t keySize) {
    return std::string(reinterpret_cast<const char*>(record), keySize);
}

// Checks an index tree's entries against the file it indexes: one entry per
// block of that file that holds records, in chain order, with the block's
// first key and count.
void CheckTree(const std::filesystem::path& tree, const std::filesystem::path& indexed) {
    SCOPED_TRACE(tree.filename().string());
    TTableHeader th;
    std::vector<TIndexEntry> entries = ReadIndexEntries(tree, &th);
    TDataFile data(indexed);
    const std::size_t keySize = th.RecordSize - 6u;
    std::vector<TBlockInfo> filled;
    for (const TBlockInfo& b : data.Blocks())
        if (b.RecordCount > 0)
            filled.push_back(b);
    ASSERT_EQ(entries.size(), filled.size());
    std::vector<std::uint8_t> block;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TBlockInfo& b = filled[i];
        EXPECT_EQ(entries[i].Block, b.Number);
        EXPECT_EQ(entries[i].Count, b.RecordCount);
        data.ReadBlock(b.Number, block);
        EXPECT_EQ(entries[i].Key, Lead(block.data() + 6, keySize));
    }
}

std::string Capitals(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

// Every record of a named secondary index holds the values of a record of the
// table in the index's fields, and every record of the table is indexed. A
// case-insensitive index holds its keys in capitals.
void CheckSecondary(const std::filesystem::path& xg, const std::filesystem::path& db) {
    SCOPED_TRACE(xg.filename().string());
    TTableReader index(xg), table(db);
    const TTableHeader& xh = index.Header();
    ASSERT_EQ(index.RecordCount(), table.RecordCount());
    std::vector<std::string> fromIndex, fromTable;
    for (index.First(); !index.Eof(); index.Next())
        fromIndex.push_back(Lead(index.RecordData(), xh.RecordSize - 2u));
    for (table.First(); !table.Eof(); table.Next()) {
        std::string projected;
        for (std::size_t f = 0; f + 1 < xh.Fields.size(); ++f) {
            const int at = table.Header().FieldIndex(xh.Fields[f].Name);
            ASSERT_GE(at, 0) << xh.Fields[f].Name;
            projected += Lead(table.RecordData() +
                                  table.Header().Fields[static_cast<std::size_t>(at)].Offset,
                              xh.Fields[f].Size);
        }
        fromTable.push_back(projected);
    }
    std::sort(fromIndex.begin(), fromIndex.end());
    std::sort(fromTable.begin(), fromTable.end());
    if (fromIndex == fromTable)
        return;
    for (auto* list : {&fromIndex, &fromTable}) {
        for (std::string& s : *list)
            s = Capitals(s);
        std::sort(list->begin(), list->end());
    }
    EXPECT_TRUE(fromIndex == fromTable);
}

} // namespace

TEST(Corpus, IndexFilesMatchTheData) {
    QJsonArray catalogue = LoadCatalogue();
    ASSERT_FALSE(catalogue.isEmpty()) << "corpus catalogue not found in " << pdxtest::CorpusDir();
    int trees = 0, secondaries = 0;
    for (const QJsonValue& v : catalogue) {
        QJsonObject e = v.toObject();
        const auto db = TablePath(e);
        SCOPED_TRACE(db.string());
        const auto folder = db.parent_path();
        for (const QJsonValue& px : e["px"].toArray()) {
            CheckTree(folder / px.toString().toUtf8().toStdString(), db);
            ++trees;
        }
        for (const QJsonValue& s : e["sec"].toArray()) {
            const std::string name = s.toArray()[0].toString().toUtf8().toStdString();
            const std::string ext = name.substr(name.size() - 3);
            if (ext[0] == 'X' && ext[1] == 'G') {
                CheckSecondary(folder / name, db);
                std::string yg = name;
                yg[yg.size() - 3] = 'Y';
                CheckTree(folder / yg, folder / name);
                secondaries += 2;
            }
        }
    }
    EXPECT_GT(trees, 50);
    EXPECT_GT(secondaries, 100);
}

// A table opened through the engine walks its primary key in the order the
// original engine stored the records.
TEST(Corpus, PrimaryOrderAsStored) {
    QJsonArray catalogue = LoadCatalogue();
    ASSERT_FALSE(catalogue.isEmpty()) << "corpus catalogue not found in " << pdxtest::CorpusDir();
    for (const QJsonValue& v : catalogue) {
        QJsonObject e = v.toObject();
        if (e["pk"].toInt() == 0)
            continue;
        const auto db = TablePath(e);
        SCOPED_TRACE(db.string());
        TTableReader reader(db);
        std::vector<std::string> stored;
        for (reader.First(); !reader.Eof(); reader.Next())
            stored.emplace_back(reinterpret_cast<const char*>(reader.RecordData()),
                                reader.Header().RecordSize);
        TTable table;
        table.SetDatabaseName(db.parent_path());
        table.SetTableName(db.filename().string());
        table.SetReadOnly(true);
        table.Open();
        std::vector<std::string> walked;
        for (table.First(); !table.Eof(); table.Next()) {
            std::string record;
            for (int f = 0; f < table.FieldCount(); ++f)
                record += IsBlobType(table.Header().Fields[static_cast<std::size_t>(f)].Type)
                              ? std::string()
                              : table.Fields(f).AsString();
            walked.push_back(record);
        }
        std::vector<std::string> expected;
        for (reader.First(); !reader.Eof(); reader.Next()) {
            std::string record;
            for (int f = 0; f < static_cast<int>(reader.Header().Fields.size()); ++f)
                record += IsBlobType(reader.Header().Fields[static_cast<std::size_t>(f)].Type)
                              ? std::string()
                              : reader.GetString(f);
            expected.push_back(record);
        }
        EXPECT_EQ(walked, expected);
    }
}

namespace {

// A key value as FindKey takes it, from the bytes of field in record.
TKeyValue KeyValueOf(const TFieldDesc& field, const std::uint8_t* record) {
    if (FieldIsNull(field, record))
        return TKeyValue::Null();
    switch (field.Type) {
    case TFieldType::Alpha:
    case TFieldType::BCD:
        return TKeyValue(FieldString(field, record));
    case TFieldType::Number:
    case TFieldType::Money:
        return TKeyValue(FieldFloat(field, record));
    case TFieldType::Date:
    case TFieldType::Time:
    case TFieldType::Timestamp:
        return TKeyValue(FieldDateTime(field, record));
    default:
        return TKeyValue(static_cast<std::int64_t>(FieldInteger(field, record)));
    }
}

// The bytes of a table record in the index file's fields, each table field
// found by the name the index file gives it.
std::string Project(const TTableHeader& table, const TTableHeader& index, std::size_t fields,
                    const std::uint8_t* record) {
    std::string projected;
    for (std::size_t f = 0; f < fields; ++f) {
        const int at = table.FieldIndex(index.Fields[f].Name);
        if (at < 0)
            return {};
        projected +=
            Lead(record + table.Fields[static_cast<std::size_t>(at)].Offset, index.Fields[f].Size);
    }
    return projected;
}

// Record bytes in index's fields as a case-insensitive index stores them:
// the alpha fields of its own key (the first own) in capitals.
std::string Folded(std::string s, const TTableHeader& index, int own, bool caseInsensitive) {
    if (!caseInsensitive)
        return s;
    std::size_t at = 0;
    for (int f = 0; f < own && at < s.size(); ++f) {
        const TFieldDesc& field = index.Fields[static_cast<std::size_t>(f)];
        if (field.Type == TFieldType::Alpha)
            for (std::size_t k = at; k < at + field.Size && k < s.size(); ++k)
                if (s[k] >= 'a' && s[k] <= 'z')
                    s[k] = static_cast<char>(s[k] - 32);
        at += field.Size;
    }
    return s;
}

// Walks the secondary index xg of db through the engine and compares the
// records met, projected on the index's fields, with the index file's
// records in the order the file stores them; then finds every stored key.
void CheckSecondaryWalk(const std::filesystem::path& xg, const std::filesystem::path& db) {
    SCOPED_TRACE(xg.filename().string());
    TTableReader index(xg);
    const TTableHeader& xh = index.Header();
    const bool caseInsensitive = (xh.IndexFlags & kIndexCaseInsensitive) != 0;
    const std::size_t fields = xh.Fields.size() - 1; // all but "Blk Num"
    std::vector<std::string> stored;
    std::vector<TKey> keys;
    TTable table;
    table.SetDatabaseName(db.parent_path());
    table.SetTableName(db.filename().string());
    table.SetReadOnly(true);
    table.Open();
    // A freshly opened table numbers its records in the data file's order.
    TTableReader rows(db);
    auto current = [&] {
        rows.MoveTo(table.RecordId());
        return rows.RecordData();
    };
    const TTableHeader& th = table.Header();
    std::string indexName;
    for (const TIndexDef& def : table.IndexDefinitions())
        if (!(def.Options & ixPrimary) &&
            (xh.IndexName.empty() ? plat::SameFileName(def.Name, xh.Fields[0].Name)
                                  : def.Name == xh.IndexName))
            indexName = def.Name;
    ASSERT_FALSE(indexName.empty());
    const int own = [&] {
        for (const TIndexDef& def : table.IndexDefinitions())
            if (def.Name == indexName)
                return static_cast<int>(std::count(def.Fields.begin(), def.Fields.end(), ';')) + 1;
        return 0;
    }();
    for (index.First(); !index.Eof(); index.Next()) {
        stored.push_back(Lead(index.RecordData(), xh.RecordSize - 2u));
        TKey key;
        for (int f = 0; f < own; ++f)
            key.push_back(KeyValueOf(xh.Fields[static_cast<std::size_t>(f)], index.RecordData()));
        keys.push_back(key);
    }
    table.SetIndexName(indexName);
    std::vector<std::string> walked;
    for (table.First(); !table.Eof(); table.Next())
        walked.push_back(Folded(Project(th, xh, fields, current()), xh, own, caseInsensitive));
    EXPECT_EQ(walked, stored);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_TRUE(table.FindKey(keys[i])) << "stored key " << i;
        const std::string found = Folded(Project(th, xh, static_cast<std::size_t>(own), current()),
                                         xh, own, caseInsensitive);
        EXPECT_EQ(found, stored[i].substr(0, found.size())) << "stored key " << i;
    }
}

} // namespace

// Every secondary index of the corpus walks in the order its file stores, and
// finds every key it stores. Out-of-date indexes are left to their own test.
TEST(Corpus, SecondaryOrderAsStored) {
    QJsonArray catalogue = LoadCatalogue();
    ASSERT_FALSE(catalogue.isEmpty()) << "corpus catalogue not found in " << pdxtest::CorpusDir();
    int walked = 0;
    for (const QJsonValue& v : catalogue) {
        QJsonObject e = v.toObject();
        const auto db = TablePath(e);
        SCOPED_TRACE(db.string());
        for (const QJsonValue& s : e["sec"].toArray()) {
            const std::string name = s.toArray()[0].toString().toUtf8().toStdString();
            const char kind = static_cast<char>(std::toupper(name[name.size() - 3]));
            if (kind != 'X' || plat::SameFileName(name, "events.xg0"))
                continue;
            CheckSecondaryWalk(db.parent_path() / name, db);
            ++walked;
        }
    }
    EXPECT_GT(walked, 90);
}

// Every primary key stored is found again through the primary index.
TEST(Corpus, PrimaryKeysFound) {
    QJsonArray catalogue = LoadCatalogue();
    ASSERT_FALSE(catalogue.isEmpty()) << "corpus catalogue not found in " << pdxtest::CorpusDir();
    for (const QJsonValue& v : catalogue) {
        QJsonObject e = v.toObject();
        if (e["pk"].toInt() == 0)
            continue;
        const auto db = TablePath(e);
        SCOPED_TRACE(db.string());
        TTableReader reader(db), rows(db);
        TTable table;
        table.SetDatabaseName(db.parent_path());
        table.SetTableName(db.filename().string());
        table.SetReadOnly(true);
        table.Open();
        const TTableHeader& h = reader.Header();
        for (reader.First(); !reader.Eof(); reader.Next()) {
            TKey key;
            for (int f = 0; f < h.KeyFieldCount; ++f)
                key.push_back(
                    KeyValueOf(h.Fields[static_cast<std::size_t>(f)], reader.RecordData()));
            ASSERT_TRUE(table.FindKey(key));
            rows.MoveTo(table.RecordId());
            EXPECT_EQ(std::memcmp(rows.RecordData(), reader.RecordData(), h.RecordSize), 0);
        }
    }
}
