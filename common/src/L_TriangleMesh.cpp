#include "qarn/L_TriangleMesh.h"

#include "qarn/SafeClass.h"

namespace qarn {

TTriangleMesh::TTriangleMesh() : points_(new TDataPointContainer) {}

TTriangleMesh::~TTriangleMesh() {
    points_->Release();
}

void TTriangleMesh::Release() {
    if (--references_ == 0)
        delete this;
}

TTriangleMesh* TTriangleMesh::Share(bool shared) {
    if (!shared)
        return Clone();
    ++references_;
    return this;
}

TTriangleMesh* TTriangleMesh::Clone() const {
    auto* copy = new TTriangleMesh;
    copy->points_->Release();
    copy->points_ = points_->Share(false);
    for (std::int32_t i = 0; i < count_; ++i) {
        std::int32_t p1 = 0, p2 = 0, p3 = 0;
        GetTriangle(i, p1, p2, p3);
        copy->AddTriangle(p1, p2, p3);
    }
    return copy;
}

void TTriangleMesh::AddTriangle(std::int32_t p1, std::int32_t p2, std::int32_t p3) {
    for (const std::int32_t corner : {p1, p2, p3})
        if (corner < 0 || corner >= points_->Count())
            throw plat::Exception("Triangle corner " + std::to_string(corner) +
                                  " is not a point of the mesh");
    if (count_ % kBlockCount == 0)
        blocks_.push_back(std::make_unique<TTriangle[]>(kBlockCount));
    blocks_[count_ / kBlockCount][count_ % kBlockCount] = {p1, p2, p3};
    ++count_;
}

void TTriangleMesh::GetTriangle(std::int32_t index, std::int32_t& p1, std::int32_t& p2,
                                std::int32_t& p3) const {
    if (index < 0 || index >= count_)
        RaiseListIndexError(index);
    const TTriangle& triangle = blocks_[index / kBlockCount][index % kBlockCount];
    p1 = triangle[0];
    p2 = triangle[1];
    p3 = triangle[2];
}

void TTriangleMesh::Clear() {
    blocks_.clear();
    count_ = 0;
    points_->Clear();
}

void TTriangleMesh::ReadFrom(IReader& reader) {
    Clear();
    std::string tag;
    reader.BeginBlock(tag, "TriangleMesh");
    if (tag != "TRIM0100")
        throw plat::Exception("Header Mismatch TriangleMesh " + tag);
    points_->ReadFrom(reader);
    std::int32_t count = 0;
    reader.ReadInteger(count, "NrTriangles");
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t p1 = 0, p2 = 0, p3 = 0;
        reader.ReadInteger(p1, "P1");
        reader.ReadInteger(p2, "P2");
        reader.ReadInteger(p3, "P3");
        AddTriangle(p1, p2, p3);
    }
    reader.EndBlock();
}

void TTriangleMesh::WriteTo(IWriter& writer) const {
    writer.BeginBlock("TRIM0100", "TriangleMesh");
    points_->WriteTo(writer);
    writer.WriteInteger(count_, "NrTriangles");
    for (std::int32_t i = 0; i < count_; ++i) {
        std::int32_t p1 = 0, p2 = 0, p3 = 0;
        GetTriangle(i, p1, p2, p3);
        writer.WriteInteger(p1, "P1");
        writer.WriteInteger(p2, "P2");
        writer.WriteInteger(p3, "P3");
    }
    writer.EndBlock();
}

} // namespace qarn
