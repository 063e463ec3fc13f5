#include "plat/Exceptions.h"
#include "qarn/L_BinStreamer.h"
#include <LeBytes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace qarn;

namespace {

// A stream of Prefix followed by Zeros zero bytes, without holding the zeros;
// writes are counted and dropped. Writes beyond WriteLimit bytes are refused.
class TSyntheticStream : public plat::TStream {
public:
    TSyntheticStream(std::string prefix, std::int64_t zeros, std::int64_t writeLimit = INT64_MAX)
        : prefix_(std::move(prefix)), size_(static_cast<std::int64_t>(prefix_.size()) + zeros),
          writeLimit_(writeLimit) {}

    std::int64_t Read(void* buffer, std::int64_t count) override {
        const std::int64_t n = std::clamp<std::int64_t>(size_ - position_, 0, count);
        auto* out = static_cast<char*>(buffer);
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t at = position_ + i;
            out[i] = at < static_cast<std::int64_t>(prefix_.size()) ? prefix_[at] : 0;
        }
        position_ += n;
        return n;
    }
    std::int64_t Write(const void*, std::int64_t count) override {
        const std::int64_t n = std::clamp<std::int64_t>(writeLimit_ - position_, 0, count);
        position_ += n;
        size_ = std::max(size_, position_);
        return n;
    }
    std::int64_t Seek(std::int64_t offset, plat::SeekOrigin origin) override {
        if (origin == plat::SeekOrigin::Current)
            offset += position_;
        else if (origin == plat::SeekOrigin::End)
            offset += size_;
        position_ = offset;
        return position_;
    }
    void SetSize(std::int64_t size) override { size_ = size; }

private:
    std::string prefix_;
    std::int64_t size_;
    std::int64_t writeLimit_;
    std::int64_t position_ = 0;
};

} // namespace

TEST(BinStreamer, ByteExactEncodings) {
    plat::TMemoryStream stream;
    TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    EXPECT_FALSE(streamer.WriteInteger(-2));
    EXPECT_FALSE(streamer.WriteDouble(1.0));
    EXPECT_FALSE(streamer.WriteByte(0xAB));
    EXPECT_FALSE(streamer.WriteString("AB"));
    EXPECT_FALSE(streamer.WriteString(""));
    plat::TMemoryStream blob(std::string("xyz"));
    blob.SetPosition(2);
    streamer.WriteBlob(blob);
    EXPECT_EQ(blob.GetPosition(), 3);
    plat::TMemoryStream emptyBlob;
    streamer.WriteBlob(emptyBlob);
    EXPECT_FALSE(streamer.WriteSeparator());

    const std::string expected = std::string("\xFE\xFF\xFF\xFF", 4) +
                                 std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8) + "\xAB" +
                                 std::string("\x02\x00\x00\x00"
                                             "AB",
                                             6) +
                                 std::string(4, '\0') +
                                 std::string("\x03\x00\x00\x00"
                                             "xyz",
                                             7) +
                                 std::string(4, '\0') + "\r\n";
    EXPECT_EQ(stream.Bytes(), expected);

    stream.SetPosition(0);
    streamer.SetStream(&stream);
    EXPECT_EQ(streamer.ReadInteger(), -2);
    EXPECT_EQ(streamer.ReadDouble(), 1.0);
    EXPECT_EQ(streamer.ReadByte(), 0xAB);
    std::string text;
    EXPECT_FALSE(streamer.ReadString(text));
    EXPECT_EQ(text, "AB");
    EXPECT_FALSE(streamer.ReadString(text));
    EXPECT_EQ(text, "");
    auto readBlob = streamer.ReadBlob();
    EXPECT_EQ(readBlob->Bytes(), "xyz");
    EXPECT_EQ(readBlob->GetPosition(), 3);
    EXPECT_EQ(streamer.ReadBlob()->GetSize(), 0);
    EXPECT_TRUE(streamer.ReadSeparator());
    EXPECT_FALSE(streamer.Error());
}

TEST(BinStreamer, StringLengthLimits) {
    struct Case {
        std::int32_t Length;
        bool Error;
    };
    for (const Case c : {Case{5000, false}, Case{5001, true}, Case{-1, true}}) {
        SCOPED_TRACE(c.Length);
        plat::TMemoryStream stream(Le32(c.Length) + std::string(5001, 'q'));
        TBinaryStreamer streamer;
        streamer.SetStream(&stream);
        std::string text = "old";
        EXPECT_EQ(streamer.ReadString(text), c.Error);
        EXPECT_EQ(text.size(), c.Error ? 0u : 5000u);
        EXPECT_EQ(stream.GetPosition(), c.Error ? 4 : 5004);
    }

    // The writer refuses what the reader could never read back.
    plat::TMemoryStream target;
    TBinaryStreamer writer;
    writer.SetStream(&target);
    EXPECT_FALSE(writer.WriteString(std::string(5000, 'a')));
    EXPECT_EQ(target.GetSize(), 5004);
    EXPECT_TRUE(writer.WriteString(std::string(5001, 'a')));
    EXPECT_EQ(target.GetSize(), 5004);
    EXPECT_TRUE(writer.Error());
}

TEST(BinStreamer, BlobSizeLimitOnWriting) {
    TSyntheticStream target("", 0);
    TBinaryStreamer streamer;
    streamer.SetStream(&target);

    TSyntheticStream largest("", TBinaryStreamer::kMaxBlobSize);
    streamer.WriteBlob(largest);
    EXPECT_EQ(target.GetPosition(), 4 + TBinaryStreamer::kMaxBlobSize);

    TSyntheticStream tooLarge("", TBinaryStreamer::kMaxBlobSize + 1);
    try {
        streamer.WriteBlob(tooLarge);
        FAIL() << "no exception";
    } catch (const plat::EStreamError& e) {
        EXPECT_STREQ(e.what(), "TBinaryStreamer.WriteBlob - Blob too large to stream");
    }
    EXPECT_EQ(target.GetPosition(), 4 + TBinaryStreamer::kMaxBlobSize);
    EXPECT_FALSE(streamer.Error());
}

TEST(BinStreamer, BlobSizeLimitsOnReading) {
    {
        TSyntheticStream source(Le32(50'000'000), 50'000'000);
        TBinaryStreamer streamer;
        streamer.SetStream(&source);
        EXPECT_EQ(streamer.ReadBlob()->GetSize(), 50'000'000);
        EXPECT_FALSE(streamer.Error());
    }
    struct Case {
        std::int32_t Size;
        std::int64_t Available;
    };
    for (const Case c : {Case{50'000'001, 50'000'001}, Case{-1, 10}, Case{11, 10}}) {
        SCOPED_TRACE(c.Size);
        TSyntheticStream source(Le32(c.Size), c.Available);
        TBinaryStreamer streamer;
        streamer.SetStream(&source);
        EXPECT_EQ(streamer.ReadBlob()->GetSize(), 0);
        EXPECT_TRUE(streamer.Error());
        // The blob's bytes are left where they are.
        EXPECT_EQ(source.GetPosition(), 4);
    }
}

TEST(BinStreamer, ReadsAfterAFailureAnswerZeroWithoutMoving) {
    plat::TMemoryStream stream(std::string("\x01\x02\r\n\r\nAAAAAAAAAAAA", 18));
    TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    stream.SetPosition(16);
    EXPECT_EQ(streamer.ReadInteger(), 0); // two bytes short
    EXPECT_TRUE(streamer.Error());
    stream.SetPosition(0);
    EXPECT_EQ(streamer.ReadInteger(), 0);
    EXPECT_EQ(streamer.ReadDouble(), 0.0);
    EXPECT_EQ(streamer.ReadByte(), 0);
    std::string text = "old";
    EXPECT_TRUE(streamer.ReadString(text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(streamer.ReadBlob()->GetSize(), 0);
    EXPECT_EQ(stream.GetPosition(), 0);
    // The separator still consumes its two bytes but cannot succeed.
    stream.SetPosition(2);
    EXPECT_FALSE(streamer.ReadSeparator());
    EXPECT_EQ(stream.GetPosition(), 4);
    EXPECT_TRUE(streamer.Error());

    // SetStream starts afresh.
    streamer.SetStream(&stream);
    EXPECT_TRUE(streamer.ReadSeparator());
}

TEST(BinStreamer, SeparatorChecks) {
    struct Case {
        std::string Bytes;
        bool Ok;
    };
    for (const Case& c : {Case{"\r\n", true}, Case{"\n\r", false}, Case{"\r", false}}) {
        plat::TMemoryStream stream(c.Bytes);
        TBinaryStreamer streamer;
        streamer.SetStream(&stream);
        EXPECT_EQ(streamer.ReadSeparator(), c.Ok);
        EXPECT_FALSE(streamer.Error());
    }
}

TEST(BinStreamer, ShortWritesSetTheStickyError) {
    // Room for 7 bytes: the integer fits, the string's text and separator do not.
    TSyntheticStream target("", 0, 7);
    TBinaryStreamer streamer;
    streamer.SetStream(&target);
    EXPECT_FALSE(streamer.WriteInteger(1));
    EXPECT_TRUE(streamer.WriteString("ABCD"));
    EXPECT_TRUE(streamer.WriteByte(1));

    TSyntheticStream full("", 0, 1);
    streamer.SetStream(&full);
    EXPECT_TRUE(streamer.WriteSeparator());
    EXPECT_TRUE(streamer.Error());
}
