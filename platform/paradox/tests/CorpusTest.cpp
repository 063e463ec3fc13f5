// Every real table of the shared corpus: header facts as the catalogue lists
// them, every record read, non-blob values equal to pxlib's, every blob read
// and checked against its leader.
#include "PxlibCheck.h"
#include "TestFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>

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
    if (catalogue.isEmpty())
        GTEST_SKIP() << "corpus not found at " << pdxtest::CorpusDir();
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
    if (catalogue.isEmpty())
        GTEST_SKIP() << "corpus not found at " << pdxtest::CorpusDir();
    for (const QJsonValue& v : catalogue)
        pdxtest::CompareWithPxlib(TablePath(v.toObject()));
}

TEST(Corpus, EveryBlobReads) {
    QJsonArray catalogue = LoadCatalogue();
    if (catalogue.isEmpty())
        GTEST_SKIP() << "corpus not found at " << pdxtest::CorpusDir();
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
