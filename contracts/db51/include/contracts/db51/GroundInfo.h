// The ground-model state of a model: which of its four ground layers are
// valid, the meshes of the first three and whether every item must be placed
// on the ground again. Stored in the model folder's "GROUNDINFO.DAT".
#pragma once

#include "plat/Stream.h"
#include "qarn/L_TriangleMesh.h"
#include "qarn/ReleasePtr.h"

#include <array>
#include <cstdint>
#include <memory>

namespace db51 {

class TGroundInfo {
public:
    static constexpr char kFileTag[] = "Grnd0001";

    // A cleared record for the model, not modified.
    explicit TGroundInfo(std::int32_t mapId);
    virtual ~TGroundInfo();
    TGroundInfo(const TGroundInfo&) = delete;
    TGroundInfo& operator=(const TGroundInfo&) = delete;

    virtual void Release();
    // New empty meshes, every layer invalid, all items invalid; modified.
    virtual void Clear();

    // A layer made invalid loses its mesh, also when it was invalid already.
    void SetLayer1Valid(bool value);
    void SetLayer2Valid(bool value);
    void SetLayer3Valid(bool value);
    // Layer 4 has no mesh; made invalid it also clears Layer4Flag.
    void SetLayer4Valid(bool value);
    // Making all items invalid makes layer 4 invalid first.
    void SetAllItemsInvalid(bool value);

    // Writes the file image from the stream's start; false when writing fails.
    bool SaveToStream(plat::TStream& stream);
    // Reads a file image from the stream's start. False for another header or
    // an image that does not read whole; the record is then the cleared record
    // of its model. Not modified afterwards either way.
    bool LoadFromStream(plat::TStream& stream);

    bool Layer1Valid() const { return layerValid_[0]; }
    bool Layer2Valid() const { return layerValid_[1]; }
    bool Layer3Valid() const { return layerValid_[2]; }
    bool Layer4Valid() const { return layerValid_[3]; }
    bool AllItemsInvalid() const { return allItemsInvalid_; }
    qarn::TTriangleMesh& Layer1Mesh() { return *meshes_[0]; }
    qarn::TTriangleMesh& Layer2Mesh() { return *meshes_[1]; }
    qarn::TTriangleMesh& Layer3Mesh() { return *meshes_[2]; }

    std::int32_t MapId = 0;
    // Not stored; set by nothing in this system.
    bool Layer4Flag = false;
    bool Modified = false;

private:
    using TMeshRef = qarn::TReleasePtr<qarn::TTriangleMesh>;

    void SetMeshLayerValid(int layer, bool value);
    bool ReadImage(plat::TStream& stream);

    std::array<bool, 4> layerValid_{};
    bool allItemsInvalid_ = false;
    std::array<TMeshRef, 3> meshes_;
};

} // namespace db51
