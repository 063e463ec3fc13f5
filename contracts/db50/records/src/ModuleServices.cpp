/*
 * Provides the module services: the default periods, copied byte for byte from the definitions'
 * record, and the stamp built from the qarn identity.
 */
#include "db50/ModuleServices.h"

#include <defs/Defs50.h>
#include <qarn/L_Identity.h>

#include <cstring>

namespace db50 {

static_assert(sizeof(TDefaultPeriodInfo) == sizeof(TPeriodInfo),
              "the definitions fill the period record byte for byte");

void FillDefaultPeriods(TPeriodInfo& periods, int methodId) {
    TDefaultPeriodInfo defaults{};
    GetDefaultPeriodInfo(defaults, static_cast<std::uint32_t>(methodId));
    std::memcpy(&periods, &defaults, sizeof periods);
}

std::string ModuleCreatedWith() {
    const qarn::TIdentity& identity = qarn::Identity();
    return MakeCreatedWith(identity.ProductShortName, identity.VersionText);
}

} // namespace db50
