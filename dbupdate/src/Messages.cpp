#include "dbup/Messages.h"

#include <array>
#include <stdexcept>

namespace dbup50 {

namespace {

const std::array<std::string, 10> kStrings = {
    "Module for updating project from version 1008 to version 1012",
    "1|Project Update|OK||Not enough disk space to perform project update. %f Kb required, %f "
    "Kb available!",
    "1|Project Update|OK||Not enough memory available while performing project update. Close "
    "some applications and try again.",
    "Final version ",
    "3|Project Update|OK||An irrecoverable project error occurred while updating your %s "
    "project to version %s. Please contact your supplier.",
    "3|Project Update|OK||An unrecoverable error occured. The project has not been updated.",
    "3|Project Update|OK||Table %s doesn't exist. Project can't be updated!",
    "3|Project Update|OK||Table %s contains errors. Project can't be updated!",
    "3|Project Update|OK||At least one table could not be opened for exclusive use. Project "
    "can't be updated!",
    "2|Project Update|OK|Project update is not supported for this project version.",
};

} // namespace

const std::string& LoadStr(int id) {
    if (id < kStrDescription || id > kStrNotSupported)
        throw std::out_of_range("no string " + std::to_string(id));
    return kStrings[static_cast<std::size_t>(id - kStrDescription)];
}

} // namespace dbup50
