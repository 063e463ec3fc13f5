// The check of the stores' invariants as each call of the engine's
// interface returns (TTableStore::CheckInvariants).
#pragma once

#include <memory>

namespace pdx {

class TTableStore;

// Made at the start of a call of the engine's interface: as the outermost
// such call of the thread returns, normally or by a raise, it checks the
// store the call leaves its table on, or, where the call opens, closes,
// creates, deletes or renames a table, every store of this copy of the
// engine, open or kept. A store that breaks a fact raises errInvalidRequest
// naming it; while a raise is already on its way that cannot be, and the
// process stops with the fact on stderr. Off (CheckStoresAfterEachCall),
// a call pays one predictable branch as it starts and one as it returns.
class TStoreCheck {
public:
    // Checks the store that store (the table's own member, read as the call
    // returns) holds then, if any.
    explicit TStoreCheck(const std::shared_ptr<TTableStore>& store) {
        if (on_) [[unlikely]]
            Enter(&store);
    }
    // Checks every store.
    TStoreCheck() {
        if (on_) [[unlikely]]
            Enter(nullptr);
    }
    ~TStoreCheck() noexcept(false) {
        if (entered_) [[unlikely]]
            Leave();
    }
    TStoreCheck(const TStoreCheck&) = delete;
    TStoreCheck& operator=(const TStoreCheck&) = delete;

    static void SetOn(bool on) { on_ = on; }
    static bool On() { return on_; }

private:
    void Enter(const std::shared_ptr<TTableStore>* store);
    void Leave();

#ifdef NDEBUG
    static inline bool on_ = false;
#else
    static inline bool on_ = true;
#endif
    const std::shared_ptr<TTableStore>* store_ = nullptr;
    int raisesBefore_ = 0; // std::uncaught_exceptions as the call started
    bool entered_ = false; // the outermost checked call of its thread
};

} // namespace pdx
