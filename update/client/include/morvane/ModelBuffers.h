// The per-model buffers of an element cache: one buffer for each model id,
// made on first request. Model id 0 names no model and has no buffer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace morvane {

template <class TBuffer> class TModelBuffers {
public:
    TModelBuffers() = default;
    TModelBuffers(const TModelBuffers&) = delete;
    TModelBuffers& operator=(const TModelBuffers&) = delete;

    // Starts mapId with an empty buffer, dropping one it had.
    void AddModel(std::int32_t mapId) {
        if (mapId != 0)
            models_[mapId] = std::make_unique<TBuffer>();
    }
    // Frees the model's buffer with its items; nothing when absent.
    void RemoveModel(std::int32_t mapId) { models_.erase(mapId); }
    // Made on first request; null for mapId 0.
    TBuffer* GetModel(std::int32_t mapId) {
        if (mapId == 0)
            return nullptr;
        std::unique_ptr<TBuffer>& model = models_[mapId];
        if (!model)
            model = std::make_unique<TBuffer>();
        return model.get();
    }

private:
    std::map<std::int32_t, std::unique_ptr<TBuffer>> models_;
};

} // namespace morvane
