// A table of the project as a whole (the open-project and open-model
// registers, the measurement table): it keeps nothing per model, so OpenMap
// answers False and the other model operations do nothing unless the table
// says otherwise.
#pragma once

#include <cstdint>

namespace db51 {

template <class TInterface> class TProjectLevelTable : public TInterface {
public:
    bool OpenMap(std::int32_t) override { return false; }
    void CloseMap(std::int32_t) override {}
    void CreateMap(std::int32_t) override {}
    void CopyMap(std::int32_t, std::int32_t) override {}
    void DeleteMap(std::int32_t) override {}
};

} // namespace db51
