// A caller linked against ZTS_DEFS50 only.
#include <defs/Defs50.h>

extern "C" __attribute__((visibility("default"))) bool Bound50HasGroundLevel(std::uint32_t code) {
    return HasGroundLevel(code);
}
