// An item's attribute block brought to the "V1.1" layout: any stored block,
// tagged or not, of any length up to the 16-bit limit.
#include "FuzzSupport.h"
#include "contracts/db51/GenInfo.h"
#include "morvane/ConvertRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFF)
        return -1;
    db51::TAttributesInfo attributes;
    attributes.SetDataSize(static_cast<std::uint16_t>(size));
    if (size > 0)
        std::memcpy(attributes.Data(), data, size);
    morvane::UpgradeAttributeBlob(attributes);
    return 0;
}
