#include "plat/ShownFolders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Texts name the user's folder for a folder that stands for one, only where
// the folder's whole name stands, and only while it stands for it.
TEST(ShownFolders, TextsNameTheUsersFolderWhileAFolderStandsForIt) {
    const std::string copy = "/tmp/zantor-41-7/";
    struct Case {
        std::string Text;
        std::string Shown;
    };
    const Case cases[] = {
        {"Item ../x of /tmp/zantor-41-7/DBID.ZAN is damaged.",
         "Item ../x of /home/ann/Noord/DBID.ZAN is damaged."},
        {"Folder /tmp/zantor-41-7", "Folder /home/ann/Noord"},
        {"\"/tmp/zantor-41-7\" and /tmp/zantor-41-7/A.DB",
         "\"/home/ann/Noord\" and /home/ann/Noord/A.DB"},
        // Another folder whose name begins alike is another folder.
        {"/tmp/zantor-41-70/DBID.DB and /tmp/zantor-41-7.old",
         "/tmp/zantor-41-70/DBID.DB and /tmp/zantor-41-7.old"},
        {"/tmp/.~update-41/DBID.DB", "/home/ann/Noord_v5.22/DBID.DB"},
    };
    {
        const plat::TShownAs shownAs(copy, "/home/ann/Noord/");
        const plat::TShownAs staging("/tmp/.~update-41", "/home/ann/Noord_v5.22/");
        for (const Case& c : cases)
            EXPECT_EQ(plat::InUsersFolders(c.Text), c.Shown) << c.Text;
    }
    EXPECT_EQ(plat::InUsersFolders(cases[0].Text), cases[0].Text) << "no longer standing for it";
}

// A list inherited from another process (another stamp) names nothing.
TEST(ShownFolders, AListInheritedFromAnotherProcessIsNotBelieved) {
    ::setenv("ZT_SHOWN_AS", "#1\n/tmp/zantor-9\t/home/ann/Other\n", 1);
    EXPECT_EQ(plat::InUsersFolders("/tmp/zantor-9/DBID.DB"), "/tmp/zantor-9/DBID.DB");
    {
        const plat::TShownAs shownAs("/tmp/zantor-9", "/home/ann/Noord");
        EXPECT_EQ(plat::InUsersFolders("/tmp/zantor-9/DBID.DB"), "/home/ann/Noord/DBID.DB");
    }
    ::unsetenv("ZT_SHOWN_AS");
}

} // namespace
