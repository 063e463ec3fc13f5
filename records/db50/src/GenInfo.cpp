/*
 * Implements the db50 info records: period names in fixed length-prefixed byte fields, map info,
 * an owning list of map items, attribute and emission values, element, group and control info, a
 * ground model whose layer flags and triangle meshes are written and read through qarn writers and
 * readers, and method info kept as fixed-size records in a byte stream. Most Assign methods copy
 * field by field from a pointer and ignore a null source. The exceptions are TAttributesInfo and
 * TMapMethodInfo, which clear their data on null. TGroundInfo tracks changes in Modified, which
 * saving and loading reset.
 */
#include "contracts/db50/GenInfo.h"

#include <qarn/L_Identity.h>
#include <qarn/L_ReadWriteFactory.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace db50 {

// substr clamps the length, so a maxLength beyond the text returns the whole text. Lengths count
// bytes, not characters.
std::string CutText(std::string_view text, std::size_t maxLength) {
    return std::string(text.substr(0, maxLength));
}

namespace {

// A length-prefixed text field of size bytes: the length byte and at most
// size - 1 characters.
std::string ReadShortField(const std::uint8_t* field, std::size_t size) {
    // The length byte is clamped to size - 1, so a bad length cannot read past the field. With
    // size 11 and a length byte of 200, 10 characters are read.
    const std::size_t length = std::min<std::size_t>(field[0], size - 1);
    return std::string(reinterpret_cast<const char*>(field + 1), length);
}

void WriteShortField(std::uint8_t* field, std::size_t size, const std::string& text) {
    const std::string cut = CutText(text, size - 1);
    // The whole field is zeroed first, so bytes after the text are always zero.
    std::memset(field, 0, size);
    field[0] = static_cast<std::uint8_t>(cut.size());
    std::memcpy(field + 1, cut.data(), cut.size());
}

} // namespace

std::string TPeriodEntry::ShortName() const {
    return ReadShortField(SHRTNAME, sizeof SHRTNAME);
}
std::string TPeriodEntry::LongName() const {
    return ReadShortField(LONGNAME, sizeof LONGNAME);
}
void TPeriodEntry::SetShortName(const std::string& text) {
    WriteShortField(SHRTNAME, sizeof SHRTNAME, text);
}
void TPeriodEntry::SetLongName(const std::string& text) {
    WriteShortField(LONGNAME, sizeof LONGNAME, text);
}

// ---------------------------------------------------------------------------

void TCalcSpecificationInfo::SetDataSize(std::uint16_t size) {
    // Replaces any existing contents with size zero bytes. Earlier data is not kept.
    Data.assign(size, 0);
}

void TCalcSpecificationInfo::Assign(const TCalcSpecificationInfo* source) {
    if (source == nullptr)
        return;
    Data = source->Data;
}

// ---------------------------------------------------------------------------

std::string MakeCreatedWith(const std::string& shortName, const std::string& version) {
    // The name plus a dash is cut to 5, the version to 11, and the joined text to 10. For example,
    // "ABC" and "1.2.3" give "ABC-1.2.3", while "ABCDEFG" and "12.34.56789" give "ABCDE" plus the
    // version, cut to "ABCDE12.34".
    return CutText(CutText(shortName + "-", 5) + CutText(version, 11), 10);
}

// CalcSpecData is always allocated here, because Assign writes through it without a null check.
TMapInfo::TMapInfo()
    : CalcSpecData(std::make_unique<TCalcSpecificationInfo>()),
      CreatedWith(
          MakeCreatedWith(qarn::Identity().ProductShortName, qarn::Identity().VersionText)) {}

void TMapInfo::SetImportBlobSize(std::uint16_t size) {
    IMPBLOBI.assign(size, 0);
}

void TMapInfo::SetMemoLines(const TTextLines& lines) {
    // Skips the copy when a map's own memo lines are passed in, as Assign can do.
    if (&lines != &MEMO)
        MEMO = lines;
}

void TMapInfo::Assign(const TMapInfo* source) {
    // A null source or self-assignment leaves every field unchanged.
    if (source == nullptr || source == this)
        return;
    X1 = source->X1;
    Y1 = source->Y1;
    X2 = source->X2;
    Y2 = source->Y2;
    // Copies into this map's own calculation data rather than sharing the source's object.
    CalcSpecData->Assign(source->CalcSpecData.get());
    MAPID = source->MAPID;
    PARENTID = source->PARENTID;
    METHODID = source->METHODID;
    MAPTYPE = source->MAPTYPE;
    DESC = source->DESC;
    CREADATE = source->CREADATE;
    CREABY = source->CREABY;
    CHADATE = source->CHADATE;
    CHABY = source->CHABY;
    IMPDATE = source->IMPDATE;
    IMPBY = source->IMPBY;
    IMPORIG = source->IMPORIG;
    IMPBLOBI = source->IMPBLOBI;
    LOCKED = source->LOCKED;
    LOCKDATE = source->LOCKDATE;
    LOCKBY = source->LOCKBY;
    LOCKRS = source->LOCKRS;
    RESPONS = source->RESPONS;
    DBASEID = source->DBASEID;
    DBNAME = source->DBNAME;
    ORGMAPID = source->ORGMAPID;
    ORGDESC = source->ORGDESC;
    Periods = source->Periods;
    CalcOption = source->CalcOption;
    CalcByte2 = source->CalcByte2;
    CalcByte3 = source->CalcByte3;
    CalcInt = source->CalcInt;
    CalcInt2 = source->CalcInt2;
    CalcReal2 = source->CalcReal2;
    CalcHundredths = source->CalcHundredths;
    CreatedWith = source->CreatedWith;
    SetMemoLines(source->MEMO);
}

void TMapInfo::GetExtent(std::int32_t& x1, std::int32_t& y1, std::int32_t& x2,
                         std::int32_t& y2) const {
    x1 = X1;
    y1 = Y1;
    x2 = X2;
    y2 = Y2;
}

void TMapInfo::SetExtent(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    X1 = x1;
    Y1 = y1;
    X2 = x2;
    Y2 = y2;
}

// ---------------------------------------------------------------------------

TMapList::~TMapList() {
    // Deletes from the end so each erase removes the last slot. Each item is owned and freed by
    // Delete.
    while (!items_.empty())
        Delete(Count() - 1);
}

void TMapList::CheckIndex(int index, int limit) const {
    // limit is exclusive. Insert passes Count() + 1, so an index equal to Count() appends.
    if (index < 0 || index >= limit)
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

void TMapList::Put(int index, TMapListItem* item) {
    CheckIndex(index, Count());
    // Replaces the stored pointer without deleting the item it held.
    items_[static_cast<std::size_t>(index)] = item;
}

int TMapList::Add(TMapListItem* item) {
    items_.push_back(item);
    return Count() - 1;
}

void TMapList::Insert(int index, TMapListItem* item) {
    CheckIndex(index, Count() + 1);
    items_.insert(items_.begin() + index, item);
}

void TMapList::Delete(int index) {
    CheckIndex(index, Count());
    // The item is freed before its slot is erased, so the list never keeps a pointer to a freed
    // item.
    delete items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
}

TMapListItem* TMapList::GetItem(int index) const {
    CheckIndex(index, Count());
    return items_[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------

TEmissionAttrInfo::TEmissionAttrInfo() {
    // Six rows of nine values and the last six have no value; the five values
    // between them start at 0.
    Values.fill(kNoValue);
    std::fill(Values.begin() + 54, Values.begin() + 59, std::int16_t{0});
}

void TEmissionAttrInfo::Assign(const TEmissionAttrInfo* source) {
    if (source != nullptr)
        Values = source->Values;
}

void TAttributesInfo::SetDataSize(std::uint16_t size) {
    Data.assign(size, 0);
}

void TAttributesInfo::Assign(const TAttributesInfo* source) {
    if (source == this)
        return;
    // Emission and the linked ids are reset before the null check, so a null source leaves no
    // emission, zero links and empty data.
    Emission.reset();
    LinkedId1 = LinkedId2 = LinkedId3 = 0;
    if (source == nullptr) {
        SetDataSize(0);
        return;
    }
    LinkedId1 = source->LinkedId1;
    LinkedId2 = source->LinkedId2;
    LinkedId3 = source->LinkedId3;
    if (source->Emission) {
        // The copy gets its own emission object, which is never shared with the source.
        Emission = std::make_unique<TEmissionAttrInfo>();
        Emission->Assign(source->Emission.get());
    }
    Data = source->Data;
}

TEmissionAttrInfo* TAttributesInfo::GetEmissionAttrInfo() {
    // Creates default emission values on first request, which MemorySize then counts.
    if (!Emission)
        Emission = std::make_unique<TEmissionAttrInfo>();
    return Emission.get();
}

std::size_t TAttributesInfo::MemorySize() const {
    return sizeof(*this) + Data.size() + (Emission ? sizeof(TEmissionAttrInfo) : 0);
}

void TElmInfo::Assign(const TElmInfo* source) {
    if (source == nullptr)
        return;
    // The short name is cut to 10 characters even when the source holds a longer one.
    ShortName = CutText(source->ShortName, 10);
    Text = source->Text;
}

void TGroupInfo::Assign(const TGroupInfo* source) {
    if (source == nullptr || source == this)
        return;
    GroupId = source->GroupId;
    ParentId = source->ParentId;
    D1 = source->D1;
    D2 = source->D2;
    D3 = source->D3;
    D4 = source->D4;
    TotalD1 = source->TotalD1;
    TotalD2 = source->TotalD2;
    TotalD3 = source->TotalD3;
    TotalD4 = source->TotalD4;
    Name = source->Name;
    MemoLines = source->MemoLines;
}

void TControlInfo::Assign(const TControlInfo* source) {
    if (source == nullptr || source == this)
        return;
    MapId = source->MapId;
    CategoryId = source->CategoryId;
    ItemId = source->ItemId;
    GroupId = source->GroupId;
    Levels = source->Levels;
    DescriptionLines = source->DescriptionLines;
}

// ---------------------------------------------------------------------------

TGroundInfo::TGroundInfo(std::int32_t mapId) {
    // Clear sets Modified, so a new ground model is reset to unmodified afterward. MapId is set
    // after Clear so it is not lost.
    Clear();
    Modified = false;
    MapId = mapId;
}

void TGroundInfo::Clear() {
    // Each mesh is replaced by a new empty one instead of being cleared in place.
    for (TMeshRef& mesh : meshes_)
        mesh.reset(new qarn::TTriangleMesh);
    SetLayer1Valid(false);
    SetLayer2Valid(false);
    SetLayer3Valid(false);
    SetLayer4Valid(false);
    // Setting all items invalid also forces layer 4 invalid.
    SetAllItemsInvalid(true);
    Modified = true;
}

void TGroundInfo::SetMeshLayerValid(int layer, bool value) {
    // Modified changes only when the flag actually changes.
    if (layerValid_[static_cast<std::size_t>(layer)] != value) {
        layerValid_[static_cast<std::size_t>(layer)] = value;
        Modified = true;
    }
    // Marking a layer invalid always clears its mesh, even if it was already invalid.
    if (!value)
        meshes_[static_cast<std::size_t>(layer)]->Clear();
}

void TGroundInfo::SetLayer1Valid(bool value) {
    SetMeshLayerValid(0, value);
}
void TGroundInfo::SetLayer2Valid(bool value) {
    SetMeshLayerValid(1, value);
}
void TGroundInfo::SetLayer3Valid(bool value) {
    SetMeshLayerValid(2, value);
}

void TGroundInfo::SetLayer4Valid(bool value) {
    // Layer 4 has only a flag here, and no mesh is cleared for it.
    if (layerValid_[3] != value) {
        layerValid_[3] = value;
        Modified = true;
    }
}

void TGroundInfo::SetAllItemsInvalid(bool value) {
    if (value == allItemsInvalid_)
        return;
    // Invalidating all items also invalidates layer 4. Clearing the flag leaves layer 4 as it was.
    if (value)
        SetLayer4Valid(false);
    allItemsInvalid_ = value;
    Modified = true;
}

bool TGroundInfo::SaveToStream(plat::TStream& stream) {
    try {
        // The image always starts at the stream's beginning, and the field order must match
        // ReadImage.
        stream.SetPosition(0);
        std::shared_ptr<qarn::IWriter> writer = qarn::TWriterFactory::CreateWriter(stream);
        writer->WriteHeader(kFileTag);
        writer->WriteInteger(MapId, "MapId");
        writer->WriteBoolean(layerValid_[0], "Layer1Valid");
        writer->WriteBoolean(layerValid_[1], "Layer2Valid");
        writer->WriteBoolean(layerValid_[2], "Layer3Valid");
        writer->WriteBoolean(layerValid_[3], "Layer4Valid");
        writer->WriteBoolean(allItemsInvalid_, "AllItemsInvalid");
        // Always set; readers of this format expect it and do not keep it.
        writer->WriteBoolean(true, "AddPoints");
        for (const TMeshRef& mesh : meshes_)
            mesh->WriteTo(*writer);
        // Modified is reset only after a full write. A failed write keeps its old value and
        // returns false.
        Modified = false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TGroundInfo::ReadImage(plat::TStream& stream, bool& headerMatched) {
    stream.SetPosition(0);
    std::shared_ptr<qarn::IReader> reader = qarn::TReaderFactory::CreateReader(stream);
    std::string tag;
    reader->ReadHeader(tag);
    // On a wrong tag nothing else is read, and the caller sees headerMatched false.
    headerMatched = tag == kFileTag;
    if (!headerMatched)
        return;
    reader->ReadInteger(MapId, "MapId");
    for (std::size_t i = 0; i < layerValid_.size(); ++i)
        reader->ReadBoolean(layerValid_[i], "Layer" + std::to_string(i + 1) + "Valid");
    reader->ReadBoolean(allItemsInvalid_, "AllItemsInvalid");
    bool addPoints = false;
    reader->ReadBoolean(addPoints, "AddPoints");
    for (TMeshRef& mesh : meshes_)
        mesh->ReadFrom(*reader);
}

bool TGroundInfo::LoadFromStream(plat::TStream& stream) {
    // ReadImage may overwrite MapId before failing, so the caller's value is kept for restoring.
    const std::int32_t mapId = MapId;
    Clear();
    bool loaded = false;
    try {
        ReadImage(stream, loaded);
    } catch (const std::exception&) {
        loaded = false;
    }
    if (!loaded) {
        // Half-read flags or meshes would pass for the model's ground model.
        Clear();
        MapId = mapId;
    }
    // Both a successful and a failed load leave the model unmodified.
    Modified = false;
    return loaded;
}

// ---------------------------------------------------------------------------

int TMapMethodInfo::Count() const {
    // A zero record size would divide by zero, so it means no records. Any trailing bytes shorter
    // than a record are not counted.
    if (RecordSize == 0)
        return 0;
    return static_cast<int>(records_.Bytes().size() / RecordSize);
}

void TMapMethodInfo::SetCount(int n) {
    // A negative count is treated as 0.
    records_.SetSize(static_cast<std::int64_t>(std::max(n, 0)) * RecordSize);
}

bool TMapMethodInfo::IsValidIndex(int index) const {
    return RecordSize > 0 && index >= 0 && index < Count();
}

bool TMapMethodInfo::ReadRecord(void* buffer, int index) {
    if (!IsValidIndex(index))
        return false;
    records_.SetPosition(static_cast<std::int64_t>(index) * RecordSize);
    // Fails on an out-of-range index or a short read. The record is read at index * RecordSize.
    return records_.Read(buffer, RecordSize) == RecordSize;
}

bool TMapMethodInfo::WriteRecord(const void* buffer, int index) {
    if (!IsValidIndex(index))
        return false;
    records_.SetPosition(static_cast<std::int64_t>(index) * RecordSize);
    return records_.Write(buffer, RecordSize) == RecordSize;
}

bool TMapMethodInfo::AddRecord(const void* buffer) {
    // Grows by one record and then writes the new last record.
    SetCount(Count() + 1);
    WriteRecord(buffer, Count() - 1);
    return true;
}

bool TMapMethodInfo::DeleteRecord(int index) {
    if (!IsValidIndex(index))
        return false;
    std::string bytes = records_.Bytes();
    const std::size_t start = static_cast<std::size_t>(index) * RecordSize;
    // Removes the record's bytes. The resize then trims trailing bytes beyond whole records. For
    // example, with RecordSize 8 and 24 bytes, index 1 erases bytes 8 to 15 and leaves 16.
    bytes.erase(start, RecordSize);
    bytes.resize(static_cast<std::size_t>(Count() - 1) * RecordSize);
    // The stream is emptied and rewritten from position 0 with the remaining bytes.
    records_.SetSize(0);
    records_.SetPosition(0);
    records_.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return true;
}

void TMapMethodInfo::Assign(const TMapMethodInfo* source) {
    if (source == this)
        return;
    // The records are cleared even for a null source, which leaves MapId, TypeId and RecordSize as
    // they were.
    records_.SetSize(0);
    if (source == nullptr)
        return;
    MapId = source->MapId;
    TypeId = source->TypeId;
    // RecordSize is copied before the bytes so that Count divides them correctly.
    RecordSize = source->RecordSize;
    const std::string& bytes = source->records_.Bytes();
    records_.SetPosition(0);
    records_.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TMapMethodInfo::LoadFromStream(plat::TStream* stream) {
    if (stream == nullptr)
        return;
    records_.SetPosition(0);
    records_.CopyFrom(*stream, 0);
}

void TMapMethodInfo::SaveToStream(plat::TStream* stream) {
    if (stream == nullptr)
        return;
    const std::string& bytes = records_.Bytes();
    stream->SetPosition(0);
    // Writes the raw record bytes starting at the target stream's beginning.
    stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

} // namespace db50
