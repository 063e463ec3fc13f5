// The validity file (.VAL) of a table: the checks the original engine keeps
// per field (required, minimum, maximum, default, picture, table lookup).
//
// A table reads its .VAL when it opens and shows its checks per field
// (TTable::Validity); Post enforces only Required (0x2604). A .VAL that does
// not add up is set aside with its reason (ValidityProblem), never trusted,
// and left untouched on disk; the table stays readable. CreateTable writes one
// when any field is required, with required fields and pictures only
// (minimum, maximum, default, lookups and referential integrity could not be
// matched to an original). The .VAL repeats the .DB's stamps, so rewrites of
// the data keep those stamps and the fields' ids; rename and delete take the
// .VAL along, and a rebuild (tu) carries required fields and pictures over.
//
// What the file holds, as established from real files (little-endian):
//
//   header, 0x35 bytes
//     0x00  u8   the .DB header's change counter (its byte 0x2E)
//     0x01  u8   file version id, the .DB's (0x0B level 5, 0x0C level 7)
//     0x02  u8   number of check entries
//     0x03  u32  the .DB header's time stamp (its bytes 0x60..0x63)
//     0x07  u16  the .DB header's next field id (its bytes 0x64..0x65)
//     0x09  u32  offset of the field list
//     0x0D  u32  offset of the referential-integrity part, 0 when there is none
//     0x11  ..   zero in every file seen
//   check entries from 0x35, one per field with checks, 28 bytes each and
//   then their values:
//     +0x00 u8   the field's position (0-based)
//     +0x01 u8   length of the picture with its closing NUL, 0 for none
//     +0x02 u8   1 when the field is required
//     +0x03 u8   lookup options
//     +0x04 u32  lookup table  \  memory addresses of the writer: not zero
//     +0x08 u32  (unknown)      | means "present"; the values follow the
//     +0x0C u32  minimum        | entry in this order; a picture is its
//     +0x10 u32  maximum        | text with a closing NUL
//     +0x14 u32  default        |
//     +0x18 u32  picture       /
//   referential integrity (when the header points at it): not decoded
//   field list, the table's structure again:
//     u16 field count, u16 key field count, u16 bytes of the names that close
//     the file (table name and field names), u16 field id per field,
//     (u8 type, u8 size) per field, the table name (261 bytes from version
//     0x0C, else 79), then each field name with a closing NUL.
//
// Required entries, pictures, the header and the field list are confirmed by
// every real file at hand. Not confirmed by any file: the values of minimum,
// maximum and default (read as the field's stored bytes, as public
// descriptions of the format say), the size of a lookup entry (read as an
// 80-byte table name block), the meaning of +0x08, and the layout of the
// referential-integrity part. A file that does not add up under these
// readings is refused as a whole rather than read in part.
//
// How the validity file of a level-3 table is laid out is not known. The
// public descriptions of the format at hand cover the files of the later
// levels only (one says so for file versions 9 to 11; one open reader
// refuses every file older than version 9; the descriptions of the table,
// index and blob files say nothing of validity files), and none of the real
// tables at hand of level 3 has one. Such a file is therefore refused with
// that reason (errUnknownLayout, not damage) rather than read under a guessed
// layout, and no checks are written for a level-3 table.
#pragma once

#include <pdx/Format.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pdx {

// The checks of one field. Values are the field's stored bytes.
struct TFieldCheck {
    bool Required = false;
    std::string Picture;
    std::string MinValue;
    std::string MaxValue;
    std::string DefaultValue;
    std::string LookupTable; // with the lookup's raw block, when there is one
    bool HasLookup = false;

    bool Any() const {
        return Required || !Picture.empty() || !MinValue.empty() || !MaxValue.empty() ||
               !DefaultValue.empty() || HasLookup;
    }
};

// The checks of a table, one per field in field order.
struct TValidity {
    std::vector<TFieldCheck> Fields;
    bool HasReferentialIntegrity = false;

    bool Any() const;
};

// Reads a validity file's bytes for the table that table describes. Raises the
// data-corrupt error when the file does not follow the structure above or
// describes other fields than the table's, errUnknownLayout for a level-3
// table's file.
TValidity ParseValidityFile(const std::vector<std::uint8_t>& bytes, const TTableHeader& table,
                            const std::string& fileName);

// The bytes of a validity file for table holding checks. Only required fields
// and pictures can be written, and none for a level-3 table; any other check
// raises an invalid-request error.
std::vector<std::uint8_t> BuildValidityFile(const TTableHeader& table, const TValidity& checks);

// The validity file of dbFile: the existing one found without regard to
// case, else NAME.VAL beside it.
std::filesystem::path ValidityFileName(const std::filesystem::path& dbFile);

// Writes the validity file of dbFile (ValidityFileName) when checks hold
// any, else removes it.
void WriteValidityFile(const std::filesystem::path& dbFile, const TTableHeader& table,
                       const TValidity& checks);

// Reads file, the validity file of the table whose header is table. Raises
// the data-corrupt error as ParseValidityFile does.
TValidity ReadValidityFile(const std::filesystem::path& file, const TTableHeader& table);

} // namespace pdx
