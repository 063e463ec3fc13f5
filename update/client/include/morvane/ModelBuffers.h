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
        if (mapId == 0)
            return;
        Forget(mapId);
        models_[mapId] = std::make_unique<TBuffer>();
    }
    // Frees the model's buffer with its items; nothing when absent.
    void RemoveModel(std::int32_t mapId) {
        Forget(mapId);
        models_.erase(mapId);
    }
    // Made on first request; null for mapId 0. The model asked for last, as
    // each step of an item's save asks for, is answered without a search.
    TBuffer* GetModel(std::int32_t mapId) {
        if (mapId == 0)
            return nullptr;
        if (mapId == lastId_ && last_)
            return last_;
        std::unique_ptr<TBuffer>& model = models_[mapId];
        if (!model)
            model = std::make_unique<TBuffer>();
        lastId_ = mapId;
        last_ = model.get();
        return last_;
    }

private:
    void Forget(std::int32_t mapId) {
        if (mapId == lastId_)
            last_ = nullptr;
    }

    std::map<std::int32_t, std::unique_ptr<TBuffer>> models_;
    // The buffer GetModel answered last, while it stands.
    std::int32_t lastId_ = 0;
    TBuffer* last_ = nullptr;
};

} // namespace morvane
