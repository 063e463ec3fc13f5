// The order in which the original engine sorts alpha keys, by the table's
// sort order (named in the header of the table and of each index file).
//
// Each order below was read off the real index files the original engine
// wrote (the shared sample corpus): every pair of neighbouring records of a
// primary index (.DB in key order) and of each secondary index (.XGn) whose
// first differing key field is alpha was checked against the rule.
//
// - "DBWINUS0", "ascii", "intl850", "cyrr" and level-3 tables (no name):
//   byte order. A case-insensitive index stores its keys with a-z folded to
//   capitals and nothing else folded (DBWINUS0 keys keep their bytes from
//   0x80 on), and those folded bytes are in byte order.
// - "ANSIINTL" and "ANSII850": letters compare without regard to case first
//   ("Caracteristicas" before "CEP", "NumeroRequisicao" before "NumeroRG");
//   keys equal that way put the small letter first ("IDregistro" before
//   "IDRegistro"). The ANSII850 keys of the corpus are capitals and digits,
//   in this order and in byte order alike. Bytes from 0x80 on sort after
//   every ASCII character by their folded value: the corpus holds no
//   neighbouring keys that tell where the engine puts them.
// Any other sort order is unknown: its keys are read in byte order, and
// writing alpha keys in it is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pdx {

class TCollation {
public:
    // The collation of a file's sort order name (case ignored).
    static TCollation ForSortOrder(const std::string& name);

    // False for a sort order whose key order the engine cannot reproduce.
    bool Known() const { return kind_ != TKind::Unknown; }
    const std::string& Name() const { return name_; }
    // Compares two alpha fields of Size bytes; a case-insensitive index
    // compares folded keys.
    int Compare(const std::uint8_t* x, const std::uint8_t* y, std::size_t size,
                bool caseInsensitive) const;
    // The capital a case-insensitive index stores for C.
    std::uint8_t Fold(std::uint8_t c) const;

private:
    enum class TKind { Bytes, AnsiIntl, Unknown };
    TKind kind_ = TKind::Unknown;
    std::string name_;
};

} // namespace pdx
