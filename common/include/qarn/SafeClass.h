// Lists that free themselves through a virtual Release, so that a list made in
// one deliverable can be dropped in another, and the list error they raise.
#pragma once

#include "plat/Exceptions.h"
#include "qarn/IdObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qarn {

// Index and order violations of the list classes.
class EStringListError : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// A list of untyped pointers; it never owns what they point to.
class TZtList {
public:
    virtual ~TZtList() = default;

    int Count() const { return static_cast<int>(items_.size()); }
    void* Get(int index) const;
    void Put(int index, void* item);
    int Add(void* item);
    // Room for capacity items, for a caller that knows how many it adds;
    // never less than Count.
    void SetCapacity(int capacity);
    void Insert(int index, void* item);
    void Delete(int index);
    int IndexOf(const void* item) const;
    int Remove(const void* item);
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    void Clear() { items_.clear(); }

    // The list destroys itself (its items stay).
    virtual void Release();

private:
    void CheckIndex(int index) const;

    std::vector<void*> items_;
};

// A list of byte strings (stored text, Windows-1252), each with an untyped
// object pointer beside it that the list never owns.
class TZtStringList {
public:
    virtual ~TZtStringList() = default;

    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Get(int index) const;
    void Put(int index, const std::string& text);
    void* GetObject(int index) const;
    void PutObject(int index, void* object);
    int Add(const std::string& text) { return AddObject(text, nullptr); }
    int AddObject(const std::string& text, void* object);
    // A text with an id kept in its object slot.
    int AddWithId(const std::string& text, std::int32_t id) {
        return AddObject(text, IdToObject(id));
    }
    std::int32_t IdAt(int index) const { return ObjectToId(GetObject(index)); }
    void Insert(int index, const std::string& text);
    void Delete(int index);
    void Clear() { items_.clear(); }
    // First index whose text equals text ignoring ASCII letter case, or -1.
    int IndexOf(const std::string& text) const;
    void Assign(const TZtStringList& source) { items_ = source.items_; }

    // Every line followed by CR LF.
    std::string GetText() const;
    // Splits at CR, LF or CR LF; a final line break adds no empty line.
    void SetText(const std::string& text);

    // The list destroys itself (the objects stay).
    virtual void Release();

private:
    struct Item {
        std::string Text;
        void* Object = nullptr;
    };
    void CheckIndex(int index) const;

    std::vector<Item> items_;
};

// Raises EStringListError "List index out of bounds (Index)".
[[noreturn]] void RaiseListIndexError(int index);

} // namespace qarn
