#include "plat/ObjectArena.h"

#include <cstdlib>
#include <new>

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace plat {

struct TArenaBlock;

namespace {

constexpr std::size_t kBlockSize = 16 * 1024;
constexpr std::size_t kAlignment = 8;
// The word before each object: its block, or null for an object on the heap.
constexpr std::size_t kHeaderSize = sizeof(TArenaBlock*);

constexpr std::size_t RoundUp(std::size_t size) {
    return (size + kAlignment - 1) & ~(kAlignment - 1);
}

} // namespace

class TObjectArena {
public:
    void* Allocate(std::size_t size);
    void Free(TArenaBlock* block, void* chunk, std::size_t size);
    void LetGo();
    std::size_t BlockCount() const { return blocks_; }

private:
    TArenaBlock* NewBlock();
    void FreeBlock(TArenaBlock* block);
    void FreeIfDone();

    // The block objects are made in; earlier blocks go with their last object.
    TArenaBlock* current_ = nullptr;
    std::size_t blocks_ = 0;
    bool held_ = true;
};

// The head of a block; its room follows.
struct TArenaBlock {
    TObjectArena* Arena;
    std::size_t Live; // objects made in it and not yet released
    std::size_t Used; // bytes of the room handed out

    std::byte* Room() { return reinterpret_cast<std::byte*>(this) + sizeof(TArenaBlock); }
};
static_assert(sizeof(TArenaBlock) % kAlignment == 0);

namespace {

constexpr std::size_t kRoomSize = kBlockSize - sizeof(TArenaBlock);
// Larger objects go to the heap: a block holds many of the objects it is for.
constexpr std::size_t kLargestChunk = kRoomSize / 16;

thread_local TObjectArena* GCurrentArena = nullptr;

} // namespace

TArenaBlock* TObjectArena::NewBlock() {
    void* memory = std::malloc(kBlockSize);
    if (!memory)
        throw std::bad_alloc();
    auto* block = static_cast<TArenaBlock*>(memory);
    block->Arena = this;
    block->Live = 0;
    block->Used = 0;
    ASAN_POISON_MEMORY_REGION(block->Room(), kRoomSize);
    ++blocks_;
    return block;
}

void TObjectArena::FreeBlock(TArenaBlock* block) {
    ASAN_UNPOISON_MEMORY_REGION(block->Room(), kRoomSize);
    std::free(block);
    --blocks_;
}

void* TObjectArena::Allocate(std::size_t size) {
    const std::size_t chunk = RoundUp(kHeaderSize + size);
    if (chunk > kLargestChunk)
        return nullptr;
    if (!current_ || current_->Used + chunk > kRoomSize) {
        TArenaBlock* block = NewBlock();
        // A full block without objects is not needed any more.
        if (current_ && current_->Live == 0)
            FreeBlock(current_);
        current_ = block;
    }
    std::byte* start = current_->Room() + current_->Used;
    current_->Used += chunk;
    ++current_->Live;
    ASAN_UNPOISON_MEMORY_REGION(start, chunk);
    *reinterpret_cast<TArenaBlock**>(start) = current_;
    return start + kHeaderSize;
}

void TObjectArena::Free(TArenaBlock* block, void* chunk, std::size_t size) {
    ASAN_POISON_MEMORY_REGION(chunk, RoundUp(kHeaderSize + size));
    if (--block->Live > 0)
        return;
    if (block == current_) {
        // Its room is made anew from the start.
        block->Used = 0;
        if (held_)
            return;
        current_ = nullptr;
    }
    FreeBlock(block);
    FreeIfDone();
}

void TObjectArena::LetGo() {
    held_ = false;
    if (current_ && current_->Live == 0) {
        FreeBlock(current_);
        current_ = nullptr;
    }
    FreeIfDone();
}

void TObjectArena::FreeIfDone() {
    if (!held_ && blocks_ == 0)
        delete this;
}

TArenaHold::TArenaHold() : arena_(new TObjectArena) {}

TArenaHold::~TArenaHold() {
    arena_->LetGo();
}

TArenaScope::TArenaScope(TObjectArena& arena) : outer_(GCurrentArena) {
    GCurrentArena = &arena;
}

TArenaScope::~TArenaScope() {
    GCurrentArena = outer_;
}

void* ArenaRoom(std::size_t size) {
    if (GCurrentArena)
        if (void* room = GCurrentArena->Allocate(size))
            return room;
    void* memory = std::malloc(kHeaderSize + size);
    if (!memory)
        throw std::bad_alloc();
    *static_cast<TArenaBlock**>(memory) = nullptr;
    return static_cast<std::byte*>(memory) + kHeaderSize;
}

void FreeArenaRoom(void* room, std::size_t size) {
    if (!room)
        return;
    std::byte* chunk = static_cast<std::byte*>(room) - kHeaderSize;
    TArenaBlock* block = *reinterpret_cast<TArenaBlock**>(chunk);
    if (!block) {
        std::free(chunk);
        return;
    }
    block->Arena->Free(block, chunk, size);
}

void* TArenaAllocated::operator new(std::size_t size) {
    return ArenaRoom(size);
}

void TArenaAllocated::operator delete(void* object, std::size_t size) {
    FreeArenaRoom(object, size);
}

std::size_t ArenaBlockCount(const TObjectArena& arena) {
    return arena.BlockCount();
}

} // namespace plat
