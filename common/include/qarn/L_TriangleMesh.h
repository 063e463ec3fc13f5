// TTriangleMesh: a shared mesh of triangles over a point container of its own.
// A triangle holds the numbers of its three corner points, kept in fixed
// blocks of 65536 triangles.
#pragma once

#include "qarn/DataPoint.h"
#include "qarn/L_ReadWriteFactory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qarn {

class TTriangleMesh {
public:
    static constexpr std::int32_t kBlockCount = 65536;

    // No points and no triangles, with one reference.
    TTriangleMesh();
    TTriangleMesh(const TTriangleMesh&) = delete;
    TTriangleMesh& operator=(const TTriangleMesh&) = delete;

    // Drops one reference; the last one frees the mesh and its points.
    virtual void Release();
    // With shared, this mesh with one more reference; otherwise a Clone.
    virtual TTriangleMesh* Share(bool shared);
    // An independent deep copy.
    virtual TTriangleMesh* Clone() const;

    TDataPointContainer& Points() { return *points_; }
    const TDataPointContainer& Points() const { return *points_; }

    // Raises plat::Exception when a corner is not a point of the mesh.
    void AddTriangle(std::int32_t p1, std::int32_t p2, std::int32_t p3);
    // Raises EStringListError for an index out of range.
    void GetTriangle(std::int32_t index, std::int32_t& p1, std::int32_t& p2,
                     std::int32_t& p3) const;
    std::int32_t Count() const { return count_; }
    // Removes every triangle and every point.
    void Clear();

    // Replaces the mesh by a "TRIM0100" block; on a failure the mesh keeps
    // what was read before it.
    void ReadFrom(IReader& reader);
    void WriteTo(IWriter& writer) const;

protected:
    virtual ~TTriangleMesh();

private:
    using TTriangle = std::array<std::int32_t, 3>;

    TDataPointContainer* points_;
    std::vector<std::unique_ptr<TTriangle[]>> blocks_;
    std::int32_t count_ = 0;
    int references_ = 1;
};

} // namespace qarn
