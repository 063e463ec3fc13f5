// Structured binary data: IWriter puts values and nested, size-checked blocks
// on a stream and IReader reads them back, checking at every step that the
// data stays inside its block. Values carry a name at the call site that is not
// stored: a reader asks for the values in the order they were written.
//
// Block: a tag string, a 32-bit size of the content after the size field
// (nested blocks included), then the content. Strings, string lists, streams
// and blobs are prefixed with a 32-bit length or count; all numbers are
// little-endian. Readers and writers are shared: the last reference frees them
// (and the stream, when they own it).
#pragma once

#include "plat/Stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qarn {

class IWriter {
public:
    virtual ~IWriter() = default;
    virtual void WriteHeader(const std::string& tag) = 0;
    // Writes tag and a size placeholder that EndBlock fills.
    virtual void BeginBlock(const std::string& tag, const std::string& name) = 0;
    virtual void EndBlock() = 0;
    virtual void WriteString(const std::string& value, const std::string& name) = 0;
    virtual void WriteInteger(std::int32_t value, const std::string& name) = 0;
    virtual void Write8A(double value, const std::string& name) = 0;
    virtual void Write8B(std::int64_t value, const std::string& name) = 0;
    virtual void WriteBoolean(bool value, const std::string& name) = 0;
    virtual void WriteStrings(const std::vector<std::string>& list, const std::string& name) = 0;
    // The whole of stream, from its start.
    virtual void WriteStream(plat::TStream& stream, const std::string& name) = 0;
    virtual void WriteBlob(const void* buffer, std::int32_t size, const std::string& name) = 0;
};

// Every read raises ERWBlockSizeMismatch when the data would leave its block
// and ERWFileTruncated when a block claims more than the stream holds.
class IReader {
public:
    virtual ~IReader() = default;
    virtual void ReadHeader(std::string& tag) = 0;
    virtual void BeginBlock(std::string& tag, const std::string& name) = 0;
    // The block must have been read exactly to its end.
    virtual void EndBlock() = 0;
    // Passes over the rest of the innermost block and closes it.
    virtual void SkipBlock() = 0;
    // The next string, without moving on; name becomes empty.
    virtual void PeekString(std::string& value, std::string& name) = 0;
    virtual bool AtBlockEnd() = 0;
    virtual void ReadString(std::string& value, const std::string& name) = 0;
    virtual void ReadInteger(std::int32_t& value, const std::string& name) = 0;
    virtual void Read8A(double& value, const std::string& name) = 0;
    virtual void Read8B(std::int64_t& value, const std::string& name) = 0;
    virtual void ReadBoolean(bool& value, const std::string& name) = 0;
    virtual void ReadStrings(std::vector<std::string>& list, const std::string& name) = 0;
    // Replaces stream's content and leaves it at position 0.
    virtual void ReadStream(plat::TStream& stream, const std::string& name) = 0;
    // Raises ERWBlobSizeMismatch, reading nothing, when the stored size is not size.
    virtual void ReadBlob(void* buffer, std::int32_t size, const std::string& name) = 0;
};

class TWriterFactory {
public:
    // A writer on a stream that stays the caller's, from its current position.
    static std::shared_ptr<IWriter> CreateWriter(plat::TStream& stream);
    // A writer that owns the stream and starts at its position 0.
    static std::shared_ptr<IWriter> CreateWriter(std::unique_ptr<plat::TStream> stream);
};

class TReaderFactory {
public:
    // A reader on a stream that stays the caller's, from its current position.
    static std::shared_ptr<IReader> CreateReader(plat::TStream& stream);
    // A reader that owns the stream and starts at its position 0.
    static std::shared_ptr<IReader> CreateReader(std::unique_ptr<plat::TStream> stream);
};

} // namespace qarn
