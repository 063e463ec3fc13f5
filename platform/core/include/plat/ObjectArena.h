// Memory for the many small objects a model is made of (its items and their
// parts): taken one after the other from blocks of 16 KB, instead of one heap
// allocation each. An object is still released one by one, as before; its
// block goes back to the heap once all of its objects are gone, so that a
// model whose objects go in the order they were made (a model read, then
// converted item by item) hands its room back block by block while it is
// worked on, and a model that goes as a whole frees a block per hundred or
// more objects instead of each object.
//
// An arena lives while its owner holds it (TArenaHold) or any of its objects
// is alive: an object released after its owner let go still finds its block,
// and the last one frees the arena. The objects of one arena are made and
// released on one thread at a time.
//
// A class takes part by deriving from TArenaAllocated: while a TArenaScope
// stands on the thread, its objects are made in the scope's arena, otherwise
// on the heap. Under AddressSanitizer a released object's room is poisoned,
// so that a use after release or a second release is reported as with the
// heap.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

class TObjectArena;

// The owner's hold on a new arena.
class TArenaHold {
public:
    TArenaHold();
    // Lets go: the arena goes now when it holds no object, else with its last.
    ~TArenaHold();
    TArenaHold(const TArenaHold&) = delete;
    TArenaHold& operator=(const TArenaHold&) = delete;

    TObjectArena& Arena() const { return *arena_; }

private:
    TObjectArena* arena_;
};

// Objects of TArenaAllocated classes made on this thread while the scope
// stands come from arena; scopes nest.
class TArenaScope {
public:
    explicit TArenaScope(TObjectArena& arena);
    ~TArenaScope();
    TArenaScope(const TArenaScope&) = delete;
    TArenaScope& operator=(const TArenaScope&) = delete;

private:
    TObjectArena* outer_;
};

// The base of a class whose objects an arena may hold. It adds nothing to
// the object; each object carries a word before it that names its block (or
// the heap). For classes aligned to at most 8 bytes.
class TArenaAllocated {
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* object, std::size_t size);
};

// Room for the parts an object of a TArenaAllocated class holds by pointer
// (the values of a list): while a TArenaScope stands, from its arena as the
// objects are, so that the parts come and go with them; otherwise from the
// heap. Aligned to 8 bytes; FreeArenaRoom takes the size it was made with.
void* ArenaRoom(std::size_t size);
void FreeArenaRoom(void* room, std::size_t size);

// Room for a standard container from ArenaRoom: in the standing scope's
// arena, else on the heap, and freed wherever it was made. It keeps no
// state, so every such container can take over another's room on a move,
// whichever arena (or the heap) the room came from.
template <class T> class TArenaAllocator {
public:
    // The names the standard library asks of an allocator.
    using value_type = T; // NOLINT(readability-identifier-naming)

    TArenaAllocator() noexcept = default;
    template <class U> TArenaAllocator(const TArenaAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { // NOLINT(readability-identifier-naming)
        return static_cast<T*>(ArenaRoom(count * sizeof(T)));
    }
    void deallocate(T* room, std::size_t count) noexcept { // NOLINT(readability-identifier-naming)
        FreeArenaRoom(room, count * sizeof(T));
    }

    friend bool operator==(const TArenaAllocator&, const TArenaAllocator&) noexcept { return true; }
};

// A text whose characters, when longer than the string keeps inside itself,
// lie beside the objects of the arena it was made under: a text read with a
// model's objects and moved into others is freed with a few instructions,
// not a heap free, however often it moved.
using TArenaString = std::basic_string<char, std::char_traits<char>, TArenaAllocator<char>>;

// The blocks an arena holds now, for tests of its room.
std::size_t ArenaBlockCount(const TObjectArena& arena);

} // namespace plat
