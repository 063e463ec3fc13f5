// The shared classes are abstract: only the library makes their objects.
#include <contracts/db50/ClipIntf.h>
#include <contracts/db50/DbIntf.h>
#include <contracts/db50/Exports.h>
#include <contracts/db50/TableIntf.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// Checked at compile time, so a shared class whose pure members all get bodies breaks the build.
static_assert(std::is_abstract_v<db50::TDataTypesbaseInterface>);
static_assert(std::is_abstract_v<db50::TZtClipboardInterface>);
static_assert(std::is_abstract_v<db50::TOpenMapTableInterface>);
static_assert(std::is_abstract_v<db50::TMapMethodTableInterface>);

// The export names and the symbol version are compared as exact text.
TEST(Db50Interface, ExportNamesAndVersion) {
    EXPECT_STREQ(db50::kGetZantorDatabase, "GetZantorDatabase");
    EXPECT_STREQ(db50::kUpdateDatabase, "UpdateDatabase");
    EXPECT_STREQ(db50::kDb50SymbolVersion, "ZTS_DB50");
}

} // namespace
