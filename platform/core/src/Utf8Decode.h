// Reading one UTF-8 sequence: the lead byte says the length, each following
// byte must be a continuation byte. Callers decide what a malformed sequence
// stands for, and whether overlong forms count as malformed.
#pragma once

#include <cstddef>
#include <string_view>

namespace plat::detail {

struct TUtf8Sequence {
    char32_t CodePoint; // meaningful only when Valid
    int Length;         // bytes of the sequence when Valid
    bool Valid;         // false for a bad lead byte, a cut sequence or a bad continuation
};

inline TUtf8Sequence DecodeUtf8At(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const int length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
    char32_t cp = length == 1   ? lead
                  : length == 2 ? (lead & 0x1F)
                  : length == 3 ? (lead & 0x0F)
                                : (lead & 0x07);
    bool valid = length > 0 && at + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        valid = (next & 0xC0) == 0x80;
        cp = (cp << 6) | (next & 0x3F);
    }
    return {cp, length, valid};
}

// True for a sequence longer than its code point needs.
inline bool IsOverlong(const TUtf8Sequence& seq) {
    return (seq.Length == 2 && seq.CodePoint < 0x80) ||
           (seq.Length == 3 && seq.CodePoint < 0x800) ||
           (seq.Length == 4 && seq.CodePoint < 0x10000);
}

} // namespace plat::detail
