#include "plat/Stream.h"

#include "plat/Exceptions.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace plat;

TEST(MemoryStream, WritesReadsAndSeeks) {
    TMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.GetSize(), 6);
    s.SetPosition(2);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 4);
    EXPECT_STREQ(buf, "cdef");
    EXPECT_EQ(s.Read(buf, 1), 0);
    s.Seek(-1, SeekOrigin::End);
    s.WriteBuffer("XY", 2);
    EXPECT_EQ(s.Bytes(), "abcdeXY");
    EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
}

// Each test's files are in a folder of its own, removed when the test ends
// (a folder kept until the program's exit stays behind when it is killed).
TEST(FileStream, MissingFileRaisesOpenError) {
    const TScratchDir dir("zt-stream");
    EXPECT_THROW(TFileStream(dir / "absent.bin", fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream("/nonexistent-dir/x.bin", fmCreate), EFCreateError);
}

TEST(FileStream, CopyFromWholeSource) {
    TMemoryStream source("0123456789");
    source.SetPosition(7);
    const TScratchDir dir("zt-stream");
    const fs::path name = dir / "copy.bin";
    {
        TFileStream file(name, fmCreate);
        EXPECT_EQ(file.CopyFrom(source, 0), 10);
    }
    TMemoryStream back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.Bytes(), "0123456789");
}

// Block writers write a size placeholder, the block, then seek back and patch it.
TEST(BufferedStream, SeekBackAndPatchAcrossBufferBoundaries) {
    const TScratchDir dir("zt-stream");
    const fs::path name = dir / "buffered.bin";
    std::string expected;
    {
        TBufferedStream s(std::make_unique<TFileStream>(name, fmCreate), 512);
        for (int block = 0; block < 50; ++block) {
            const std::int64_t sizeAt = s.GetPosition();
            const std::uint32_t placeholder = 0;
            s.WriteBuffer(&placeholder, 4);
            const std::string body(37 * block % 700, static_cast<char>('a' + block % 26));
            s.WriteBuffer(body.data(), static_cast<std::int64_t>(body.size()));
            const std::int64_t end = s.GetPosition();
            s.SetPosition(sizeAt);
            const auto size = static_cast<std::uint32_t>(body.size());
            s.WriteBuffer(&size, 4);
            s.SetPosition(end);
            expected.append(reinterpret_cast<const char*>(&size), 4).append(body);
        }
        EXPECT_EQ(s.GetSize(), static_cast<std::int64_t>(expected.size()));
        // Reading back through the same buffered stream sees the patched bytes.
        s.SetPosition(0);
        std::string readBack(expected.size(), '\0');
        s.ReadBuffer(readBack.data(), static_cast<std::int64_t>(readBack.size()));
        EXPECT_EQ(readBack, expected);
    }
    TMemoryStream onDisk;
    onDisk.LoadFromFile(name);
    EXPECT_EQ(onDisk.Bytes(), expected);
}
