/*
 * Reads and writes a model's descriptive records as tagged binary blocks. Each block begins with
 * WriteBlockHead and a tag and holds its fields in a fixed order followed by a separator; each
 * loader checks the tag with ReadBlockHead and returns what ReadSeparator reports. TMapInfo nests
 * the user, calculation, period and map-data blocks inside its own block, so they must be read
 * back in the order they were written. Assign copies through a memory stream in the stored form.
 * TMapList holds map records with optional ownership, and TExchangeInfo keeps its id pairs in a
 * separate ".eid" file beside its block.
 */
#include "contracts/db51/ModelInfo.h"

#include "Blocks.h"
#include "plat/DateTime.h"
#include "plat/Files.h"
#include "plat/Text.h"
#include "qarn/L_BinStreamer.h"
#include "qarn/L_FileUtils.h"
#include "qarn/L_Identity.h"
#include "qarn/L_MsgDlg.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace db51 {

using detail::ReadBlockHead;
using detail::ReadCountedEntries;
using detail::WriteBlockHead;

namespace {

// Tags written by WriteBlockHead and expected by ReadBlockHead for each record kind; a stream
// whose tag differs is refused by the matching loader.
const char* const kUserInfoTag = "USERINFO";
const char* const kCalcSpecTag = "CALCSPEC";
const char* const kPeriodDefTag = "PERIODDEF";
const char* const kMapDataTag = "MAPDATA";
const char* const kMapInfoTag = "MAPINFO";
const char* const kExchangeTag = "EXCHANGEDATA";

// User name stamped into the creation, change and export records.
std::string CurrentUser() {
    return qarn::Identity().UserName;
}

// The program version that makes a record: short product name and "-" (cut
// to 5 characters together), then the version text, all cut to 11.
std::string CreatedWithText() {
    const qarn::TIdentity& identity = qarn::Identity();
    std::string text = (identity.ProductShortName + "-").substr(0, 5) + identity.VersionText;
    return text.substr(0, 11);
}

} // namespace

// Local time, used for every creation, change and export stamp in this file.
TDateTime Now() {
    return plat::LocalDateTimeNow();
}

// ---------------------------------------------------------------------------
// TMapUserInfo

TMapUserInfo::TMapUserInfo()
    : CreationDate(Now()), CreatedBy(CurrentUser()), ChangeDate(CreationDate), ChangedBy(CreatedBy),
      Responsible(CreatedBy) {}

// Clears every lock field, so a record copied by CloneAsNew carries no old lock.
void TMapUserInfo::Unlock() {
    Locked = false;
    LockDate = 0;
    LockedBy.clear();
    LockReason.clear();
}

// Stamps the change date and user before writing, so saving changes this object. WriteBlock writes
// the same data without stamping.
void TMapUserInfo::SaveToStream(plat::TStream& stream) {
    ChangeDate = Now();
    ChangedBy = CurrentUser();
    WriteBlock(stream);
}

void TMapUserInfo::WriteBlock(plat::TStream& stream) const {
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    WriteBlockHead(streamer, kUserInfoTag);
    streamer.WriteDouble(CreationDate);
    streamer.WriteString(CreatedBy);
    streamer.WriteDouble(ChangeDate);
    streamer.WriteString(ChangedBy);
    streamer.WriteByte(Locked ? 1 : 0);
    streamer.WriteDouble(LockDate);
    streamer.WriteString(LockedBy);
    streamer.WriteString(LockReason);
    streamer.WriteString(Responsible);
    streamer.WriteSeparator();
}

// Nothing in this block is converted, so converted is always false here.
bool TMapUserInfo::LoadFromStream(plat::TStream& stream, bool& converted) {
    converted = false;
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    if (!ReadBlockHead(streamer, kUserInfoTag))
        return false;
    CreationDate = streamer.ReadDouble();
    streamer.ReadString(CreatedBy);
    ChangeDate = streamer.ReadDouble();
    streamer.ReadString(ChangedBy);
    Locked = streamer.ReadByte() != 0;
    LockDate = streamer.ReadDouble();
    streamer.ReadString(LockedBy);
    streamer.ReadString(LockReason);
    streamer.ReadString(Responsible);
    // Every field is assigned before the separator is checked, so a failed load can leave this
    // object partly overwritten.
    return streamer.ReadSeparator();
}

// ---------------------------------------------------------------------------
// TCalcSpecificationInfo

TCalcSpecificationInfo::TCalcSpecificationInfo()
    : methodData_(std::make_unique<plat::TMemoryStream>()) {}

TCalcSpecificationInfo::~TCalcSpecificationInfo() = default;

void TCalcSpecificationInfo::Release() {
    delete this;
}

// Copies through the stored form, so this object gets its own method data stream instead of
// sharing the source's.
void TCalcSpecificationInfo::Assign(const TCalcSpecificationInfo* source) {
    if (!source || source == this)
        return;
    plat::TMemoryStream copy;
    source->SaveToStream(copy);
    copy.SetPosition(0);
    bool converted = false;
    LoadFromStream(copy, converted);
}

void TCalcSpecificationInfo::ClearData() {
    // Replaces only the method data with a new empty stream; the other calculation fields keep
    // their values.
    methodData_ = std::make_unique<plat::TMemoryStream>();
}

void TCalcSpecificationInfo::SaveToStream(plat::TStream& stream) const {
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    WriteBlockHead(streamer, kCalcSpecTag);
    // CalcOption and CalcByte2 are written as integers and CalcByte3 as a byte, and loading must
    // use the same widths. Loading casts the integers back to uint8_t, so only the low byte
    // returns.
    streamer.WriteInteger(CalcOption);
    streamer.WriteInteger(CalcByte2);
    streamer.WriteByte(CalcByte3);
    streamer.WriteInteger(CalcInt);
    streamer.WriteDouble(CalcReal);
    streamer.WriteBlob(*methodData_);
    streamer.WriteSeparator();
}

bool TCalcSpecificationInfo::LoadFromStream(plat::TStream& stream, bool& converted) {
    converted = false;
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    if (!ReadBlockHead(streamer, kCalcSpecTag))
        return false;
    CalcOption = static_cast<std::uint8_t>(streamer.ReadInteger());
    CalcByte2 = static_cast<std::uint8_t>(streamer.ReadInteger());
    CalcByte3 = streamer.ReadByte();
    CalcInt = streamer.ReadInteger();
    CalcReal = streamer.ReadDouble();
    methodData_ = streamer.ReadBlob();
    return streamer.ReadSeparator();
}

// ---------------------------------------------------------------------------
// TPeriodDefinition

void TPeriodDefinition::SetDefault(int kind) {
    *this = TPeriodDefinition{};
    struct Default {
        const char* ShortName;
        const char* LongName;
        std::uint8_t Start;
        std::uint8_t End;
        double Penalty;
    };
    // Rows for kinds 1 to 3, taken as kDefaults[kind - 1].
    static const Default kDefaults[] = {
        {"Day", "Day Period", 8, 19, 0.0},
        {"Evening", "Evening Period", 20, 23, 5.0},
        {"Night", "Night Period", 24, 7, 10.0},
    };
    // The reset above runs first, so any kind outside 1–3, such as 4, leaves a plain default
    // definition.
    if (kind < 1 || kind > 3)
        return;
    const Default& value = kDefaults[kind - 1];
    ShortName = value.ShortName;
    LongName = value.LongName;
    StartHour = value.Start;
    EndHour = value.End;
    Penalty = value.Penalty;
    NotUsed = false;
}

// ---------------------------------------------------------------------------
// TPeriodInfo

TPeriodInfo::TPeriodInfo() : Name("24 hour"), Description("24 hour value") {
    // Kinds above 3 stay at plain default values, because SetDefault only fills kinds 1 to 3.
    for (int kind = 1; kind <= kDefinitionCount; ++kind) {
        auto definition = std::make_unique<TPeriodDefinition>();
        definition->SetDefault(kind);
        definitions_.push_back(std::move(definition));
    }
}

TPeriodInfo::~TPeriodInfo() = default;

void TPeriodInfo::Release() {
    delete this;
}

// Periods are numbered from 1, so index 1 is definitions_[0]. An out-of-range index raises the
// list index error with the zero-based index.
TPeriodDefinition& TPeriodInfo::GetPeriod(int index) {
    if (index < 1 || index > Count())
        qarn::RaiseListIndexError(index - 1);
    return *definitions_[static_cast<std::size_t>(index - 1)];
}

const TPeriodDefinition& TPeriodInfo::GetPeriod(int index) const {
    // The const overload reuses the non-const one, which changes nothing.
    return const_cast<TPeriodInfo*>(this)->GetPeriod(index);
}

void TPeriodInfo::Clear() {
    definitions_.clear();
}

void TPeriodInfo::FillToFour() {
    // Trims the list to at most kDefinitionCount and then pads it with default definitions, so
    // Count() equals kDefinitionCount whatever count a stream held.
    definitions_.resize(std::min<std::size_t>(definitions_.size(), kDefinitionCount));
    while (Count() < kDefinitionCount)
        definitions_.push_back(std::make_unique<TPeriodDefinition>());
}

void TPeriodInfo::SaveToStream(plat::TStream& stream) const {
    // Exactly kDefinitionCount entries are always written, and missing ones are written as
    // default-constructed definitions.
    static const TPeriodDefinition kUnused{};
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    WriteBlockHead(streamer, kPeriodDefTag);
    streamer.WriteString(Name);
    streamer.WriteString(Description);
    streamer.WriteInteger(CalcType);
    streamer.WriteInteger(kDefinitionCount);
    for (int index = 1; index <= kDefinitionCount; ++index) {
        const TPeriodDefinition& definition = index <= Count() ? GetPeriod(index) : kUnused;
        streamer.WriteString(definition.ShortName);
        streamer.WriteString(definition.LongName);
        streamer.WriteInteger(definition.StartHour);
        streamer.WriteInteger(definition.EndHour);
        streamer.WriteDouble(definition.Penalty);
        streamer.WriteByte(definition.NotUsed ? 1 : 0);
    }
    streamer.WriteSeparator();
}

bool TPeriodInfo::LoadFromStream(plat::TStream& stream, bool& converted) {
    converted = false;
    // Clearing first means a failed or mismatched load still ends with FillToFour's padded
    // defaults, not the old periods.
    Clear();
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    bool success = false;
    if (ReadBlockHead(streamer, kPeriodDefTag)) {
        streamer.ReadString(Name);
        streamer.ReadString(Description);
        CalcType = static_cast<std::uint8_t>(streamer.ReadInteger());
        const std::int32_t count = streamer.ReadInteger();
        ReadCountedEntries(streamer, count, [&] {
            auto definition = std::make_unique<TPeriodDefinition>();
            streamer.ReadString(definition->ShortName);
            streamer.ReadString(definition->LongName);
            definition->StartHour = static_cast<std::uint8_t>(streamer.ReadInteger());
            definition->EndHour = static_cast<std::uint8_t>(streamer.ReadInteger());
            definition->Penalty = streamer.ReadDouble();
            definition->NotUsed = streamer.ReadByte() != 0;
            // An entry is kept only when no read error occurred, so a truncated stream adds no
            // half-read period.
            if (!streamer.Error())
                definitions_.push_back(std::move(definition));
        });
        success = streamer.ReadSeparator();
    }
    // Runs whether or not the tag matched.
    FillToFour();
    return success;
}

// ---------------------------------------------------------------------------
// TMapUserData, TMapDataList

TMapUserData::TMapUserData() : stream_(std::make_unique<plat::TMemoryStream>()) {}

TMapUserData::~TMapUserData() = default;

void TMapUserData::Release() {
    delete this;
}

void TMapUserData::Clear() {
    stream_ = std::make_unique<plat::TMemoryStream>();
}

void TMapUserData::SetStream(std::unique_ptr<plat::TMemoryStream> stream) {
    // A null argument is replaced by an empty stream, so stream_ is never null when WriteBlob
    // dereferences it.
    stream_ = stream ? std::move(stream) : std::make_unique<plat::TMemoryStream>();
}

TMapDataList::TMapDataList() = default;

TMapDataList::~TMapDataList() = default;

void TMapDataList::Release() {
    delete this;
}

// Names are unique: adding an existing name deletes the old entry and its data, and appends a new
// empty entry at the end, so its index can change.
TMapUserData* TMapDataList::Add(const std::string& name) {
    const int existing = IndexOf(name);
    if (existing >= 0)
        Delete(existing);
    auto entry = std::make_unique<TMapUserData>();
    entry->Name = name;
    items_.push_back(std::move(entry));
    // The list owns the entry; the pointer is valid until the entry is deleted or the list is
    // cleared.
    return items_.back().get();
}

void TMapDataList::Delete(int index) {
    if (index < 0 || index >= Count())
        qarn::RaiseListIndexError(index);
    items_.erase(items_.begin() + index);
}

TMapUserData& TMapDataList::GetItem(int index) {
    if (index < 0 || index >= Count())
        qarn::RaiseListIndexError(index);
    return *items_[static_cast<std::size_t>(index)];
}

// Linear search with an exact, case-sensitive match.
int TMapDataList::IndexOf(const std::string& name) const {
    for (int index = 0; index < Count(); ++index)
        if (items_[static_cast<std::size_t>(index)]->Name == name)
            return index;
    return -1;
}

void TMapDataList::Clear() {
    items_.clear();
}

void TMapDataList::SaveToStream(plat::TStream& stream) const {
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    WriteBlockHead(streamer, kMapDataTag);
    streamer.WriteInteger(Count());
    for (const auto& entry : items_) {
        streamer.WriteString(entry->Name);
        streamer.WriteBlob(entry->Stream());
    }
    streamer.WriteSeparator();
}

bool TMapDataList::LoadFromStream(plat::TStream& stream, bool& converted) {
    converted = false;
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    if (!ReadBlockHead(streamer, kMapDataTag))
        return false;
    const std::int32_t count = streamer.ReadInteger();
    // Clearing happens only after the tag matched, so a stream with another tag leaves the current
    // entries as they were.
    Clear();
    ReadCountedEntries(streamer, count, [&] {
        auto entry = std::make_unique<TMapUserData>();
        streamer.ReadString(entry->Name);
        entry->SetStream(streamer.ReadBlob());
        if (!streamer.Error())
            items_.push_back(std::move(entry));
    });
    return streamer.ReadSeparator();
}

// ---------------------------------------------------------------------------
// TMapInfo

TMapInfo::TMapInfo()
    : CreatedWith(CreatedWithText()), userInfo_(std::make_unique<TMapUserInfo>()),
      calcSpec_(std::make_unique<TCalcSpecificationInfo>()),
      memoLines_(std::make_unique<qarn::TZtStringList>()),
      periodInfo_(std::make_unique<TPeriodInfo>()), dataList_(std::make_unique<TMapDataList>()) {}

TMapInfo::~TMapInfo() = default;

void TMapInfo::Release() {
    delete this;
}

// Copies through the stored form, so that a copy is exactly what a save and a
// load would give, without stamping source as changed.
void TMapInfo::Assign(const TMapInfo* source) {
    if (!source || source == this)
        return;
    plat::TMemoryStream copy;
    // Loading replaces every stored field of this object, including MapId and CreatedWith.
    source->WriteBlock(copy);
    copy.SetPosition(0);
    bool converted = false;
    LoadFromStream(copy, converted);
}

TMapInfo* TMapInfo::Clone() const {
    auto copy = std::make_unique<TMapInfo>();
    copy->Assign(this);
    return copy.release();
}

// Only the lock and MapId are reset; ParentId, creation stamps and all other data stay as in the
// source.
TMapInfo* TMapInfo::CloneAsNew() const {
    TMapInfo* copy = Clone();
    copy->UserInfo().Unlock();
    copy->MapId = 0;
    return copy;
}

void TMapInfo::SaveToStream(plat::TStream& stream) {
    userInfo_->ChangeDate = Now();
    userInfo_->ChangedBy = CurrentUser();
    WriteBlock(stream);
}

void TMapInfo::WriteBlock(plat::TStream& stream) const {
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    WriteBlockHead(streamer, kMapInfoTag);
    // Nested blocks go straight to stream in this order, and LoadFromStream reads them back in the
    // same order.
    userInfo_->WriteBlock(stream);
    calcSpec_->SaveToStream(stream);
    periodInfo_->SaveToStream(stream);
    dataList_->SaveToStream(stream);
    streamer.WriteInteger(memoLines_->Count());
    for (int line = 0; line < memoLines_->Count(); ++line)
        streamer.WriteString(memoLines_->Get(line));
    streamer.WriteInteger(MapId);
    streamer.WriteInteger(ParentId);
    streamer.WriteInteger(MethodId);
    streamer.WriteInteger(MapType);
    streamer.WriteString(Description);
    streamer.WriteInteger(X1);
    streamer.WriteInteger(Y1);
    streamer.WriteInteger(X2);
    streamer.WriteInteger(Y2);
    streamer.WriteString(CreatedWith);
    streamer.WriteSeparator();
}

bool TMapInfo::LoadFromStream(plat::TStream& stream, bool& converted) {
    converted = false;
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    if (!ReadBlockHead(streamer, kMapInfoTag))
        return false;
    bool partConverted = false;
    // && stops at the first part that fails, so later parts are not read and partConverted
    // reflects only the parts read so far.
    const bool partsRead = userInfo_->LoadFromStream(stream, partConverted) &&
                           calcSpec_->LoadFromStream(stream, partConverted) &&
                           periodInfo_->LoadFromStream(stream, partConverted) &&
                           dataList_->LoadFromStream(stream, partConverted);
    converted = partConverted;
    // On a failed part, the memo lines and all fields after them keep their previous values.
    if (!partsRead)
        return false;
    memoLines_->Clear();
    const std::int32_t lineCount = streamer.ReadInteger();
    ReadCountedEntries(streamer, lineCount, [&] {
        std::string line;
        if (!streamer.ReadString(line))
            memoLines_->Add(line);
    });
    MapId = streamer.ReadInteger();
    ParentId = streamer.ReadInteger();
    // MethodId comes back as int16 and MapType as uint8, so only those widths survive a load.
    MethodId = static_cast<std::int16_t>(streamer.ReadInteger());
    MapType = static_cast<std::uint8_t>(streamer.ReadInteger());
    streamer.ReadString(Description);
    X1 = streamer.ReadInteger();
    Y1 = streamer.ReadInteger();
    X2 = streamer.ReadInteger();
    Y2 = streamer.ReadInteger();
    streamer.ReadString(CreatedWith);
    return streamer.ReadSeparator();
}

// ---------------------------------------------------------------------------
// TMapList

TMapList::TMapList(bool ownsItems) : ownsItems_(ownsItems) {}

// Clear goes through Delete, so an owning list releases each record here.
TMapList::~TMapList() {
    Clear();
}

void TMapList::Release() {
    delete this;
}

TMapList* TMapList::Clone() const {
    auto copy = std::make_unique<TMapList>(false);
    // The copy shares the record pointers and does not own them.
    copy->items_ = items_;
    return copy.release();
}

void TMapList::Clear() {
    while (!items_.empty())
        Delete(0);
}

// Duplicate ids are not checked; the new record's index is always the last one.
int TMapList::Add(TMapInfo* mapInfo) {
    items_.push_back(mapInfo);
    return Count() - 1;
}

void TMapList::Delete(int index) {
    TMapInfo* record = GetItem(index);
    items_.erase(items_.begin() + index);
    // Null entries are allowed and are simply removed.
    if (ownsItems_ && record)
        record->Release();
}

// Result is non-owning and keeps list order.
TMapList* TMapList::FilterByKind(std::uint8_t mapType) const {
    auto result = std::make_unique<TMapList>(false);
    for (TMapInfo* record : items_)
        if (record->MapType == mapType)
            result->Add(record);
    return result.release();
}

TMapList* TMapList::ChildrenOf(std::int32_t parentId, bool recursive) const {
    auto result = std::make_unique<TMapList>(false);
    // Children of every parent in list order, gathered once, so that a whole
    // tree is listed in one pass over the records.
    std::unordered_map<std::int32_t, std::vector<TMapInfo*>> children;
    for (TMapInfo* record : items_)
        children[record->ParentId].push_back(record);
    std::unordered_set<const TMapInfo*> listed;
    auto addChildren = [&](auto&& self, std::int32_t parent) -> void {
        const auto found = children.find(parent);
        if (found == children.end())
            return;
        for (TMapInfo* child : found->second) {
            // listed stops records whose ParentId links loop, for example A under B and B under A,
            // from being added again or walked forever.
            if (!listed.insert(child).second)
                continue;
            result->Add(child);
            if (recursive)
                self(self, child->MapId);
        }
    };
    addChildren(addChildren, parentId);
    return result.release();
}

qarn::TLongIntListCom* TMapList::MapIds() const {
    auto ids = std::make_unique<qarn::TLongIntListCom>();
    for (TMapInfo* record : items_)
        ids->Add(record->MapId);
    return ids.release();
}

TMapInfo* TMapList::GetItem(int index) const {
    if (index < 0 || index >= Count())
        qarn::RaiseListIndexError(index);
    return items_[static_cast<std::size_t>(index)];
}

// Linear search that returns the first record with a matching MapId.
int TMapList::IndexOf(std::int32_t mapId) const {
    for (int index = 0; index < Count(); ++index)
        if (items_[static_cast<std::size_t>(index)]->MapId == mapId)
            return index;
    return -1;
}

TMapInfo* TMapList::Find(std::int32_t mapId) const {
    const int index = IndexOf(mapId);
    return index < 0 ? nullptr : items_[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------
// TExchangeIDList

TExchangeIDList::TExchangeIDList() {
    // The pair list is kept sorted, so index-based access follows its sorted order rather than the
    // order pairs were added.
    pairs_.SetSorted(true);
}

std::int32_t TExchangeIDList::TargetIdAt(int index) {
    return pairs_.PairedId(index);
}

void TExchangeIDList::AddPair(std::int32_t sourceId, std::int32_t targetId) {
    pairs_.AddPair(sourceId, targetId);
}

bool TExchangeIDList::SaveToStream(plat::TStream& stream) {
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    // Format: the count, then each source and target id as integers, then a separator. Unlike the
    // other records, there is no block tag.
    streamer.WriteInteger(Count());
    for (int index = 0; index < Count(); ++index) {
        streamer.WriteInteger(SourceIdAt(index));
        streamer.WriteInteger(TargetIdAt(index));
    }
    return !streamer.WriteSeparator();
}

bool TExchangeIDList::LoadFromStream(plat::TStream& stream) {
    Clear();
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    // Nothing is checked before the count; the stream is read as raw pairs.
    const std::int32_t count = streamer.ReadInteger();
    ReadCountedEntries(streamer, count, [&] {
        const std::int32_t sourceId = streamer.ReadInteger();
        const std::int32_t targetId = streamer.ReadInteger();
        if (!streamer.Error())
            AddPair(sourceId, targetId);
    });
    return streamer.ReadSeparator();
}

// ---------------------------------------------------------------------------
// TExchangeInfo

namespace {

// The ".eid" file of name in folder, found without regard to case when it
// exists; none when name is not a plain file name (a name from stored data
// must not lead outside the model folder).
std::optional<std::filesystem::path> EidFile(const std::filesystem::path& folder,
                                             const std::string& name) {
    // The ".." check matches any occurrence, so a name such as "a..b" is refused too.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos ||
        name.find("..") != std::string::npos)
        return std::nullopt;
    // The name is converted from CP1252 to UTF-8 for the file system. When no existing file
    // matches, the unresolved path is returned so that saving can create it.
    const std::filesystem::path file = folder / (plat::Cp1252ToUtf8(name) + ".eid");
    return plat::ResolveExisting(file).value_or(file);
}

void WarnUnreadableEidFile(const std::filesystem::path& file) {
    char text[1024];
    // snprintf cuts a long path so the message fits in the 1024-byte buffer.
    std::snprintf(text, sizeof text,
                  "Unable to read export info file %s. Original database IDs will not be restored",
                  file.string().c_str());
    qarn::ShowPlainWarning(text);
}

} // namespace

TExchangeInfo::TExchangeInfo()
    : ExportDate(Now()), ExportedBy(CurrentUser()), Name("empty"),
      idList_(std::make_unique<TExchangeIDList>()) {}

TExchangeInfo::~TExchangeInfo() = default;

void TExchangeInfo::Release() {
    delete this;
}

void TExchangeInfo::SetExport(std::int32_t databaseId, const std::string& name) {
    DatabaseId = databaseId;
    Name = name;
    ExportDate = Now();
    ExportedBy = CurrentUser();
}

bool TExchangeInfo::SaveToStream(plat::TStream& stream, const std::filesystem::path& folder) {
    // An invalid Name writes neither the id file nor the block.
    const auto file = EidFile(folder, Name);
    if (!file)
        return false;
    bool written = false;
    try {
        // The file stream is destroyed at the end of the try block, so the file is closed before a
        // failed write removes it.
        const auto eid = qarn::OpenFileStream(*file, plat::fmCreate);
        written = idList_->SaveToStream(*eid);
    } catch (const plat::Exception&) {
        written = false;
    }
    if (!written) {
        // A partly written file would later read as a wrong id list.
        std::error_code ignored;
        std::filesystem::remove(*file, ignored);
        return false;
    }
    // The block is written only after the id file succeeded, so this save never records a name
    // whose id file it failed to write.
    WriteBlock(stream);
    return true;
}

void TExchangeInfo::WriteBlock(plat::TStream& stream) const {
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    WriteBlockHead(streamer, kExchangeTag);
    streamer.WriteInteger(DatabaseId);
    streamer.WriteString(ModelDescription);
    streamer.WriteString(DatabaseDescription);
    streamer.WriteDouble(ExportDate);
    streamer.WriteString(ExportedBy);
    streamer.WriteString(Name);
    streamer.WriteSeparator();
}

bool TExchangeInfo::ReadBlock(plat::TStream& stream) {
    qarn::TBinaryStreamer streamer;
    streamer.SetStream(&stream);
    if (!ReadBlockHead(streamer, kExchangeTag))
        return false;
    DatabaseId = streamer.ReadInteger();
    streamer.ReadString(ModelDescription);
    streamer.ReadString(DatabaseDescription);
    ExportDate = streamer.ReadDouble();
    streamer.ReadString(ExportedBy);
    streamer.ReadString(Name);
    return streamer.ReadSeparator();
}

bool TExchangeInfo::LoadFromStream(plat::TStream& stream, const std::filesystem::path& folder) {
    if (!ReadBlock(stream))
        return false;
    // Name, just read from the block, selects the id file.
    const auto file = EidFile(folder, Name);
    bool read = false;
    if (file) {
        try {
            const auto eid = qarn::OpenFileStream(*file, plat::fmOpenRead | plat::fmShareDenyWrite);
            read = idList_->LoadFromStream(*eid);
        } catch (const plat::Exception&) {
            read = false;
        }
    }
    if (!read)
        WarnUnreadableEidFile(file ? *file : folder / (plat::Cp1252ToUtf8(Name) + ".eid"));
    return read;
}

bool TExchangeInfo::EidFileExists(const std::filesystem::path& folder) const {
    const auto file = EidFile(folder, Name);
    // error_code keeps the check from throwing; an invalid name or a missing file gives false.
    std::error_code ignored;
    return file && std::filesystem::is_regular_file(*file, ignored);
}

} // namespace db51
