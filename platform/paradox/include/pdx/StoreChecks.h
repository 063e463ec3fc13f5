// The check of the table stores' invariants after each call of the engine.
#pragma once

namespace pdx {

// Whether each call of the engine's interface (TTable, TRowAppend) checks,
// as it returns, the invariants of the table stores it touched, raising
// errInvalidRequest for a fact that does not hold: on in debug builds, and
// set on by the engine's tests in every build. Off, a call pays one
// predictable branch.
void CheckStoresAfterEachCall(bool check);

} // namespace pdx
