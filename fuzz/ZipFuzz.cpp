// A zip archive extracted into a folder with the project archive's options
// (folders made, stored paths restored) and a bound on each item: whatever
// the archive names, nothing may land outside that folder, and no file there
// grows beyond the bound, whatever sizes the archive claims.
#include "FuzzSupport.h"
#include "plat/Exceptions.h"
#include "qarn/L_Zip.h"

#include <cstdlib>

namespace {

constexpr std::int64_t kItemBound = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = fuzzsupport::EmptyFolder();
    const std::filesystem::path base = folder / "base" / "inside";
    std::filesystem::create_directories(base);
    fuzzsupport::WriteFile(folder / "A.zip",
                           std::string(reinterpret_cast<const char*>(data), size));
    try {
        qarn::TQARNZipKit kit;
        kit.SetBaseDirectory(base);
        kit.OpenArchive(folder / "A.zip");
        kit.Include = {"*"};
        kit.ItemSizeLimit = kItemBound;
        kit.ExtractMasked();
        if (!kit.ExtractSuccess && kit.ExtractFailureText(folder / "A.zip").empty())
            std::abort();
        kit.CloseArchive();
    } catch (const plat::Exception&) {
    }
    // Only the archive and the base folder's own branch may exist.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::filesystem::path relative = entry.path().lexically_relative(folder);
        const std::string first = relative.begin()->string();
        // A name that only starts with ".." ("..x") is an ordinary name.
        const std::filesystem::path inside = relative.lexically_relative("base/inside");
        const bool allowed = relative == "A.zip" || relative == "base" ||
                             (!inside.empty() && *inside.begin() != "..");
        if (!allowed || (first == "base" && entry.is_symlink()))
            std::abort();
        if (first == "base" && entry.is_regular_file() &&
            entry.file_size() > static_cast<std::uintmax_t>(kItemBound))
            std::abort();
    }
    return 0;
}
