#include "qarn/DataPoint.h"

#include "qarn/SafeClass.h"

namespace qarn {

void TDataPointContainer::Release() {
    if (--references_ == 0)
        delete this;
}

TDataPointContainer* TDataPointContainer::Share(bool shared) {
    if (!shared)
        return Clone();
    ++references_;
    return this;
}

void TDataPointContainer::Add(const TDataPoint& point) {
    if (count_ % kBlockCount == 0)
        blocks_.push_back(std::make_unique<TDataPoint[]>(kBlockCount));
    blocks_[count_ / kBlockCount][count_ % kBlockCount] = point;
    ++count_;
}

const TDataPoint& TDataPointContainer::GetPoint(std::int32_t index) const {
    if (index < 0 || index >= count_)
        RaiseListIndexError(index);
    return blocks_[index / kBlockCount][index % kBlockCount];
}

void TDataPointContainer::Clear() {
    blocks_.clear();
    count_ = 0;
}

TDataPointContainer* TDataPointContainer::Clone() const {
    auto* copy = new TDataPointContainer;
    for (std::int32_t i = 0; i < count_; ++i)
        copy->Add(GetPoint(i));
    return copy;
}

void TDataPointContainer::ReadFrom(IReader& reader) {
    Clear();
    std::string tag;
    reader.BeginBlock(tag, "DataPointContainer");
    if (tag != "DPC0100")
        throw plat::Exception("Header Mismatch DataPointContainer " + tag);
    std::int32_t count = 0;
    reader.ReadInteger(count, "NrPoints");
    for (std::int32_t i = 0; i < count; ++i) {
        TDataPoint point;
        reader.ReadInteger(point.X, "X");
        reader.ReadInteger(point.Y, "Y");
        reader.ReadInteger(point.V, "V");
        Add(point);
    }
    reader.EndBlock();
}

void TDataPointContainer::WriteTo(IWriter& writer) const {
    writer.BeginBlock("DPC0100", "DataPointContainer");
    writer.WriteInteger(count_, "NrPoints");
    for (std::int32_t i = 0; i < count_; ++i) {
        const TDataPoint& point = GetPoint(i);
        writer.WriteInteger(point.X, "X");
        writer.WriteInteger(point.Y, "Y");
        writer.WriteInteger(point.V, "V");
    }
    writer.EndBlock();
}

} // namespace qarn
