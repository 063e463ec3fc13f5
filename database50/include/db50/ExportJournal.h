// What an export of models has added to the target project: the entries of
// the model tree, and the project-wide element, geometry, attribute and
// category records. A failed export takes exactly these out again, so that
// the target is left as it was.
#pragma once

#include <cstdint>
#include <vector>

namespace db50 {

struct TExportJournal {
    std::vector<std::int32_t> MapIds;
    std::vector<std::int32_t> ElementIds;
    std::vector<std::int32_t> GeometryIds;
    std::vector<std::int32_t> AttributeIds;
    std::vector<std::int32_t> CategoryIds;
};

} // namespace db50
