// The repair report of the update run's temporary copy: its losses counted
// from any offset, and the report kept with the copy's folder replaced by the
// old project's.
#include "FuzzSupport.h"
#include "morvane/RepairReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = fuzzsupport::EmptyFolder();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzsupport::WriteFile(folder / "PDREPAIR.LOG", bytes);
    for (const std::uintmax_t from :
         {std::uintmax_t{0}, std::uintmax_t{size / 2}, std::uintmax_t{size}})
        morvane::CountRepairLosses(folder / "PDREPAIR.LOG", from);
    morvane::KeepRepairReport(folder / "PDREPAIR.LOG", folder / "kept.log", "/tmp/copy/",
                              "/home/user/Project");
    return 0;
}
