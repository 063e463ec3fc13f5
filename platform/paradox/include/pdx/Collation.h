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
//   in this order and in byte order alike.
// Any other sort order is unknown: its keys are read in byte order, and
// writing alpha keys in it is refused.
//
// The two ANSI orders follow their published language-driver tables (see
// Collation.cpp), which agree with the rule above on ASCII and place every
// byte from 0x80 on. Every neighbouring pair of every ANSI-order index among
// the samples is in its table's order (3621 pairs, 366 of them decided by an
// alpha key: KeyOrder.EveryAnsiIndexOfTheSamplesIsInItsTablesOrder); 17 of
// them hold a byte from 0x80 on, and the corpus holds keys with such bytes
// ("ALUMÍNIO SÓLIDO", "CERÂMICA", "Fünfter Datensatz") but no pair decided
// by one, so their placement comes from the tables alone. A case-insensitive
// index stores the capitals from 0x80 on of the corpus unchanged and a
// small letter from 0x80 on as the code page's capital, established only
// where the table gives the same one (FoldsKnown).
//
// A secondary index file marks itself case-insensitive in its header byte
// 0x55 (bit 0x01; bit 0x10: descending); such an index stores its keys with
// the letters folded to capitals and is searched folded, so FindKey finds a
// key in its stored or its typed form. A post, deletion, new index,
// regeneration or flush that would order alpha keys in an unknown sort order,
// or write to a case-insensitive index a small letter whose fold is not
// established, is refused (errInvalidRequest, naming the sort order). A
// secondary index's fields are taken by the names its file holds (an
// out-of-date index's field numbers may point elsewhere), and its
// regeneration builds it over those fields. Tables the engine makes are
// ANSIINTL unless TTable::SetSortOrder says otherwise; a rebuild keeps the
// old table's order when the engine knows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pdx {

struct TCollationWeights; // the table of an ANSI order (Collation.cpp)

class TCollation {
public:
    // The collation of a file's sort order name (case ignored).
    static TCollation ForSortOrder(const std::string& name);

    // False for a sort order whose key order the engine cannot reproduce.
    bool Known() const { return known_; }
    const std::string& Name() const { return name_; }
    // Compares two alpha fields of size bytes; a case-insensitive index
    // compares folded keys.
    int Compare(const std::uint8_t* x, const std::uint8_t* y, std::size_t size,
                bool caseInsensitive) const;
    // Appends to key bytes that order the field as Compare does: two fields'
    // bytes compared bytewise (the shorter first where one begins the other)
    // answer what Compare answers, and neither begins with the other's unless
    // they are equal, so that the bytes of the fields of a key, one after
    // another, order whole keys. A sort compares these instead of the fields.
    void AppendSortKey(std::vector<std::uint8_t>& key, const std::uint8_t* value, std::size_t size,
                       bool caseInsensitive) const;
    // The capital a case-insensitive index stores for c.
    std::uint8_t Fold(std::uint8_t c) const;
    // False when a case-insensitive index would store value with a capital
    // that is not established for it.
    bool FoldsKnown(const std::uint8_t* value, std::size_t size) const;

private:
    bool known_ = false;
    const TCollationWeights* weights_ = nullptr; // an ANSI order's table
    std::string name_;
};

} // namespace pdx
