#include "qarn/L_ReadWriteFactory.h"

#include "qarn/BinReader.h"
#include "qarn/BinWriter.h"

namespace qarn {

std::shared_ptr<IWriter> TWriterFactory::CreateWriter(plat::TStream& stream) {
    return std::make_shared<TBinWriter>(stream);
}

std::shared_ptr<IWriter> TWriterFactory::CreateWriter(std::unique_ptr<plat::TStream> stream) {
    return std::make_shared<TBinWriter>(std::move(stream));
}

std::shared_ptr<IReader> TReaderFactory::CreateReader(plat::TStream& stream) {
    return std::make_shared<TBinReader>(stream);
}

std::shared_ptr<IReader> TReaderFactory::CreateReader(std::unique_ptr<plat::TStream> stream) {
    return std::make_shared<TBinReader>(std::move(stream));
}

} // namespace qarn
