// TDataPointContainer: a shared container of points (X, Y, V) kept in fixed
// blocks of 65536, so that adding never moves a stored point.
#pragma once

#include "qarn/L_ReadWriteFactory.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qarn {

struct TDataPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t V = 0;
};

class TDataPointContainer {
public:
    static constexpr std::int32_t kBlockCount = 65536;

    // Empty, with one reference.
    TDataPointContainer() = default;
    TDataPointContainer(const TDataPointContainer&) = delete;
    TDataPointContainer& operator=(const TDataPointContainer&) = delete;

    // Drops one reference; the last one frees the container.
    virtual void Release();
    // With shared, this container with one more reference; otherwise a Clone.
    virtual TDataPointContainer* Share(bool shared);

    void Add(const TDataPoint& point);
    // Raises EStringListError for an index out of range.
    const TDataPoint& GetPoint(std::int32_t index) const;
    std::int32_t Count() const { return count_; }
    void Clear();
    TDataPointContainer* Clone() const;

    // Replaces the points by those of a "DPC0100" block.
    void ReadFrom(IReader& reader);
    void WriteTo(IWriter& writer) const;

protected:
    virtual ~TDataPointContainer() = default;

private:
    std::vector<std::unique_ptr<TDataPoint[]>> blocks_;
    std::int32_t count_ = 0;
    int references_ = 1;
};

} // namespace qarn
