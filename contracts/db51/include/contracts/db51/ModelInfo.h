// The model-information record of a project's model tree and its parts: user
// and lock information, calculation specification, periods and named data
// streams. Each part writes itself as a tagged block (tag, version 1, fields,
// CR LF); the whole record is one "MAPINFO" block nesting the others.
#pragma once

#include "plat/Stream.h"
#include "qarn/L_IdList.h"
#include "qarn/SafeClass.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace db51 {

// Date-time as the stored records hold it: days since 30 December 1899, the
// fraction being the time of day (local time).
using TDateTime = double;
TDateTime Now();

// Who made and last changed a model entry, and who holds it locked.
class TMapUserInfo {
public:
    // Both dates now; creator, changer and responsible the current user.
    TMapUserInfo();

    void Unlock();

    // Stamps ChangeDate and ChangedBy (now, the current user), then writes the
    // "USERINFO" block.
    void SaveToStream(plat::TStream& stream);
    // Writes the "USERINFO" block as the record stands, without stamping.
    void WriteBlock(plat::TStream& stream) const;
    bool LoadFromStream(plat::TStream& stream, bool& converted);

    TDateTime CreationDate;
    std::string CreatedBy;
    TDateTime ChangeDate;
    std::string ChangedBy;
    bool Locked = false;
    TDateTime LockDate = 0;
    std::string LockedBy;
    std::string LockReason;
    std::string Responsible;
};

// How a model is calculated: a few settings and the method's own bytes.
class TCalcSpecificationInfo {
public:
    TCalcSpecificationInfo();
    virtual ~TCalcSpecificationInfo();
    TCalcSpecificationInfo(const TCalcSpecificationInfo&) = delete;
    TCalcSpecificationInfo& operator=(const TCalcSpecificationInfo&) = delete;

    virtual void Release();
    // Deep copy, the method data included; nothing when source is null.
    virtual void Assign(const TCalcSpecificationInfo* source);
    // Replaces the method data by a new empty stream.
    virtual void ClearData();

    void SaveToStream(plat::TStream& stream) const;
    bool LoadFromStream(plat::TStream& stream, bool& converted);

    plat::TMemoryStream& MethodData() { return *methodData_; }
    const plat::TMemoryStream& MethodData() const { return *methodData_; }

    std::uint8_t CalcOption = 1;
    std::uint8_t CalcByte2 = 0;
    std::uint8_t CalcByte3 = 0;
    std::int32_t CalcInt = 5000;
    double CalcReal = 0.0;

private:
    std::unique_ptr<plat::TMemoryStream> methodData_;
};

// One period of the day (day, evening, night or a fourth).
class TPeriodDefinition {
public:
    // Sets the default of kind 1 day, 2 evening, 3 night; any other kind leaves
    // the made state (no names, hours 0, no penalty, not used).
    void SetDefault(int kind);

    std::string ShortName;
    std::string LongName;
    std::uint8_t StartHour = 0;
    std::uint8_t EndHour = 0;
    double Penalty = 0.0; // decibels added to the period's level
    bool NotUsed = true;  // takes no part in the overall value
};

// The periods of a model: always four definitions.
class TPeriodInfo {
public:
    static constexpr int kDefinitionCount = 4;

    // Day, evening, night and an unused fourth; "24 hour", calculation type 1.
    TPeriodInfo();
    virtual ~TPeriodInfo();
    TPeriodInfo(const TPeriodInfo&) = delete;
    TPeriodInfo& operator=(const TPeriodInfo&) = delete;

    virtual void Release();

    int Count() const { return static_cast<int>(definitions_.size()); }
    // Definition 1..4; raises the list index error outside the list.
    TPeriodDefinition& GetPeriod(int index);
    const TPeriodDefinition& GetPeriod(int index) const;
    void Clear();

    // Writes exactly four definitions (made-state ones where the list is short).
    void SaveToStream(plat::TStream& stream) const;
    // Leaves exactly four definitions whatever the data held: surplus ones
    // are dropped, missing ones are made-state definitions.
    bool LoadFromStream(plat::TStream& stream, bool& converted);

    std::string Name;
    std::string Description;
    std::uint8_t CalcType = 1; // how the overall value combines the periods

private:
    void FillToFour();

    std::vector<std::unique_ptr<TPeriodDefinition>> definitions_;
};

// A named stream of data kept with a model entry.
class TMapUserData {
public:
    TMapUserData();
    virtual ~TMapUserData();
    TMapUserData(const TMapUserData&) = delete;
    TMapUserData& operator=(const TMapUserData&) = delete;

    virtual void Release();
    // Replaces the stream by a new empty one.
    virtual void Clear();

    plat::TMemoryStream& Stream() { return *stream_; }
    const plat::TMemoryStream& Stream() const { return *stream_; }
    // Takes over stream as the entry's data.
    void SetStream(std::unique_ptr<plat::TMemoryStream> stream);

    std::string Name;

private:
    std::unique_ptr<plat::TMemoryStream> stream_;
};

// Named data streams of a model entry; a name occurs at most once.
class TMapDataList {
public:
    TMapDataList();
    virtual ~TMapDataList();
    TMapDataList(const TMapDataList&) = delete;
    TMapDataList& operator=(const TMapDataList&) = delete;

    virtual void Release();
    // Drops an entry of that name, then appends a new empty one and answers it
    // (owned by the list).
    virtual TMapUserData* Add(const std::string& name);
    virtual void Delete(int index);

    int Count() const { return static_cast<int>(items_.size()); }
    TMapUserData& GetItem(int index);
    // Index of the entry named exactly name (case counts), or -1.
    int IndexOf(const std::string& name) const;
    void Clear();

    void SaveToStream(plat::TStream& stream) const;
    bool LoadFromStream(plat::TStream& stream, bool& converted);

private:
    std::vector<std::unique_ptr<TMapUserData>> items_;
};

// Entry types of the model tree.
enum TMapType : std::uint8_t { mtTopLevel = 0, mtFolder = 1, mtModel = 2 };

// One entry of a project's model tree: a top-level entry, a folder or a model.
//
// Ownership: the map table keeps every entry's record and hands it out by
// reference. A caller may change such a record and store it back with the
// table's SaveMapInfo, but never releases it. Records from Clone, CloneAsNew
// or made by the caller are the caller's to release.
class TMapInfo {
public:
    TMapInfo();
    virtual ~TMapInfo();
    TMapInfo(const TMapInfo&) = delete;
    TMapInfo& operator=(const TMapInfo&) = delete;

    virtual void Release();
    // Deep copy of source, its id included; nothing when source is null.
    // The source is not stamped as changed.
    virtual void Assign(const TMapInfo* source);
    // A new deep copy; the caller releases it.
    virtual TMapInfo* Clone() const;
    // A new deep copy, unlocked and with MapId 0; the caller releases it.
    virtual TMapInfo* CloneAsNew() const;

    // Stamps the user information as changed now, then writes the "MAPINFO"
    // block. Raises only when a data stream is too large to store.
    void SaveToStream(plat::TStream& stream);
    // Reads a "MAPINFO" block. On failure the record holds what was read up to
    // the failure and should be discarded. Always sets converted to False.
    bool LoadFromStream(plat::TStream& stream, bool& converted);

    TMapUserInfo& UserInfo() { return *userInfo_; }
    const TMapUserInfo& UserInfo() const { return *userInfo_; }
    TCalcSpecificationInfo& CalcSpec() { return *calcSpec_; }
    const TCalcSpecificationInfo& CalcSpec() const { return *calcSpec_; }
    qarn::TZtStringList& MemoLines() { return *memoLines_; }
    const qarn::TZtStringList& MemoLines() const { return *memoLines_; }
    TPeriodInfo& PeriodInfo() { return *periodInfo_; }
    const TPeriodInfo& PeriodInfo() const { return *periodInfo_; }
    TMapDataList& DataList() { return *dataList_; }
    const TMapDataList& DataList() const { return *dataList_; }

    std::int32_t MapId = 0; // 0 until the record is stored
    std::int32_t ParentId = 0;
    std::int16_t MethodId = 0;
    std::uint8_t MapType = mtTopLevel;
    std::string Description;
    // The model rectangle in hundredths of a metre.
    std::int32_t X1 = 0;
    std::int32_t Y1 = 0;
    std::int32_t X2 = 100000;
    std::int32_t Y2 = 100000;
    std::string CreatedWith; // the program version that made the record

private:
    void WriteBlock(plat::TStream& stream) const;

    std::unique_ptr<TMapUserInfo> userInfo_;
    std::unique_ptr<TCalcSpecificationInfo> calcSpec_;
    std::unique_ptr<qarn::TZtStringList> memoLines_;
    std::unique_ptr<TPeriodInfo> periodInfo_;
    std::unique_ptr<TMapDataList> dataList_;
};

// A list of model-information records, owning them or only referring to them.
class TMapList {
public:
    explicit TMapList(bool ownsItems);
    virtual ~TMapList();
    TMapList(const TMapList&) = delete;
    TMapList& operator=(const TMapList&) = delete;

    virtual void Release();
    // A new list that does not own its items, with the same records in order.
    virtual TMapList* Clone() const;
    virtual void Clear();
    // Appends the reference (no test for duplicates); answers its index.
    virtual int Add(TMapInfo* mapInfo);
    // Releases the record when the list owns it, then removes the reference.
    virtual void Delete(int index);
    // A new non-owning list of the records of that type, in list order.
    virtual TMapList* FilterByKind(std::uint8_t mapType) const;
    // A new non-owning list of the records under parentId; when recursive each
    // record is directly followed by its own sub-tree (pre-order). A record
    // is listed once even when the parent ids form a cycle.
    virtual TMapList* ChildrenOf(std::int32_t parentId, bool recursive) const;
    // A new id list of every record's MapId, in list order.
    virtual qarn::TLongIntListCom* MapIds() const;

    int Count() const { return static_cast<int>(items_.size()); }
    // The record at index; raises the list index error outside the list.
    TMapInfo* GetItem(int index) const;
    int IndexOf(std::int32_t mapId) const;
    TMapInfo* Find(std::int32_t mapId) const;
    bool OwnsItems() const { return ownsItems_; }

private:
    std::vector<TMapInfo*> items_;
    bool ownsItems_;
};

// The id pairs of a model copied from another project: the id an item had
// there (source) and the id it got here (target), sorted by source id.
class TExchangeIDList {
public:
    TExchangeIDList();
    TExchangeIDList(const TExchangeIDList&) = delete;
    TExchangeIDList& operator=(const TExchangeIDList&) = delete;

    int Count() { return pairs_.Count(); }
    std::int32_t SourceIdAt(int index) { return pairs_.Get(index); }
    std::int32_t TargetIdAt(int index);
    // Adds the pair at its sorted place; a source id already present keeps
    // one entry with the new target.
    void AddPair(std::int32_t sourceId, std::int32_t targetId);
    void Clear() { pairs_.Clear(); }

    // The ".eid" form: count, the pairs, CR LF. Answers False when not all of
    // it could be written.
    bool SaveToStream(plat::TStream& stream);
    bool LoadFromStream(plat::TStream& stream);

private:
    qarn::TLongIntListCom pairs_;
};

// Export bookkeeping of a model copied from another project: an
// "EXCHANGEDATA" block in the model's data list plus the id pairs in the file
// Name + ".eid" of the model folder.
class TExchangeInfo {
public:
    TExchangeInfo();
    virtual ~TExchangeInfo();
    TExchangeInfo(const TExchangeInfo&) = delete;
    TExchangeInfo& operator=(const TExchangeInfo&) = delete;

    virtual void Release();

    void SetExport(std::int32_t databaseId, const std::string& name);
    // Writes the id pairs to folder/Name.eid, then the block on stream. When
    // the file cannot be written (missing folder, locked file, a Name that
    // is no plain file name) nothing goes onto stream and the answer is False.
    bool SaveToStream(plat::TStream& stream, const std::filesystem::path& folder);
    bool ReadBlock(plat::TStream& stream);
    // Reads the block, then the id pairs from folder/Name.eid. A file that
    // cannot be opened or read whole is reported with a warning.
    bool LoadFromStream(plat::TStream& stream, const std::filesystem::path& folder);
    bool EidFileExists(const std::filesystem::path& folder) const;

    TExchangeIDList& IdList() { return *idList_; }

    std::int32_t DatabaseId = 0; // the project the model came from
    TDateTime ExportDate;
    std::string ExportedBy;
    std::string Name; // base name of the ".eid" file
    std::string ModelDescription;
    std::string DatabaseDescription;

private:
    void WriteBlock(plat::TStream& stream) const;

    std::unique_ptr<TExchangeIDList> idList_;
};

// Names of data entries that the system uses.
inline constexpr const char* kRoadSurfacesEntry = "ROADSURFACES";
inline constexpr const char* kExportEntry = "DBExport";

} // namespace db51
