// Stored blocks the version update converts: any bytes as the road block of
// method 514 and as the calculation specification of method 513 (step to
// 1014); the new blocks have their fixed sizes whatever the old length.
#include "FuzzSupport.h"
#include "dbup/UpdateTo1014.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string block(reinterpret_cast<const char*>(data), size);
    if (dbup50::NewRoadBlock(block).size() != 1144 ||
        dbup50::NewSpecification513(block).size() != 120)
        std::abort();
    return 0;
}
