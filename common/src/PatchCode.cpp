#include "qarn/PatchCode.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/mman.h>
#include <unistd.h>

namespace qarn {

namespace {

#if !defined(__x86_64__)
[[noreturn]] void RefuseProcessor() {
    throw EPatchError("Code patching is only supported on x86-64 processors");
}
#endif

// The protection of the mapping holding address, from the process's map.
int ProtectionOf(std::uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::uintptr_t begin = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, perms) != 3)
            continue;
        if (address >= begin && address < end)
            return (perms[0] == 'r' ? PROT_READ : 0) | (perms[1] == 'w' ? PROT_WRITE : 0) |
                   (perms[2] == 'x' ? PROT_EXEC : 0);
    }
    throw EPatchError("Code address is not mapped");
}

} // namespace

void WriteCode(void* code, const std::uint8_t* bytes, std::size_t count) {
    if (std::memcmp(code, bytes, count) == 0)
        return;
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(code);
    const std::uintptr_t firstPage = start & ~(pageSize - 1);
    const std::uintptr_t lastPage = (start + count - 1) & ~(pageSize - 1);
    std::vector<int> kept;
    for (std::uintptr_t page = firstPage; page <= lastPage; page += pageSize)
        kept.push_back(ProtectionOf(page));
    // Writable and still executable: the page may hold the code running now.
    if (mprotect(reinterpret_cast<void*>(firstPage), lastPage - firstPage + pageSize,
                 PROT_READ | PROT_WRITE | PROT_EXEC) != 0)
        throw EPatchError("Code could not be made writable");
    std::memcpy(code, bytes, count);
    int i = 0;
    for (std::uintptr_t page = firstPage; page <= lastPage; page += pageSize)
        mprotect(reinterpret_cast<void*>(page), pageSize, kept[i++]);
    __builtin___clear_cache(static_cast<char*>(code), static_cast<char*>(code) + count);
}

void* FollowImportStub(void* code) {
    auto* p = static_cast<const std::uint8_t*>(code);
    if (p[0] == 0xF3 && p[1] == 0x0F && p[2] == 0x1E && p[3] == 0xFA) // endbr64
        p += 4;
    if (p[0] == 0xF2) // bnd prefix
        ++p;
    if (p[0] != 0xFF || p[1] != 0x25)
        return code;
    std::int32_t displacement = 0;
    std::memcpy(&displacement, p + 2, sizeof displacement);
    void* routine = nullptr;
    std::memcpy(&routine, p + 6 + displacement, sizeof routine); // rip-relative pointer
    return routine;
}

// --- TPatch ------------------------------------------------------------------------

TPatch::TPatch(TPatchManager& manager, std::string name, std::string author, std::string kind,
               void* replacement, std::string scope)
    : manager_(manager), name_(std::move(name)), author_(std::move(author)), kind_(std::move(kind)),
      scope_(std::move(scope)), replacement_(replacement) {
    std::memcpy(unpatched_.data(), manager.OriginalBytes().data(), kJumpSize);
}

void* TPatch::Target() const {
    return manager_.Target();
}

void TPatch::Apply() {
    manager_.SetActive(*this);
    const auto from =
        reinterpret_cast<std::intptr_t>(Target()) + static_cast<std::intptr_t>(kJumpSize);
    const std::int64_t displacement = reinterpret_cast<std::intptr_t>(replacement_) - from;
    std::array<std::uint8_t, kJumpSize> jump{0xE9};
    const auto rel = static_cast<std::int32_t>(displacement);
    std::memcpy(jump.data() + 1, &rel, sizeof rel);
    WriteCode(Target(), jump.data(), jump.size());
}

void TPatch::Deactivate() {
    WriteCode(Target(), unpatched_.data(), unpatched_.size());
}

TDefaultPatch::TDefaultPatch(TPatchManager& manager)
    : TPatch(manager, "Default", "", "Blended", nullptr, "") {}

void TDefaultPatch::Apply() {
    manager_.SetActive(*this);
    WriteCode(Target(), unpatched_.data(), unpatched_.size());
}

// --- Managers ---------------------------------------------------------------------

TPatchManager::TPatchManager(void* target) : target_(target) {
    std::memcpy(original_.data(), target, original_.size());
    active_ = &Add(std::make_unique<TDefaultPatch>(*this));
}

void TPatchManager::SetActive(TPatch& patch) {
    if (active_)
        active_->Deactivate();
    active_ = &patch;
}

TPatch& TPatchManager::Add(std::unique_ptr<TPatch> patch) {
    patches_.push_back(std::move(patch));
    return *patches_.back();
}

TPatchManager* TManagerManager::Find(void* target) const {
    for (const auto& manager : managers_)
        if (manager->DefaultPatch().Target() == target)
            return manager.get();
    return nullptr;
}

TPatchManager& TManagerManager::FindOrCreate(void* target) {
    if (TPatchManager* manager = Find(target))
        return *manager;
    managers_.push_back(std::make_unique<TPatchManager>(target));
    return *managers_.back();
}

TManagerManager& PatchManagers() {
    static TManagerManager managers;
    return managers;
}

TPatch& NewPatch(const std::string& name, const std::string& author, const std::string& kind,
                 void* replacement, void* target, const std::string& scope) {
#if defined(__x86_64__)
    target = FollowImportStub(target);
    const std::int64_t displacement =
        reinterpret_cast<std::intptr_t>(replacement) -
        (reinterpret_cast<std::intptr_t>(target) + static_cast<std::intptr_t>(kJumpSize));
    if (displacement < INT32_MIN || displacement > INT32_MAX)
        throw EPatchError("Replacement routine " + name + " lies beyond a jump's reach");
    TPatchManager& manager = PatchManagers().FindOrCreate(target);
    return manager.Add(std::make_unique<TPatch>(manager, name, author, kind, replacement, scope));
#else
    (void)name, (void)author, (void)kind, (void)replacement, (void)target, (void)scope;
    RefuseProcessor();
#endif
}

IPatch& NewPatchIntf(const std::string& name, const std::string& author, const std::string& kind,
                     void* replacement, void* target, const std::string& scope) {
    return NewPatch(name, author, kind, replacement, target, scope);
}

} // namespace qarn
