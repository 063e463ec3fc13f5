// Run-time code patching: a patch redirects the entry of a routine of the
// program to a replacement by writing a jump over its first bytes, and
// Deactivate writes those bytes back. One manager per target routine keeps
// its patches, the active one and the default patch (the unpatched code).
// Only x86-64 code can be patched; elsewhere making a patch raises EPatchError.
// The colour identifiers need no patch: the colour conversions of
// qarnColor.h know the maker's read-only identifier themselves.
#pragma once

#include "plat/Exceptions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qarn {

class EPatchError : public plat::Exception {
public:
    using plat::Exception::Exception;
};

class TPatchManager;

class IPatch {
public:
    virtual ~IPatch() = default;
    // Makes this patch the active one of its manager.
    virtual void Apply() = 0;
    // Writes the unpatched bytes back.
    virtual void Deactivate() = 0;
    virtual const std::string& Name() const = 0;
    virtual const std::string& Author() const = 0;
    virtual const std::string& Kind() const = 0;
    virtual const std::string& Scope() const = 0;
    virtual void* Target() const = 0;
    virtual TPatchManager& Manager() const = 0;
};

inline constexpr std::size_t kJumpSize = 5;

class TPatch : public IPatch {
public:
    TPatch(TPatchManager& manager, std::string name, std::string author, std::string kind,
           void* replacement, std::string scope);
    void Apply() override;
    void Deactivate() override;
    const std::string& Name() const override { return name_; }
    const std::string& Author() const override { return author_; }
    const std::string& Kind() const override { return kind_; }
    const std::string& Scope() const override { return scope_; }
    void* Target() const override;
    TPatchManager& Manager() const override { return manager_; }
    void* Replacement() const { return replacement_; }

protected:
    TPatchManager& manager_;
    std::array<std::uint8_t, kJumpSize> unpatched_{};

private:
    std::string name_, author_, kind_, scope_;
    void* replacement_;
};

// Stands for the unpatched code; applying it writes the original bytes back.
class TDefaultPatch : public TPatch {
public:
    explicit TDefaultPatch(TPatchManager& manager);
    void Apply() override;
};

class TPatchManager {
public:
    // Keeps the target's first eight bytes as they are now.
    explicit TPatchManager(void* target);
    TPatchManager(const TPatchManager&) = delete;
    TPatchManager& operator=(const TPatchManager&) = delete;

    void* Target() const { return target_; }
    const std::array<std::uint8_t, 8>& OriginalBytes() const { return original_; }
    TPatch& DefaultPatch() const { return *patches_.front(); }
    TPatch* Active() const { return active_; }
    // Deactivates the active patch and records patch as active.
    void SetActive(TPatch& patch);
    TPatch& Add(std::unique_ptr<TPatch> patch);
    int Count() const { return static_cast<int>(patches_.size()); }

private:
    void* target_;
    std::array<std::uint8_t, 8> original_{};
    std::vector<std::unique_ptr<TPatch>> patches_; // the default patch first
    TPatch* active_ = nullptr;
};

// The process-wide managers, one per target.
class TManagerManager {
public:
    TPatchManager* Find(void* target) const;
    TPatchManager& FindOrCreate(void* target);
    int Count() const { return static_cast<int>(managers_.size()); }

private:
    std::vector<std::unique_ptr<TPatchManager>> managers_;
};

TManagerManager& PatchManagers();

// A new patch of target (an import stub is followed to the routine it jumps
// to), kept by the target's manager. Raises EPatchError on other processors
// and when replacement lies beyond the reach of a 32-bit jump.
TPatch& NewPatch(const std::string& name, const std::string& author, const std::string& kind,
                 void* replacement, void* target, const std::string& scope);
IPatch& NewPatchIntf(const std::string& name, const std::string& author, const std::string& kind,
                     void* replacement, void* target, const std::string& scope);

// The routine an import stub (jmp through a pointer) leads to; else code.
void* FollowImportStub(void* code);
// Writes bytes at code: nothing when they are there already; otherwise the
// pages are made writable, written, given back their protection, and the
// instruction cache is flushed for them. Raises EPatchError.
void WriteCode(void* code, const std::uint8_t* bytes, std::size_t count);

} // namespace qarn
