// A project folder for table tests and a project object connected to it.
#pragma once

#include "ModelTables50.h"
#include "qarn/L_IdList.h"
#include "qarn/ReleasePtr.h"
#include <ScratchDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace db50::testing {

// A fresh folder per test, removed afterwards.
class TProjectFolderTest : public ::testing::Test {
protected:
    TScratchDir scratch_{"db50"};
    const std::filesystem::path folder_ = scratch_.Path();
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
