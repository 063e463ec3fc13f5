// Byte streams: an abstract stream with counted reads and writes, and the
// file, memory and buffered file streams built on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace plat {

enum class SeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; answers how many arrived (0 at the end).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes up to count bytes; answers how many were written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Moves the position; answers the new position.
    virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
    virtual void SetSize(std::int64_t size) = 0;

    virtual std::int64_t GetSize();
    std::int64_t GetPosition() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(std::int64_t position) { Seek(position, SeekOrigin::Beginning); }

    // Read or write exactly count bytes, raising EReadError/EWriteError otherwise.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies count bytes from source's position; count 0 copies all of source
    // from its beginning. Answers the number of bytes copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// Open modes as the system's code passes them: fmCreate, or an access value
// (read, write, read/write) with share flags that our locks stand in for.
enum FileMode : std::uint32_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFFFF,
};

// True when mode asks for write access (fmCreate, or access value 1 or 2).
bool ModeWrites(std::uint32_t mode);

class TFileStream : public TStream {
public:
    // Opens or creates the file; raises EFOpenError / EFCreateError.
    TFileStream(const std::filesystem::path& fileName, std::uint32_t mode);
    // Takes over fd, a descriptor its caller opened on fileName, and closes it
    // when it goes: for an open the modes above cannot ask for.
    TFileStream(const std::filesystem::path& fileName, int fd);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    std::int64_t GetSize() override;
    // Reads exactly count bytes at position in one call, the file's position
    // left where it was; raises EReadError when the file ends before.
    void ReadBufferAt(std::int64_t position, void* buffer, std::int64_t count);

    // Forces written data to the disk (fsync), unless the file lies in a
    // folder whose syncs are deferred (DeferFileSync); raises EWriteError on
    // failure.
    void Flush();
    const std::filesystem::path& FileName() const { return fileName_; }
    int Handle() const { return fd_; }

private:
    std::filesystem::path fileName_;
    int fd_ = -1;
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    std::int64_t GetSize() override { return static_cast<std::int64_t>(data_.size()); }

    void Clear();
    const std::string& Bytes() const { return data_; }
    const char* Memory() const { return data_.data(); }
    void LoadFromFile(const std::filesystem::path& fileName);
    void SaveToFile(const std::filesystem::path& fileName);
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& target);

private:
    std::string data_;
    std::int64_t position_ = 0;
};

// A write-back buffer over another stream that it owns. Seeking back and
// patching earlier bytes works as on the stream beneath; the buffer is written
// out on Flush, on a seek outside it and on destruction.
class TBufferedStream : public TStream {
public:
    explicit TBufferedStream(std::unique_ptr<TStream> inner, std::size_t bufferSize = 64 * 1024);
    ~TBufferedStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    std::int64_t GetSize() override;

    // Writes out what is buffered; raises EWriteError when that fails.
    void Flush();
    TStream& Inner() { return *inner_; }

private:
    void FillAt(std::int64_t position);

    std::unique_ptr<TStream> inner_;
    std::vector<char> buffer_;
    std::int64_t bufferStart_ = 0; // stream offset of buffer_[0]
    std::size_t bufferLength_ = 0; // valid bytes in the buffer
    std::size_t dirtyEnd_ = 0;     // bytes [0, dirtyEnd_) may differ from the inner stream
    std::size_t dirtyBegin_ = 0;
    std::int64_t position_ = 0;
    std::int64_t size_ = -1; // cached size including buffered writes
};

} // namespace plat
