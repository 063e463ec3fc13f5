// How a field's value goes over into a field of the same type as its
// stored bytes, for copies of records between tables (TField::AssignStored,
// TStoredFieldCopy, TRowAppend).
#pragma once

#include <pdx/Format.h>
#include <pdx/Table.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pdx {

enum class TStoredCopy : std::uint8_t { None, Bytes, Alpha, Logical };

// How a value of field from goes over into field to; None when it does not.
inline TStoredCopy StoredCopy(const TFieldDesc& to, const TFieldDesc& from) {
    if (to.Type != from.Type)
        return TStoredCopy::None;
    switch (to.Type) {
    case TFieldType::Alpha:
        return TStoredCopy::Alpha;
    case TFieldType::Logical:
        return to.Size == from.Size ? TStoredCopy::Logical : TStoredCopy::None;
    case TFieldType::Short:
    case TFieldType::Long:
    case TFieldType::AutoInc:
    case TFieldType::Number:
    case TFieldType::Money:
    case TFieldType::Date:
        // These decode to their value and encode back to the same bytes.
        return to.Size == from.Size ? TStoredCopy::Bytes : TStoredCopy::None;
    default:
        return TStoredCopy::None;
    }
}

// Runs two(word) for the word that covers size bytes in two overlapping
// accesses (the widths fields have, up to 16 bytes), else longer().
template <class TTwo, class TLonger>
inline void ByWordWidth(std::size_t size, TTwo two, TLonger longer) {
    if (size >= 8 && size <= 16)
        two(std::uint64_t{});
    else if (size >= 4 && size < 8)
        two(std::uint32_t{});
    else if (size >= 2 && size < 4)
        two(std::uint16_t{});
    else
        longer();
}

// Moves size bytes from value to stored (which may overlap): the widths
// fields have, up to 16 bytes, in two loads and two stores each, the loads
// first; longer runs by memmove.
inline void MoveBytes(std::uint8_t* stored, const std::uint8_t* value, std::size_t size) {
    ByWordWidth(
        size,
        [&]<class TWord>(TWord) {
            TWord first;
            TWord last;
            std::memcpy(&first, value, sizeof first);
            std::memcpy(&last, value + size - sizeof last, sizeof last);
            std::memcpy(stored, &first, sizeof first);
            std::memcpy(stored + size - sizeof last, &last, sizeof last);
        },
        [&] { std::memmove(stored, value, size); });
}

// Sets size bytes at stored to 0: up to 16 bytes in two stores, more by
// memset.
inline void ClearBytes(std::uint8_t* stored, std::size_t size) {
    ByWordWidth(
        size,
        [&]<class TWord>(TWord zero) {
            std::memcpy(stored, &zero, sizeof zero);
            std::memcpy(stored + size - sizeof zero, &zero, sizeof zero);
        },
        [&] { std::memset(stored, 0, size); });
}

// Forced inline, as CopyStoredSpans.
[[gnu::always_inline]] inline void CopyStored(TStoredCopy kind, const std::uint8_t* value,
                                              std::size_t fromSize, std::uint8_t* stored,
                                              std::size_t toSize) {
    switch (kind) {
    case TStoredCopy::Alpha: {
        // Text ends at its first NUL; the rest of the field is blank.
        const void* nul = std::memchr(value, 0, fromSize);
        std::size_t length =
            nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - value)
                : fromSize;
        length = std::min(length, toSize);
        std::memmove(stored, value, length);
        std::memset(stored + length, 0, toSize - length);
        break;
    }
    case TStoredCopy::Logical: {
        bool truth = false;
        if (DecodeLogical(value, truth))
            EncodeLogical(stored, truth);
        else
            stored[0] = 0;
        break;
    }
    case TStoredCopy::Bytes:
        MoveBytes(stored, value, toSize);
        break;
    case TStoredCopy::None:
        break;
    }
}

// Adds field from's copy into field to as kind, joining a byte copy onto the
// last span when both fields follow it in their records.
inline void AddStoredSpan(std::vector<TStoredSpan>& spans, TStoredCopy kind, const TFieldDesc& from,
                          const TFieldDesc& to) {
    if (kind == TStoredCopy::Bytes && !spans.empty() && spans.back().Kind == TStoredCopy::Bytes &&
        spans.back().From + spans.back().FromSize == from.Offset &&
        spans.back().To + spans.back().ToSize == to.Offset) {
        spans.back().FromSize += from.Size;
        spans.back().ToSize += to.Size;
        return;
    }
    spans.push_back({kind, from.Offset, to.Offset, from.Size, to.Size});
}

// Forced inline: every row copied runs it, and the compiler's own limits
// leave it out of line.
[[gnu::always_inline]] inline void CopyStoredSpans(const std::vector<TStoredSpan>& spans,
                                                   const std::uint8_t* record,
                                                   std::uint8_t* edited) {
    for (const TStoredSpan& span : spans)
        CopyStored(span.Kind, record + span.From, span.FromSize, edited + span.To, span.ToSize);
}

} // namespace pdx
