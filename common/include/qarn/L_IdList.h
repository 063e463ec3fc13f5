// TLongIntListCom: the system's list of 32-bit item ids, each with an untyped
// object pointer beside it, optionally kept sorted, with a text form of one
// decimal id per line. Lists handed between deliverables free themselves
// through Release. The list keeps its own capacity, because its growth steps
// are part of its behaviour; Exchange and Move are refused on a sorted list.
#pragma once

#include "qarn/IdObject.h"
#include "qarn/SafeClass.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace plat {
class TStream;
}

namespace qarn {

// What Add does with an id that a sorted list already holds.
enum TDuplicates : std::uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

class TLongIntListCom {
public:
    using TNotifyEvent = std::function<void(TLongIntListCom* sender)>;

    TLongIntListCom() = default;
    virtual ~TLongIntListCom();
    TLongIntListCom(const TLongIntListCom&) = delete;
    TLongIntListCom& operator=(const TLongIntListCom&) = delete;

    // The overridable operations, in the order descendants rely on.
    virtual void Changed();
    virtual void Changing();
    virtual std::int32_t Get(int index);
    virtual int GetCapacity();
    virtual int GetCount();
    virtual void* GetObject(int index);
    virtual void Put(int index, std::int32_t id);
    virtual void PutObject(int index, void* object);
    virtual void SetCapacity(int newCapacity);
    virtual void SetUpdateState(bool updating);
    virtual std::string GetTextStr();
    virtual void SetTextStr(const std::string& text);
    virtual int Add(std::int32_t id);
    virtual int AddObject(std::int32_t id, void* object);
    virtual void AddIds(TLongIntListCom& list);
    virtual void Clear();
    virtual void Delete(int index);
    virtual void Exchange(int index1, int index2);
    virtual bool Find(std::int32_t id, int& index);
    virtual int IndexOf(std::int32_t id);
    virtual void Insert(int index, std::int32_t id);
    virtual void LoadFromFile(const std::filesystem::path& fileName);
    virtual void LoadFromStream(plat::TStream& stream);
    virtual void Move(int curIndex, int newIndex);
    virtual int Remove(std::int32_t id);
    virtual void Release();
    virtual void SaveToFile(const std::filesystem::path& fileName);
    virtual void SaveToStream(plat::TStream& stream);
    virtual void Sort();

    void AssignList(TLongIntListCom& list);
    void InsertObject(int index, std::int32_t id, void* object);
    // Id pairs: an id with a second id kept in its object slot.
    int AddPair(std::int32_t id, std::int32_t pairedId) {
        return AddObject(id, IdToObject(pairedId));
    }
    std::int32_t PairedId(int index) { return ObjectToId(GetObject(index)); }
    void BeginUpdate();
    void EndUpdate();

    int Count() { return GetCount(); }
    int Capacity() { return GetCapacity(); }
    bool Sorted() const { return sorted_; }
    // Switching on sorts the list; switching off keeps the order.
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

private:
    struct TIdItem {
        std::int32_t Id;
        void* Object;
    };

    void CheckIndex(int index) const;
    void CheckUnsorted() const;
    void Grow();
    void InsertItem(int index, std::int32_t id);
    void QuickSort(int left, int right);

    std::unique_ptr<TIdItem[]> items_;
    int count_ = 0;
    int capacity_ = 0;
    bool sorted_ = false;
    TDuplicates duplicates_ = dupIgnore;
    int updateCount_ = 0;
};

} // namespace qarn
