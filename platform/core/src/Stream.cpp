#include "plat/Stream.h"

#include "plat/DeferredSync.h"
#include "plat/Exceptions.h"
#include "plat/FailedWrites.h"
#include "plat/FileFaults.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

std::int64_t TStream::GetSize() {
    const std::int64_t position = Seek(0, SeekOrigin::Current);
    const std::int64_t size = Seek(0, SeekOrigin::End);
    Seek(position, SeekOrigin::Beginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 20)));
    std::int64_t copied = 0;
    while (copied < count) {
        const std::int64_t n = std::min<std::int64_t>(count - copied, chunk.size());
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        copied += n;
    }
    return copied;
}

bool ModeWrites(std::uint32_t mode) {
    if (mode == fmCreate)
        return true;
    const std::uint32_t access = mode & 0x3;
    return access == fmOpenWrite || access == fmOpenReadWrite;
}

// ---------------------------------------------------------------------------

TFileStream::TFileStream(const std::filesystem::path& fileName, std::uint32_t mode)
    : fileName_(fileName) {
    if (mode == fmCreate) {
        fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw EFCreateError("Cannot create file \"" + fileName.string() + "\". " +
                                std::strerror(errno));
        return;
    }
    int flags = O_CLOEXEC;
    switch (mode & 0x3) {
    case fmOpenWrite:
        flags |= O_WRONLY;
        break;
    case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    fd_ = ::open(fileName.c_str(), flags);
    if (fd_ < 0)
        throw EFOpenError("Cannot open file \"" + fileName.string() + "\". " +
                          std::strerror(errno));
}

TFileStream::TFileStream(const std::filesystem::path& fileName, int fd)
    : fileName_(fileName), fd_(fd) {}

TFileStream::~TFileStream() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    auto* out = static_cast<char*>(buffer);
    std::int64_t total = 0;
    while (total < count) {
        const ssize_t n = ::read(fd_, out + total, static_cast<std::size_t>(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    return total;
}

void TFileStream::ReadBufferAt(std::int64_t position, void* buffer, std::int64_t count) {
    auto* out = static_cast<char*>(buffer);
    std::int64_t total = 0;
    while (total < count) {
        const ssize_t n = ::pread(fd_, out + total, static_cast<std::size_t>(count - total),
                                  static_cast<off_t>(position + total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EReadError("Stream read error");
        total += n;
    }
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    const auto* in = static_cast<const char*>(buffer);
    std::int64_t total = 0;
    while (total < count) {
        if (InjectedFileFault(TFileStep::Write, fileName_) != 0) {
            NoteFailedWrite(fileName_, errno);
            break;
        }
        std::size_t asked = static_cast<std::size_t>(count - total);
        if (asked > 1 && InjectedFileFault(TFileStep::ShortWrite, fileName_) != 0)
            asked /= 2;
        const ssize_t n = ::write(fd_, in + total, asked);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            NoteFailedWrite(fileName_, n < 0 ? errno : ENOSPC);
            break;
        }
        total += n;
    }
    return total;
}

std::int64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
    const int whence = origin == SeekOrigin::Beginning ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    const off_t result = ::lseek(fd_, offset, whence);
    return result < 0 ? -1 : result;
}

void TFileStream::SetSize(std::int64_t size) {
    if (::ftruncate(fd_, size) != 0) {
        NoteFailedWrite(fileName_, errno);
        throw EWriteError("Cannot set size of \"" + fileName_.string() + "\". " +
                          std::strerror(errno));
    }
    if (GetPosition() > size)
        Seek(size, SeekOrigin::Beginning);
}

std::int64_t TFileStream::GetSize() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return TStream::GetSize();
    return st.st_size;
}

void TFileStream::Flush() {
    if (DeferFileSync(fd_, fileName_))
        return;
    if (::fsync(fd_) != 0) {
        NoteFailedWrite(fileName_, errno);
        throw EWriteError("Cannot flush \"" + fileName_.string() + "\". " + std::strerror(errno));
    }
}

// ---------------------------------------------------------------------------

namespace {

// Where a seek by offset from origin lands for a stream at position; a
// stream has no position before its start.
std::int64_t SeekTarget(TStream& stream, std::int64_t position, std::int64_t offset,
                        SeekOrigin origin) {
    switch (origin) {
    case SeekOrigin::Beginning:
        position = offset;
        break;
    case SeekOrigin::Current:
        position += offset;
        break;
    case SeekOrigin::End:
        position = stream.GetSize() + offset;
        break;
    }
    return std::max<std::int64_t>(0, position);
}

} // namespace

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    const std::int64_t available = GetSize() - position_;
    const std::int64_t n = std::max<std::int64_t>(0, std::min(count, available));
    if (n > 0)
        std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0)
        return 0;
    // Writing at the end appends, without first filling the new room with zeros.
    if (position_ == GetSize()) {
        data_.append(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
        position_ += count;
        return count;
    }
    const auto end = static_cast<std::size_t>(position_ + count);
    if (end > data_.size())
        data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
    position_ = SeekTarget(*this, position_, offset, origin);
    return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
    data_.resize(static_cast<std::size_t>(size));
    position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::filesystem::path& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::filesystem::path& fileName) {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const std::int64_t size = source.GetSize();
    data_.resize(static_cast<std::size_t>(size));
    source.ReadBuffer(data_.data(), size);
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& target) {
    target.WriteBuffer(data_.data(), GetSize());
}

// ---------------------------------------------------------------------------

TBufferedStream::TBufferedStream(std::unique_ptr<TStream> inner, std::size_t bufferSize)
    : inner_(std::move(inner)), buffer_(std::max<std::size_t>(bufferSize, 512)) {
    position_ = inner_->GetPosition();
    bufferStart_ = position_;
}

TBufferedStream::~TBufferedStream() {
    try {
        Flush();
    } catch (...) {
        // A destructor cannot report; callers that care call Flush first.
    }
}

void TBufferedStream::Flush() {
    if (dirtyEnd_ > dirtyBegin_) {
        inner_->Seek(bufferStart_ + static_cast<std::int64_t>(dirtyBegin_), SeekOrigin::Beginning);
        inner_->WriteBuffer(buffer_.data() + dirtyBegin_,
                            static_cast<std::int64_t>(dirtyEnd_ - dirtyBegin_));
    }
    dirtyBegin_ = dirtyEnd_ = 0;
}

void TBufferedStream::FillAt(std::int64_t position) {
    Flush();
    bufferStart_ = position;
    inner_->Seek(position, SeekOrigin::Beginning);
    bufferLength_ = static_cast<std::size_t>(
        std::max<std::int64_t>(0, inner_->Read(buffer_.data(), buffer_.size())));
}

std::int64_t TBufferedStream::Read(void* buffer, std::int64_t count) {
    auto* out = static_cast<char*>(buffer);
    std::int64_t total = 0;
    while (total < count) {
        std::int64_t offset = position_ - bufferStart_;
        if (offset < 0 || offset >= static_cast<std::int64_t>(bufferLength_)) {
            FillAt(position_);
            offset = 0;
            if (bufferLength_ == 0)
                break;
        }
        const std::int64_t n =
            std::min<std::int64_t>(count - total, bufferLength_ - static_cast<std::size_t>(offset));
        std::memcpy(out + total, buffer_.data() + offset, static_cast<std::size_t>(n));
        total += n;
        position_ += n;
    }
    return total;
}

std::int64_t TBufferedStream::Write(const void* buffer, std::int64_t count) {
    const auto* in = static_cast<const char*>(buffer);
    std::int64_t total = 0;
    while (total < count) {
        std::int64_t offset = position_ - bufferStart_;
        // Writing may extend the valid bytes of the buffer, but only contiguously.
        if (offset < 0 || offset > static_cast<std::int64_t>(bufferLength_) ||
            offset >= static_cast<std::int64_t>(buffer_.size())) {
            FillAt(position_);
            offset = 0;
        }
        const std::int64_t n = std::min<std::int64_t>(
            count - total, buffer_.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer_.data() + offset, in + total, static_cast<std::size_t>(n));
        const auto begin = static_cast<std::size_t>(offset);
        const auto end = static_cast<std::size_t>(offset + n);
        if (dirtyEnd_ == dirtyBegin_) {
            dirtyBegin_ = begin;
            dirtyEnd_ = end;
        } else {
            dirtyBegin_ = std::min(dirtyBegin_, begin);
            dirtyEnd_ = std::max(dirtyEnd_, end);
        }
        bufferLength_ = std::max(bufferLength_, end);
        total += n;
        position_ += n;
        if (size_ >= 0)
            size_ = std::max(size_, position_);
    }
    return total;
}

std::int64_t TBufferedStream::GetSize() {
    if (size_ < 0)
        size_ = inner_->GetSize();
    return std::max(size_, bufferStart_ + static_cast<std::int64_t>(bufferLength_));
}

std::int64_t TBufferedStream::Seek(std::int64_t offset, SeekOrigin origin) {
    position_ = SeekTarget(*this, position_, offset, origin);
    return position_;
}

void TBufferedStream::SetSize(std::int64_t size) {
    Flush();
    inner_->SetSize(size);
    size_ = size;
    bufferLength_ = 0;
    bufferStart_ = std::min(bufferStart_, size);
    position_ = std::min(position_, size);
}

} // namespace plat
