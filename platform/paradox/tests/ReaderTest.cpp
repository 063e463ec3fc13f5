#include "TestFiles.h"
#include <PxlibCheck.h>
#include <ScratchDir.h>
#include <pdx/DataFile.h>
#include <pdx/Errors.h>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace pdx;
using pdxtest::ParadoxSamples;

TEST(Reader, SampleTablesMatchPxlib) {
    PDX_REQUIRE_SAMPLES();
    for (const char* name : {"TypSammlung.DB", "biolife.db"})
        pdxtest::CompareWithPxlib(ParadoxSamples() / name);
}

TEST(Reader, TypSammlungHeader) {
    PDX_REQUIRE_SAMPLES();
    TTableReader reader(ParadoxSamples() / "TypSammlung.DB");
    const TTableHeader& h = reader.Header();
    EXPECT_EQ(h.Level(), 7);
    EXPECT_TRUE(h.IsKeyed());
    EXPECT_EQ(h.KeyFieldCount, 2);
    EXPECT_EQ(h.CodePage, 1252);
    EXPECT_EQ(h.BlockSize, 2048u);
    EXPECT_EQ(h.SortOrderName, "ANSIINTL");
    EXPECT_EQ(h.AutoInc, 5);
    ASSERT_EQ(h.Fields.size(), 14u);
    std::string types;
    for (const TFieldDesc& f : h.Fields)
        types += FieldTypeLetter(f.Type);
    EXPECT_EQ(types, "AN$SI#DT@ML+BY");
    EXPECT_EQ(h.Fields[2].Name, "W\xe4hrung"); // cp1252 bytes kept as they are
    EXPECT_EQ(h.Fields[5].Decimals, 6);
    EXPECT_EQ(h.FieldIndex("memo"), 9);
}

TEST(Reader, TypSammlungValuesInKeyOrder) {
    PDX_REQUIRE_SAMPLES();
    TTableReader reader(ParadoxSamples() / "TypSammlung.DB");
    std::vector<std::string> keys;
    for (reader.First(); !reader.Eof(); reader.Next())
        keys.push_back(reader.GetString(0));
    EXPECT_EQ(keys,
              (std::vector<std::string>{"AAA Irgendein Text", "Erste Zeile", "F\xfcnfter Datensatz",
                                        "Null-Werte", "Zweite Zeile"}));

    reader.MoveTo(0); // AAA: 40 everywhere, 1970-01-01
    EXPECT_EQ(reader.GetFloat(1), 40.0);
    EXPECT_EQ(reader.GetInteger(3), 40);
    EXPECT_EQ(reader.GetString(5), "40.000000");
    EXPECT_EQ(reader.GetDateTime(6), 25569.0);
    EXPECT_TRUE(reader.IsNull(10)); // logical left blank
    EXPECT_TRUE(reader.IsNull(9));  // no memo

    reader.MoveTo(1); // blanks are not zeros
    EXPECT_TRUE(reader.IsNull(2));
    EXPECT_TRUE(reader.IsNull(3));
    EXPECT_TRUE(reader.IsNull(5));
    EXPECT_TRUE(reader.IsNull(6));
    EXPECT_FALSE(reader.IsNull(10));
    EXPECT_FALSE(reader.GetBoolean(10));

    reader.MoveTo(2); // the memo lives in a shared blob block
    EXPECT_EQ(reader.GetBlob(9), "Dies ist eine Memo im 'F\xfcnften Datensat'");
    EXPECT_EQ(reader.GetString(5), "13.123457");
    EXPECT_DOUBLE_EQ(reader.GetDateTime(7), 4212000 / 86400000.0); // 01:10:12

    reader.MoveTo(3); // zeros are not blanks
    EXPECT_FALSE(reader.IsNull(1));
    EXPECT_EQ(reader.GetFloat(1), 0.0);
    EXPECT_FALSE(reader.IsNull(3));

    reader.MoveTo(4);
    EXPECT_EQ(reader.GetInteger(3), -40);
    EXPECT_EQ(reader.GetString(5), "-40.000000");
    EXPECT_TRUE(reader.GetBoolean(10));
    EXPECT_EQ(reader.GetInteger(11), 2);
}

TEST(Reader, BiolifeBlobs) {
    PDX_REQUIRE_SAMPLES();
    const auto db = ParadoxSamples() / "biolife.db";
    TTableReader reader(db);
    EXPECT_EQ(reader.Header().Level(), 4);
    EXPECT_EQ(reader.Header().CodePage, 437);
    EXPECT_EQ(reader.RecordCount(), 28);
    int pictures = 0;
    for (reader.First(); !reader.Eof(); reader.Next()) {
        std::string picture = reader.GetBlob(7);
        ASSERT_GE(picture.size(), 2u);
        EXPECT_EQ(picture.substr(0, 2), "BM");
        ++pictures;
    }
    EXPECT_EQ(pictures, 28);
    reader.MoveTo(0);
    EXPECT_EQ(reader.GetBlob(6).substr(0, 20), "Also known as the bi");
    EXPECT_GT(pdxtest::CheckBlobs(db), 28);
}

TEST(Reader, MissingFileAndFolderAreOsErrors) {
    TScratchDir dir;
    try {
        TTableReader reader(dir / "NOPE.DB");
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), errNoSuchFile);
    }
    try {
        TTableReader reader(dir / "nofolder" / "NOPE.DB");
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), errNoSuchPath);
    }
}

namespace {

std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Pieces of one to 97 bytes (and every seventh empty), more than one call
// takes, and the bytes they make one after another.
std::vector<iovec> Pieces(std::string& bytes, std::size_t count) {
    bytes.clear();
    for (std::size_t i = 0; i < count; ++i)
        bytes.append(i % 7 == 0 ? 0 : 1 + i % 97, static_cast<char>('a' + i % 26));
    std::vector<iovec> pieces;
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t size = i % 7 == 0 ? 0 : 1 + i % 97;
        pieces.push_back({bytes.data() + at, size});
        at += size;
    }
    return pieces;
}

} // namespace

// Pieces written at once land one after another from the offset asked for,
// however many the system takes in a call.
TEST(RawFile, PiecesWrittenAtOnceFollowOneAnother) {
    TScratchDir dir;
    const std::filesystem::path file = dir / "PIECES";
    std::string bytes;
    const std::vector<iovec> pieces = Pieces(bytes, 3 * IOV_MAX + 5);
    {
        std::ofstream(file) << "head";
        TRawFile raw(file, true);
        raw.WriteAt(4, pieces);
    }
    EXPECT_TRUE(FileBytes(file) == "head" + bytes);
}

// A write the disk takes only in part (here a file size limit) raises the
// write error; the bytes it did take are those given.
TEST(RawFile, AWriteCutShortRaises) {
    TScratchDir dir;
    const std::filesystem::path file = dir / "CUT";
    std::string bytes;
    const std::vector<iovec> pieces = Pieces(bytes, 600);
    ASSERT_GT(bytes.size(), 20000u);
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10000, 10000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(3);
        try {
            std::ofstream(file).put('x');
            TRawFile raw(file, true);
            raw.WriteAt(0, pieces);
        } catch (const EDBEngineError& e) {
            _exit(e.ErrorCode() == 0x2402 ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(FileBytes(file) == bytes.substr(0, 10000));
}
