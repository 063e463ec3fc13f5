// A caller linked against ZTS_DEFS51 only.
#include <defs/Defs51.h>

extern "C" __attribute__((visibility("default"))) bool Bound51HasGroundLevel(std::uint32_t code) {
    return HasGroundLevel(code);
}
