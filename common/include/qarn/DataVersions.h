// The data versions of a project (DBVRS in its identity table) that the two
// database libraries, the version update and the update program compare
// against. 5.1 projects of a version between the last 5.0 version and the
// version this system makes are brought up to date by the outside update
// module before the 5.1 library opens them. Only versions that more than one
// library compares against are named here; the version update's steps keep
// their own numbers, and each project dialog its own table of release labels.
#pragma once

#include <cstdint>

namespace qarn {

// The oldest data version a valid identity table holds, in 5.0 and 5.1 alike.
inline constexpr std::int32_t kFirstDataVersion = 1008;

// The oldest 5.0 data version that the version update brings up to date.
inline constexpr std::int32_t kFirstUpdatableDataVersion = 1011;

// The last data version of the 5.0 format ("ZT5.05"): the version the 5.0
// library reads and makes and the version update brings older projects to.
// The 5.1 library refuses it and every older version.
inline constexpr std::int32_t kLastDataVersion50 = 1031;

// The data version of the 5.1 projects this system makes ("ZT5.22"), the
// newest one it opens.
inline constexpr std::int32_t kDataVersion51 = 1035;

} // namespace qarn
