// The 5.0 attribute tables (MAPATTR, ATTRIBS, LINKS) as other deliverables
// see them.
#pragma once

#include "contracts/db50/ElmTopRec.h"
#include "contracts/db50/tb_abs.h"

#include <array>
#include <cstdint>

namespace db50 {

// Link I (1 to 3) of an element is entry I - 1.
using TLinkIds = std::array<std::int32_t, 3>;

class TAttributesInfo;

class TAttTableInterface : public TZtTableAbstract {
public:
};

} // namespace db50
