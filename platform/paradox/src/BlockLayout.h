// Which block of a data or secondary-index file holds which record, kept
// between writes so that a write touches only the blocks whose records
// changed: a record goes into the block of the record before it, a full
// block splits into a new block at the end of the file, and an emptied block
// is filled by the file's last block, so that the file keeps no unused block.
//
// The blocks of a file just written whole (Pack, AdoptCount) are laid out
// when first asked for: most files written are not changed again while
// their store lives, and a large one has many blocks.
#pragma once

#include <cstdint>
#include <vector>

namespace pdx {

class TBlockLayout {
public:
    struct TBlock {
        std::vector<std::uint32_t> Ids; // records in order
        std::uint16_t Next = 0;         // block numbers, 0: none
        std::uint16_t Prev = 0;
    };

    // Known: the blocks match the file as it stands.
    bool Known() const { return known_; }
    // Taken anew whenever the blocks are forgotten, packed or adopted, by
    // no other layout before: what was read from the blocks under another
    // generation is not theirs.
    std::uint64_t Generation() const { return generation_; }
    // Moves on whenever a block joins or leaves the chain: while Generation
    // and Shape stay, the file holds the same blocks in the same order.
    std::uint64_t Shape() const { return shape_; }
    void Forget();
    // Records ids (in order, each below idLimit), perBlock to a block,
    // blocks numbered in order, as a whole file is written.
    void Pack(std::vector<std::uint32_t> ids, std::size_t perBlock, std::size_t idLimit);
    // The blocks of a file as read: numbers holds the blocks in chain order
    // (every block of the file), counts their records and ids the records in
    // order, each below idLimit.
    void Adopt(const std::vector<std::uint16_t>& numbers, const std::vector<std::uint16_t>& counts,
               const std::vector<std::uint32_t>& ids, std::size_t perBlock, std::size_t idLimit);
    // The same for the records 0, 1, ... in order, as the blocks of a data
    // file read hold them.
    void AdoptCount(const std::vector<std::uint16_t>& numbers,
                    const std::vector<std::uint16_t>& counts, std::size_t perBlock);

    bool Holds(std::uint32_t id) const {
        Settle();
        return id < blockOf_.size() && blockOf_[id] != 0;
    }
    std::uint16_t BlockOf(std::uint32_t id) const {
        Settle();
        return blockOf_[id];
    }
    // Takes a record out of its block.
    void Erase(std::uint32_t id);
    // Places id after before (first of all when before is not held).
    void InsertAfter(std::uint32_t before, bool hasBefore, std::uint32_t id);
    // The block of id must be written again.
    void Touch(std::uint32_t id) {
        Settle();
        MarkDirty(blockOf_[id]);
    }

    std::size_t BlockCount() const {
        Settle();
        return blocks_.size();
    }
    const TBlock& Block(std::uint16_t number) const {
        Settle();
        return blocks_[number - 1u];
    }
    std::uint16_t First() const {
        Settle();
        return first_;
    }
    std::uint16_t Last() const {
        Settle();
        return last_;
    }
    // Blocks changed since TakeDirty last answered, ascending.
    std::vector<std::uint16_t> TakeDirty();
    // Records that moved to another block since TakeMoved last answered.
    std::vector<std::uint32_t> TakeMoved();

private:
    // How the blocks of a file written whole are to be laid out, until they
    // are first asked for.
    enum class TDeferred : std::uint8_t { None, Packed, Counted };
    // Lays out the blocks deferred, if any. Inline: every look at the
    // blocks asks it.
    void Settle() const {
        if (deferred_ != TDeferred::None) [[unlikely]]
            LayOut();
    }
    void LayOut() const;
    // Links numbers (in chain order), each empty, with room to place the
    // ids below idLimit.
    void Chain(const std::vector<std::uint16_t>& numbers, std::size_t perBlock,
               std::size_t idLimit) const;
    void MarkDirty(std::uint16_t number);
    void Place(std::uint32_t id, std::uint16_t number);
    void Split(std::uint16_t number, std::size_t at);
    void RemoveBlock(std::uint16_t number);

    bool known_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t shape_ = 0;
    // Laid out when first asked for (Settle): Packed, the ids to pack, below
    // deferredLimit_; Counted, the numbers and counts of the blocks.
    mutable TDeferred deferred_ = TDeferred::None;
    mutable std::vector<std::uint32_t> deferredIds_;
    mutable std::vector<std::uint16_t> deferredNumbers_, deferredCounts_;
    mutable std::size_t deferredLimit_ = 0;
    mutable std::size_t perBlock_ = 1;
    mutable std::vector<TBlock> blocks_;
    mutable std::vector<std::uint16_t> blockOf_; // per record id, 0: not held
    mutable std::uint16_t first_ = 0, last_ = 0;
    std::vector<std::uint16_t> dirty_;
    std::vector<std::uint32_t> moved_;
};

} // namespace pdx
