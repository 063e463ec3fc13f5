// The in-memory index of a blob table: blob id -> where its record lies,
// sorted by id. Kept as a list of sorted blocks, so that finding an id is two
// short binary searches over compact memory, adding ids in ascending order
// (the usual case) is an append, and adding or removing anywhere else moves
// at most one block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace db51 {

// The index entry of one live blob.
struct TBlobHeader {
    // File offset of its record header; below the file header's size when
    // the blob has no record in the file yet.
    std::int64_t Position = -1;
    std::int32_t Size = -1;
    // Bytes reserved after its record header.
    std::int32_t Capacity = 0;
};

class TBlobIndex {
public:
    struct TEntry {
        std::int32_t Id;
        TBlobHeader Header;
    };

    std::size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    void Clear();

    // The entry of id, or null.
    TBlobHeader* Find(std::int32_t id);
    const TBlobHeader* Find(std::int32_t id) const;
    // Adds id -> header and answers true; when id is held already, answers
    // false and leaves existing pointing at the held entry.
    bool Add(std::int32_t id, const TBlobHeader& header, TBlobHeader** existing = nullptr);
    // Removes id; false when it was not held.
    bool Remove(std::int32_t id);

    // The entry of rank index (0 = lowest id); index must be below Count.
    // Walking the ranks in order costs O(1) per step.
    const TEntry& At(std::size_t index) const;
    std::int32_t LastId() const { return blocks_.back().back().Id; }

    // Every entry in ascending id order.
    template <typename F> void ForEach(F&& visit) const {
        for (const auto& block : blocks_)
            for (const TEntry& entry : block)
                visit(entry);
    }

private:
    static constexpr std::size_t kBlockSize = 1024;

    // The block that holds id or would hold it.
    std::size_t BlockFor(std::int32_t id) const;
    void ForgetRank() const;

    std::vector<std::vector<TEntry>> blocks_;
    std::vector<std::int32_t> firstIds_; // lowest id of each block
    std::size_t count_ = 0;
    // The block and the rank of its first entry that At found last.
    mutable std::size_t rankBlock_ = 0;
    mutable std::size_t rankBase_ = 0;
};

} // namespace db51
