// The object arena: objects made in a scope's arena, room that goes back
// block by block, and an arena that outlives its owner while objects remain.
#include "plat/ObjectArena.h"

#include "plat/PackedList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

class TProbe : public plat::TArenaAllocated {
public:
    explicit TProbe(std::int64_t value) : Value(value) {}
    virtual ~TProbe() = default;

    std::int64_t Value;
    std::int64_t Filler[7] = {};
};

std::vector<TProbe*> Make(int count, std::int64_t first = 0) {
    std::vector<TProbe*> made;
    for (int i = 0; i < count; ++i)
        made.push_back(new TProbe(first + i));
    return made;
}

void Release(std::vector<TProbe*>& objects, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        delete objects[i];
}

TEST(ObjectArena, ObjectsOfAScopeComeFromItsArenaAndScopesNest) {
    plat::TArenaHold outer;
    plat::TArenaHold inner;
    {
        const plat::TArenaScope outerScope(outer.Arena());
        TProbe* first = new TProbe(1);
        {
            const plat::TArenaScope innerScope(inner.Arena());
            delete new TProbe(2);
        }
        // Back in the outer arena: its block takes the next object.
        TProbe* second = new TProbe(3);
        EXPECT_EQ(plat::ArenaBlockCount(outer.Arena()), 1U);
        EXPECT_EQ(plat::ArenaBlockCount(inner.Arena()), 1U);
        EXPECT_EQ(first->Value + second->Value, 4);
        delete first;
        delete second;
    }
    // Outside any scope an object is on the heap, and goes there.
    TProbe* onHeap = new TProbe(5);
    EXPECT_EQ(onHeap->Value, 5);
    delete onHeap;
    EXPECT_EQ(plat::ArenaBlockCount(outer.Arena()), 1U);
}

// Released in the order they were made, objects give their room back block
// by block: the arena never holds more than the blocks of its live objects
// and the one it fills. Released in any order, the last object of a block
// still frees it.
TEST(ObjectArena, RoomGoesBackAsBlocksEmpty) {
    plat::TArenaHold hold;
    const plat::TArenaScope scope(hold.Arena());
    std::vector<TProbe*> objects = Make(10000);
    const std::size_t full = plat::ArenaBlockCount(hold.Arena());
    ASSERT_GT(full, 20U);
    // Converted one by one: each made object replaces a released one.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        delete objects[i];
        objects[i] = new TProbe(static_cast<std::int64_t>(i));
        ASSERT_LE(plat::ArenaBlockCount(hold.Arena()), full + 2) << i;
    }
    // Every other object, then the rest.
    for (std::size_t i = 0; i < objects.size(); i += 2)
        delete objects[i];
    EXPECT_GT(plat::ArenaBlockCount(hold.Arena()), full / 2);
    for (std::size_t i = 1; i < objects.size(); i += 2)
        delete objects[i];
    EXPECT_EQ(plat::ArenaBlockCount(hold.Arena()), 1U);
    // The emptied block it fills is made anew.
    std::vector<TProbe*> again = Make(100, 7);
    EXPECT_EQ(plat::ArenaBlockCount(hold.Arena()), 1U);
    EXPECT_EQ(again[99]->Value, 106);
    Release(again, 0, again.size());
}

// The owner lets go while objects remain: they stay whole, and the arena
// goes with the last of them (a leak check reports it otherwise).
TEST(ObjectArena, ObjectsOutliveTheOwnersHold) {
    std::vector<TProbe*> objects;
    {
        plat::TArenaHold hold;
        const plat::TArenaScope scope(hold.Arena());
        objects = Make(3000, 100);
        Release(objects, 0, 1000);
    }
    for (std::size_t i = 1000; i < objects.size(); ++i)
        ASSERT_EQ(objects[i]->Value, static_cast<std::int64_t>(100 + i));
    Release(objects, 1000, objects.size());
}

// A list made in a scope takes its block from the arena, beside its object,
// unless the block is too large for one; outside a scope, from the heap. Its
// values stay whole while the list does, also after the owner let go.
TEST(ObjectArena, ListBlocksComeFromTheScopesArena) {
    using TValues = plat::TPackedList<std::int64_t>;
    auto filled = [](int count) {
        TValues values;
        values.Reserve(count);
        for (int i = 0; i < count; ++i)
            values.Add(i);
        return values;
    };
    TValues small;
    TValues large;
    {
        plat::TArenaHold hold;
        const plat::TArenaScope scope(hold.Arena());
        small = filled(100);
        EXPECT_EQ(plat::ArenaBlockCount(hold.Arena()), 1U);
        // 800 bytes each: the block's room is shared, not one block a list.
        std::vector<TValues> more;
        for (int i = 0; i < 40; ++i)
            more.push_back(filled(100));
        const std::size_t blocks = plat::ArenaBlockCount(hold.Arena());
        EXPECT_GT(blocks, 1U);
        EXPECT_LT(blocks, 5U);
        large = filled(5000);
        EXPECT_EQ(plat::ArenaBlockCount(hold.Arena()), blocks);
        more.clear();
        EXPECT_LT(plat::ArenaBlockCount(hold.Arena()), blocks);
    }
    TValues onHeap = filled(100);
    EXPECT_EQ(small[99] + large[4999] + onHeap[99], 99 + 4999 + 99);
}

// A text longer than the string keeps inside itself takes its room from the
// standing scope's arena, outside one from the heap; a move hands the room
// over, whichever arena made it, and the room outlives its arena's owner
// until the last string that holds it goes.
TEST(ObjectArena, TextsTakeTheScopesRoomAndMoveItOn) {
    const std::string longText(40, 't');
    plat::TArenaString kept;
    plat::TArenaString onHeap(longText);
    {
        plat::TArenaHold hold;
        const plat::TArenaScope scope(hold.Arena());
        plat::TArenaString shortText("short");
        EXPECT_EQ(plat::ArenaBlockCount(hold.Arena()), 0U);
        plat::TArenaString made(longText);
        EXPECT_EQ(plat::ArenaBlockCount(hold.Arena()), 1U);
        const char* room = made.data();
        kept = std::move(made);
        EXPECT_EQ(kept.data(), room);
        // The heap's room and the arena's change places on a swap.
        onHeap.swap(kept);
        EXPECT_EQ(onHeap.data(), room);
    }
    EXPECT_EQ(std::string_view(onHeap), longText);
    EXPECT_EQ(std::string_view(kept), longText);
    kept += onHeap;
    onHeap.clear();
    onHeap.shrink_to_fit();
    EXPECT_EQ(kept.size(), 80U);
}

#if defined(__SANITIZE_ADDRESS__)
// A released object's room is poisoned until it is made anew, and a block
// goes back to the heap with its last object: both uses are reported.
TEST(ObjectArenaDeathTest, UseAfterReleaseAndSecondReleaseAreReported) {
    plat::TArenaHold hold;
    const plat::TArenaScope scope(hold.Arena());
    std::vector<TProbe*> objects = Make(2);
    delete objects[0];
    EXPECT_DEATH((void)*static_cast<volatile std::int64_t*>(&objects[0]->Value),
                 "use-after-poison");
    EXPECT_DEATH(delete objects[0], "AddressSanitizer");
    delete objects[1];
    // Both gone: the block is filled anew, and a full block goes to the heap.
    std::vector<TProbe*> many = Make(1000);
    TProbe* first = many[0];
    Release(many, 0, 500);
    EXPECT_DEATH((void)*static_cast<volatile std::int64_t*>(&first->Value), "heap-use-after-free");
    Release(many, 500, many.size());
}

// A list's block in the arena is poisoned when the list goes, as an object is.
TEST(ObjectArenaDeathTest, ListBlockUsedAfterItsListWentIsReported) {
    plat::TArenaHold hold;
    const plat::TArenaScope scope(hold.Arena());
    auto* values = new plat::TPackedList<std::int64_t>;
    values->Resize(10, 7);
    const std::int64_t* first = values->Data();
    TProbe* kept = new TProbe(1);
    delete values;
    EXPECT_DEATH((void)*static_cast<const volatile std::int64_t*>(first), "use-after-poison");
    delete kept;
}

// A text's room in the arena is poisoned when the text goes, and goes back
// to the heap with the arena when it was the last of it.
TEST(ObjectArenaDeathTest, TextRoomUsedAfterItsTextWentIsReported) {
    auto* text = new plat::TArenaString;
    const char* room = nullptr;
    {
        plat::TArenaHold hold;
        const plat::TArenaScope scope(hold.Arena());
        *text = std::string(40, 'x');
        room = text->data();
        TProbe* kept = new TProbe(1);
        auto* gone = new plat::TArenaString(std::string(40, 'y'));
        const char* goneRoom = gone->data();
        delete gone;
        EXPECT_DEATH((void)*static_cast<const volatile char*>(goneRoom), "use-after-poison");
        delete kept;
    }
    ASSERT_EQ(*static_cast<const volatile char*>(room), 'x');
    delete text;
    EXPECT_DEATH((void)*static_cast<const volatile char*>(room), "heap-use-after-free");
}
#endif

} // namespace
