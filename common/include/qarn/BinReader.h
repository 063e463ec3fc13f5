// The binary implementation of IReader.
#pragma once

#include "qarn/L_ReadWriteFactory.h"

namespace qarn {

class TBinReader : public IReader {
public:
    explicit TBinReader(plat::TStream& stream);
    explicit TBinReader(std::unique_ptr<plat::TStream> stream);

    void ReadHeader(std::string& tag) override;
    void BeginBlock(std::string& tag, const std::string& name) override;
    void EndBlock() override;
    void SkipBlock() override;
    void PeekString(std::string& value, std::string& name) override;
    bool AtBlockEnd() override;
    void ReadString(std::string& value, const std::string& name) override;
    void ReadInteger(std::int32_t& value, const std::string& name) override;
    void Read8A(double& value, const std::string& name) override;
    void Read8B(std::int64_t& value, const std::string& name) override;
    void ReadBoolean(bool& value, const std::string& name) override;
    void ReadStrings(std::vector<std::string>& list, const std::string& name) override;
    void ReadStream(plat::TStream& stream, const std::string& name) override;
    void ReadBlob(void* buffer, std::int32_t size, const std::string& name) override;

private:
    // Raises ERWBlockSizeMismatch unless count bytes from here stay in the block.
    void CheckRoom(std::int64_t count);
    void Get(void* buffer, std::int64_t count);
    std::int32_t GetInteger();
    std::string GetString();

    std::unique_ptr<plat::TStream> owned_;
    plat::TStream& stream_;
    // End of every open block; the bottom entry is the stream's size when made.
    std::vector<std::int64_t> blockEnds_;
};

} // namespace qarn
