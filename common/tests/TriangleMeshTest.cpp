/*
 * Exercises a triangle mesh that keeps its corner points in a block-allocated point container and
 * stores each triangle as three point numbers. The tests write a mesh to bytes or read bytes back
 * through the same two helpers, so they can check the image layout byte for byte. They also check
 * that reading replaces what the mesh held, that Share copies or shares it, and that Release frees
 * it.
 */
#include "qarn/L_TriangleMesh.h"
#include "qarn/ReaderWriterConst.h"
#include "qarn/ReleasePtr.h"
#include "qarn/SafeClass.h"
#include <LeBytes.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace qarn;

namespace {

// Writes the whole mesh into a memory stream and answers the stream's bytes, so tests can compare
// images exactly.
std::string Image(const TTriangleMesh& mesh) {
    plat::TMemoryStream stream;
    mesh.WriteTo(*TWriterFactory::CreateWriter(stream));
    return stream.Bytes();
}

// Any read error leaves ReadFrom as the exception the calling test expects.
void ReadImage(TTriangleMesh& mesh, const std::string& bytes) {
    plat::TMemoryStream stream(bytes);
    mesh.ReadFrom(*TReaderFactory::CreateReader(stream));
}

using TMeshPtr = qarn::TReleasePtr<TTriangleMesh>;

} // namespace

// The loop adds kBlockCount + 1 points, and the count of 65537 shows kBlockCount is 65536, so
// point 65536 is the first of a second block.
TEST(TriangleMesh, PointsFillBlocksOf65536) {
    TMeshPtr mesh(new TTriangleMesh);
    TDataPointContainer& points = mesh->Points();
    for (std::int32_t i = 0; i <= TDataPointContainer::kBlockCount; ++i)
        points.Add({i, -i, i % 7});
    EXPECT_EQ(points.Count(), 65537);
    const TDataPoint* first = &points.GetPoint(0);
    // After this add the count is 65538, so index 65538 below is one past the last point.
    points.Add({1, 2, 3});
    EXPECT_EQ(&points.GetPoint(0), first); // adding never moves a point
    EXPECT_EQ(points.GetPoint(65536).X, 65536);
    EXPECT_EQ(points.GetPoint(65536).Y, -65536);
    EXPECT_THROW(points.GetPoint(65538), EStringListError);
}

TEST(TriangleMesh, EmptyMeshImage) {
    TMeshPtr mesh(new TTriangleMesh);
    const std::string image = Image(*mesh);
    // The empty image is a TRIM header with its block size, then a DPC header whose block holds
    // only a zero point count, then a zero triangle count.
    EXPECT_EQ(image.size(), 39u);
    EXPECT_EQ(image, Str("TRIM0100") + Le32(23) + Str("DPC0100") + Le32(4) + Le32(0) + Le32(0));
    TMeshPtr back(new TTriangleMesh);
    ReadImage(*back, image);
    EXPECT_EQ(back->Count(), 0);
    EXPECT_EQ(back->Points().Count(), 0);
}

TEST(TriangleMesh, RoundTripAndClone) {
    TMeshPtr mesh(new TTriangleMesh);
    for (std::int32_t i = 0; i < 5; ++i)
        mesh->Points().Add({i * 100, i * 200, -i});
    mesh->AddTriangle(0, 1, 2);
    mesh->AddTriangle(4, 3, 2);
    const std::string image = Image(*mesh);
    // Each point adds 12 bytes and each triangle 12 (three 32-bit values each): 39 + 60 + 24 =
    // 123.
    EXPECT_EQ(image.size(), 39u + 5 * 12 + 2 * 12);

    TMeshPtr back(new TTriangleMesh);
    back->Points().Add({9, 9, 9}); // reading replaces what was there
    ReadImage(*back, image);
    ASSERT_EQ(back->Count(), 2);
    std::int32_t p1 = 0, p2 = 0, p3 = 0;
    back->GetTriangle(1, p1, p2, p3);
    EXPECT_EQ((std::array<std::int32_t, 3>{p1, p2, p3}), (std::array<std::int32_t, 3>{4, 3, 2}));
    EXPECT_EQ(back->Points().GetPoint(4).Y, 800);
    // Writing the mesh that was read reproduces the image, so reading loses nothing.
    EXPECT_EQ(Image(*back), image);

    // Share(false) answers an independent copy: clearing the original afterwards leaves the copy's
    // two triangles and five points.
    TMeshPtr copy(mesh->Share(false));
    mesh->Clear();
    EXPECT_EQ(copy->Count(), 2);
    EXPECT_EQ(copy->Points().Count(), 5);
    EXPECT_EQ(Image(*copy), image);
}

TEST(TriangleMesh, CornersMustBeStoredPoints) {
    TMeshPtr mesh(new TTriangleMesh);
    mesh->Points().Add({});
    // Only point 0 is stored, so corners 1 and -1 are out of range and neither triangle is added.
    EXPECT_THROW(mesh->AddTriangle(0, 0, 1), plat::Exception);
    EXPECT_THROW(mesh->AddTriangle(-1, 0, 0), plat::Exception);
    EXPECT_EQ(mesh->Count(), 0);

    // A point number out of range in a file fails the read; what came before stays.
    const std::string image = Str("TRIM0100") + Le32(59) + Str("DPC0100") + Le32(16) + Le32(1) +
                              Le32(1) + Le32(2) + Le32(3) + Le32(2) + Le32(0) + Le32(0) + Le32(0) +
                              Le32(0) + Le32(0) + Le32(5);
    // The image holds one point and a count of two triangles; the first, (0, 0, 0), is accepted,
    // which is why Count is 1 after the second fails on corner 5.
    TMeshPtr read(new TTriangleMesh);
    try {
        ReadImage(*read, image);
        FAIL() << "no exception";
    } catch (const plat::Exception& e) {
        EXPECT_STREQ(e.what(), "Triangle corner 5 is not a point of the mesh");
    }
    EXPECT_EQ(read->Count(), 1);
}

TEST(TriangleMesh, WrongTagsAndDamagedFiles) {
    TMeshPtr mesh(new TTriangleMesh);
    try {
        ReadImage(*mesh, Str("TRIM0200") + Le32(0));
        FAIL() << "no exception";
    } catch (const plat::Exception& e) {
        EXPECT_STREQ(e.what(), "Header Mismatch TriangleMesh TRIM0200");
    }
    try {
        // The mesh tag is right but the point container's tag is not, and the message names the
        // container.
        ReadImage(*mesh, Str("TRIM0100") + Le32(16) + Str("DPCX") + Le32(4) + Le32(0));
        FAIL() << "no exception";
    } catch (const plat::Exception& e) {
        EXPECT_STREQ(e.what(), "Header Mismatch DataPointContainer DPCX");
    }
    // The header claims a 100-byte block but nothing follows, so the read runs out of input.
    EXPECT_THROW(ReadImage(*mesh, Str("TRIM0100") + Le32(100)), ERWFileTruncated);
    // A point count larger than the block holds runs into the block's end.
    EXPECT_THROW(ReadImage(*mesh, Str("TRIM0100") + Le32(19) + Str("DPC0100") + Le32(4) +
                                      Le32(1000000) + Le32(0)),
                 ERWBlockSizeMismatch);
}

// Share(true) answers the same object with one more reference; the first Release only drops that
// reference and the second destroys the mesh.
TEST(TriangleMesh, SharedMeshIsFreedWithTheLastRelease) {
    static int destroyed = 0;
    struct TCountedMesh : TTriangleMesh {
        ~TCountedMesh() override { ++destroyed; }
    };
    TTriangleMesh* mesh = new TCountedMesh;
    EXPECT_EQ(mesh->Share(true), mesh);
    mesh->Release();
    EXPECT_EQ(destroyed, 0);
    mesh->Release();
    EXPECT_EQ(destroyed, 1);
}
