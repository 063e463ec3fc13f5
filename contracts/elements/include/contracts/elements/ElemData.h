// The in-memory form of one element of a 5.1 project: a single element, a
// container with numbered kid slots, or one kid of a container. The program
// builds converted elements as such objects and hands them to the 5.1 database
// library, which streams them and reads them back into new objects of the same
// classes; both link this code, so the order of the virtual operations below is
// part of that contract. Objects end through Release.
#pragma once

#include <contracts/elements/GeoInfo.h>
#include <plat/Exceptions.h>
#include <qarn/L_IdList.h>
#include <qarn/SafeClass.h>

#include <cstdint>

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

class TElementData : public plat::TArenaAllocated {
public:
    // A container when the type owns kids, a single element otherwise; group
    // 0, state 0 and no parts.
    static TElementData* CreateElementData(std::uint16_t itemType, std::int32_t id);
    // A new kid of parent, not put into parent's slots.
    static TKidElementData* CreateKidElementData(std::uint16_t itemType, TParentElementData* parent,
                                                 std::int32_t kidId);

    TElementData(const TElementData&) = delete;
    TElementData& operator=(const TElementData&) = delete;

    // The virtual operations, in their fixed slot order.
    // The geometry that follows the ground model: for a type with such a
    // geometry (and a height definition other than 3) a kept copy without
    // ground levels; otherwise the geometry itself. Null without a geometry.
    virtual TGeoInfo* GetGroundGeoInfo();
    virtual int KidCount() const;
    virtual void SetKidCount(int n);
    virtual void SetGroupId(std::int32_t id);
    // The kid in slot index; null for an empty slot or an index outside the slots.
    virtual TKidElementData* GetKid(int index) const;
    virtual std::int32_t GetFirstKidId() const;
    virtual void SetFirstKidId(std::int32_t id);
    virtual std::int32_t GetId() const;
    virtual std::int32_t GetGroupId() const;
    virtual std::uint8_t GetState() const;
    virtual void SetState(std::uint8_t state);
    virtual void Release();
    // Copies the item type and new copies of other's parts (absent parts become
    // absent); the classes below copy their own fields as well.
    virtual void Assign(const TElementData* other);
    // A new copy of the element; null for the base class.
    virtual TElementData* Clone() const;
    virtual bool HasKids() const;
    virtual bool KidExists(int index) const;
    // Stores kid (null allowed) in slot index, growing the slots as needed and
    // releasing a kid already there. A negative index raises the list error.
    virtual void SetKid(int index, TKidElementData* kid);
    // Fills count kid slots with kids of kidType, names and lays them out.
    // Raises EPrivilege except on a container.
    virtual void CreateKids(int count, std::uint16_t kidType, bool copyGeometry);
    virtual void DeleteKid(int index);
    virtual TParentElementData* GetParent() const;
    virtual void SetId(std::int32_t id);
    // Brings the nodes' ground levels in line with the type; True when anything
    // changed. False without a geometry.
    virtual bool NormalizeGroundLevels();
    // A new id index over this element and its kids; the caller releases it.
    virtual TElementGeoInfo* CreateElementGeoInfo();
    virtual std::int64_t MemorySize() const;

    // The short information, made empty on first use (no state bit).
    db51::TElmInfo* GetElmInfo();
    db51::TAttributesInfo* GetAttributesInfo() const { return attributesInfo_; }
    TGeoInfo* GetGeoInfo() const { return geoInfo_; }
    bool HasElmInfo() const { return elmInfo_ != nullptr; }
    bool HasAttributesInfo() const { return attributesInfo_ != nullptr; }
    bool HasGeoInfo() const { return geoInfo_ != nullptr; }
    // True for a container: it keeps a first kid id and numbered kid slots,
    // whether or not any slot is filled. Asked without a virtual call, so
    // that a save can pass over the many items that have neither.
    bool HasKidSlots() const { return hasKidSlots_; }
    // Each setter releases the part held so far and takes over the new one
    // (null allowed), setting its state bits when it is not null. Handing over
    // the part already held changes nothing.
    void SetElmInfo(db51::TElmInfo* info);
    void SetAttributesInfo(db51::TAttributesInfo* info);
    void SetGeoInfo(TGeoInfo* info);

    // A new list of this element and its existing kids; the caller releases it.
    TElementQueryList* CreateQueryList(bool withInfo) const;

    std::uint16_t ItemType = 0;

protected:
    TElementData(std::uint16_t type, std::size_t instanceSize, bool hasKidSlots = false);
    virtual ~TElementData();

    void AddState(std::uint8_t bits) { SetState(GetState() | bits); }

private:
    void ReleaseParts();

    // Beside ItemType, in room the object has anyway.
    bool hasKidSlots_;
    std::size_t instanceSize_;
    db51::TElmInfo* elmInfo_ = nullptr;
    db51::TAttributesInfo* attributesInfo_ = nullptr;
    TGeoInfo* geoInfo_ = nullptr;
    TGeoInfo* groundGeoInfo_ = nullptr;
};

// An element without kids.
class TSingleElementData : public TElementData {
public:
    TSingleElementData(std::uint16_t type, std::int32_t id);

    void SetGroupId(std::int32_t id) override;
    std::int32_t GetId() const override { return id_; }
    std::int32_t GetGroupId() const override { return groupId_; }
    std::uint8_t GetState() const override { return state_; }
    void SetState(std::uint8_t state) override { state_ = state; }
    void Assign(const TElementData* other) override;
    TElementData* Clone() const override;
    void SetId(std::int32_t id) override { id_ = id; }

protected:
    TSingleElementData(std::uint16_t type, std::int32_t id, std::size_t instanceSize,
                       bool hasKidSlots);

private:
    std::int32_t id_;
    std::int32_t groupId_ = 0;
    std::uint8_t state_ = 0;
};

// The kid slots of a container: a list of TKidElementData or null entries.
class TElementDataList : public qarn::TZtList {
public:
    TKidElementData* GetItem(int index) const;
};

// A container element with numbered kid slots; it owns its kids.
class TParentElementData : public TSingleElementData {
public:
    TParentElementData(std::uint16_t type, std::int32_t id);

    int KidCount() const override { return kids_.Count(); }
    void SetKidCount(int n) override;
    TKidElementData* GetKid(int index) const override;
    std::int32_t GetFirstKidId() const override { return firstKidId_; }
    void SetFirstKidId(std::int32_t id) override { firstKidId_ = id; }
    void Assign(const TElementData* other) override;
    TElementData* Clone() const override;
    bool HasKids() const override { return kids_.Count() > 0; }
    bool KidExists(int index) const override { return GetKid(index) != nullptr; }
    void SetKid(int index, TKidElementData* kid) override;
    void CreateKids(int count, std::uint16_t kidType, bool copyGeometry) override;
    void DeleteKid(int index) override;
    std::int64_t MemorySize() const override;

protected:
    ~TParentElementData() override;

private:
    void ReleaseKids();

    TElementDataList kids_;
    std::int32_t firstKidId_ = 0;
};

// One kid of a container: its own id, the container's group.
class TKidElementData : public TElementData {
public:
    TKidElementData(std::uint16_t type, TParentElementData* parent, std::int32_t id);

    TGeoInfo* GetGroundGeoInfo() override { return GetGeoInfo(); }
    std::int32_t GetId() const override { return id_; }
    std::int32_t GetGroupId() const override;
    TElementData* Clone() const override;
    TParentElementData* GetParent() const override { return parent_; }
    void SetId(std::int32_t id) override { id_ = id; }

private:
    TParentElementData* parent_;
    std::int32_t id_;
};

// An id index over an element and its existing kids.
class TElementGeoInfo {
public:
    TElementGeoInfo();
    TElementGeoInfo(const TElementGeoInfo&) = delete;
    TElementGeoInfo& operator=(const TElementGeoInfo&) = delete;

    virtual void Release();

    void Clear();
    void SetElement(TElementData* element);
    TElementData* GetElement() const { return element_; }
    // The element or kid with that id; null when the index does not hold it.
    TElementData* Find(std::int32_t id);

protected:
    virtual ~TElementGeoInfo();

private:
    TElementData* element_ = nullptr;
    qarn::TLongIntListCom* ids_;
};

} // namespace morvane
