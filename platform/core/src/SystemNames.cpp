#include "plat/SystemNames.h"

#include "ProcessStamp.h"

#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

constexpr char kUserNameVariable[] = "ZT_USER_NAME";

std::string LookUpUserName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_name)
        return {};
    return found->pw_name;
}

} // namespace

std::string SystemUserName() {
    // The user a process runs as stays the same: the user database (a file
    // read, or a directory service asked) is looked up once in the process,
    // by the first of its libraries that asks; the others take its answer.
    static const std::string name = [] {
        if (std::optional<std::string> shared = ProcessValue(kUserNameVariable))
            return *shared;
        std::string found = LookUpUserName();
        if (!found.empty())
            SetProcessValue(kUserNameVariable, found);
        return found;
    }();
    return name;
}

std::string SystemComputerName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace plat
