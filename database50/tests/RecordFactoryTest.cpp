/*
 * Checks the record factories. CreateElementData picks a container class only for certain element
 * types and keeps the three ids it is given. CreateMapInfo fills a new model record with the
 * creator tag and the default periods. Those periods are checked both through their fields and
 * byte by byte in the 400-byte period record.
 */
#include "db50/RecordFactory.h"

#include <qarn/L_Identity.h>
#include <qarn/ReleasePtr.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace db50;

namespace {

// Reads a T at any byte offset through memcpy, since the record's doubles need not sit at an
// address aligned for a direct cast.
template <typename T> T At(const void* base, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof(T));
    return value;
}

} // namespace

TEST(RecordFactory, ElementsAreContainersWhereTheDefinitionsSaySo) {
    struct TCase {
        std::uint16_t Type;
        bool Container;
    };
    // Type 1400 makes a container and 600 and 100 do not; the arguments 3, 10 and 7 come back as
    // map id, id and method id.
    for (const TCase& c : {TCase{1400, true}, TCase{600, false}, TCase{100, false}}) {
        qarn::TReleasePtr<TElementData> element(CreateElementData(c.Type, 3, 10, 7));
        EXPECT_EQ(dynamic_cast<TParentElementData*>(element.get()) != nullptr, c.Container)
            << c.Type;
        EXPECT_EQ(element->ItemType, c.Type);
        EXPECT_EQ(element->GetMapId(), 3);
        EXPECT_EQ(element->GetId(), 10);
        EXPECT_EQ(element->GetMethodId(), 7);
    }
}

TEST(RecordFactory, NewModelRecordHasTheDefaultPeriodsOfTheDefinitions) {
    // CreatedWith is built from this identity: "V5.05" gives "ZT-V5.05".
    qarn::SetProductIdentity("V5.05");
    qarn::TReleasePtr<TMapInfo> made(CreateMapInfo());
    const TMapInfo& info = *made;
    EXPECT_EQ(info.CreatedWith, "ZT-V5.05");
    const TPeriodEntry* e = info.Periods.Entries;
    EXPECT_EQ(e[0].ShortName(), "24 hour");
    EXPECT_EQ(e[0].LongName(), "24 hour value");
    EXPECT_DOUBLE_EQ(e[0].OFFSET, 7.0);
    EXPECT_EQ(e[0].CALCTYPE, 1);
    EXPECT_EQ(e[1].ShortName(), "Day");
    EXPECT_EQ(e[1].START, 8);
    EXPECT_EQ(e[1].STOP, 19);
    EXPECT_DOUBLE_EQ(e[2].OFFSET, 5.0);
    EXPECT_EQ(e[3].ShortName(), "Night");
    EXPECT_EQ(e[3].START, 24);
    EXPECT_EQ(e[3].STOP, 7);
    EXPECT_DOUBLE_EQ(e[3].OFFSET, 10.0);

    // The record is the 400-byte layout the definitions fill: check it byte by
    // byte where the fields sit.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&info.Periods);
    // Names are length-prefixed: byte 0 holds 7, the length of "24 hour", and byte 11 holds 13,
    // the length of "24 hour value".
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 1), 7), "24 hour");
    EXPECT_EQ(bytes[11], 13);
    EXPECT_DOUBLE_EQ(At<double>(bytes, 64), 7.0);
    EXPECT_EQ(bytes[72], 1);
    // Entries are 80 bytes apart. In each one the OFFSET double sits at 64, CALCTYPE at 72, START
    // at 57 and STOP at 58, and byte 80 holds 3, the length of "Day".
    EXPECT_EQ(bytes[80], 3);
    EXPECT_EQ(bytes[80 + 57], 8);
    EXPECT_EQ(bytes[80 + 58], 19);
    EXPECT_DOUBLE_EQ(At<double>(bytes, 160 + 64), 5.0);
    // Four entries fill bytes 0 to 319, so the last 80 bytes must stay zero.
    for (int i = 320; i < 400; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
}
