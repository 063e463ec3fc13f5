#include "qarn/L_BinStreamer.h"
#include "qarn/L_ReadWriteFactory.h"
#include "qarn/ReaderWriterConst.h"
#include <LargestAllocation.h>
#include <LeBytes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace qarn;

namespace {

std::shared_ptr<IReader> ReaderOver(const std::string& bytes) {
    return TReaderFactory::CreateReader(std::make_unique<plat::TMemoryStream>(bytes));
}

} // namespace

TEST(ReadWrite, BlockByteExample) {
    plat::TMemoryStream stream;
    auto writer = TWriterFactory::CreateWriter(stream);
    writer->BeginBlock("TRIM0100", "TriangleMesh");
    writer->WriteInteger(5, "Five");
    writer->EndBlock();
    EXPECT_EQ(stream.Bytes(), Str("TRIM0100") + Le32(4) + Le32(5));
}

TEST(ReadWrite, EveryValueKindRoundTrips) {
    plat::TMemoryStream stream;
    plat::TMemoryStream payload(std::string("pay\0load", 8));
    const char blob[3] = {'b', 'l', 'b'};
    {
        auto writer = TWriterFactory::CreateWriter(stream);
        writer->WriteHeader("Grnd0001");
        writer->BeginBlock("OUTER", "");
        writer->WriteString("text", "s");
        writer->WriteString("", "empty");
        writer->Write8A(2.5, "a");
        writer->Write8B(-7, "b");
        writer->WriteBoolean(true, "t");
        writer->WriteStrings({"x", "", "yz"}, "list");
        writer->BeginBlock("INNER", "");
        writer->WriteStream(payload, "stream");
        writer->EndBlock();
        writer->WriteBlob(blob, 3, "blob");
        writer->EndBlock();
    }
    const std::string inner = Str("INNER") + Le32(12) + Le32(8) + std::string("pay\0load", 8);
    const std::string content = Str("text") + Le32(0) + std::string("\0\0\0\0\0\0\x04\x40", 8) +
                                std::string("\xF9\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) + "\x01" +
                                Le32(3) + Str("x") + Le32(0) + Str("yz") + inner + Le32(3) + "blb";
    EXPECT_EQ(stream.Bytes(), Str("Grnd0001") + Str("OUTER") +
                                  Le32(static_cast<std::int32_t>(content.size())) + content);

    stream.SetPosition(0);
    auto reader = TReaderFactory::CreateReader(stream);
    std::string text;
    reader->ReadHeader(text);
    EXPECT_EQ(text, "Grnd0001");
    reader->BeginBlock(text, "");
    EXPECT_EQ(text, "OUTER");
    std::string name = "x";
    reader->PeekString(text, name);
    reader->PeekString(text, name);
    EXPECT_EQ(text, "text");
    EXPECT_EQ(name, "");
    reader->ReadString(text, "s");
    EXPECT_EQ(text, "text");
    reader->ReadString(text, "empty");
    EXPECT_EQ(text, "");
    double a = 0;
    std::int64_t b = 0;
    bool t = false;
    reader->Read8A(a, "a");
    reader->Read8B(b, "b");
    reader->ReadBoolean(t, "t");
    EXPECT_EQ(a, 2.5);
    EXPECT_EQ(b, -7);
    EXPECT_TRUE(t);
    std::vector<std::string> list = {"old"};
    reader->ReadStrings(list, "list");
    EXPECT_EQ(list, (std::vector<std::string>{"x", "", "yz"}));
    reader->BeginBlock(text, "");
    plat::TMemoryStream target(std::string("previous content"));
    reader->ReadStream(target, "stream");
    EXPECT_EQ(target.Bytes(), std::string("pay\0load", 8));
    EXPECT_EQ(target.GetPosition(), 0);
    EXPECT_TRUE(reader->AtBlockEnd());
    reader->EndBlock();
    char back[3] = {};
    reader->ReadBlob(back, 3, "blob");
    EXPECT_EQ(std::string(back, 3), "blb");
    reader->EndBlock();
}

TEST(ReadWrite, EmptyBlockAndSkippedRest) {
    auto reader = ReaderOver(Str("E") + Le32(0) + Str("B") + Le32(8) + Le32(1) + Le32(2) +
                             Str("C") + Le32(4) + Le32(3));
    std::string tag;
    reader->BeginBlock(tag, "");
    EXPECT_TRUE(reader->AtBlockEnd());
    reader->EndBlock();
    reader->BeginBlock(tag, "");
    std::int32_t value = 0;
    reader->ReadInteger(value, "");
    EXPECT_THROW(reader->EndBlock(), ERWBlockSizeMismatch);
    reader->SkipBlock();
    reader->BeginBlock(tag, "");
    EXPECT_EQ(tag, "C");
    reader->ReadInteger(value, "");
    EXPECT_EQ(value, 3);
    reader->EndBlock();
}

TEST(ReadWrite, ReadsStayInsideTheirBlock) {
    std::string tag;
    std::int32_t value = 0;
    // A block that claims more than the file holds fails at once.
    auto truncated = ReaderOver(Str("B") + Le32(9) + Le32(1));
    EXPECT_THROW(truncated->BeginBlock(tag, ""), ERWFileTruncated);

    // A value may not start at or run past the end of its block.
    auto pastEnd = ReaderOver(Str("B") + Le32(2) + Le32(1));
    pastEnd->BeginBlock(tag, "");
    EXPECT_THROW(pastEnd->ReadInteger(value, ""), ERWBlockSizeMismatch);

    auto longString = ReaderOver(Str("B") + Le32(6) + Le32(5) + "ab" + "cdef");
    longString->BeginBlock(tag, "");
    EXPECT_THROW(longString->ReadString(tag, ""), ERWBlockSizeMismatch);

    // A nested block may not reach past the block that holds it.
    auto nested = ReaderOver(Str("O") + Le32(9) + Str("I") + Le32(4) + Le32(7) + Le32(0));
    nested->BeginBlock(tag, "");
    EXPECT_THROW(nested->BeginBlock(tag, ""), ERWBlockSizeMismatch);

    // Outside every block the end is the stream's size.
    auto bare = ReaderOver(Le32(1) + "xy");
    bare->ReadInteger(value, "");
    EXPECT_THROW(bare->ReadInteger(value, ""), ERWBlockSizeMismatch);
}

TEST(ReadWrite, BlobSizeIsCheckedFirst) {
    auto reader = ReaderOver(Le32(12) + std::string(12, 'z'));
    char buffer[12] = {};
    EXPECT_THROW(reader->ReadBlob(buffer, 10, ""), ERWBlobSizeMismatch);
    EXPECT_EQ(buffer[0], 0);

    auto tooLong = ReaderOver(Le32(12) + std::string(4, 'z'));
    EXPECT_THROW(tooLong->ReadBlob(buffer, 12, ""), ERWBlockSizeMismatch);
}

TEST(ReadWrite, OwnedStreamsStartAtZeroAndBorrowedKeepTheirPosition) {
    auto owned = std::make_unique<plat::TMemoryStream>(Le32(1) + Le32(2));
    owned->SetPosition(4);
    auto reader = TReaderFactory::CreateReader(std::move(owned));
    std::int32_t value = 0;
    reader->ReadInteger(value, "");
    EXPECT_EQ(value, 1);

    plat::TMemoryStream borrowed(Le32(1) + Le32(2));
    borrowed.SetPosition(4);
    TReaderFactory::CreateReader(borrowed)->ReadInteger(value, "");
    EXPECT_EQ(value, 2);

    // A writer whose block stays open leaves 0 in its size field.
    plat::TMemoryStream stream;
    {
        auto writer = TWriterFactory::CreateWriter(stream);
        writer->BeginBlock("B", "");
        writer->WriteInteger(9, "");
    }
    EXPECT_EQ(stream.Bytes(), Str("B") + Le32(0) + Le32(9));
}

// A stored length or count is checked against the bytes left before anything
// is allocated for it: 14 bytes never ask for a gigabyte.
TEST(ReadWrite, LengthsAreCheckedBeforeAllocating) {
    const std::vector<std::pair<const char*, std::function<void(IReader&)>>> reads = {
        {"string",
         [](IReader& r) {
             std::string text;
             r.ReadString(text, "");
         }},
        {"header",
         [](IReader& r) {
             std::string tag;
             r.ReadHeader(tag);
         }},
        {"string list",
         [](IReader& r) {
             std::vector<std::string> list;
             r.ReadStrings(list, "");
         }},
    };
    for (const auto& [what, read] : reads) {
        SCOPED_TRACE(what);
        auto reader = ReaderOver(Le32(0x7FFFFFF0) + "ten bytes.");
        ztsupport::ResetLargestAllocation();
        EXPECT_THROW(read(*reader), ERWBlockSizeMismatch);
        EXPECT_LT(ztsupport::LargestAllocation(), 1000u);
    }
}

TEST(ReadWrite, StreamerStringLengthIsCheckedBeforeAllocating) {
    plat::TMemoryStream stream(Le32(TBinaryStreamer::kMaxStringLength) + "ten bytes.");
    TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    std::string text;
    ztsupport::ResetLargestAllocation();
    EXPECT_TRUE(streamer.ReadString(text));
    EXPECT_TRUE(text.empty());
    EXPECT_LT(ztsupport::LargestAllocation(), 1000u);
}
