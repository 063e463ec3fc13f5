// A 5.1 element blob as the element table stores it: read by the element
// blob streamer into a model's arena; an element that reads is written again
// and must read back, with the same text.
#include "FuzzSupport.h"
#include "contracts/db51/GenInfo.h"
#include "contracts/elements/ElemData.h"
#include "db51/BlobData.h"
#include "db51/EDStreamer.h"
#include "plat/Exceptions.h"
#include "plat/ObjectArena.h"
#include "qarn/ReleasePtr.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    db51::TBlobData blob;
    blob.Id = 1;
    blob.Stream = std::make_unique<plat::TMemoryStream>(
        std::string(reinterpret_cast<const char*>(data), size));
    db51::TElementDataStreamer streamer;
    // Read into an arena whose owner lets go at once, as a model's items
    // are: the element, its text among its parts, must stay whole.
    qarn::TReleasePtr<morvane::TElementData> element;
    {
        plat::TArenaHold hold;
        const plat::TArenaScope scope(hold.Arena());
        element = streamer.ReadElement(blob);
    }
    if (!element)
        return 0;
    try {
        const auto written = streamer.WriteElement(*element);
        written->Id = 1;
        const auto again = streamer.ReadElement(*written);
        if (!again || again->HasElmInfo() != element->HasElmInfo() ||
            (again->HasElmInfo() && again->GetElmInfo()->Text != element->GetElmInfo()->Text))
            std::abort();
    } catch (const plat::EInOutError&) {
        // An element the writer refuses (a text the reader would not take).
    }
    return 0;
}
