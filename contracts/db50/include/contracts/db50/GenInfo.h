// The in-memory records of the 5.0 project database: the model record with its
// period record, the model list, the calculation-specification block, the
// method records of a model, and the 5.0 item, attribute, group and
// control-value records. Records that cross the library boundary free
// themselves through their virtual Release, so that the module that made an
// object also frees it.
#pragma once

#include "plat/ObjectArena.h"
#include "qarn/ReleasePtr.h"
#include <plat/Stream.h>
#include <qarn/L_TriangleMesh.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db50 {

// Memo and description lines, as Windows-1252 bytes.
using TTextLines = std::vector<std::string>;

// A text of at most maxLength characters (a short string field): longer text
// is cut.
std::string CutText(std::string_view text, std::size_t maxLength);

// ---------------------------------------------------------------------------
// Period record: five entries of 80 bytes. Entry 0 is the overall value,
// entries 1 to 4 the periods. The layout is the one the element definitions
// fill across the library boundary, so it is kept byte for byte.

#pragma pack(push, 1)
struct TPeriodEntry {
    std::uint8_t SHRTNAME[11]; // length byte + at most 10 characters
    std::uint8_t LONGNAME[46]; // length byte + at most 45 characters
    std::uint8_t START;
    std::uint8_t STOP;
    std::uint8_t Reserved1[5];
    // Entries 1-4: the penalty in decibels. Entry 0: the set of periods that
    // make up the overall value, bit i-1 standing for entry i.
    double OFFSET;
    std::uint8_t CALCTYPE;
    std::uint8_t Reserved2[7];

    std::string ShortName() const;
    std::string LongName() const;
    void SetShortName(const std::string& text);
    void SetLongName(const std::string& text);
};
struct TPeriodInfo {
    TPeriodEntry Entries[5];
};
#pragma pack(pop)
static_assert(sizeof(TPeriodEntry) == 80);
static_assert(offsetof(TPeriodEntry, LONGNAME) == 11);
static_assert(offsetof(TPeriodEntry, START) == 57);
static_assert(offsetof(TPeriodEntry, STOP) == 58);
static_assert(offsetof(TPeriodEntry, OFFSET) == 64);
static_assert(offsetof(TPeriodEntry, CALCTYPE) == 72);
static_assert(sizeof(TPeriodInfo) == 400);

// ---------------------------------------------------------------------------

// Method-specific calculation data of a model: a block of DataSize bytes.
class TCalcSpecificationInfo {
public:
    TCalcSpecificationInfo() = default;
    virtual ~TCalcSpecificationInfo() = default;
    TCalcSpecificationInfo(const TCalcSpecificationInfo&) = delete;
    TCalcSpecificationInfo& operator=(const TCalcSpecificationInfo&) = delete;

    // Replaces the data by size zero bytes.
    virtual void SetDataSize(std::uint16_t size);
    virtual void Release() { delete this; }
    // Takes over source's size and bytes; nothing when source is null.
    virtual void Assign(const TCalcSpecificationInfo* source);

    std::uint16_t DataSize() const { return static_cast<std::uint16_t>(Data.size()); }

    std::vector<std::uint8_t> Data;
};

// ---------------------------------------------------------------------------

// Everything the MAP and PERIOD rows and the model header file know about one
// entry of the model tree. The upper-case fields carry the names of the
// columns their values come from.
class TMapInfo {
public:
    // A new record: calculation defaults, empty periods and the identity of
    // the module that made it (the 5.0 library's CreateMapInfo adds the
    // default periods of the element definitions).
    TMapInfo();
    virtual ~TMapInfo() = default;
    TMapInfo(const TMapInfo&) = delete;
    TMapInfo& operator=(const TMapInfo&) = delete;

    // Replaces the import blob by size zero bytes.
    virtual void SetImportBlobSize(std::uint16_t size);
    virtual void SetMemoLines(const TTextLines& lines);
    virtual void Release() { delete this; }
    // Copies every field of source; nothing when source is null.
    virtual void Assign(const TMapInfo* source);

    // A new list with the memo lines (the caller owns it).
    TTextLines* GetMemoLines() const { return new TTextLines(MEMO); }
    void GetExtent(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2) const;
    void SetExtent(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    std::uint16_t IMPBLOBS() const { return static_cast<std::uint16_t>(IMPBLOBI.size()); }

    TTextLines MEMO;
    std::int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    std::unique_ptr<TCalcSpecificationInfo> CalcSpecData;
    std::int32_t MAPID = 0;
    std::int32_t PARENTID = 0;
    std::int16_t METHODID = 0;
    std::uint8_t MAPTYPE = 0; // 0 top-level entry, 1 folder, 2 model
    std::string DESC;         // at most 45 characters
    double CREADATE = 0;
    std::string CREABY; // at most 10 characters
    double CHADATE = 0;
    std::string CHABY;
    double IMPDATE = 0;
    std::string IMPBY;
    std::uint16_t IMPORIG = 0;
    std::vector<std::uint8_t> IMPBLOBI; // the import blob, IMPBLOBS bytes
    std::uint8_t LOCKED = 0;
    double LOCKDATE = 0;
    std::string LOCKBY;
    std::string LOCKRS;  // lock reason, at most 45 characters
    std::string RESPONS; // responsible person, at most 45 characters
    std::int32_t DBASEID = 0;
    std::string DBNAME;
    std::int32_t ORGMAPID = 0;
    std::string ORGDESC;
    TPeriodInfo Periods{};
    std::uint8_t CalcOption = 1;
    std::uint8_t CalcByte2 = 0;
    std::uint8_t CalcByte3 = 0;
    std::int32_t CalcInt = 5000;
    std::int32_t CalcInt2 = 35;
    double CalcReal2 = 0.01;
    std::int32_t CalcHundredths = 0;
    std::string CreatedWith; // at most 10 characters
};

// The "made with" stamp of a new record: shortName + "-" cut to 5 characters,
// then version cut to 11, the whole cut to 10.
std::string MakeCreatedWith(const std::string& shortName, const std::string& version);

// ---------------------------------------------------------------------------

// One entry of a model list.
struct TMapListItem {
    std::int32_t MapId = 0;
    std::string Name; // at most 45 characters
};

// A list of model-list entries; the list owns its items.
class TMapList {
public:
    TMapList() = default;
    virtual ~TMapList();
    TMapList(const TMapList&) = delete;
    TMapList& operator=(const TMapList&) = delete;

    // Replaces the entry at index without freeing the old item.
    virtual void Put(int index, TMapListItem* item);
    virtual void Release() { delete this; }
    virtual int Add(TMapListItem* item);
    virtual void Insert(int index, TMapListItem* item);
    // Frees the item at index and removes it.
    virtual void Delete(int index);

    TMapListItem* GetItem(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }

private:
    void CheckIndex(int index, int limit) const;
    std::vector<TMapListItem*> items_;
};

// ---------------------------------------------------------------------------

// Emission attributes: 65 values in centi-decibels (six rows of nine, five
// further values, six further values).
class TEmissionAttrInfo {
public:
    static constexpr int kValueCount = 65;
    static constexpr std::int16_t kNoValue = -20000;

    TEmissionAttrInfo();
    void Assign(const TEmissionAttrInfo* source);

    std::array<std::int16_t, kValueCount> Values;
};

// An item's attribute block with its three linked item ids.
class TAttributesInfo : public plat::TArenaAllocated {
public:
    TAttributesInfo() = default;
    virtual ~TAttributesInfo() = default;
    TAttributesInfo(const TAttributesInfo&) = delete;
    TAttributesInfo& operator=(const TAttributesInfo&) = delete;

    virtual void SetDataSize(std::uint16_t size);
    virtual void Release() { delete this; }
    // Takes over source's data, emission record and linked ids; a null source
    // empties the record.
    virtual void Assign(const TAttributesInfo* source);

    // The emission record, made on first request.
    TEmissionAttrInfo* GetEmissionAttrInfo();
    bool HasEmissionAttrInfo() const { return Emission != nullptr; }
    std::size_t MemorySize() const;
    std::uint16_t DataSize() const { return static_cast<std::uint16_t>(Data.size()); }

    std::unique_ptr<TEmissionAttrInfo> Emission;
    std::vector<std::uint8_t> Data;
    std::int32_t LinkedId1 = 0;
    std::int32_t LinkedId2 = 0;
    std::int32_t LinkedId3 = 0;
};

// Short information of an item: a short name and a text.
class TElmInfo : public plat::TArenaAllocated {
public:
    TElmInfo() = default;
    virtual ~TElmInfo() = default;
    TElmInfo(const TElmInfo&) = delete;
    TElmInfo& operator=(const TElmInfo&) = delete;

    virtual void Release() { delete this; }
    void Assign(const TElmInfo* source);
    std::size_t MemorySize() const { return sizeof(*this) + Text.size() + 9; }

    std::string ShortName; // at most 10 characters
    // Made where the element's reader puts it, so that a conversion moves it
    // on rather than copying it.
    plat::TArenaString Text;
};

// A group of a model's group tree.
class TGroupInfo {
public:
    TGroupInfo() = default;
    virtual ~TGroupInfo() = default;
    TGroupInfo(const TGroupInfo&) = delete;
    TGroupInfo& operator=(const TGroupInfo&) = delete;

    virtual void Release() { delete this; }
    // Copies every field and the memo lines; nothing when source is null.
    virtual void Assign(const TGroupInfo* source);

    std::int32_t GroupId = 0;
    std::int32_t ParentId = 0;
    std::int32_t D1 = 0, D2 = 0, D3 = 0, D4 = 0;
    std::int32_t TotalD1 = 0, TotalD2 = 0, TotalD3 = 0, TotalD4 = 0;
    std::string Name; // at most 45 characters
    TTextLines MemoLines;
};

// One control value: the ids it belongs to and five levels.
class TControlInfo {
public:
    static constexpr std::int32_t kNoLevel = -20000;

    TControlInfo() = default;
    virtual ~TControlInfo() = default;
    TControlInfo(const TControlInfo&) = delete;
    TControlInfo& operator=(const TControlInfo&) = delete;

    virtual void Release() { delete this; }
    // Copies the four ids, the levels and the lines; nothing when source is null.
    virtual void Assign(const TControlInfo* source);

    std::int32_t MapId = 0;
    std::int32_t CategoryId = 0;
    std::int32_t ItemId = 0;
    std::int32_t GroupId = 0;
    TTextLines DescriptionLines;
    std::array<std::int32_t, 5> Levels{kNoLevel, kNoLevel, kNoLevel, kNoLevel, kNoLevel};
};

// One line of a group selection list.
class TGroupRec {
public:
    TGroupRec(std::int32_t groupId, std::int32_t level) : GroupId(groupId), Level(level) {}
    virtual ~TGroupRec() = default;
    virtual void Release() { delete this; }

    std::int32_t GroupId;
    std::int32_t Level;
};

// Group names, each with its group line (owned).
struct TGrouprecList {
    std::vector<std::pair<std::string, std::unique_ptr<TGroupRec>>> Lines;
};

// ---------------------------------------------------------------------------

// Releases a triangle mesh reference.
using TMeshRef = qarn::TReleasePtr<qarn::TTriangleMesh>;

// The ground-model state of a model: which layers are valid, with the meshes
// of the first three, stored in the model folder's "GROUNDINFO.DAT".
class TGroundInfo {
public:
    static constexpr char kFileTag[] = "Grnd0001";

    // A cleared record for the model, not modified.
    explicit TGroundInfo(std::int32_t mapId);
    virtual ~TGroundInfo() = default;
    TGroundInfo(const TGroundInfo&) = delete;
    TGroundInfo& operator=(const TGroundInfo&) = delete;

    virtual void Release() { delete this; }

    // New empty meshes, every layer invalid and all items invalid.
    void Clear();
    // An invalid layer loses its mesh, also when it was invalid already.
    void SetLayer1Valid(bool value);
    void SetLayer2Valid(bool value);
    void SetLayer3Valid(bool value);
    void SetLayer4Valid(bool value);
    // Making all items invalid makes layer 4 invalid first.
    void SetAllItemsInvalid(bool value);

    // The ground-model file image; False when writing fails.
    bool SaveToStream(plat::TStream& stream);
    // Reads a ground-model file image; False when it has another header or
    // does not read, and the record is then the cleared record of its model.
    // Not modified afterwards in either case.
    bool LoadFromStream(plat::TStream& stream);

    qarn::TTriangleMesh& Layer1Mesh() { return *meshes_[0]; }
    qarn::TTriangleMesh& Layer2Mesh() { return *meshes_[1]; }
    qarn::TTriangleMesh& Layer3Mesh() { return *meshes_[2]; }

    std::int32_t MapId = 0;
    bool Layer1Valid() const { return layerValid_[0]; }
    bool Layer2Valid() const { return layerValid_[1]; }
    bool Layer3Valid() const { return layerValid_[2]; }
    bool Layer4Valid() const { return layerValid_[3]; }
    bool AllItemsInvalid() const { return allItemsInvalid_; }
    bool Modified = false;

private:
    void SetMeshLayerValid(int layer, bool value);
    void ReadImage(plat::TStream& stream, bool& headerMatched);

    std::array<bool, 4> layerValid_{};
    bool allItemsInvalid_ = false;
    std::array<TMeshRef, 3> meshes_;
};

// ---------------------------------------------------------------------------

// The method records of one model and one record type, back to back in a
// memory stream; RecordSize gives the size of one record.
class TMapMethodInfo {
public:
    TMapMethodInfo() = default;
    virtual ~TMapMethodInfo() = default;
    TMapMethodInfo(const TMapMethodInfo&) = delete;
    TMapMethodInfo& operator=(const TMapMethodInfo&) = delete;

    // Resizes the records to n records, keeping the bytes that remain.
    virtual void SetCount(int n);
    virtual int Count() const;
    virtual void Release() { delete this; }
    // Takes over source's ids, record size and bytes; a null source only
    // empties the records.
    virtual void Assign(const TMapMethodInfo* source);
    // Writes the whole of stream over the records from their start.
    virtual void LoadFromStream(plat::TStream* stream);
    // Writes every record byte to stream from its start.
    virtual void SaveToStream(plat::TStream* stream);
    virtual bool WriteRecord(const void* buffer, int index);
    virtual bool ReadRecord(void* buffer, int index);
    virtual bool DeleteRecord(int index);
    virtual bool AddRecord(const void* buffer);

    // The record bytes as they stand.
    const std::string& Bytes() const { return records_.Bytes(); }

    std::uint16_t RecordSize = 1;
    std::int32_t MapId = 0;
    std::uint16_t TypeId = 0;

private:
    bool IsValidIndex(int index) const;
    plat::TMemoryStream records_;
};

} // namespace db50
