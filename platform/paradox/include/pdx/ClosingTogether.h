// Closing many tables at once in a folder this process holds alone.
#pragma once

namespace pdx {

// While one lives, the lock bytes that closes of tables give up in a folder
// this process holds alone (pdx/Table.h) are released together when it goes,
// each run of them with no byte still held between in one call, rather than
// one call per close: for a list of tables closed at once. Until then other
// processes see those bytes held as while the tables were open; an open here
// that takes one of them again releases it first. Scopes may nest: the
// outermost releases.
class TClosingTogether {
public:
    TClosingTogether();
    ~TClosingTogether();
    TClosingTogether(const TClosingTogether&) = delete;
    TClosingTogether& operator=(const TClosingTogether&) = delete;
};

} // namespace pdx
