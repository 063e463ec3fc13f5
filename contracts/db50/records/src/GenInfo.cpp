/*
 * Keeps the general records of 5.0 data. Period names are stored as length-prefixed fixed fields.
 * Map info carries a calculation specification and a "made with" stamp. There is a list that owns
 * its map items, attribute blocks with optional emission values, group and control info, and a
 * ground model of mesh layers streamed through qarn readers and writers. Method records of fixed
 * size are kept in a memory stream. The Assign methods copy field by field, and most of them
 * ignore a null source.
 */
#include "db50/GenInfo.h"

#include "db50/ModuleServices.h"

#include <algorithm>
#include <cstring>
#include <qarn/L_ReadWriteFactory.h>
#include <stdexcept>

namespace db50 {

// Text that fits is returned whole. Otherwise the first MaxLength characters are kept: "ABCDEF"
// with 4 gives "ABCD".
std::string CutText(const std::string& Text, std::size_t MaxLength) {
    return Text.size() <= MaxLength ? Text : Text.substr(0, MaxLength);
}

namespace {

// A length-prefixed text field of Size bytes: the length byte and at most
// Size - 1 characters.
std::string ReadShortField(const std::uint8_t* Field, std::size_t Size) {
    // The length byte is capped at Size - 1, so a bad length byte cannot read past the field. With
    // Size 11 and a length byte of 200, 10 characters are read.
    const std::size_t length = std::min<std::size_t>(Field[0], Size - 1);
    return std::string(reinterpret_cast<const char*>(Field + 1), length);
}

void WriteShortField(std::uint8_t* Field, std::size_t Size, const std::string& Text) {
    // The whole field is zeroed first, so the bytes after the text are always zero. The text is
    // cut to Size - 1 so that it fits after the length byte.
    const std::string cut = CutText(Text, Size - 1);
    std::memset(Field, 0, Size);
    Field[0] = static_cast<std::uint8_t>(cut.size());
    std::memcpy(Field + 1, cut.data(), cut.size());
}

} // namespace

std::string TPeriodEntry::ShortName() const {
    return ReadShortField(SHRTNAME, sizeof SHRTNAME);
}
std::string TPeriodEntry::LongName() const {
    return ReadShortField(LONGNAME, sizeof LONGNAME);
}
void TPeriodEntry::SetShortName(const std::string& Text) {
    WriteShortField(SHRTNAME, sizeof SHRTNAME, Text);
}
void TPeriodEntry::SetLongName(const std::string& Text) {
    WriteShortField(LONGNAME, sizeof LONGNAME, Text);
}

// ---------------------------------------------------------------------------

void TCalcSpecificationInfo::SetDataSize(std::uint16_t Size) {
    // Resizes and zero-fills; the old content is not kept.
    Data.assign(Size, 0);
}

void TCalcSpecificationInfo::Assign(const TCalcSpecificationInfo* Source) {
    if (Source == nullptr)
        return;
    Data = Source->Data;
}

// ---------------------------------------------------------------------------

std::string MakeCreatedWith(const std::string& ShortName, const std::string& Version) {
    // The name plus "-" is cut to 5, the version to 11, and the joined result to 10. For example,
    // "AB" and "1.2.3456789" give "AB-1.2.3456789", which is cut to "AB-1.2.345".
    return CutText(CutText(ShortName + "-", 5) + CutText(Version, 11), 10);
}

// A new map starts with the default periods for method 0 and this module's stamp.
TMapInfo::TMapInfo()
    : CalcSpecData(std::make_unique<TCalcSpecificationInfo>()), CreatedWith(ModuleCreatedWith()) {
    FillDefaultPeriods(Periods, 0);
}

void TMapInfo::SetImportBlobSize(std::uint16_t Size) {
    IMPBLOBI.assign(Size, 0);
}

// Skips the copy when handed its own lines.
void TMapInfo::SetMemoLines(const TTextLines& Lines) {
    if (&Lines != &MEMO)
        MEMO = Lines;
}

// CalcSpecData is assigned into the existing object rather than replaced, so the object this map
// owns stays the same one.
void TMapInfo::Assign(const TMapInfo* Source) {
    if (Source == nullptr || Source == this)
        return;
    X1 = Source->X1;
    Y1 = Source->Y1;
    X2 = Source->X2;
    Y2 = Source->Y2;
    CalcSpecData->Assign(Source->CalcSpecData.get());
    MAPID = Source->MAPID;
    PARENTID = Source->PARENTID;
    METHODID = Source->METHODID;
    MAPTYPE = Source->MAPTYPE;
    DESC = Source->DESC;
    CREADATE = Source->CREADATE;
    CREABY = Source->CREABY;
    CHADATE = Source->CHADATE;
    CHABY = Source->CHABY;
    IMPDATE = Source->IMPDATE;
    IMPBY = Source->IMPBY;
    IMPORIG = Source->IMPORIG;
    IMPBLOBI = Source->IMPBLOBI;
    LOCKED = Source->LOCKED;
    LOCKDATE = Source->LOCKDATE;
    LOCKBY = Source->LOCKBY;
    LOCKRS = Source->LOCKRS;
    RESPONS = Source->RESPONS;
    DBASEID = Source->DBASEID;
    DBNAME = Source->DBNAME;
    ORGMAPID = Source->ORGMAPID;
    ORGDESC = Source->ORGDESC;
    Periods = Source->Periods;
    CalcOption = Source->CalcOption;
    CalcByte2 = Source->CalcByte2;
    CalcByte3 = Source->CalcByte3;
    CalcInt = Source->CalcInt;
    CalcInt2 = Source->CalcInt2;
    CalcReal2 = Source->CalcReal2;
    CalcHundredths = Source->CalcHundredths;
    CreatedWith = Source->CreatedWith;
    SetMemoLines(Source->MEMO);
}

void TMapInfo::GetExtent(std::int32_t& AX1, std::int32_t& AY1, std::int32_t& AX2,
                         std::int32_t& AY2) const {
    AX1 = X1;
    AY1 = Y1;
    AX2 = X2;
    AY2 = Y2;
}

void TMapInfo::SetExtent(std::int32_t AX1, std::int32_t AY1, std::int32_t AX2, std::int32_t AY2) {
    X1 = AX1;
    Y1 = AY1;
    X2 = AX2;
    Y2 = AY2;
}

// ---------------------------------------------------------------------------

TMapList::~TMapList() {
    // Deletes from the end through Delete, so each item is freed with its slot.
    while (!Items.empty())
        Delete(Count() - 1);
}

// Limit is exclusive. Insert passes Count() + 1, so an Index equal to Count appends.
void TMapList::CheckIndex(int Index, int Limit) const {
    if (Index < 0 || Index >= Limit)
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}

// Replaces the pointer only; unlike Delete, it does not delete the item it replaces.
void TMapList::Put(int Index, TMapListItem* Item) {
    CheckIndex(Index, Count());
    Items[static_cast<std::size_t>(Index)] = Item;
}

int TMapList::Add(TMapListItem* Item) {
    Items.push_back(Item);
    return Count() - 1;
}

void TMapList::Insert(int Index, TMapListItem* Item) {
    CheckIndex(Index, Count() + 1);
    Items.insert(Items.begin() + Index, Item);
}

// The list owns its items: deleting a slot also deletes its item.
void TMapList::Delete(int Index) {
    CheckIndex(Index, Count());
    delete Items[static_cast<std::size_t>(Index)];
    Items.erase(Items.begin() + Index);
}

TMapListItem* TMapList::GetItem(int Index) const {
    CheckIndex(Index, Count());
    return Items[static_cast<std::size_t>(Index)];
}

// ---------------------------------------------------------------------------

TEmissionAttrInfo::TEmissionAttrInfo() {
    // Six rows of nine values and the last six have no value; the five values
    // between them start at 0.
    Values.fill(kNoValue);
    std::fill(Values.begin() + 54, Values.begin() + 59, std::int16_t{0});
}

void TEmissionAttrInfo::Assign(const TEmissionAttrInfo* Source) {
    if (Source != nullptr)
        Values = Source->Values;
}

void TAttributesInfo::SetDataSize(std::uint16_t Size) {
    Data.assign(Size, 0);
}

// Emission and the linked ids are reset before the null check, so Assign(nullptr) also empties
// Data. An emission block is copied only when Source has one.
void TAttributesInfo::Assign(const TAttributesInfo* Source) {
    if (Source == this)
        return;
    Emission.reset();
    LinkedId1 = LinkedId2 = LinkedId3 = 0;
    if (Source == nullptr) {
        SetDataSize(0);
        return;
    }
    LinkedId1 = Source->LinkedId1;
    LinkedId2 = Source->LinkedId2;
    LinkedId3 = Source->LinkedId3;
    if (Source->Emission) {
        Emission = std::make_unique<TEmissionAttrInfo>();
        Emission->Assign(Source->Emission.get());
    }
    Data = Source->Data;
}

// Created with its constructor defaults on first use.
TEmissionAttrInfo* TAttributesInfo::GetEmissionAttrInfo() {
    if (!Emission)
        Emission = std::make_unique<TEmissionAttrInfo>();
    return Emission.get();
}

// Object size plus attribute bytes, plus an emission block only when one exists.
std::size_t TAttributesInfo::MemorySize() const {
    return sizeof(*this) + Data.size() + (Emission ? sizeof(TEmissionAttrInfo) : 0);
}

// The short name is cut to 10 characters. A null source changes nothing here, unlike
// TAttributesInfo, which empties itself.
void TElmInfo::Assign(const TElmInfo* Source) {
    if (Source == nullptr)
        return;
    ShortName = CutText(Source->ShortName, 10);
    Text = Source->Text;
}

void TGroupInfo::Assign(const TGroupInfo* Source) {
    if (Source == nullptr || Source == this)
        return;
    GroupId = Source->GroupId;
    ParentId = Source->ParentId;
    D1 = Source->D1;
    D2 = Source->D2;
    D3 = Source->D3;
    D4 = Source->D4;
    TotalD1 = Source->TotalD1;
    TotalD2 = Source->TotalD2;
    TotalD3 = Source->TotalD3;
    TotalD4 = Source->TotalD4;
    Name = Source->Name;
    MemoLines = Source->MemoLines;
}

void TControlInfo::Assign(const TControlInfo* Source) {
    if (Source == nullptr || Source == this)
        return;
    MapId = Source->MapId;
    CategoryId = Source->CategoryId;
    ItemId = Source->ItemId;
    GroupId = Source->GroupId;
    Levels = Source->Levels;
    DescriptionLines = Source->DescriptionLines;
}

// ---------------------------------------------------------------------------

TGroundInfo::TGroundInfo(std::int32_t AMapId) {
    // Clear marks the model modified, so a new model resets that and then takes its map id.
    Clear();
    Modified = false;
    MapId = AMapId;
}

// Each mesh is replaced by a new empty one. Layers 1 to 3 are made invalid, which also clears
// their meshes. Marking all items invalid also makes layer 4 invalid.
void TGroundInfo::Clear() {
    for (TMeshRef& mesh : Meshes)
        mesh.reset(new qarn::TTriangleMesh);
    SetLayer1Valid(false);
    SetLayer2Valid(false);
    SetLayer3Valid(false);
    SetLayer4Valid(false);
    SetAllItemsInvalid(true);
    Modified = true;
}

// Modified changes only when the flag changes. The layer's mesh is cleared on every invalidation,
// even if the layer was already invalid.
void TGroundInfo::SetMeshLayerValid(int Layer, bool Value) {
    if (LayerValid[static_cast<std::size_t>(Layer)] != Value) {
        LayerValid[static_cast<std::size_t>(Layer)] = Value;
        Modified = true;
    }
    if (!Value)
        Meshes[static_cast<std::size_t>(Layer)]->Clear();
}

void TGroundInfo::SetLayer1Valid(bool Value) {
    SetMeshLayerValid(0, Value);
}
void TGroundInfo::SetLayer2Valid(bool Value) {
    SetMeshLayerValid(1, Value);
}
void TGroundInfo::SetLayer3Valid(bool Value) {
    SetMeshLayerValid(2, Value);
}

// Layer 4 only has a flag; no mesh is cleared here.
void TGroundInfo::SetLayer4Valid(bool Value) {
    if (LayerValid[3] != Value) {
        LayerValid[3] = Value;
        Modified = true;
    }
}

// Marking all items invalid also invalidates layer 4. Clearing the mark leaves layer 4 as it is.
void TGroundInfo::SetAllItemsInvalid(bool Value) {
    if (Value == AllItemsInvalid_)
        return;
    if (Value)
        SetLayer4Valid(false);
    AllItemsInvalid_ = Value;
    Modified = true;
}

// Writes from the stream's start in the order ReadImage reads: header, map id, five flags,
// AddPoints, then the meshes. Any exception gives false and leaves Modified as it was.
bool TGroundInfo::SaveToStream(plat::TStream& Stream) {
    try {
        Stream.SetPosition(0);
        std::shared_ptr<qarn::IWriter> writer = qarn::TWriterFactory::CreateWriter(Stream);
        writer->WriteHeader(kFileTag);
        writer->WriteInteger(MapId, "MapId");
        writer->WriteBoolean(LayerValid[0], "Layer1Valid");
        writer->WriteBoolean(LayerValid[1], "Layer2Valid");
        writer->WriteBoolean(LayerValid[2], "Layer3Valid");
        writer->WriteBoolean(LayerValid[3], "Layer4Valid");
        writer->WriteBoolean(AllItemsInvalid_, "AllItemsInvalid");
        // Always set; readers of this format expect it and do not keep it.
        writer->WriteBoolean(true, "AddPoints");
        for (const TMeshRef& mesh : Meshes)
            mesh->WriteTo(*writer);
        Modified = false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TGroundInfo::ReadImage(plat::TStream& Stream, bool& HeaderMatched) {
    Stream.SetPosition(0);
    std::shared_ptr<qarn::IReader> reader = qarn::TReaderFactory::CreateReader(Stream);
    std::string tag;
    reader->ReadHeader(tag);
    // A foreign header stops reading before any field changes.
    HeaderMatched = tag == kFileTag;
    if (!HeaderMatched)
        return;
    reader->ReadInteger(MapId, "MapId");
    for (std::size_t i = 0; i < LayerValid.size(); ++i)
        reader->ReadBoolean(LayerValid[i], "Layer" + std::to_string(i + 1) + "Valid");
    reader->ReadBoolean(AllItemsInvalid_, "AllItemsInvalid");
    bool addPoints = false;
    // Read only to move past the field; its value is dropped.
    reader->ReadBoolean(addPoints, "AddPoints");
    for (TMeshRef& mesh : Meshes)
        mesh->ReadFrom(*reader);
}

// The map id is kept across Clear. On a header mismatch or an exception, the model is cleared
// again and the id restored. Modified ends false either way.
bool TGroundInfo::LoadFromStream(plat::TStream& Stream) {
    const std::int32_t mapId = MapId;
    Clear();
    bool loaded = false;
    try {
        ReadImage(Stream, loaded);
    } catch (const std::exception&) {
        loaded = false;
    }
    if (!loaded) {
        // Half-read flags or meshes would pass for the model's ground model.
        Clear();
        MapId = mapId;
    }
    Modified = false;
    return loaded;
}

// ---------------------------------------------------------------------------

int TMapMethodInfo::Count() const {
    // Whole records only: 100 bytes with RecordSize 32 give 3, and the last 4 bytes are ignored.
    if (RecordSize == 0)
        return 0;
    return static_cast<int>(Records.Bytes().size() / RecordSize);
}

void TMapMethodInfo::SetCount(int N) {
    // A negative count gives an empty stream.
    Records.SetSize(static_cast<std::int64_t>(std::max(N, 0)) * RecordSize);
}

bool TMapMethodInfo::IsValidIndex(int Index) const {
    return RecordSize > 0 && Index >= 0 && Index < Count();
}

bool TMapMethodInfo::ReadRecord(void* Buffer, int Index) {
    if (!IsValidIndex(Index))
        return false;
    Records.SetPosition(static_cast<std::int64_t>(Index) * RecordSize);
    // Succeeds only when a full record could be read at Index * RecordSize.
    return Records.Read(Buffer, RecordSize) == RecordSize;
}

bool TMapMethodInfo::WriteRecord(const void* Buffer, int Index) {
    if (!IsValidIndex(Index))
        return false;
    Records.SetPosition(static_cast<std::int64_t>(Index) * RecordSize);
    return Records.Write(Buffer, RecordSize) == RecordSize;
}

// Grows by one record and writes Buffer into it. The write's result is not checked, so true is
// returned regardless.
bool TMapMethodInfo::AddRecord(const void* Buffer) {
    SetCount(Count() + 1);
    WriteRecord(Buffer, Count() - 1);
    return true;
}

// Copies the bytes, removes the record, and trims to whole records before rewriting the stream.
// For example, 100 bytes of 32-byte records lose record 1: 68 bytes remain, trimmed to 64.
bool TMapMethodInfo::DeleteRecord(int Index) {
    if (!IsValidIndex(Index))
        return false;
    std::string bytes = Records.Bytes();
    const std::size_t start = static_cast<std::size_t>(Index) * RecordSize;
    bytes.erase(start, RecordSize);
    bytes.resize(static_cast<std::size_t>(Count() - 1) * RecordSize);
    Records.SetSize(0);
    Records.SetPosition(0);
    Records.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return true;
}

// Records are emptied before the null check, so Assign(nullptr) drops them but keeps MapId, TypeId
// and RecordSize.
void TMapMethodInfo::Assign(const TMapMethodInfo* Source) {
    if (Source == this)
        return;
    Records.SetSize(0);
    if (Source == nullptr)
        return;
    MapId = Source->MapId;
    TypeId = Source->TypeId;
    RecordSize = Source->RecordSize;
    const std::string& bytes = Source->Records.Bytes();
    Records.SetPosition(0);
    Records.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TMapMethodInfo::LoadFromStream(plat::TStream* Stream) {
    if (Stream == nullptr)
        return;
    // Records are filled from their start.
    Records.SetPosition(0);
    Records.CopyFrom(*Stream, 0);
}

void TMapMethodInfo::SaveToStream(plat::TStream* Stream) {
    if (Stream == nullptr)
        return;
    const std::string& bytes = Records.Bytes();
    // Writes from Stream's start; the stream is not shortened here.
    Stream->SetPosition(0);
    Stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

} // namespace db50
