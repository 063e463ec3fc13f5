// Small project folders for the dialog's tests: an identity table "DBID.DB"
// with the 5.0 layout and a chosen data version, and an open-project register
// with a number of sessions, both written by pxlib (an independent writer of
// the table format).
#pragma once

#include <filesystem>
#include <string>

extern "C" {
#include <paradox.h>
}

namespace selectdb_test {

struct TColumn {
    const char* Name;
    char Type;
    int Size;
};

// Writes Records rows of Columns to File; the first integer column holds
// Value, each further one 1000 more, text columns a short text.
inline bool WriteTable(const std::filesystem::path& file, const TColumn* columns, int count,
                       int records, int value) {
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, count * sizeof(pxfield_t), "fields"));
    int recordSize = 0;
    for (int c = 0; c < count; ++c) {
        fields[c].px_fname = PX_strdup(doc, columns[c].Name);
        fields[c].px_ftype = columns[c].Type;
        fields[c].px_flen = columns[c].Size;
        fields[c].px_fdc = 0;
        recordSize += columns[c].Size;
    }
    if (PX_create_file(doc, fields, count, file.c_str(), pxfFileTypNonIndexDB) != 0) {
        PX_delete(doc);
        return false;
    }
    PX_set_value(doc, "codepage", 1252);
    std::string record(static_cast<std::size_t>(recordSize), '\0');
    bool ok = true;
    for (int r = 0; r < records; ++r) {
        char* p = record.data();
        int longs = 0;
        for (int c = 0; c < count; ++c) {
            if (columns[c].Type == pxfLong)
                PX_put_data_long(doc, p, 4, value + 1000 * longs++);
            else if (columns[c].Type == pxfAlpha)
                PX_put_data_alpha(doc, p, columns[c].Size, const_cast<char*>("ZT01"));
            else if (columns[c].Type == pxfTimestamp)
                PX_put_data_double(doc, p, 8, 63000000000000.0);
            p += columns[c].Size;
        }
        ok = ok && PX_put_record(doc, record.data()) >= 0;
    }
    PX_close(doc);
    PX_delete(doc);
    return ok;
}

// A 5.0 identity table of data version Version in Folder, under FileName.
inline bool WriteIdentityTable(const std::filesystem::path& folder, int version, int records = 1,
                               const std::string& fileName = "DBID.DB") {
    static const TColumn columns[] = {
        {"NAME", pxfAlpha, 45},  {"CREADATE", pxfTimestamp, 8}, {"CREABY", pxfAlpha, 10},
        {"DBSRT", pxfAlpha, 4},  {"DBVRS", pxfLong, 4},         {"EMPTY", pxfLong, 4},
        {"DBASEID", pxfLong, 4}, {"DBTYPE", pxfLong, 4},        {"ARCHIVE", pxfAlpha, 255},
    };
    std::filesystem::create_directories(folder);
    return WriteTable(folder / fileName, columns, 9, records, version);
}

// An open-project register holding Sessions sessions.
inline bool WriteOpenRegister(const std::filesystem::path& folder, int sessions) {
    static const TColumn columns[] = {
        {"USERNAME", pxfAlpha, 10},
        {"MACHINE", pxfAlpha, 10},
        {"DATETIME", pxfTimestamp, 8},
        {"PATH", pxfAlpha, 255},
    };
    return WriteTable(folder / "OPENDB.DB", columns, 4, sessions, 0);
}

} // namespace selectdb_test
