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
// ANSIINTL follows the published language-driver table of the ANSI
// international order (see Collation.cpp), which agrees with the rule above
// on ASCII and places every byte from 0x80 on. Every neighbouring pair of
// every ANSIINTL index among the samples is in the table's order; no pair
// there is decided by a byte from 0x80 on, so that placement comes from the
// table alone. A case-insensitive index stores the capitals from 0x80 on of
// the corpus unchanged; for a small letter from 0x80 on it stores the code
// page's capital, established only where the table gives the same one (ç
// as Ç, but the table makes é an E): other small letters are not written to
// such an index (FoldsKnown).
//
// Where ANSII850 puts bytes from 0x80 on is not established. Every index of
// an ANSI-order table among the samples (.DB in key order, .XGn, .Xnn) was
// scanned: alpha keys holding such bytes occur ("ALUMÍNIO SÓLIDO",
// "CERÂMICA", "SÃO PAULO"), but no two neighbouring keys differ first at
// such a byte. So such keys are read after every ASCII character, by their
// folded value, and an ANSII850 index is written only where that order
// cannot differ from the engine's: every two neighbouring keys differ, up to
// the position that decides them, at ASCII bytes alone (Settles); order is
// transitive, so the whole index is then in the engine's order. Its
// case-insensitive index has no established capital for a small letter
// from 0x80 on (FoldsKnown).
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
    // False when an alpha field of Size bytes holds a byte whose place in
    // this order is not established, or (ANSIINTL) whose capital is not.
    bool Places(const std::uint8_t* value, std::size_t size) const;
    // False when the order of alpha fields X and Y is not established: in
    // ANSII850 they differ at a byte from 0x80 on before ASCII bytes decide.
    bool Settles(const std::uint8_t* x, const std::uint8_t* y, std::size_t size) const;
    // False when a case-insensitive index would store Value with a capital
    // that is not established for it.
    bool FoldsKnown(const std::uint8_t* value, std::size_t size) const;

private:
    // AnsiIntl: by the published table; AnsiAscii: ANSII850, ASCII settled.
    enum class TKind { Bytes, AnsiIntl, AnsiAscii, Unknown };
    TKind kind_ = TKind::Unknown;
    std::string name_;
};

} // namespace pdx
