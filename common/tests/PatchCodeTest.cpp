#include "qarn/PatchCode.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qarn;

namespace {

// The patched routine is longer than the jump a patch writes over its start,
// as every routine the program patches is: "x + 1" alone is four bytes at
// -O1, and the jump would run into the routine laid out after it.
[[gnu::noinline, gnu::noipa]] int Original(int x) {
    asm volatile("nop; nop; nop; nop; nop; nop; nop; nop");
    return x + 1;
}
[[gnu::noinline, gnu::noipa]] int Replacement(int x) {
    return x * 100;
}
[[gnu::noinline, gnu::noipa]] int Second(int x) {
    return -x;
}

// Called through a pointer the compiler cannot see through, so every call
// enters the routine's code.
int (*volatile Call)(int) = Original;

void* Address(int (*routine)(int)) {
    return reinterpret_cast<void*>(routine);
}

} // namespace

#if defined(__x86_64__)

TEST(PatchCode, PatchCallDeactivateCycle) {
    ASSERT_EQ(Call(1), 2);
    TPatch& patch =
        NewPatch("Test", "tests", "redirect", Address(Replacement), Address(Original), "All");
    TPatchManager& manager = patch.Manager();
    EXPECT_EQ(&manager.DefaultPatch(), manager.Active());
    EXPECT_EQ(manager.DefaultPatch().Name(), "Default");
    EXPECT_EQ(Call(1), 2); // made, not applied

    patch.Apply();
    EXPECT_EQ(manager.Active(), &patch);
    EXPECT_EQ(Call(1), 100);
    patch.Apply(); // twice: the jump stands once
    EXPECT_EQ(Call(2), 200);

    patch.Deactivate();
    EXPECT_EQ(Call(1), 2);

    // A second patch of the same routine shares its manager; applying one
    // deactivates the other, and the default patch puts the original back.
    IPatch& second =
        NewPatchIntf("Second", "tests", "redirect", Address(Second), Address(Original), "All");
    EXPECT_EQ(&second.Manager(), &manager);
    EXPECT_EQ(manager.Count(), 3);
    patch.Apply();
    second.Apply();
    EXPECT_EQ(Call(5), -5);
    manager.DefaultPatch().Apply();
    EXPECT_EQ(Call(5), 6);
    EXPECT_EQ(std::memcmp(Address(Original), manager.OriginalBytes().data(), 8), 0);
    EXPECT_EQ(PatchManagers().Find(Address(Original)), &manager);
}

TEST(PatchCode, ImportStubsLeadToTheirRoutine) {
    // jmp qword ptr [rip + 2], two bytes of padding, then the routine's address.
    alignas(8) std::uint8_t stub[16] = {0xFF, 0x25, 0x02, 0x00, 0x00, 0x00, 0x90, 0x90};
    void* routine = Address(Original);
    std::memcpy(stub + 8, &routine, sizeof routine);
    EXPECT_EQ(FollowImportStub(stub), routine);
    EXPECT_EQ(FollowImportStub(Address(Second)), Address(Second));
}

#else

TEST(PatchCode, OtherProcessorsRefuse) {
    EXPECT_THROW(
        NewPatch("Test", "tests", "redirect", Address(Replacement), Address(Original), "All"),
        EPatchError);
}

#endif
