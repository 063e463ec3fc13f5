// A project folder for table tests and a project object connected to it.
#pragma once

#include "ModelTables50.h"
#include "db50/Map_Pdx.h"
#include "qarn/L_IdList.h"
#include "qarn/ReleasePtr.h"
#include <ScratchDir.h>
#include <qarn/L_Identity.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace db50::testing {

// A fresh folder per test, removed afterwards.
class TProjectFolderTest : public ::testing::Test {
protected:
    TScratchDir scratch_{"db50"};
    const std::filesystem::path folder_ = scratch_.Path();
};

// A project folder whose model table is made and open, for the tests of the
// tables that hold a model's rows.
class TModelTableTest : public TProjectFolderTest {
protected:
    void SetUp() override {
        qarn::SetProductIdentity("V5.05");
        database_ = std::make_unique<TFolderDatabase>(folder_);
        maps_ = std::make_unique<TMapTable>(database_.get());
        maps_->CreateTable();
        maps_->OpenTable();
    }
    void TearDown() override { maps_.reset(); }

    // A new calculation model of method.
    std::int32_t AddModel(std::int32_t method) {
        TMapInfo info;
        info.MAPTYPE = 2;
        info.METHODID = method;
        return maps_->AddMap(&info);
    }

    std::unique_ptr<TFolderDatabase> database_;
    std::unique_ptr<TMapTable> maps_;
};

// The ids of a list a table handed out; the list is released. A table that
// hands out no list gives no ids.
inline std::vector<std::int32_t> Ids(qarn::TLongIntListCom* list) {
    qarn::TReleasePtr<qarn::TLongIntListCom> owned(list);
    std::vector<std::int32_t> ids;
    if (owned)
        for (int i = 0; i < owned->Count(); ++i)
            ids.push_back(owned->Get(i));
    return ids;
}

} // namespace db50::testing
