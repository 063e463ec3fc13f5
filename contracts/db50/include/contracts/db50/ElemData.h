// The element objects of the 5.0 library: one item of a model with its type,
// ids, group, model, calculation method, short information, attribute block,
// geometry and change state; a container also holds its kids. The element
// table builds them and the update program reads them through their virtual
// operations, whose order is part of that contract.
#pragma once

#include "contracts/db50/ElmTopRec.h"
#include <plat/ObjectArena.h>
#include <qarn/SafeClass.h>

#include <cstddef>
#include <cstdint>

namespace db50 {

class TAttributesInfo;
class TElmInfo;
class TGeoInfo;
class TKidElementData;
class TParentElementData;

// Change bits of a single or container element, set by the setters named.
enum TElementStateBits : std::uint8_t {
    esElmInfo = 0x01,    // a short information was installed
    esGeoInfo = 0x06,    // a geometry was installed
    esAttributes = 0x38, // an attribute block was installed (0x20 also for links)
    esLinks = 0x20,
    esGroup = 0x40,    // the group changed
    esKidCount = 0x80, // the number of kid places changed
};

class TElementData : public plat::TArenaAllocated {
public:
    TElementData(const TElementData&) = delete;
    TElementData& operator=(const TElementData&) = delete;

    // The virtual operations, in their fixed slot order.
    virtual int KidCount() const { return 0; }
    virtual void SetKidCount(int /*N*/) {}
    virtual void SetGroupId(std::int32_t /*Id*/) {}
    // The kid in place Index; null for an empty place or an Index outside them.
    virtual TElementData* GetKid(int /*Index*/) const { return nullptr; }
    virtual std::int32_t GetFirstKidId() const { return 0; }
    virtual void SetFirstKidId(std::int32_t /*Id*/) {}
    virtual std::int32_t GetId() const { return 0; }
    virtual std::int32_t GetGeoId() const { return 0; }
    virtual std::int32_t GetGroupId() const { return 0; }
    virtual std::int32_t GetMapId() const { return 0; }
    virtual std::uint16_t GetMethodId() const { return 0; }
    virtual std::uint8_t GetState() const { return 0; }
    virtual void SetState(std::uint8_t /*State*/) {}
    virtual void Release() { delete this; }
    // Copies the type and new copies of source's parts (a part source lacks is
    // dropped here too); the classes below copy their own fields as well.
    virtual void Assign(const TElementData* source);
    // A new copy of the element; null for the base class.
    virtual TElementData* Clone() const { return nullptr; }
    virtual bool HasKids() const { return false; }
    virtual bool KidExists(int /*Index*/) const { return false; }
    virtual void SetKid(int /*Index*/, TElementData* /*Kid*/) {}
    virtual void DeleteKid(int /*Index*/) {}
    virtual TElementData* GetParent() const { return nullptr; }
    virtual void SetId(std::int32_t /*Id*/) {}
    virtual void SetGeoId(std::int32_t /*Id*/) {}
    virtual std::size_t MemorySize() const;

    // The short information, made empty on first use (no state bit).
    TElmInfo* GetElmInfo();
    TAttributesInfo* GetAttributesInfo() const { return attributesInfo_; }
    TGeoInfo* GetGeoInfo() const { return geoInfo_; }
    bool HasElmInfo() const { return elmInfo_ != nullptr; }
    bool HasAttributesInfo() const { return attributesInfo_ != nullptr; }
    bool HasGeoInfo() const { return geoInfo_ != nullptr; }
    // Each setter releases the part held so far and takes over info (null
    // allowed); a non-null info adds its state bits. Handing over the part
    // already held changes nothing but the state.
    void SetElmInfo(TElmInfo* info);
    void SetAttributesInfo(TAttributesInfo* info);
    void SetGeoInfo(TGeoInfo* info, std::int32_t geoId);
    // The element's topology row as it stands in memory.
    TElmTopRec GetTopRecord() const;

    std::uint16_t ItemType = 0;

protected:
    TElementData(std::uint16_t itemType, std::size_t instanceSize);
    virtual ~TElementData();

    void AddState(std::uint8_t bits) { SetState(GetState() | bits); }

private:
    void ReleaseParts();

    std::size_t instanceSize_;
    TElmInfo* elmInfo_ = nullptr;
    TAttributesInfo* attributesInfo_ = nullptr;
    TGeoInfo* geoInfo_ = nullptr;
};

// An element without kids.
class TSingleElementData : public TElementData {
public:
    TSingleElementData(std::uint16_t itemType, std::int32_t mapId, std::int32_t id,
                       std::uint16_t methodId);

    void SetGroupId(std::int32_t id) override;
    std::int32_t GetId() const override { return id_; }
    std::int32_t GetGeoId() const override { return geoId_; }
    std::int32_t GetGroupId() const override { return groupId_; }
    std::int32_t GetMapId() const override { return mapId_; }
    std::uint16_t GetMethodId() const override { return methodId_; }
    std::uint8_t GetState() const override { return state_; }
    void SetState(std::uint8_t s) override { state_ = s; }
    void Assign(const TElementData* source) override;
    TElementData* Clone() const override;
    void SetId(std::int32_t id) override { id_ = id; }
    void SetGeoId(std::int32_t id) override { geoId_ = id; }

protected:
    TSingleElementData(std::uint16_t itemType, std::int32_t mapId, std::int32_t id,
                       std::uint16_t methodId, std::size_t instanceSize);

private:
    std::int32_t id_;
    std::int32_t geoId_ = 0;
    std::int32_t groupId_ = 0;
    std::int32_t mapId_;
    std::uint16_t methodId_;
    std::uint8_t state_ = 0;
};

// The kid places of a container: kids or empty (null) places. The list does
// not own its kids; the container does.
class TElementDataList : public qarn::TZtList {
public:
    TElementData* GetItem(int index) const { return static_cast<TElementData*>(Get(index)); }
    void PutItem(int index, TElementData* item) { Put(index, item); }
};

// A container element: kid I has the id FirstKidId - I.
class TParentElementData : public TSingleElementData {
public:
    TParentElementData(std::uint16_t itemType, std::int32_t mapId, std::int32_t id,
                       std::uint16_t methodId);
    ~TParentElementData() override;

    int KidCount() const override { return kids_.Count(); }
    // Grows with empty places, or releases the kids beyond n and drops their
    // places.
    void SetKidCount(int n) override;
    TElementData* GetKid(int index) const override;
    std::int32_t GetFirstKidId() const override { return firstKidId_; }
    void SetFirstKidId(std::int32_t id) override { firstKidId_ = id; }
    void Assign(const TElementData* source) override;
    TElementData* Clone() const override;
    bool HasKids() const override { return kids_.Count() > 0; }
    bool KidExists(int index) const override { return GetKid(index) != nullptr; }
    // Grows to index + 1 places when needed, releases the kid in place index
    // and puts kid there (the container takes it over).
    void SetKid(int index, TElementData* kid) override;
    void DeleteKid(int index) override;
    std::size_t MemorySize() const override;

private:
    void ReleaseKids();

    TElementDataList kids_;
    std::int32_t firstKidId_ = 0;
};

// One kid of a container: it answers its parent's group, model and method and
// has no geometry id or state of its own.
class TKidElementData : public TElementData {
public:
    TKidElementData(std::uint16_t itemType, std::int32_t id, TElementData* parent);

    std::int32_t GetId() const override { return id_; }
    std::int32_t GetGroupId() const override { return parent_->GetGroupId(); }
    std::int32_t GetMapId() const override { return parent_->GetMapId(); }
    std::uint16_t GetMethodId() const override { return parent_->GetMethodId(); }
    TElementData* Clone() const override;
    TElementData* GetParent() const override { return parent_; }
    void SetId(std::int32_t id) override { id_ = id; }

private:
    TElementData* parent_;
    std::int32_t id_;
};

} // namespace db50
