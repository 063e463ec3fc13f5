/*
 * Keeps the waiting blobs as one singly linked chain per row, threaded through a single vector.
 * firstOfRow_ gives a row's newest entry, and each entry's Next gives the one posted before it.
 * Erasing unlinks an entry and empties it, but its slot stays until Clear, so the indexes held in
 * links stay valid. live_ counts the linked entries. InOrder reads the vector in posting order and
 * sorts only when that order is not already by row and field.
 */
#include "BlobChanges.h"

#include <algorithm>

namespace pdx {

// The link that leads to row's entry of field, or null when there is none.
std::uint32_t* TBlobChanges::FindSlot(std::uint32_t row, int field) {
    if (row >= firstOfRow_.size())
        return nullptr;
    // The pointer to the link is returned, not the entry's index, so Erase can unlink by rewriting
    // whichever holds it: the row's head or the previous entry's Next.
    for (std::uint32_t* link = &firstOfRow_[row]; *link != kNone; link = &entries_[*link].Next)
        if (entries_[*link].Field == field)
            return link;
    return nullptr;
}

const std::string* TBlobChanges::Find(std::uint32_t row, int field) const {
    if (row >= firstOfRow_.size())
        return nullptr;
    for (std::uint32_t e = firstOfRow_[row]; e != kNone; e = entries_[e].Next)
        if (entries_[e].Field == field)
            return &entries_[e].Data;
    return nullptr;
}

void TBlobChanges::Set(std::uint32_t row, int field, std::string data) {
    if (const std::uint32_t* link = FindSlot(row, field)) {
        entries_[*link].Data = std::move(data);
        return;
    }
    if (row >= firstOfRow_.size())
        firstOfRow_.resize(static_cast<std::size_t>(row) + 1, kNone);
    // A new entry goes to the front of its row's chain. push_back may reallocate, so pointers that
    // Find or InOrder handed out earlier are no longer valid after it.
    entries_.push_back({row, field, firstOfRow_[row], std::move(data)});
    firstOfRow_[row] = static_cast<std::uint32_t>(entries_.size() - 1);
    ++live_;
}

void TBlobChanges::Erase(std::uint32_t row, int field) {
    std::uint32_t* link = FindSlot(row, field);
    if (!link)
        return;
    TEntry& entry = entries_[*link];
    *link = entry.Next;
    // Field -1 marks the slot as dead for InOrder. Swapping with an empty string releases the
    // contents, which clear() would be free to keep.
    entry.Field = -1;
    std::string().swap(entry.Data);
    --live_;
}

void TBlobChanges::EraseRow(std::uint32_t row) {
    if (row >= firstOfRow_.size())
        return;
    for (std::uint32_t e = firstOfRow_[row]; e != kNone; e = entries_[e].Next) {
        entries_[e].Field = -1;
        std::string().swap(entries_[e].Data);
        --live_;
    }
    firstOfRow_[row] = kNone;
}

void TBlobChanges::Clear() {
    entries_.clear();
    firstOfRow_.clear();
    live_ = 0;
}

std::vector<TBlobChanges::TChange> TBlobChanges::InOrder() const {
    std::vector<TChange> changes;
    changes.reserve(live_);
    for (const TEntry& entry : entries_)
        if (entry.Field >= 0)
            changes.push_back({entry.Row, entry.Field, &entry.Data});
    const auto before = [](const TChange& a, const TChange& b) {
        return a.Row != b.Row ? a.Row < b.Row : a.Field < b.Field;
    };
    // Rows posted in order (a table being filled) need no sorting.
    if (!std::is_sorted(changes.begin(), changes.end(), before))
        std::sort(changes.begin(), changes.end(), before);
    return changes;
}

} // namespace pdx
