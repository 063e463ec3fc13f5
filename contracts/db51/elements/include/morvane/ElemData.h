// The in-memory form of one element of a 5.1 project: a single element, a
// container with numbered kid slots, or one kid of a container. The program
// builds converted elements as such objects and hands them to the 5.1 database
// library, which streams them and reads them back into new objects of the same
// classes; both link this code, so the order of the virtual operations below is
// part of that contract. Objects end through Release.
#pragma once

#include <cstdint>
#include <morvane/GeoInfo.h>
#include <plat/Exceptions.h>
#include <qarn/L_IdList.h>
#include <qarn/SafeClass.h>

namespace db51 {
class TAttributesInfo;
class TElmInfo;
} // namespace db51

namespace morvane {

class TElementGeoInfo;
class TElementQueryList;
class TKidElementData;
class TParentElementData;

// An operation that only some element classes offer was asked of another.
class EPrivilege : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// Change bits of a single or container element, set by the operations named.
enum TElementStateBits : std::uint8_t {
    esElmInfo = 0x01,      // a short information was installed
    esGeoInfo = 0x06,      // a geometry was installed
    esGroundLevels = 0x04, // ground levels were normalised
    esAttributes = 0x38,   // an attribute block was installed
    esGroup = 0x40,        // the group changed
    esKidCount = 0x80,     // the number of kid slots changed
};

class TElementData {
public:
    // A container when the type owns kids, a single element otherwise; group
    // 0, state 0 and no parts.
    static TElementData* CreateElementData(std::uint16_t ItemType, std::int32_t Id);
    // A new kid of Parent, not put into Parent's slots.
    static TKidElementData* CreateKidElementData(std::uint16_t ItemType, TParentElementData* Parent,
                                                 std::int32_t KidId);

    TElementData(const TElementData&) = delete;
    TElementData& operator=(const TElementData&) = delete;

    // The virtual operations, in their fixed slot order.
    // The geometry that follows the ground model: for a type with such a
    // geometry (and a height definition other than 3) a kept copy without
    // ground levels; otherwise the geometry itself. Null without a geometry.
    virtual TGeoInfo* GetGroundGeoInfo();
    virtual int KidCount() const;
    virtual void SetKidCount(int N);
    virtual void SetGroupId(std::int32_t Id);
    // The kid in slot Index; null for an empty slot or an Index outside the slots.
    virtual TKidElementData* GetKid(int Index) const;
    virtual std::int32_t GetFirstKidId() const;
    virtual void SetFirstKidId(std::int32_t Id);
    virtual std::int32_t GetId() const;
    virtual std::int32_t GetGroupId() const;
    virtual std::uint8_t GetState() const;
    virtual void SetState(std::uint8_t State);
    virtual void Release();
    // Copies the item type and new copies of Other's parts (absent parts become
    // absent); the classes below copy their own fields as well.
    virtual void Assign(const TElementData* Other);
    // A new copy of the element; null for the base class.
    virtual TElementData* Clone() const;
    virtual bool HasKids() const;
    virtual bool KidExists(int Index) const;
    // Stores Kid (null allowed) in slot Index, growing the slots as needed and
    // releasing a kid already there. A negative Index raises the list error.
    virtual void SetKid(int Index, TKidElementData* Kid);
    // Fills Count kid slots with kids of KidType, names and lays them out.
    // Raises EPrivilege except on a container.
    virtual void CreateKids(int Count, std::uint16_t KidType, bool CopyGeometry);
    virtual void DeleteKid(int Index);
    virtual TParentElementData* GetParent() const;
    virtual void SetId(std::int32_t Id);
    // Brings the nodes' ground levels in line with the type; True when anything
    // changed. False without a geometry.
    virtual bool NormalizeGroundLevels();
    // A new id index over this element and its kids; the caller releases it.
    virtual TElementGeoInfo* CreateElementGeoInfo();
    virtual std::int64_t MemorySize() const;

    // The short information, made empty on first use (no state bit).
    db51::TElmInfo* GetElmInfo();
    db51::TAttributesInfo* GetAttributesInfo() const { return FAttributesInfo; }
    TGeoInfo* GetGeoInfo() const { return FGeoInfo; }
    bool HasElmInfo() const { return FElmInfo != nullptr; }
    bool HasAttributesInfo() const { return FAttributesInfo != nullptr; }
    bool HasGeoInfo() const { return FGeoInfo != nullptr; }
    // Each setter releases the part held so far and takes over the new one
    // (null allowed), setting its state bits when it is not null. Handing over
    // the part already held changes nothing.
    void SetElmInfo(db51::TElmInfo* Info);
    void SetAttributesInfo(db51::TAttributesInfo* Info);
    void SetGeoInfo(TGeoInfo* Info);

    // A new list of this element and its existing kids; the caller releases it.
    TElementQueryList* CreateQueryList(bool WithInfo) const;

    std::uint16_t ItemType = 0;

protected:
    TElementData(std::uint16_t Type, std::size_t InstanceSize);
    virtual ~TElementData();

    void AddState(std::uint8_t Bits) { SetState(GetState() | Bits); }

private:
    void ReleaseParts();

    std::size_t FInstanceSize;
    db51::TElmInfo* FElmInfo = nullptr;
    db51::TAttributesInfo* FAttributesInfo = nullptr;
    TGeoInfo* FGeoInfo = nullptr;
    TGeoInfo* FGroundGeoInfo = nullptr;
};

// An element without kids.
class TSingleElementData : public TElementData {
public:
    TSingleElementData(std::uint16_t Type, std::int32_t Id);

    void SetGroupId(std::int32_t Id) override;
    std::int32_t GetId() const override { return FId; }
    std::int32_t GetGroupId() const override { return FGroupId; }
    std::uint8_t GetState() const override { return FState; }
    void SetState(std::uint8_t State) override { FState = State; }
    void Assign(const TElementData* Other) override;
    TElementData* Clone() const override;
    void SetId(std::int32_t Id) override { FId = Id; }

protected:
    TSingleElementData(std::uint16_t Type, std::int32_t Id, std::size_t InstanceSize);

private:
    std::int32_t FId;
    std::int32_t FGroupId = 0;
    std::uint8_t FState = 0;
};

// The kid slots of a container: a list of TKidElementData or null entries.
class TElementDataList : public qarn::TZtList {
public:
    TKidElementData* GetItem(int Index) const;
};

// A container element with numbered kid slots; it owns its kids.
class TParentElementData : public TSingleElementData {
public:
    TParentElementData(std::uint16_t Type, std::int32_t Id);

    int KidCount() const override { return FKids.Count(); }
    void SetKidCount(int N) override;
    TKidElementData* GetKid(int Index) const override;
    std::int32_t GetFirstKidId() const override { return FFirstKidId; }
    void SetFirstKidId(std::int32_t Id) override { FFirstKidId = Id; }
    void Assign(const TElementData* Other) override;
    TElementData* Clone() const override;
    bool HasKids() const override { return FKids.Count() > 0; }
    bool KidExists(int Index) const override { return GetKid(Index) != nullptr; }
    void SetKid(int Index, TKidElementData* Kid) override;
    void CreateKids(int Count, std::uint16_t KidType, bool CopyGeometry) override;
    void DeleteKid(int Index) override;
    std::int64_t MemorySize() const override;

protected:
    ~TParentElementData() override;

private:
    void ReleaseKids();

    TElementDataList FKids;
    std::int32_t FFirstKidId = 0;
};

// One kid of a container: its own id, the container's group.
class TKidElementData : public TElementData {
public:
    TKidElementData(std::uint16_t Type, TParentElementData* Parent, std::int32_t Id);

    TGeoInfo* GetGroundGeoInfo() override { return GetGeoInfo(); }
    std::int32_t GetId() const override { return FId; }
    std::int32_t GetGroupId() const override;
    TElementData* Clone() const override;
    TParentElementData* GetParent() const override { return FParent; }
    void SetId(std::int32_t Id) override { FId = Id; }

private:
    TParentElementData* FParent;
    std::int32_t FId;
};

// An id index over an element and its existing kids.
class TElementGeoInfo {
public:
    TElementGeoInfo();
    TElementGeoInfo(const TElementGeoInfo&) = delete;
    TElementGeoInfo& operator=(const TElementGeoInfo&) = delete;

    virtual void Release();

    void Clear();
    void SetElement(TElementData* Element);
    TElementData* GetElement() const { return FElement; }
    // The element or kid with that id; null when the index does not hold it.
    TElementData* Find(std::int32_t Id);

protected:
    virtual ~TElementGeoInfo();

private:
    TElementData* FElement = nullptr;
    qarn::TLongIntListCom* FIds;
};

} // namespace morvane
