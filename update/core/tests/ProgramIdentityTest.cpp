/*
 * Checks that SetProgramIdentity sets the version, short name and product number, and that a new
 * TMapInfo records them as short name, dash and version.
 */
#include "morvane/ProgramIdentity.h"

#include <contracts/db51/ModelInfo.h>
#include <qarn/L_Identity.h>

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(ProgramIdentity, NewRecordsCarryTheProgramsVersion) {
    SetProgramIdentity();
    EXPECT_EQ(qarn::Identity().VersionText, "V5.00");
    EXPECT_EQ(qarn::Identity().ProductShortName, "ZT");
    EXPECT_EQ(qarn::Identity().ProductNumber, 1);
    db51::TMapInfo info;
    EXPECT_EQ(info.CreatedWith, "ZT-V5.00");
}

} // namespace
} // namespace morvane
