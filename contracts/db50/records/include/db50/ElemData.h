// The element objects of the 5.0 library: one item of a model with its type,
// ids, group, model, calculation method, short information, attribute block,
// geometry and change state; a container also holds its kids. The element
// table builds them and the update program reads them through their virtual
// operations, whose order is part of that contract.
#pragma once

#include "db50/ElmTopRec.h"

#include <cstddef>
#include <cstdint>
#include <qarn/SafeClass.h>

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

class TElementData {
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
    // Copies the type and new copies of Source's parts (a part Source lacks is
    // dropped here too); the classes below copy their own fields as well.
    virtual void Assign(const TElementData* Source);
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
    TAttributesInfo* GetAttributesInfo() const { return AttributesInfo; }
    TGeoInfo* GetGeoInfo() const { return GeoInfo; }
    bool HasElmInfo() const { return ElmInfo != nullptr; }
    bool HasAttributesInfo() const { return AttributesInfo != nullptr; }
    bool HasGeoInfo() const { return GeoInfo != nullptr; }
    // Each setter releases the part held so far and takes over Info (null
    // allowed); a non-null Info adds its state bits. Handing over the part
    // already held changes nothing but the state.
    void SetElmInfo(TElmInfo* Info);
    void SetAttributesInfo(TAttributesInfo* Info);
    void SetGeoInfo(TGeoInfo* Info, std::int32_t GeoId);
    // The element's topology row as it stands in memory.
    TElmTopRec GetTopRecord() const;

    std::uint16_t ItemType = 0;

protected:
    TElementData(std::uint16_t AItemType, std::size_t AInstanceSize);
    virtual ~TElementData();

    void AddState(std::uint8_t Bits) { SetState(GetState() | Bits); }

private:
    void ReleaseParts();

    std::size_t InstanceSize;
    TElmInfo* ElmInfo = nullptr;
    TAttributesInfo* AttributesInfo = nullptr;
    TGeoInfo* GeoInfo = nullptr;
};

// A container (when the 5.0 definitions call the type one) or a single
// element of MapId with group 0, state 0, no parts and no kids.
TElementData* CreateElementData(std::uint16_t ItemType, std::int32_t MapId, std::int32_t Id,
                                std::uint16_t MethodId);

// An element without kids.
class TSingleElementData : public TElementData {
public:
    TSingleElementData(std::uint16_t AItemType, std::int32_t AMapId, std::int32_t AId,
                       std::uint16_t AMethodId);

    void SetGroupId(std::int32_t AId) override;
    std::int32_t GetId() const override { return Id; }
    std::int32_t GetGeoId() const override { return GeoId; }
    std::int32_t GetGroupId() const override { return GroupId; }
    std::int32_t GetMapId() const override { return MapId; }
    std::uint16_t GetMethodId() const override { return MethodId; }
    std::uint8_t GetState() const override { return State; }
    void SetState(std::uint8_t S) override { State = S; }
    void Assign(const TElementData* Source) override;
    TElementData* Clone() const override;
    void SetId(std::int32_t AId) override { Id = AId; }
    void SetGeoId(std::int32_t AId) override { GeoId = AId; }

protected:
    TSingleElementData(std::uint16_t AItemType, std::int32_t AMapId, std::int32_t AId,
                       std::uint16_t AMethodId, std::size_t AInstanceSize);

private:
    std::int32_t Id;
    std::int32_t GeoId = 0;
    std::int32_t GroupId = 0;
    std::int32_t MapId;
    std::uint16_t MethodId;
    std::uint8_t State = 0;
};

// The kid places of a container: kids or empty (null) places. The list does
// not own its kids; the container does.
class TElementDataList : public qarn::TZtList {
public:
    TElementData* GetItem(int Index) const { return static_cast<TElementData*>(Get(Index)); }
    void PutItem(int Index, TElementData* Item) { Put(Index, Item); }
};

// A container element: kid I has the id FirstKidId - I.
class TParentElementData : public TSingleElementData {
public:
    TParentElementData(std::uint16_t AItemType, std::int32_t AMapId, std::int32_t AId,
                       std::uint16_t AMethodId);
    ~TParentElementData() override;

    int KidCount() const override { return Kids.Count(); }
    // Grows with empty places, or releases the kids beyond N and drops their
    // places.
    void SetKidCount(int N) override;
    TElementData* GetKid(int Index) const override;
    std::int32_t GetFirstKidId() const override { return FirstKidId; }
    void SetFirstKidId(std::int32_t AId) override { FirstKidId = AId; }
    void Assign(const TElementData* Source) override;
    TElementData* Clone() const override;
    bool HasKids() const override { return Kids.Count() > 0; }
    bool KidExists(int Index) const override { return GetKid(Index) != nullptr; }
    // Grows to Index + 1 places when needed, releases the kid in place Index
    // and puts Kid there (the container takes it over).
    void SetKid(int Index, TElementData* Kid) override;
    void DeleteKid(int Index) override;
    std::size_t MemorySize() const override;

private:
    void ReleaseKids();

    TElementDataList Kids;
    std::int32_t FirstKidId = 0;
};

// One kid of a container: it answers its parent's group, model and method and
// has no geometry id or state of its own.
class TKidElementData : public TElementData {
public:
    TKidElementData(std::uint16_t AItemType, std::int32_t AId, TElementData* AParent);

    std::int32_t GetId() const override { return Id; }
    std::int32_t GetGroupId() const override { return Parent->GetGroupId(); }
    std::int32_t GetMapId() const override { return Parent->GetMapId(); }
    std::uint16_t GetMethodId() const override { return Parent->GetMethodId(); }
    TElementData* Clone() const override;
    TElementData* GetParent() const override { return Parent; }
    void SetId(std::int32_t AId) override { Id = AId; }

private:
    TElementData* Parent;
    std::int32_t Id;
};

} // namespace db50
