// The blob contents a table has posted since its files were written and that
// do not fit their field's leader: they go to the .MB file with the next
// write. Kept per row in one flat list, so that a table filled row by row
// costs no allocation per blob beyond its contents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdx {

class TBlobChanges {
public:
    bool Empty() const { return live_ == 0; }
    // The contents of row's field when they wait to be written, else null.
    const std::string* Find(std::uint32_t row, int field) const;
    // Replaces what row's field waits to write.
    void Set(std::uint32_t row, int field, std::string data);
    // The field of row (EraseRow: every field of row) no longer waits to be written.
    void Erase(std::uint32_t row, int field);
    void EraseRow(std::uint32_t row);
    void Clear();

    struct TChange {
        std::uint32_t Row;
        int Field;
        const std::string* Data;
    };
    // Every waiting blob, by row and then by field.
    std::vector<TChange> InOrder() const;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    struct TEntry {
        std::uint32_t Row;
        int Field;          // -1: erased
        std::uint32_t Next; // the row's next entry, or kNone
        std::string Data;
    };
    std::uint32_t* FindSlot(std::uint32_t row, int field);

    std::vector<TEntry> entries_;
    std::vector<std::uint32_t> firstOfRow_; // per row: its first entry, or kNone
    std::size_t live_ = 0;
};

} // namespace pdx
