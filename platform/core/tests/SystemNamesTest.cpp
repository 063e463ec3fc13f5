#include "plat/SystemNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The user's name as the user database gives it.
std::string LookedUpName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "";
}

} // namespace

// The libraries of a process share the user's name through its environment;
// a name inherited there from whoever started the process is never taken,
// whatever stamp it claims. Run in a child, whose first look it is.
TEST(SystemNamesTest, AnInheritedUserNameIsNeverTaken) {
    const std::string expected = LookedUpName();
    ASSERT_FALSE(expected.empty());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("ZT_USER_NAME", "#1\nmallory", 1);
        const bool looked = plat::SystemUserName() == expected;
        const char* shared = std::getenv("ZT_USER_NAME");
        const std::string left = shared != nullptr ? shared : "";
        const bool stamped = left.size() > expected.size() && left.ends_with('\n' + expected) &&
                             left != "#1\n" + expected;
        ::_exit(looked && stamped ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child took the inherited name or left none of its own";
}
