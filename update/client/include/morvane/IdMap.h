// Compact id-keyed containers for the element caches, which hold whole models
// of up to hundreds of thousands of items: one allocation per container
// instead of one per item.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace morvane {

// A map from ids to values in one vector in ascending id order. Ids mostly
// arrive in ascending order and are appended; an id below the last one waits
// in a short unsorted tail, merged in once the tail outgrows the square root
// of the vector (or when the map is walked), so that adds in any order cost
// no more than that root each. A removed id leaves a gap that a re-add of the
// id fills; gaps go, with their room, when they make up a third of the
// vector, or on a merge.
// A value's address holds until the map next changes.
template <typename TValue> class TIdMap {
public:
    // Null when id is absent.
    TValue* Find(std::int32_t id) {
        TSlot* slot = SlotOf(id);
        return slot && slot->Live ? &slot->Value : nullptr;
    }
    const TValue* Find(std::int32_t id) const {
        const TSlot* slot = SlotOf(id);
        return slot && slot->Live ? &slot->Value : nullptr;
    }
    bool Contains(std::int32_t id) const { return Find(id) != nullptr; }
    // The value kept for id, value-initialised when id is new; the flag tells
    // whether it is.
    std::pair<TValue*, bool> Insert(std::int32_t id) {
        if (tail_.empty() && (sorted_.empty() || id > sorted_.back().Id))
            return {Append(id), true};
        if (TSlot* slot = SlotOf(id)) {
            if (slot->Live)
                return {&slot->Value, false};
            *slot = TSlot{id, true, TValue{}};
            --dead_;
            ++live_;
            return {&slot->Value, true};
        }
        if (!sorted_.empty() && id > sorted_.back().Id)
            return {Append(id), true};
        tail_.push_back(TSlot{id, true, TValue{}});
        ++live_;
        if (tail_.size() > kShortTail && tail_.size() * tail_.size() > sorted_.size()) {
            Merge();
            return {Find(id), true};
        }
        return {&tail_.back().Value, true};
    }
    // False when id was absent.
    bool Erase(std::int32_t id) {
        return Take(id, [](TValue&) {});
    }
    // Removes id as Erase does, handing its value to take(value) first: one
    // search where a Find before the Erase would make two.
    // Ids taken in ascending order, as a model released in load order, each
    // find the next id's slot without a search.
    template <typename FTake> bool Take(std::int32_t id, FTake take) {
        auto it = nextTake_ < sorted_.size() && sorted_[nextTake_].Id == id
                      ? sorted_.begin() + static_cast<std::ptrdiff_t>(nextTake_)
                      : LowerBound(id);
        if (it != sorted_.end() && it->Id == id) {
            if (!it->Live)
                return false;
            take(it->Value);
            *it = TSlot{id, false, TValue{}};
            --live_;
            ++dead_;
            nextTake_ = static_cast<std::size_t>(it - sorted_.begin()) + 1;
            if (dead_ * 3 > sorted_.size())
                Merge();
            return true;
        }
        for (TSlot& slot : tail_)
            if (slot.Id == id) {
                take(slot.Value);
                std::swap(slot, tail_.back());
                tail_.pop_back();
                --live_;
                return true;
            }
        return false;
    }
    int Size() const { return static_cast<int>(live_); }
    // Room for count ids in ascending order without growing the vector.
    void Reserve(std::size_t count) { sorted_.reserve(count); }
    // Brings every id into the sorted vector and drops the gaps.
    void Merge() const {
        nextTake_ = 0;
        if (dead_ > 0) {
            std::erase_if(sorted_, [](const TSlot& slot) { return !slot.Live; });
            // The room of the removed ids goes back too: a model whose items
            // are removed one by one would otherwise hold its whole room to
            // the last of them.
            sorted_.shrink_to_fit();
            dead_ = 0;
        }
        if (tail_.empty())
            return;
        std::sort(tail_.begin(), tail_.end(), ById);
        const auto middle = static_cast<std::ptrdiff_t>(sorted_.size());
        sorted_.insert(sorted_.end(), std::make_move_iterator(tail_.begin()),
                       std::make_move_iterator(tail_.end()));
        std::inplace_merge(sorted_.begin(), sorted_.begin() + middle, sorted_.end(), ById);
        tail_.clear();
    }
    // Calls visit(id, value) in ascending id order; visit leaves the map as
    // it is.
    template <typename FVisit> void ForEach(FVisit visit) const {
        Merge();
        // Merged, the vector holds live slots alone.
        for (const TSlot& slot : sorted_)
            visit(slot.Id, slot.Value);
    }

private:
    struct TSlot {
        std::int32_t Id;
        bool Live;
        TValue Value;
    };

    // Below this length the tail is never merged: a scan of it costs less.
    static constexpr std::size_t kShortTail = 32;

    static bool ById(const TSlot& a, const TSlot& b) { return a.Id < b.Id; }

    typename std::vector<TSlot>::iterator LowerBound(std::int32_t id) const {
        return std::lower_bound(sorted_.begin(), sorted_.end(), id,
                                [](const TSlot& slot, std::int32_t key) { return slot.Id < key; });
    }
    // The slot of id, live or a gap; null when id has none. An id at or above
    // the last sorted one, as the id just added or the next to add, is
    // answered without a search.
    TSlot* SlotOf(std::int32_t id) const {
        if (!sorted_.empty() && id >= sorted_.back().Id) {
            if (id == sorted_.back().Id)
                return &sorted_.back();
        } else if (auto it = LowerBound(id); it != sorted_.end() && it->Id == id) {
            return &*it;
        }
        for (TSlot& slot : tail_)
            if (slot.Id == id)
                return &slot;
        return nullptr;
    }
    TValue* Append(std::int32_t id) {
        sorted_.push_back(TSlot{id, true, TValue{}});
        ++live_;
        return &sorted_.back().Value;
    }

    // A walk merges and compacts; that changes no content, so a const map
    // may do it.
    mutable std::vector<TSlot> sorted_;
    mutable std::vector<TSlot> tail_;
    std::size_t live_ = 0;
    mutable std::size_t dead_ = 0;
    // Where the slot after the last one taken lies, while no merge moved it.
    mutable std::size_t nextTake_ = 0;
};

// The value of a map that keeps ids alone.
struct TNoValue {};

// A set of ids with the behaviour of TIdMap.
using TIdSet = TIdMap<TNoValue>;

// Kid id -> kid over the cached parents of a model, in one vector sorted by
// kid id, built when first needed and dropped when a parent's kids change.
template <typename TKid> class TKidIndex {
public:
    bool IsBuilt() const { return built_; }
    void Drop() {
        kids_ = {};
        built_ = false;
    }
    // Calls walk(add), which calls add(kidId, kid) for every kid; where two
    // kids share an id, the one added first is the one found.
    template <typename FWalk> void Build(FWalk walk) {
        kids_.clear();
        walk([this](std::int32_t id, TKid* kid) { kids_.push_back(TKidSlot{id, kid}); });
        std::stable_sort(kids_.begin(), kids_.end(),
                         [](const TKidSlot& a, const TKidSlot& b) { return a.Id < b.Id; });
        built_ = true;
    }
    // Null when no kid has id.
    TKid* Find(std::int32_t id) const {
        auto it =
            std::lower_bound(kids_.begin(), kids_.end(), id,
                             [](const TKidSlot& slot, std::int32_t key) { return slot.Id < key; });
        return it != kids_.end() && it->Id == id ? it->Kid : nullptr;
    }

private:
    struct TKidSlot {
        std::int32_t Id;
        TKid* Kid;
    };

    std::vector<TKidSlot> kids_;
    bool built_ = false;
};

} // namespace morvane
