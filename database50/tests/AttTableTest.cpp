#include "TableTestSupport.h"
#include "contracts/db50/GenInfo.h"
#include "db50/Att_Pdx.h"
#include "qarn/ReleasePtr.h"
#include "schemas50/Schemas.h"
#include <pdx/Table.h>
#include <pdx/TableDefs.h>

#include <gtest/gtest.h>

#include <memory>

using namespace db50;
using db50::testing::TFolderDatabase;

namespace {

using TAttRef = qarn::TReleasePtr<TAttributesInfo>;

TAttRef Block(std::size_t size, std::uint8_t first, TLinkIds links = {0, 0, 0}) {
    TAttRef info(new TAttributesInfo);
    info->SetDataSize(static_cast<std::uint16_t>(size));
    for (std::size_t i = 0; i < size; ++i)
        info->Data[i] = static_cast<std::uint8_t>(first + i);
    info->LinkedId1 = links[0];
    info->LinkedId2 = links[1];
    info->LinkedId3 = links[2];
    return info;
}

TElmTopRec Element(std::int32_t mapId, std::int32_t elmId) {
    TElmTopRec rec;
    rec.MapId = mapId;
    rec.ElmId = elmId;
    return rec;
}

class AttTable : public db50::testing::TProjectFolderTest {
protected:
    void SetUp() override {
        TProjectFolderTest::SetUp();
        database_ = std::make_unique<TFolderDatabase>(folder_);
        table_ = std::make_unique<TAttTable>(database_.get());
        table_->CreateTable();
        table_->OpenTable();
    }
    void TearDown() override {
        table_.reset();
        TProjectFolderTest::TearDown();
    }

    std::int32_t StoredAttribId(std::int32_t mapId, std::int32_t elmId) {
        pdx::TTable rows;
        rows.SetDatabaseName(folder_);
        rows.SetTableName("MAPATTR");
        rows.Open();
        return rows.FindKey({mapId, elmId}) ? rows.FieldByName("ATTRIBID").AsInteger() : 0;
    }
    int RowCount(const char* table) {
        pdx::TTable rows;
        rows.SetDatabaseName(folder_);
        rows.SetTableName(table);
        rows.Open();
        return static_cast<int>(rows.RecordCount());
    }

    std::unique_ptr<TFolderDatabase> database_;
    std::unique_ptr<TAttTable> table_;
};

} // namespace

TEST_F(AttTable, BlocksAndLinksRoundTrip) {
    EXPECT_EQ(database_->Registered.size(), 3u);
    table_->SaveAttributes(Element(1, 10), Block(600, 3, {0, 17, 0}).get());
    TAttRef read(table_->LoadAttributes(Element(1, 10)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Data, Block(600, 3)->Data);
    EXPECT_EQ(read->LinkedId1, 0);
    EXPECT_EQ(read->LinkedId2, 17);
    EXPECT_EQ(read->LinkedId3, 0);
    EXPECT_EQ(RowCount("LINKS"), 1) << "links that are 0 have no row";

    table_->SaveAttributes(Element(1, 11), Block(0, 0).get());
    TAttRef empty(table_->LoadAttributes(Element(1, 11)));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->DataSize(), 0);

    EXPECT_EQ(table_->LoadAttributes(Element(1, 12)), nullptr);
}

TEST_F(AttTable, ElementWithoutBlockGetsMinusOne) {
    table_->SaveAttributes(Element(1, 10), Block(4, 1, {5, 0, 0}).get());
    table_->SaveAttributes(Element(1, 10), nullptr);
    EXPECT_EQ(StoredAttribId(1, 10), -1);
    EXPECT_EQ(table_->LoadAttributes(Element(1, 10)), nullptr);
    TLinkIds links;
    table_->ReadLinks(Element(1, 10), links);
    EXPECT_EQ(links, (TLinkIds{5, 0, 0})) << "links stay";

    table_->SaveAttributes(Element(1, 20), nullptr);
    EXPECT_EQ(StoredAttribId(1, 20), -1);
}

TEST_F(AttTable, ChangingASharedRecordCopiesIt) {
    table_->SaveAttributes(Element(1, 10), Block(8, 1).get());
    const std::int32_t original = StoredAttribId(1, 10);
    table_->CopyMap(1, 2);
    EXPECT_EQ(StoredAttribId(2, 10), original);

    table_->SaveAttributes(Element(2, 10), Block(8, 100).get());
    EXPECT_NE(StoredAttribId(2, 10), original);
    EXPECT_EQ(TAttRef(table_->LoadAttributes(Element(1, 10)))->Data, Block(8, 1)->Data);
    EXPECT_EQ(TAttRef(table_->LoadAttributes(Element(2, 10)))->Data, Block(8, 100)->Data);

    // A record of its own is rewritten in place.
    const std::int32_t own = StoredAttribId(2, 10);
    table_->SaveAttributes(Element(2, 10), Block(3, 50).get());
    EXPECT_EQ(StoredAttribId(2, 10), own);
    EXPECT_EQ(RowCount("ATTRIBS"), 2);
    EXPECT_EQ(TAttRef(table_->LoadAttributes(Element(2, 10)))->Data, Block(3, 50)->Data);
}

TEST_F(AttTable, DeletingAnElementDropsLinksToIt) {
    table_->SaveAttributes(Element(1, 17), Block(2, 1, {4, 0, 0}).get());
    table_->SaveAttributes(Element(1, 20), Block(2, 1, {17, 0, 17}).get());
    table_->SaveAttributes(Element(2, 20), Block(2, 1, {17, 0, 0}).get());
    table_->DeleteElementAttributes(Element(1, 17));
    EXPECT_EQ(table_->LoadAttributes(Element(1, 17)), nullptr);
    TLinkIds links;
    table_->ReadLinks(Element(1, 20), links);
    EXPECT_EQ(links, (TLinkIds{0, 0, 0}));
    table_->ReadLinks(Element(2, 20), links);
    EXPECT_EQ(links, (TLinkIds{17, 0, 0})) << "other models keep their links";
    EXPECT_EQ(RowCount("ATTRIBS"), 3) << "records stay for the purge";
}

TEST_F(AttTable, DeleteMapAndPurge) {
    table_->SaveAttributes(Element(1, 10), Block(2, 1, {3, 0, 0}).get());
    table_->SaveAttributes(Element(1, 11), Block(2, 5).get());
    table_->CopyMap(1, 2);
    table_->SaveAttributes(Element(2, 11), Block(2, 9).get());
    table_->DeleteMap(1);
    EXPECT_EQ(table_->LoadAttributes(Element(1, 10)), nullptr);
    EXPECT_EQ(RowCount("LINKS"), 1);

    table_->OnRowExists = [](std::int32_t mapId, std::int32_t elmId) {
        return mapId == 2 && elmId == 11;
    };
    table_->Purge();
    EXPECT_EQ(RowCount("MAPATTR"), 1);
    EXPECT_EQ(RowCount("ATTRIBS"), 1);
    EXPECT_EQ(TAttRef(table_->LoadAttributes(Element(2, 11)))->Data, Block(2, 9)->Data);
}

TEST_F(AttTable, MissingLinksTableIsCreatedOnOpen) {
    table_->CloseTable();
    pdx::TTable links;
    links.SetDatabaseName(folder_);
    links.SetTableName("LINKS");
    links.DeleteTable();
    table_->OpenTable();
    table_->SaveAttributes(Element(1, 1), Block(1, 1, {0, 0, 9}).get());
    TLinkIds ids;
    table_->ReadLinks(Element(1, 1), ids);
    EXPECT_EQ(ids, (TLinkIds{0, 0, 9}));
}

// Attribute tables written elsewhere keep blob leaders of other sizes.
TEST_F(AttTable, ReadsBlocksWhateverTheBlobLeader) {
    table_->CloseTable();
    for (std::uint16_t leader : {0, 1, 64, 240}) {
        SCOPED_TRACE(leader);
        pdx::TTable attribs;
        attribs.SetDatabaseName(folder_);
        attribs.SetTableName("ATTRIBS");
        attribs.DeleteTable();
        std::vector<pdx::TFieldDefRec> fields(SchemaOf("ATTRIBS").Fields.begin(),
                                              SchemaOf("ATTRIBS").Fields.end());
        fields[2].Size = leader;
        pdx::CreateTableFromDefs(attribs, fields, SchemaOf("ATTRIBS").Indexes);

        table_->OpenTable();
        for (std::size_t size : {1u, 63u, 64u, 65u, 300u}) {
            table_->SaveAttributes(Element(1, static_cast<std::int32_t>(size)),
                                   Block(size, 7).get());
            EXPECT_EQ(
                TAttRef(table_->LoadAttributes(Element(1, static_cast<std::int32_t>(size))))->Data,
                Block(size, 7)->Data)
                << size;
        }
        table_->CloseTable();
    }
}
