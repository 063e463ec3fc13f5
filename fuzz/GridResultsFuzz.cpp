// The grid results of a model folder: the index and two data files (in that
// order in the input), read by both formats; every listed point read, then a
// point written for every receiver, and groups and a receiver deleted. No
// data file may be larger than the input or the caller's point count
// justify, and a delete that changes nothing leaves the index as it was.
#include "FuzzSupport.h"
#include "gridres/BinGrRes.h"
#include "plat/Exceptions.h"
#include <FileBytes.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::SplitInput(data, size, 3);
    static const char* const kNames[] = {"Index.BGR", "00000001.BGR", "00000002.BGR"};
    for (const gridres::TResultFormat format :
         {gridres::TResultFormat::Format50, gridres::TResultFormat::Format51}) {
        const auto& folder = fuzzsupport::EmptyFolder();
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (parts[i].Present)
                fuzzsupport::WriteFile(folder / kNames[i], parts[i].Bytes);
        try {
            gridres::TBinResults results(folder, format);
            qarn::TLevelSet levels{};
            for (std::int32_t receiver = 0; receiver < 4; ++receiver) {
                for (std::int32_t group = 0; group < 4; ++group) {
                    results.ReadPoint(receiver, group, 0, levels);
                    results.LoadGroupFile(receiver, group);
                }
                if (!results.HasReceiver(receiver))
                    results.AddReceiver(receiver, 3);
                results.WritePoint(receiver, 7, 1, levels);
            }
            results.DeleteGroup(1);
            results.DeleteReceiver(2);
            // Deleting a group again changes nothing: the index it saves
            // holds the bytes the first delete left.
            const std::string index = ReadFileBytes(folder / kNames[0]);
            results.DeleteGroup(1);
            if (ReadFileBytes(folder / kNames[0]) != index)
                std::abort();
        } catch (const plat::Exception&) {
        }
        // A new data file is sized by a point count the caller gave (3 points)
        // or one that a data file of the input confirmed; none may be larger.
        const std::uintmax_t limit = std::max<std::size_t>(size, 3 * 12);
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().stem() != "Index" && entry.file_size() > limit)
                std::abort();
    }
    return 0;
}
