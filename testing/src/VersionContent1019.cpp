/*
 * Fills a model database folder with test content and builds byte images of stored road blocks.
 * TOpenTable keeps a table open for one call, and its Has check lets the same code write tables
 * whose layouts differ by skipping absent columns. AddPlacedElements and AddProjectGroups append
 * link rows for every entry, but add shared rows only when their key is not yet stored. The Bytes
 * functions place fields at fixed offsets in zero-filled strings, and the remaining helpers create
 * and inspect a model's folder and files.
 */
#include "testing/VersionContent1019.h"

#include "testing/TableRows.h"
#include <pdx/Table.h>
#include <plat/Files.h>
#include <qarn/ModelFolder.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace testing50 {

namespace fs = std::filesystem;

namespace {

// Opens the named table in its constructor and gives pointer-style access to it for as long as the
// wrapper lives.
class TOpenTable {
public:
    TOpenTable(const fs::path& folder, const std::string& name) {
        table_.SetDatabaseName(folder);
        table_.SetTableName(name);
        table_.Open();
    }
    pdx::TTable& operator*() { return table_; }
    pdx::TTable* operator->() { return &table_; }
    // True when the open table has a field of that name. Used to skip columns that a table's
    // layout lacks.
    bool Has(const char* field) const { return table_.FindFieldIndex(field) >= 0; }

private:
    pdx::TTable table_;
};

template <typename T> void Put(std::string& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Stores at most maxLength bytes of text after a length byte, so a longer text is cut; e.g. a
// 12-character name in a 10-byte slot keeps its first 10.
void PutShortString(std::string& bytes, std::size_t offset, std::size_t maxLength,
                    const std::string& text) {
    const std::size_t length = std::min(text.size(), maxLength);
    bytes[offset] = static_cast<char>(length);
    bytes.replace(offset + 1, length, text.substr(0, length));
}

} // namespace

void AddPlacedElements(const fs::path& folder, const std::vector<TPlacedElement>& elements) {
    // All six tables stay open for the whole loop, so each row is appended through one handle per
    // table.
    TOpenTable mapElm(folder, "MAPELM");
    TOpenTable element(folder, "ELEMENT");
    TOpenTable geo(folder, "GEO");
    TOpenTable pnt(folder, "PNT");
    TOpenTable mapAttr(folder, "MAPATTR");
    TOpenTable attribs(folder, "ATTRIBS");
    for (const TPlacedElement& e : elements) {
        mapElm->Append();
        mapElm->FieldByName("MAPID").SetAsInteger(e.MapId);
        mapElm->FieldByName("ELMID").SetAsInteger(e.ElmId);
        mapElm->FieldByName("GEOID").SetAsInteger(e.GeoId);
        mapElm->FieldByName("GROUPID").SetAsInteger(e.GroupId);
        mapElm->FieldByName("ELMTYPE").SetAsInteger(e.Type);
        if (mapElm.Has("COMPID")) {
            mapElm->FieldByName("COMPID").SetAsInteger(e.CompId);
            mapElm->FieldByName("COMPTOT").SetAsInteger(e.CompTot);
        }
        if (mapElm.Has("FIRSTKID")) {
            mapElm->FieldByName("FIRSTKID").SetAsInteger(e.FirstKid);
            mapElm->FieldByName("KIDCNT").SetAsInteger(e.KidCnt);
        }
        mapElm->Post();

        // ELEMENT, GEO and ATTRIBS rows are shared between placements, so each is added only when
        // FindKey misses its key. MAPELM and MAPATTR rows are appended for every placement.
        if (!element->FindKey({e.ElmId}))
            AppendRow(*element, {{"ELMID", e.ElmId}, {"SHNAME", "E" + std::to_string(e.ElmId)}});
        // A GeoId of 0 adds no geometry. Node n gets X = GeoId*100 + n and Y = n, so GEOID 3 with
        // 2 nodes gets points (300,0) and (301,1).
        if (e.GeoId != 0 && !geo->FindKey({e.GeoId})) {
            AppendRow(*geo, {{"GEOID", e.GeoId}, {"SHAPE", 1}, {"COUNT", e.Nodes}});
            for (std::int32_t n = 0; n < e.Nodes; ++n)
                AppendRow(*pnt,
                          {{"GEOID", e.GeoId}, {"NUMBER", n}, {"X", e.GeoId * 100 + n}, {"Y", n}});
        }
        if (e.AttribId == 0)
            continue;
        AppendRow(*mapAttr, {{"MAPID", e.MapId}, {"ELMID", e.ElmId}, {"ATTRIBID", e.AttribId}});
        if (attribs->FindKey({e.AttribId}))
            continue;
        attribs->Append();
        attribs->FieldByName("ATTRIBID").SetAsInteger(e.AttribId);
        attribs->FieldByName("ATTRSIZE").SetAsInteger(static_cast<std::int32_t>(e.Block.size()));
        if (!e.Block.empty())
            attribs->FieldByName("ATTRBLOB").SetAsBlob(e.Block);
        // LWBLOB and DESC are set only when the table's layout has them.
        if (attribs.Has("LWBLOB") && !e.Levels.empty())
            attribs->FieldByName("LWBLOB").SetAsBlob(e.Levels);
        if (attribs.Has("DESC"))
            attribs->FieldByName("DESC").SetAsBlob("Attribute " + std::to_string(e.AttribId));
        attribs->Post();
    }
}

void SetLastKid(const fs::path& folder, std::int32_t mapId, std::int32_t lastKid) {
    TOpenTable map(folder, "MAP");
    // Throws invalid_argument when no MAP row has this key.
    if (!map->FindKey({mapId}))
        throw std::invalid_argument("No model " + std::to_string(mapId));
    map->Edit();
    map->FieldByName("LASTKID").SetAsInteger(lastKid);
    map->Post();
}

void AddProjectGroups(const fs::path& folder, const std::vector<TProjectGroup>& groups) {
    TOpenTable group(folder, "GROUP");
    TOpenTable mapGrp(folder, "MAPGRP");
    for (const TProjectGroup& g : groups) {
        // A group with an empty description adds only its MAPGRP link and leaves GROUP as it is.
        if (!g.Description.empty() && !group->FindKey({g.GroupId}))
            AppendRow(*group, {{"GROUPID", g.GroupId}, {"DESC", g.Description}});
        mapGrp->Append();
        mapGrp->FieldByName("MAPID").SetAsInteger(g.MapId);
        mapGrp->FieldByName("GROUPID").SetAsInteger(g.GroupId);
        mapGrp->FieldByName("PARENTID").SetAsInteger(g.ParentId);
        if (!g.Memo.empty())
            mapGrp->FieldByName("MEMO").SetAsBlob(g.Memo);
        // Fields D0, D1 and so on take D's values in order; e.g. D = {5, 6} sets D0 = 5 and D1 =
        // 6.
        for (std::size_t d = 0; d < g.D.size(); ++d)
            mapGrp->FieldByName("D" + std::to_string(d)).SetAsInteger(g.D[d]);
        mapGrp->Post();
    }
}

void AddMapMet(const fs::path& folder, std::int32_t mapId, std::int32_t typeId, std::int32_t size,
               const std::string& info) {
    AppendRows(folder, "MAPMET",
               {{{"MAPID", mapId}, {"TYPEID", typeId}, {"SIZE", size}, {"INFO", info}}});
}

std::string RoadSurfaceBytes(const TRoadSurfaceRecord& record) {
    // 639 bytes: id at 0, the short name's 11 bytes from 4, the long name's 46 from 15, and speed
    // law at 61. Four rows of nine 8-byte constant terms fill 62–349, speed terms fill 350–637,
    // and the flag sits at 638.
    std::string bytes(639, '\0');
    Put(bytes, 0, record.SurfaceId);
    PutShortString(bytes, 4, 10, record.ShortName);
    PutShortString(bytes, 15, 45, record.LongName);
    bytes[61] = static_cast<char>(record.SpeedLaw);
    for (std::size_t c = 0; c < 4; ++c) {
        for (std::size_t b = 0; b < 9; ++b) {
            Put(bytes, 62 + 72 * c + 8 * b, record.ConstantTerm[c][b]);
            Put(bytes, 350 + 72 * c + 8 * b, record.SpeedTerm[c][b]);
        }
    }
    bytes[638] = static_cast<char>(record.SurfaceFlag);
    return bytes;
}

std::string RoadBlockBytes(const TRoadBlock& block) {
    // 267 bytes: mode at 0, then values at 1, 3 and 7. Shares start at 15 in rows of 8 bytes,
    // intensities at 55 in rows of 32, speeds at 183, and spectra run from 191 to 262. The last
    // four bytes stay zero.
    std::string bytes(267, '\0');
    bytes[0] = static_cast<char>(block.Mode);
    Put(bytes, 1, block.CorrectionFloor);
    Put(bytes, 3, block.SurfaceNumber);
    Put(bytes, 7, block.Total);
    for (std::size_t r = 0; r < 5; ++r)
        for (std::size_t j = 0; j < 4; ++j)
            Put(bytes, 15 + 8 * r + 2 * j, block.Shares[r][j]);
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t j = 0; j < 4; ++j)
            Put(bytes, 55 + 32 * c + 8 * j, block.Intensities[c][j]);
    for (std::size_t c = 0; c < 4; ++c)
        Put(bytes, 183 + 2 * c, block.Speeds[c]);
    for (std::size_t j = 0; j < 4; ++j)
        for (std::size_t b = 0; b < 9; ++b)
            Put(bytes, 191 + 18 * j + 2 * b, block.Spectra[j][b]);
    return bytes;
}

std::string RoadLevelBytes(const std::array<std::array<std::int16_t, 9>, 5>& rows,
                           const std::string& head) {
    // The first 58 bytes come from head, zero-padded when it is shorter. Five rows of nine 16-bit
    // levels then fill 58–147, leaving 30 zero bytes up to 178.
    std::string bytes = head.substr(0, 58);
    bytes.resize(178, '\0');
    for (std::size_t r = 0; r < 5; ++r)
        for (std::size_t b = 0; b < 9; ++b)
            Put(bytes, 58 + 18 * r + 2 * b, rows[r][b]);
    return bytes;
}

fs::path ModelFolderOf(const fs::path& folder, std::int32_t mapId) {
    return folder / qarn::ModelFolderName(mapId);
}

std::vector<std::string> FileNamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    // Lists plain files only, by name and not by path.
    for (const plat::TFileEntry& entry : plat::ListFolder(folder, "*"))
        if (!entry.Directory)
            names.push_back(entry.Name);
    return names;
}

bool HasTable(const fs::path& folder, const std::string& name) {
    // True when plat::ResolveExisting finds an existing file for name plus ".DB" in folder.
    return plat::ResolveExisting(folder / (name + ".DB")).has_value();
}

void AddModelFile(const fs::path& folder, std::int32_t mapId, const std::string& name) {
    const fs::path modelFolder = ModelFolderOf(folder, mapId);
    fs::create_directories(modelFolder);
    // Creates the model folder when it is missing and writes "stored <name>" into the file, so
    // each file's bytes tell it apart.
    std::ofstream(modelFolder / name, std::ios::binary) << "stored " << name;
}

} // namespace testing50
