/*
 * Ground record of a map, holding four layer flags, an all-items-invalid flag and a set of
 * triangle meshes. The setters mark the record modified only when a flag changes, and invalidating
 * a mesh layer always empties its mesh. The record is saved and loaded through the writer and
 * reader factories in one fixed field order. A load clears the record first, and after a failed
 * load it is left cleared with its map id kept.
 */
#include "contracts/db51/GroundInfo.h"

#include "qarn/L_ReadWriteFactory.h"

#include <exception>
#include <string>

namespace db51 {

TGroundInfo::TGroundInfo(std::int32_t mapId) {
    // Clear marks the record modified, so the flag is reset afterwards for a new record.
    Clear();
    Modified = false;
    MapId = mapId;
    Layer4Flag = false;
}

TGroundInfo::~TGroundInfo() = default;

void TGroundInfo::Release() {
    delete this;
}

void TGroundInfo::Clear() {
    // Each mesh is replaced by a new empty one before the flags are reset.
    for (TMeshRef& mesh : meshes_)
        mesh.reset(new qarn::TTriangleMesh());
    SetLayer1Valid(false);
    SetLayer2Valid(false);
    SetLayer3Valid(false);
    SetLayer4Valid(false);
    SetAllItemsInvalid(true);
    Modified = true;
}

void TGroundInfo::SetMeshLayerValid(int layer, bool value) {
    const auto index = static_cast<std::size_t>(layer);
    // Modified is set only on a real change, but an invalid layer's mesh is cleared even when it
    // was invalid already.
    if (layerValid_[index] != value) {
        layerValid_[index] = value;
        Modified = true;
    }
    if (!value)
        meshes_[index]->Clear();
}

void TGroundInfo::SetLayer1Valid(bool value) {
    SetMeshLayerValid(0, value);
}

void TGroundInfo::SetLayer2Valid(bool value) {
    SetMeshLayerValid(1, value);
}

void TGroundInfo::SetLayer3Valid(bool value) {
    SetMeshLayerValid(2, value);
}

void TGroundInfo::SetLayer4Valid(bool value) {
    if (layerValid_[3] != value) {
        layerValid_[3] = value;
        Modified = true;
    }
    // Layer 4 has no mesh to empty; it only loses Layer4Flag when it ends up invalid.
    if (!layerValid_[3])
        Layer4Flag = false;
}

void TGroundInfo::SetAllItemsInvalid(bool value) {
    if (value == allItemsInvalid_)
        return;
    // Setting all items invalid first forces layer 4 invalid.
    if (value)
        SetLayer4Valid(false);
    allItemsInvalid_ = value;
    Modified = true;
}

bool TGroundInfo::SaveToStream(plat::TStream& stream) {
    try {
        // The write starts at position 0 and follows the order ReadImage expects: header, map id,
        // layer flags, all-items flag, then meshes.
        stream.SetPosition(0);
        const auto writer = qarn::TWriterFactory::CreateWriter(stream);
        writer->WriteHeader(kFileTag);
        writer->WriteInteger(MapId, "MapId");
        for (std::size_t i = 0; i < layerValid_.size(); ++i)
            writer->WriteBoolean(layerValid_[i], "Layer" + std::to_string(i + 1) + "Valid");
        writer->WriteBoolean(allItemsInvalid_, "AllItemsInvalid");
        for (const TMeshRef& mesh : meshes_)
            mesh->WriteTo(*writer);
        Modified = false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Values are read straight into the members, so an exception can leave them half-filled;
// LoadFromStream deals with that.
bool TGroundInfo::ReadImage(plat::TStream& stream) {
    stream.SetPosition(0);
    const auto reader = qarn::TReaderFactory::CreateReader(stream);
    std::string tag;
    reader->ReadHeader(tag);
    // A wrong tag stops the read before any field is changed.
    if (tag != kFileTag)
        return false;
    reader->ReadInteger(MapId, "MapId");
    for (std::size_t i = 0; i < layerValid_.size(); ++i)
        reader->ReadBoolean(layerValid_[i], "Layer" + std::to_string(i + 1) + "Valid");
    reader->ReadBoolean(allItemsInvalid_, "AllItemsInvalid");
    for (TMeshRef& mesh : meshes_)
        mesh->ReadFrom(*reader);
    return true;
}

// Half-read flags or meshes would pass for the model's ground model: a failed
// read leaves the cleared record instead.
bool TGroundInfo::LoadFromStream(plat::TStream& stream) {
    // The map id is saved first because a failed read may already have overwritten it.
    const std::int32_t mapId = MapId;
    Clear();
    bool loaded = false;
    try {
        loaded = ReadImage(stream);
    } catch (const std::exception&) {
        loaded = false;
    }
    if (!loaded) {
        Clear();
        MapId = mapId;
    }
    Modified = false;
    return loaded;
}

} // namespace db51
