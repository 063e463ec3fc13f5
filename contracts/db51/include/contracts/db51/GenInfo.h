// The general-information records that the database and its callers exchange:
// attributes and short information of items, groups, categories, control
// values and the lists of locked models. Plain data holders with copy
// operations; an object made in one library is freed through its Release.
#pragma once

#include "plat/ObjectArena.h"
#include "qarn/L_IdList.h"
#include "qarn/SafeClass.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace db51 {

// Level value meaning "no value".
inline constexpr std::int16_t kNoLevel = -20000;

// Emission attributes in centi-decibels: six rows of nine values, then five
// further values (0 when made) and six more (no value when made).
class TEmissionAttrInfo {
public:
    static constexpr int kValueCount = 65;
    static constexpr int kRowValueCount = 54;
    static constexpr int kMiddleValueCount = 5;

    TEmissionAttrInfo();
    // Copies all values; nothing when source is null.
    void Assign(const TEmissionAttrInfo* source);
    static std::size_t InstanceSize() { return sizeof(TEmissionAttrInfo); }

    std::array<std::int16_t, kValueCount> Values;
};

// An item's attribute block: its bytes, an optional emission record and the
// ids of up to three linked items.
class TAttributesInfo : public plat::TArenaAllocated {
public:
    TAttributesInfo();
    virtual ~TAttributesInfo();
    TAttributesInfo(const TAttributesInfo&) = delete;
    TAttributesInfo& operator=(const TAttributesInfo&) = delete;

    // Drops the data and makes size zero bytes (none for 0).
    virtual void SetDataSize(std::uint16_t size);
    // The emission record, made on the first request.
    virtual TEmissionAttrInfo* GetEmissionAttrInfo();
    virtual void Release();
    // Copies source's data, links and emission record (dropping this one's
    // emission record when source has none); null empties the block.
    virtual void Assign(const TAttributesInfo* source);

    bool HasEmissionAttrInfo() const { return emission_ != nullptr; }
    std::size_t MemorySize() const;

    std::uint16_t DataSize() const { return static_cast<std::uint16_t>(data_.size()); }
    std::uint8_t* Data() { return data_.empty() ? nullptr : data_.data(); }
    const std::uint8_t* Data() const { return data_.empty() ? nullptr : data_.data(); }

    std::int32_t LinkedId1 = 0;
    std::int32_t LinkedId2 = 0;
    std::int32_t LinkedId3 = 0;

private:
    std::unique_ptr<TEmissionAttrInfo> emission_;
    std::vector<std::uint8_t> data_;
};

// An item's short information: a name of at most 10 characters and a text.
class TElmInfo : public plat::TArenaAllocated {
public:
    static constexpr std::size_t kMaxShortNameLength = 10;

    virtual ~TElmInfo() = default;
    virtual void Release();
    void Assign(const TElmInfo* source);
    std::size_t MemorySize() const;

    const std::string& ShortName() const { return shortName_; }
    // Keeps the first 10 characters.
    void SetShortName(const std::string& name) { shortName_ = name.substr(0, kMaxShortNameLength); }

    // A converted item takes over its old element's text as it is.
    plat::TArenaString Text;

private:
    std::string shortName_;
};

// A group of items within a model, with its own four values and their sums
// along the path from its top group (kept by the group tree list).
class TGroupInfo {
public:
    TGroupInfo();
    virtual ~TGroupInfo();
    TGroupInfo(const TGroupInfo&) = delete;
    TGroupInfo& operator=(const TGroupInfo&) = delete;

    virtual void Release();
    // A new copy; the caller releases it.
    virtual TGroupInfo* Clone() const;
    // Copies every field and the memo lines; nothing when source is null.
    virtual void Assign(const TGroupInfo* source);

    qarn::TZtStringList& MemoLines() { return *memoLines_; }
    const qarn::TZtStringList& MemoLines() const { return *memoLines_; }

    std::int32_t GroupId = 0;
    std::int32_t ParentId = 0; // 0: directly under the model
    std::string Name;
    std::int32_t D1 = 0;
    std::int32_t D2 = 0;
    std::int32_t D3 = 0;
    std::int32_t D4 = 0;
    std::int32_t TotalD1 = 0;
    std::int32_t TotalD2 = 0;
    std::int32_t TotalD3 = 0;
    std::int32_t TotalD4 = 0;

private:
    std::unique_ptr<qarn::TZtStringList> memoLines_;
};

// One line of a group selection list.
class TGroupRec {
public:
    TGroupRec(std::int32_t groupId, std::int32_t level) : GroupId(groupId), Level(level) {}
    virtual ~TGroupRec() = default;
    virtual void Release();

    std::int32_t GroupId;
    std::int32_t Level; // 1 for a top group, 0 for the "(main group)" line
};

// Group names, each with its TGroupRec as the line's object. The list owns the
// records: they live as long as the list.
class TGroupRecList : public qarn::TZtStringList {
public:
    // Adds the line name with a new record.
    int AddGroup(const std::string& name, std::int32_t groupId, std::int32_t level);
    TGroupRec* GetGroupRec(int index) const;

private:
    std::vector<std::unique_ptr<TGroupRec>> records_;
};

class TCategoryInfo {
public:
    virtual ~TCategoryInfo() = default;
    virtual void Release();
    virtual TCategoryInfo* Clone() const;
    void Assign(const TCategoryInfo* source);

    std::int32_t Id = 0;
    std::string Name;
};

// One control value: five levels (and a sixth value that is only carried)
// for a category and either an item or a group of a model.
class TControlInfo {
public:
    static constexpr int kLevelCount = 5;

    TControlInfo();
    virtual ~TControlInfo();
    TControlInfo(const TControlInfo&) = delete;
    TControlInfo& operator=(const TControlInfo&) = delete;

    virtual void Release();
    // A new copy with the same id; the caller releases it.
    virtual TControlInfo* Clone() const;
    // Copies everything but the id; nothing when source is null.
    virtual void Assign(const TControlInfo* source);

    void SetId(std::int32_t id) { Id = id; }
    void SetCategoryId(std::int32_t id) { CategoryId = id; }

    qarn::TZtStringList& DescriptionLines() { return *descriptionLines_; }
    const qarn::TZtStringList& DescriptionLines() const { return *descriptionLines_; }

    std::int32_t Id = 0;
    std::int32_t CategoryId = 0;
    std::int32_t ItemId = 0;
    std::int32_t GroupId = 0;
    std::array<std::int16_t, kLevelCount> Levels;
    std::int16_t SixthValue = 0; // stored and read, set by nothing

private:
    std::unique_ptr<qarn::TZtStringList> descriptionLines_;
};

// Control values by ascending id, owning them or only referring to them.
class TControlInfoList {
public:
    explicit TControlInfoList(bool ownsItems);
    virtual ~TControlInfoList();
    TControlInfoList(const TControlInfoList&) = delete;
    TControlInfoList& operator=(const TControlInfoList&) = delete;

    virtual void Release();

    int Count() { return items_.Count(); }
    TControlInfo* GetItem(int index);
    // Adds info under its id. An owning list that already holds another record
    // of that id releases the old one, which info replaces.
    int Add(TControlInfo* info);
    int IndexOf(std::int32_t id) { return items_.IndexOf(id); }
    void Delete(std::int32_t id);
    void Clear();
    bool OwnsItems() const { return ownsItems_; }

    // New non-owning lists of the matching records, in ascending id order.
    TControlInfoList* FilterByCategory(std::int32_t categoryId);
    TControlInfoList* FilterByGroup(std::int32_t groupId);
    TControlInfoList* FilterByItem(std::int32_t itemId);

private:
    template <class Match> TControlInfoList* Filter(Match&& match);

    bool ownsItems_;
    qarn::TLongIntListCom items_;
};

// A model's categories and control values as a view on lists that the
// control table owns (borrowed, never freed here).
class TModelControlData {
public:
    TModelControlData(qarn::TLongIntListCom& categories, TControlInfoList& controlValues)
        : categories_(categories), controlValues_(controlValues) {}
    virtual ~TModelControlData() = default;

    virtual void Release();
    virtual TControlInfoList* ControlValuesOfCategory(std::int32_t categoryId);
    virtual TControlInfoList* ControlValuesOfGroup(std::int32_t groupId);
    virtual TControlInfoList* ControlValuesOfItem(std::int32_t itemId);
    virtual TControlInfoList* ControlValuesOfCategoryAndGroup(std::int32_t categoryId,
                                                              std::int32_t groupId);
    // The distinct categories of the group's control values, in the order of
    // their first occurrence.
    virtual qarn::TLongIntListCom* CategoryIdsOfGroup(std::int32_t groupId);

    int ControlValueCount() { return controlValues_.Count(); }
    TControlInfo* GetControlValue(int index) { return controlValues_.GetItem(index); }
    int CategoryCount() { return categories_.Count(); }
    TCategoryInfo* GetCategory(int index) {
        return static_cast<TCategoryInfo*>(categories_.GetObject(index));
    }

private:
    qarn::TLongIntListCom& categories_;
    TControlInfoList& controlValues_;
};

// Who holds a model open, as the open-model register reports it.
struct TMapLockRec {
    std::int32_t MapId = 0;
    std::string UserName;     // at most 10 characters
    std::string ComputerName; // at most 10 characters
    double DateTime = 0;
};

class TLockedMapList {
public:
    virtual ~TLockedMapList() = default;
    virtual void Release();

    void Add(const TMapLockRec& record) { items_.push_back(record); }
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    const TMapLockRec& GetItem(int index) const;

private:
    std::vector<TMapLockRec> items_;
};

} // namespace db51
