/*
 * Checks that TElementDataStreamer turns an element into a blob with an exact byte layout and
 * reads it back. The layout is a header followed by ELMINFO, ATTRIBUTES, LINKINFO and GEOINFO
 * sections. Expected bytes are built with ByteImage, and BlobParts assembles a valid blob section
 * by section so a test can break just one part. One streamer is reused across writes, which shows
 * that no bytes of an earlier element carry over. Reads must accept version 1 and older section
 * layouts, and must return nullptr for any malformed or cut blob without allocating what a stored
 * size claims.
 */
#include "db51/EDStreamer.h"

#include "contracts/db51/GenInfo.h"
#include "contracts/elements/ElemData.h"
#include "contracts/elements/GeoInfo.h"
#include "plat/Exceptions.h"
#include <ByteImage.h>
#include <LargestAllocation.h>

#include <gtest/gtest.h>

#include <vector>

namespace db51 {
namespace {

using morvane::TElementData;
using morvane::TGeoInfo;
using morvane::TGeoLPoint;

// The two item types the tests encode; BlobParts writes kSingleType into the header it builds.
constexpr std::uint16_t kSingleType = 100;
constexpr std::uint16_t kContainerType = 1400;

// Node i becomes {i+1, -(i+1), 100*i, 7}, so node 0 is {1,-1,0,7}. Every node differs, so a round
// trip that reorders or drops nodes fails the per-node comparison. Shape type 4 is checked again
// after reading.
qarn::TReleasePtr<TElementData> MakeElement(std::uint16_t type, int nodes) {
    auto element = qarn::Adopt(TElementData::CreateElementData(type, 0));
    auto* geometry = new TGeoInfo();
    geometry->ShapeType = 4;
    for (int i = 0; i < nodes; ++i)
        geometry->AddLPoint({i + 1, -(i + 1), 100 * i, 7});
    element->SetGeoInfo(geometry);
    return element;
}

// The id lives on the blob, not in its bytes: the version-1 test hands id 12 here and reads it
// back as the element's id.
std::unique_ptr<TBlobData> BlobOf(const std::string& bytes, std::int32_t id = 0) {
    auto blob = std::make_unique<TBlobData>();
    blob->Id = id;
    blob->Stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return blob;
}

// An element blob field by field, so that tests can vary one part of it.
struct BlobParts {
    // The defaults form a valid version-2 blob in which the ELMINFO, ATTRIBUTES and LINKINFO
    // sections carry a 0 presence byte and the geometry holds no nodes.
    std::string Tag = "ELMDATA";
    std::int32_t Version = 2;
    ByteImage ElmInfo = ByteImage().Str("ELMINFO").Int(1).Byte(0).Crlf();
    ByteImage Attributes = ByteImage().Str("ATTRIBUTES").Int(1).Byte(0).Crlf();
    ByteImage Links = ByteImage().Str("LINKINFO").Int(1).Byte(0).Crlf();
    // After the section version come shape type, height definition, node count (0) and capacity
    // (2). The 32 zero bytes are two 16-byte node slots.
    ByteImage Geometry = ByteImage()
                             .Str("GEOINFO")
                             .Int(1)
                             .Int(0)
                             .Int(0)
                             .Int(0)
                             .Int(2)
                             .Add(std::string(32, '\0'))
                             .Crlf();

    // Version 2 writes one more header int than version 1. A version-1 blob therefore reads with a
    // kid count of 0. The final CR LF follows the geometry's own, so the blob ends with two.
    std::string Bytes() const {
        ByteImage image;
        image.Str(Tag).Int(Version).Int(kSingleType).Int(0).Int(0);
        if (Version >= 2)
            image.Int(0);
        return image.Add(ElmInfo.Bytes())
            .Add(Attributes.Bytes())
            .Add(Links.Bytes())
            .Add(Geometry.Bytes())
            .Crlf()
            .Bytes();
    }
};

// In the expected bytes, ELMINFO holds a presence byte, the short name and the text. ATTRIBUTES
// holds the data size and then the raw bytes. LINKINFO holds three linked ids, here 0, 0 and 42
// from LinkedId3. GEOINFO holds shape 1, height 3, count 1, capacity 1 and the single node.
TEST(EDStreamerTest, WritesTheStoredLayoutByteForByte) {
    auto element = MakeElement(kContainerType, 0);
    element->SetId(4711);
    element->SetGroupId(7);
    element->SetFirstKidId(9);
    element->SetKidCount(2);
    element->GetElmInfo()->SetShortName("ABC");
    element->GetElmInfo()->Text = "Tx";
    auto* attributes = new TAttributesInfo();
    attributes->SetDataSize(3);
    attributes->Data()[0] = 1;
    attributes->Data()[1] = 2;
    attributes->Data()[2] = 0xFF;
    attributes->LinkedId3 = 42;
    element->SetAttributesInfo(attributes);
    element->GetGeoInfo()->ShapeType = 1;
    element->GetGeoInfo()->HeightDefinition = 3;
    element->GetGeoInfo()->AddLPoint({1, 2, 3, 4});

    const std::string expected = ByteImage()
                                     .Str("ELMDATA")
                                     .Int(2)
                                     .Int(1400)
                                     .Int(7)
                                     .Int(9)
                                     .Int(2)
                                     .Str("ELMINFO")
                                     .Int(1)
                                     .Byte(1)
                                     .Str("ABC")
                                     .Str("Tx")
                                     .Crlf()
                                     .Str("ATTRIBUTES")
                                     .Int(1)
                                     .Byte(1)
                                     .Int(3)
                                     .Add("\x01\x02\xFF")
                                     .Crlf()
                                     .Str("LINKINFO")
                                     .Int(1)
                                     .Byte(1)
                                     .Int(0)
                                     .Int(0)
                                     .Int(42)
                                     .Crlf()
                                     .Str("GEOINFO")
                                     .Int(1)
                                     .Int(1)
                                     .Int(3)
                                     .Int(1)
                                     .Int(1)
                                     .Int(1)
                                     .Int(2)
                                     .Int(3)
                                     .Int(4)
                                     .Crlf()
                                     .Crlf()
                                     .Bytes();
    // A larger element encoded before leaves none of its bytes behind.
    TElementDataStreamer streamer;
    // This element is encoded first and is much bigger: 40 nodes, 300 text characters and 600
    // attribute bytes. The exact comparison after it proves the reused streamer leaves none of
    // those bytes in the next blob.
    auto larger = MakeElement(kContainerType, 40);
    larger->GetElmInfo()->Text = std::string(300, 'L');
    larger->SetAttributesInfo(new TAttributesInfo());
    larger->GetAttributesInfo()->SetDataSize(600);
    larger->GetAttributesInfo()->LinkedId1 = 5;
    EXPECT_GT(streamer.WriteElement(*larger)->Stream->Bytes().size(), expected.size() + 1500);
    auto blob = streamer.WriteElement(*element);
    EXPECT_EQ(blob->Id, 4711);
    EXPECT_EQ(blob->Stream->Bytes(), expected);

    auto read = streamer.ReadElement(*blob);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetId(), 4711);
    EXPECT_EQ(read->KidCount(), 2);
    EXPECT_EQ(read->GetFirstKidId(), 9);
    EXPECT_EQ(read->GetGroupId(), 7);
    EXPECT_EQ(read->GetAttributesInfo()->Data()[2], 0xFF);
    EXPECT_EQ(read->GetGeoInfo()->HeightDefinition, 3);
    // Rewriting the element that was read gives the same bytes, so reading loses nothing the
    // writer stores.
    EXPECT_EQ(streamer.WriteElement(*read)->Stream->Bytes(), expected) << "read back whole";
}

TEST(EDStreamerTest, RoundTripsKeepNodesLinksAndParts) {
    struct Case {
        int Nodes;
        std::int32_t Capacity;
        bool ElmInfo;
        bool Attributes;
        std::int32_t Link2;
    };
    // Capacity is the expected GeoNodeCapacity for the node count: 0→2, 1→1, 3→4, 5→8, 9→16. Only
    // the case with Link2 77 has a nonzero linked id.
    const Case cases[] = {
        {0, 2, true, true, 0},  {1, 1, false, true, 0},   {3, 4, true, false, 0},
        {5, 8, true, true, 77}, {9, 16, false, false, 0},
    };
    TElementDataStreamer streamer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Nodes);
        auto element = MakeElement(kSingleType, c.Nodes);
        element->SetGroupId(3);
        if (c.ElmInfo)
            element->GetElmInfo()->Text = "text";
        if (c.Attributes) {
            element->SetAttributesInfo(new TAttributesInfo());
            element->GetAttributesInfo()->LinkedId2 = c.Link2;
        }
        auto blob = streamer.WriteElement(*element);
        EXPECT_EQ(GeoNodeCapacity(c.Nodes), c.Capacity);
        // Each node takes 16 bytes, the geometry section ends the blob with two CR LFs.
        const std::string bytes = blob->Stream->Bytes();
        // rfind finds the GEOINFO text; stepping back 4 bytes lands on its length prefix. For 5
        // nodes the section runs 4+7+20+16*8+4 = 163 bytes to the end.
        const std::size_t geometryAt = bytes.rfind("GEOINFO") - 4;
        EXPECT_EQ(bytes.size() - geometryAt, 4u + 7 + 4 * 5 + 16u * c.Capacity + 4);
        const bool linksStored = c.Link2 != 0;
        // The +8 skips "LINKINFO" and the +4 skips the section version, landing on the presence
        // byte. That byte is 1 only when some linked id is nonzero, even if attributes exist.
        EXPECT_EQ(bytes[bytes.find("LINKINFO") + 8 + 4], linksStored ? 1 : 0);

        auto read = streamer.ReadElement(*blob);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->ItemType, kSingleType);
        EXPECT_EQ(read->GetGroupId(), 3);
        EXPECT_EQ(read->HasElmInfo(), c.ElmInfo);
        EXPECT_EQ(read->HasAttributesInfo(), c.Attributes);
        if (c.Attributes) {
            EXPECT_EQ(read->GetAttributesInfo()->LinkedId2, c.Link2);
        }
        ASSERT_EQ(read->GetGeoInfo()->Count(), c.Nodes);
        for (int i = 0; i < c.Nodes; ++i)
            EXPECT_EQ(read->GetGeoInfo()->GetLPoint(i), element->GetGeoInfo()->GetLPoint(i));
        EXPECT_EQ(read->GetGeoInfo()->ShapeType, 4);
    }
}

// linksOnly stores linked ids 5, 6 and 7 but no attribute data. The reader still creates an
// attributes block, with size 0, to hold them. An 11-character short name reads back cut to 10
// characters.
TEST(EDStreamerTest, ReadsVersionOneAndOlderLayoutsOfTheParts) {
    TElementDataStreamer streamer;
    BlobParts v1;
    v1.Version = 1;
    auto read = streamer.ReadElement(*BlobOf(v1.Bytes(), 12));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetId(), 12);
    EXPECT_EQ(read->KidCount(), 0);
    EXPECT_FALSE(read->HasAttributesInfo());

    BlobParts linksOnly;
    linksOnly.Links = ByteImage().Str("LINKINFO").Int(1).Byte(1).Int(5).Int(6).Int(7).Crlf();
    linksOnly.ElmInfo = ByteImage().Str("ELMINFO").Int(1).Byte(1).Str("ElevenChars").Str("").Crlf();
    read = streamer.ReadElement(*BlobOf(linksOnly.Bytes()));
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->HasAttributesInfo());
    EXPECT_EQ(read->GetAttributesInfo()->DataSize(), 0);
    EXPECT_EQ(read->GetAttributesInfo()->LinkedId3, 7);
    EXPECT_EQ(read->GetElmInfo()->ShortName(), "ElevenChar");
}

// The broken blobs are: header version 3, a wrong tag, ATTRIBUTES section version 2, a node count
// of 3 over a capacity of 2, and a last CR LF replaced by CR CR. Each must read as nullptr.
TEST(EDStreamerTest, AnythingButAWholeElementBlobReadsAsNothing) {
    TElementDataStreamer streamer;
    std::vector<std::string> bad;
    BlobParts part;
    part.Version = 3;
    bad.push_back(part.Bytes());
    part = {};
    part.Tag = "ELMDATX";
    bad.push_back(part.Bytes());
    part = {};
    part.Attributes = ByteImage().Str("ATTRIBUTES").Int(2).Byte(0).Crlf();
    bad.push_back(part.Bytes());
    part = {};
    part.Geometry = ByteImage()
                        .Str("GEOINFO")
                        .Int(1)
                        .Int(0)
                        .Int(0)
                        .Int(3)
                        .Int(2)
                        .Add(std::string(32, '\0'))
                        .Crlf();
    bad.push_back(part.Bytes());
    part = {};
    bad.push_back(part.Bytes().substr(0, part.Bytes().size() - 2) + "\r\r");
    for (const std::string& bytes : bad)
        EXPECT_EQ(streamer.ReadElement(*BlobOf(bytes)), nullptr);

    auto element = MakeElement(kContainerType, 3);
    element->GetElmInfo()->Text = "short information";
    element->SetAttributesInfo(new TAttributesInfo());
    element->GetAttributesInfo()->SetDataSize(5);
    element->GetAttributesInfo()->LinkedId1 = 8;
    const std::string whole = streamer.WriteElement(*element)->Stream->Bytes();
    ASSERT_NE(streamer.ReadElement(*BlobOf(whole)), nullptr);
    // Every prefix of a valid blob, from empty up to one byte short, must read as nullptr.
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_EQ(streamer.ReadElement(*BlobOf(whole.substr(0, cut))), nullptr) << cut;
}

// A 5000-character text round trips. One more character makes WriteElement throw instead of
// storing bytes the reader would refuse.
TEST(EDStreamerTest, RefusesToStoreATextItCouldNotReadBack) {
    TElementDataStreamer streamer;
    auto element = MakeElement(kSingleType, 1);
    element->GetElmInfo()->Text = std::string(5000, 'x');
    EXPECT_NE(streamer.ReadElement(*streamer.WriteElement(*element)), nullptr);
    element->GetElmInfo()->Text += "x";
    EXPECT_THROW(streamer.WriteElement(*element), plat::EInOutError);
}

} // namespace

// Stored sizes are held to the bytes that follow them before anything is
// made for them: an attribute block of 65,535 bytes in a blob of a few bytes
// allocates nothing of that size.
TEST(EDStreamerTest, StoredSizesAreCheckedAgainstTheBlobFirst) {
    TElementDataStreamer streamer;
    BlobParts part;
    // The ATTRIBUTES section claims 65,535 data bytes but supplies none.
    part.Attributes = ByteImage().Str("ATTRIBUTES").Int(1).Byte(1).Int(0xFFFF).Crlf();
    ztsupport::ResetLargestAllocation();
    EXPECT_EQ(streamer.ReadElement(*BlobOf(part.Bytes())), nullptr);
    EXPECT_LT(ztsupport::LargestAllocation(), 4096u);
}

} // namespace db51
