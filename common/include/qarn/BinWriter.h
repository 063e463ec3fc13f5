// The binary implementation of IWriter.
#pragma once

#include "qarn/L_ReadWriteFactory.h"

namespace qarn {

class TBinWriter : public IWriter {
public:
    explicit TBinWriter(plat::TStream& stream) : stream_(stream) {}
    explicit TBinWriter(std::unique_ptr<plat::TStream> stream);

    void WriteHeader(const std::string& tag) override;
    void BeginBlock(const std::string& tag, const std::string& name) override;
    void EndBlock() override;
    void WriteString(const std::string& value, const std::string& name) override;
    void WriteInteger(std::int32_t value, const std::string& name) override;
    void Write8A(double value, const std::string& name) override;
    void Write8B(std::int64_t value, const std::string& name) override;
    void WriteBoolean(bool value, const std::string& name) override;
    void WriteStrings(const std::vector<std::string>& list, const std::string& name) override;
    void WriteStream(plat::TStream& stream, const std::string& name) override;
    void WriteBlob(const void* buffer, std::int32_t size, const std::string& name) override;

private:
    void PutInteger(std::int32_t value);
    void PutString(const std::string& value);

    std::unique_ptr<plat::TStream> owned_;
    plat::TStream& stream_;
    std::vector<std::int64_t> blockStarts_; // where each open block's content starts
};

} // namespace qarn
