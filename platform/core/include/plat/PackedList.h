// A list of plain values (trivially copyable, at least pointer-sized) held in
// one block of memory, or inside the list itself while it holds one value.
// It is made for the many small lists a model's objects carry, such as a
// geometry's nodes: the list takes the room of one value and two counts, needs
// no block at all for a single value, and has a block of exactly the reserved
// or copied size, where a growing vector would leave up to half its block
// unused. Made while a TArenaScope stands, the block comes from that arena,
// beside the object that holds the list (see plat::ArenaRoom).
#pragma once

#include "plat/ObjectArena.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace plat {

template <class T> class TPackedList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(sizeof(T) >= sizeof(T*) && alignof(T) <= alignof(std::max_align_t));

public:
    TPackedList() noexcept = default;
    // The copy's block holds exactly the values.
    TPackedList(const TPackedList& other) : TPackedList() { Assign(other.Items()); }
    TPackedList(TPackedList&& other) noexcept : TPackedList() { Swap(other); }
    TPackedList& operator=(const TPackedList& other) {
        if (this != &other)
            Assign(other.Items());
        return *this;
    }
    TPackedList& operator=(TPackedList&& other) noexcept {
        TPackedList taken(std::move(other));
        Swap(taken);
        return *this;
    }
    ~TPackedList() { FreeBlock(); }

    int Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    // Values it holds without a new block: 1 while it has none.
    int Capacity() const { return capacity_; }
    T* Data() { return IsInline() ? InlineValue() : room_.Block; }
    const T* Data() const { return IsInline() ? InlineValue() : room_.Block; }
    std::span<T> Items() { return {Data(), static_cast<std::size_t>(count_)}; }
    std::span<const T> Items() const { return {Data(), static_cast<std::size_t>(count_)}; }
    // Unchecked, as the callers check their indexes against Count.
    T& operator[](int index) { return Data()[index]; }
    const T& operator[](int index) const { return Data()[index]; }

    // Room for exactly count values when it has less.
    void Reserve(int count) {
        if (count > capacity_)
            MoveTo(count);
    }
    void Add(const T& value) {
        // The common case, a list filling the room it was given, is a copy.
        if (count_ == capacity_)
            return Insert(count_, value);
        std::memcpy(static_cast<void*>(Data() + count_), &value, sizeof(T));
        ++count_;
    }
    // Inserts before index (0 ... Count).
    void Insert(int index, const T& value) { InsertRange(index, std::span<const T>(&value, 1)); }
    // Inserts values before index (0 ... Count); values may be this list's own.
    void InsertRange(int index, std::span<const T> values) {
        if (values.empty())
            return;
        const int added = CheckedCount(static_cast<std::size_t>(count_) + values.size());
        if (added > capacity_) {
            // The values are copied before the old block goes: they may be in it.
            TPackedList grown;
            grown.MoveTo(std::max(added, GrownCapacity()));
            grown.CopyIn(0, Items().first(static_cast<std::size_t>(index)));
            grown.CopyIn(index, values);
            grown.CopyIn(index + static_cast<int>(values.size()),
                         Items().subspan(static_cast<std::size_t>(index)));
            grown.count_ = added;
            Swap(grown);
            return;
        }
        // A range of this list's own values is taken before the shift moves it.
        TPackedList copy;
        if (Overlaps(values)) {
            copy.Assign(values);
            values = copy.Items();
        }
        T* data = Data();
        std::memmove(static_cast<void*>(data + index + values.size()), data + index,
                     sizeof(T) * static_cast<std::size_t>(count_ - index));
        CopyIn(index, values);
        count_ = added;
    }
    void Delete(int index) {
        T* data = Data();
        std::memmove(static_cast<void*>(data + index), data + index + 1,
                     sizeof(T) * static_cast<std::size_t>(count_ - index - 1));
        --count_;
    }
    // Grows with fill values or drops the values from count on.
    void Resize(int count, const T& fill) {
        Reserve(count);
        std::fill(Data() + std::min(count, count_), Data() + count, fill);
        count_ = count;
    }
    // Drops the values; the room stays for the next ones.
    void Clear() { count_ = 0; }

private:
    bool IsInline() const { return capacity_ == 1; }
    T* InlineValue() { return std::launder(reinterpret_cast<T*>(room_.Inside)); }
    const T* InlineValue() const { return std::launder(reinterpret_cast<const T*>(room_.Inside)); }
    int GrownCapacity() const {
        return capacity_ > std::numeric_limits<int>::max() / 2 ? std::numeric_limits<int>::max()
                                                               : capacity_ * 2;
    }

    static int CheckedCount(std::size_t count) {
        if (count > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
            count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::length_error("A packed list cannot hold that many values");
        return static_cast<int>(count);
    }
    bool Overlaps(std::span<const T> values) const {
        const T* data = Data();
        return !values.empty() && std::less_equal<>()(data, values.data()) &&
               std::less<>()(values.data(), data + count_);
    }
    void CopyIn(int index, std::span<const T> values) {
        if (!values.empty())
            std::memcpy(static_cast<void*>(Data() + index), values.data(),
                        sizeof(T) * values.size());
    }
    // Room that fits is kept; otherwise the new block holds exactly the values.
    void Assign(std::span<const T> values) {
        count_ = 0;
        Reserve(CheckedCount(values.size()));
        CopyIn(0, values);
        count_ = static_cast<int>(values.size());
    }
    // Puts the values into a block of exactly capacity values (more than the
    // list holds now).
    void MoveTo(int capacity) {
        CheckedCount(static_cast<std::size_t>(capacity));
        T* block = static_cast<T*>(NewBlock(sizeof(T) * static_cast<std::size_t>(capacity)));
        std::memcpy(static_cast<void*>(block), Data(),
                    sizeof(T) * static_cast<std::size_t>(count_));
        FreeBlock();
        room_.Block = block;
        capacity_ = capacity;
    }
    // A block of values aligned as the arena's objects comes from the
    // current arena (see ArenaRoom), with the object that holds the list.
    static constexpr bool kInArena = alignof(T) <= alignof(std::uint64_t);
    static void* NewBlock(std::size_t size) {
        if constexpr (kInArena)
            return ArenaRoom(size);
        else
            return ::operator new(size);
    }
    void FreeBlock() {
        if (IsInline())
            return;
        if constexpr (kInArena)
            FreeArenaRoom(room_.Block, sizeof(T) * static_cast<std::size_t>(capacity_));
        else
            ::operator delete(room_.Block);
    }
    void Swap(TPackedList& other) noexcept {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, room_.Inside, sizeof(T));
        std::memcpy(room_.Inside, other.room_.Inside, sizeof(T));
        std::memcpy(other.room_.Inside, bytes, sizeof(T));
        std::swap(count_, other.count_);
        std::swap(capacity_, other.capacity_);
    }

    // The block while Capacity is above 1, else the one value itself.
    union TRoom {
        T* Block;
        alignas(T) unsigned char Inside[sizeof(T)];
    };

    TRoom room_{nullptr};
    std::int32_t count_ = 0;
    std::int32_t capacity_ = 1;
};

} // namespace plat
