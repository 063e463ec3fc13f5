#include "dbup/UpdateTo1012.h"

#include "UpdateTo1012Tables.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/IndexSelect.h"
#include "dbup/Messages.h"
#include "dbup/RunLog.h"
#include <pdx/DataFile.h>
#include <plat/DateTime.h>
#include <plat/Files.h>
#include <plat/Text.h>
#include <qarn/ModelFolder.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

namespace dbup50 {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kTargetVersion = 1012;
// Below every method id: where the pairs of a model begin in a sorted list.
constexpr std::int32_t kLowestMethod = std::numeric_limits<std::int32_t>::min();

constexpr const char* kSlotTables[slCount] = {
    "OPENMAP", "MAP",   "MAPGRP",  "MAPCAT",   "CONTROL", "MAPELM", "MAPATTR",
    "ATTRIBS", "LINKS", "NOTRANS", "ALLTRANS", "TRANS",   "PERIOD", "MEASRMNT"};

constexpr const char* kDroppedTables[] = {"OPENMAP",  "MAP",     "MAPGRP",   "MAPCAT",  "CONTROL",
                                          "MAPELM",   "MAPATTR", "ATTRIBS",  "LINKS",   "NOTRANS",
                                          "ALLTRANS", "TRANS",   "RESSD",    "RESGD",   "RESSO",
                                          "RESGO",    "PERIOD",  "MEASRMNT", "CALCSPEC"};

// The old model fields every new model row takes over, MAPID aside.
constexpr const char* kModelFields[] = {
    "X1",      "Y1",     "X2",       "Y2",       "DESC",    "MEMO",     "PARENTID",
    "MAPTYPE", "LOCKED", "CREADATE", "CREABY",   "CHADATE", "CHABY",    "LOCKDATE",
    "LOCKBY",  "LOCKRS", "RESPONS",  "DBASEID",  "DBNAME",  "ORGMAPID", "ORGDESC",
    "IMPDATE", "IMPBY",  "IMPORIG",  "IMPBLOBS", "IMPBLOBI"};

// What a variant takes over from the row it is made from, besides its lock
// data and description.
constexpr const char* kVariantFields[] = {"X1",       "Y1",      "X2",       "Y2",      "MEMO",
                                          "CREADATE", "CREABY",  "CHADATE",  "CHABY",   "RESPONS",
                                          "DBASEID",  "DBNAME",  "ORGMAPID", "ORGDESC", "IMPDATE",
                                          "IMPBY",    "IMPORIG", "IMPBLOBS", "IMPBLOBI"};

const std::string& ProductName() {
    const TZantorDatabase* running = RunningUpdate();
    if (!running)
        throw plat::Exception("No project update is running");
    return running->ProductName;
}

std::string Cut(std::string text, std::size_t length) {
    if (text.size() > length)
        text.resize(length);
    return text;
}

// Pairs of old model and method, sorted by model where a routine says so.
using TPairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The rows of old MAPATTR, OPENMAP and LINKS name model and method.
void CollectPairs(TTableList& tables, const char* name, TPairs& pairs) {
    pdx::TTable* table = FindOpenTable(tables, name);
    if (!table)
        return;
    pdx::TFieldRef mapId("MAPID"), methodId("METHODID");
    table->SetIndexName("");
    for (table->First(); !table->Eof(); table->Next()) {
        pairs.emplace_back(mapId.In(*table).AsInteger(), methodId.In(*table).AsInteger());
        ProgressTick();
    }
}

// The pairs of model mapId in pairs sorted by model.
std::span<const std::pair<std::int32_t, std::int32_t>> PairsOf(const TPairs& sortedPairs,
                                                               std::int32_t mapId) {
    const auto first = std::lower_bound(sortedPairs.begin(), sortedPairs.end(),
                                        std::make_pair(mapId, kLowestMethod));
    auto last = first;
    while (last != sortedPairs.end() && last->first == mapId)
        ++last;
    return {first, last};
}

// A variant of the old MAP.
struct TOldVariant {
    std::int32_t MapId = 0;
    std::int32_t ParentId = 0;
    std::string Desc;
};

// The variants of the old MAP that stand below a version, the ones the step
// carries over. The models it does not carry over (of no known kind, or
// variants below no version) are noted in the run log.
std::vector<TOldVariant> CarriedVariants(TTableList& tables) {
    std::vector<TOldVariant> variants;
    std::unordered_set<std::int32_t> versions;
    pdx::TTable* map = FindOpenTable(tables, "MAP");
    if (!map)
        return variants;
    map->SetIndexName("");
    for (map->First(); !map->Eof(); map->Next()) {
        const std::int32_t mapId = map->FieldByName("MAPID").AsInteger();
        const std::int32_t mapType = map->FieldByName("MAPTYPE").AsInteger();
        if (mapType == 1)
            versions.insert(mapId);
        else if (mapType == 2)
            variants.push_back({mapId, map->FieldByName("PARENTID").AsInteger(),
                                map->FieldByName("DESC").AsString()});
        else if (mapType != 0)
            NoteInRunLog("Model " + std::to_string(mapId) + " not carried over: its kind " +
                         std::to_string(mapType) + " is no area, version or variant");
        ProgressTick();
    }
    std::erase_if(variants, [&versions](const TOldVariant& variant) {
        if (versions.contains(variant.ParentId))
            return false;
        NoteInRunLog("Variant " + std::to_string(variant.MapId) + " not carried over: model " +
                     std::to_string(variant.ParentId) + " above it is no version");
        return true;
    });
    return variants;
}

// The methods of the calculation specifications the project holds for model
// mapId, in method order.
std::vector<std::int32_t> SpecifiedMethods(TTableList& tables, std::int32_t mapId) {
    std::vector<std::int32_t> methods;
    pdx::TTable* calcSpec = FindOpenTable(tables, "CALCSPEC");
    if (!calcSpec)
        return methods;
    calcSpec->SetIndexName("");
    calcSpec->SetRange({mapId}, {mapId});
    for (; !calcSpec->Eof(); calcSpec->Next())
        methods.push_back(calcSpec->FieldByName("METHODID").AsInteger());
    calcSpec->CancelRange();
    return methods;
}

// The method that more of the named variants take than any other; none when
// no variant is named or two methods are taken equally often.
std::optional<std::int32_t> MethodOfMostVariants(const std::vector<TOldVariant>& variants,
                                                 const TPairs& sortedPairs) {
    std::map<std::int32_t, int> variantsPerMethod;
    for (const TOldVariant& variant : variants)
        for (const auto& [mapId, methodId] : PairsOf(sortedPairs, variant.MapId))
            ++variantsPerMethod[methodId];
    std::optional<std::int32_t> method;
    int most = 0;
    bool tie = false;
    for (const auto& [methodId, count] : variantsPerMethod) {
        if (count > most) {
            most = count;
            method = methodId;
            tie = false;
        } else if (count == most) {
            tie = true;
        }
    }
    return tie ? std::nullopt : method;
}

// The one method of the pairs; none when they name no method or several.
std::optional<std::int32_t>
OnlyMethod(std::span<const std::pair<std::int32_t, std::int32_t>> pairs) {
    if (pairs.empty() || std::any_of(pairs.begin(), pairs.end(), [&pairs](const auto& pair) {
            return pair.second != pairs.front().second;
        }))
        return std::nullopt;
    return pairs.front().second;
}

// A variant that no attribute link, open-model entry or element link names
// still becomes a model, with its groups, periods and measurements: of each
// method its calculation specifications name, else of the method of the
// version it lies under, else of the project's only method, else of the
// method most of the other variants take. A variant none of these gives a
// method is left out, as is every row of it, and noted.
void AddUnnamedVariants(TTableList& tables, TPairs& pairs) {
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    const std::vector<TOldVariant> variants = CarriedVariants(tables);
    const std::optional<std::int32_t> projectMethod = OnlyMethod(pairs);
    const std::optional<std::int32_t> usual = MethodOfMostVariants(variants, pairs);
    TPairs added;
    for (const TOldVariant& variant : variants) {
        if (!PairsOf(pairs, variant.MapId).empty())
            continue;
        const std::string carried = "Variant " + std::to_string(variant.MapId) +
                                    ", which no element names, carried over as a model of method ";
        const std::vector<std::int32_t> specified = SpecifiedMethods(tables, variant.MapId);
        for (std::int32_t method : specified) {
            added.emplace_back(variant.MapId, method);
            NoteInRunLog(carried + std::to_string(method) +
                         ", the method of its calculation "
                         "specification");
        }
        if (!specified.empty())
            continue;
        std::optional<std::int32_t> method = OnlyMethod(PairsOf(pairs, variant.ParentId));
        std::string why = ", the method of its version";
        if (!method) {
            method = projectMethod;
            why = ", the only method of the project";
        }
        if (!method) {
            method = usual;
            why = ", the method most variants take";
        }
        if (!method) {
            NoteInRunLog("Variant " + std::to_string(variant.MapId) + " (" +
                         plat::Cp1252ToUtf8(variant.Desc) +
                         ") not carried over: no element names it and no method of it can be "
                         "told");
            continue;
        }
        added.emplace_back(variant.MapId, *method);
        NoteInRunLog(carried + std::to_string(*method) + why);
    }
    pairs.insert(pairs.end(), added.begin(), added.end());
}

struct TMapIdOrder {
    bool operator()(const TMapMethodRegister::TEntry& e, std::int32_t id) const {
        return e.MapId < id;
    }
    bool operator()(std::int32_t id, const TMapMethodRegister::TEntry& e) const {
        return id < e.MapId;
    }
};

// The entries of one model in the ordered register.
template <class TEntries> auto RangeOf(TEntries& entries, std::int32_t mapId) {
    return std::equal_range(entries.begin(), entries.end(), mapId, TMapIdOrder{});
}

template <class TEntries>
auto FindIn(TEntries& entries, std::int32_t mapId, std::int32_t methodId)
    -> decltype(&*entries.begin()) {
    const auto [first, last] = RangeOf(entries, mapId);
    for (auto entry = first; entry != last; ++entry)
        if (entry->MethodId == methodId)
            return &*entry;
    return nullptr;
}

// A row of the old MAP a copy takes, and its model id (0 when blank).
struct TModelRow {
    std::int64_t RecordId = 0;
    std::int32_t MapId = 0;
    bool Blank = false; // no MAPID
};

// Reads every date-time and blob of map's current row: one that does not
// read raises before the row is copied, as a query of the whole row does.
void ReadWholeRow(pdx::TTable& map) {
    for (int i = 0; i < map.FieldCount(); ++i) {
        const pdx::TField field = map.Fields(i);
        const pdx::TFieldType type = field.DataType();
        if (field.IsNull())
            continue;
        if (type == pdx::TFieldType::Date || type == pdx::TFieldType::Time ||
            type == pdx::TFieldType::Timestamp)
            static_cast<void>(field.AsDateTime());
        else if (pdx::IsBlobType(type))
            static_cast<void>(field.AsBlob());
    }
}

// The models of the old MAP become the rows of the new one. The old MAP is
// walked in its key order through an open of its own, beside the step's.
class TModelCopy {
public:
    TModelCopy(const fs::path& folder, TTableList& tables, pdx::TTable& newMap,
               TMapMethodRegister& reg)
        : folder_(folder), tables_(tables), newMap_(newMap), register_(reg) {}

    void CopyAreas() {
        if (pdx::TTable* old = FindOpenTable(tables_, "MAP")) {
            old->SetIndexName("");
            old->Last();
            if (!old->IsEmpty())
                nextMapId_ = old->FieldByName("MAPID").AsInteger();
        }
        map_ = OpenBeside(folder_, "MAP");
        for (const TModelRow& area : ModelRows(0, std::nullopt)) {
            StandOn(area);
            newMap_.Append();
            AssignByValue(Old("MAPID"), Field("MAPID"));
            Field("METHODID").SetAsInteger(0);
            for (const char* name : kModelFields) {
                const pdx::TField field = Field(name);
                if (pdx::IsBlobType(field.DataType()))
                    CopyBlobValue(Old(name), field);
                else
                    AssignByValue(Old(name), field);
            }
            SetNoSpecification();
            newMap_.Post();
            ProgressTick();
        }
        CopyVersions();
    }

private:
    pdx::TField Field(const char* name) { return newMap_.FieldByName(name); }
    pdx::TField Old(const char* name) { return map_->FieldByName(name); }

    // The rows of the old MAP of kind mapType, below parent when given, in
    // key order: a blank kind or parent is none.
    std::vector<TModelRow> ModelRows(std::int32_t mapType, std::optional<std::int32_t> parent) {
        std::vector<TModelRow> rows;
        pdx::TTable& map = *map_;
        for (map.First(); !map.Eof(); map.Next()) {
            const pdx::TField type = mapTypeField_.In(map);
            if (type.IsNull() || type.AsInteger() != mapType)
                continue;
            if (parent) {
                const pdx::TField parentId = parentField_.In(map);
                if (parentId.IsNull() || parentId.AsInteger() != *parent)
                    continue;
            }
            const pdx::TField mapId = mapIdField_.In(map);
            rows.push_back({map.RecordId(), mapId.AsInteger(), mapId.IsNull()});
        }
        return rows;
    }

    // The old MAP stands on row, whose columns are read whole.
    void StandOn(const TModelRow& row) {
        if (!map_->GotoRecordId(row.RecordId))
            pdx::RaiseEngineError(pdx::errRecordNotFound,
                                  "Model " + std::to_string(row.MapId) + " left MAP");
        ReadWholeRow(*map_);
    }

    void SetNoSpecification() {
        Field("SIZE").SetAsInteger(0);
        Field("ATTRIB").Clear();
        Field("GRPID").SetAsInteger(0);
        Field("CLCGRD").SetAsInteger(1);
    }

    void CopyVersions() {
        for (const TModelRow& version : ModelRows(1, std::nullopt)) {
            StandOn(version);
            newMap_.Append();
            CopyFieldValue(Old("MAPID"), Field("MAPID"));
            Field("METHODID").SetAsInteger(0);
            for (const char* name : kModelFields)
                CopyFieldValue(Old(name), Field(name));
            SetNoSpecification();
            newMap_.Post();

            calcSpec_ = FindOpenTable(tables_, "CALCSPEC");
            if (!calcSpec_)
                pdx::RaiseEngineError(pdx::errNoSuchFile, "CALCSPEC is not open for the update");
            SelectIndex(*calcSpec_, "CLCMAP");
            SplitVersion(version.MapId);
            CopyVariants(version.MapId);
            ProgressTick();
        }
    }

    // The version's own pairs become variants below it; the old MAP stands
    // on the version.
    void SplitVersion(std::int32_t versionId) {
        for (TMapMethodRegister::TEntry& entry : register_.EntriesOf(versionId)) {
            entry.NewMapId = ++nextMapId_;
            CopyVariantMap(*entry.NewMapId, versionId, entry.MethodId, true);
            NoteMadeWithoutAttributeLinks(entry, "version");
        }
    }

    // A model made for a pair that no attribute link names, only an
    // open-model row or an element link, is the step's own choice: the run
    // log names it.
    static void NoteMadeWithoutAttributeLinks(const TMapMethodRegister::TEntry& entry,
                                              const char* kind) {
        using TNamedBy = TMapMethodRegister::TNamedBy;
        if (entry.NamedBy != TNamedBy::OpenModel && entry.NamedBy != TNamedBy::ElementLink)
            return;
        NoteInRunLog(
            "Model " + std::to_string(*entry.NewMapId) + " made from " + kind + " " +
            std::to_string(entry.MapId) + " for method " + std::to_string(entry.MethodId) +
            ", which only " +
            (entry.NamedBy == TNamedBy::OpenModel ? "an open-model row" : "an element link") +
            " names");
    }

    // A model and method an attribute link names; a blank method sorts
    // first and reads as 0.
    using TLinkPair = std::pair<std::int32_t, std::optional<std::int32_t>>;

    // Each model and method the old MAPATTR's rows name, once, sorted; a
    // row of no model names none. Read in one walk at the first need.
    const std::vector<TLinkPair>& LinkPairs() {
        if (linkPairsRead_)
            return linkPairs_;
        const auto mapAttr = OpenBeside(folder_, "MAPATTR");
        const pdx::TTableHeader& header = mapAttr->Header();
        const pdx::TFieldDesc& map =
            header.Fields[static_cast<std::size_t>(mapAttr->FieldByName("MAPID").Index())];
        const pdx::TFieldDesc& method =
            header.Fields[static_cast<std::size_t>(mapAttr->FieldByName("METHODID").Index())];
        mapAttr->First();
        if (!mapAttr->Eof())
            mapAttr->Scan([&](const std::uint8_t* record) {
                if (pdx::FieldIsNull(map, record))
                    return true;
                TLinkPair pair{pdx::FieldInteger(map, record), std::nullopt};
                if (!pdx::FieldIsNull(method, record))
                    pair.second = pdx::FieldInteger(method, record);
                if (linkPairs_.empty() || linkPairs_.back() != pair)
                    linkPairs_.push_back(pair);
                return true;
            });
        std::sort(linkPairs_.begin(), linkPairs_.end());
        linkPairs_.erase(std::unique(linkPairs_.begin(), linkPairs_.end()), linkPairs_.end());
        linkPairsRead_ = true;
        return linkPairs_;
    }

    // Each pair of a variant of the version and a method becomes a variant.
    // The pairs of the attribute links come first, in model and method
    // order; a variant's pair that only the open-model register or the
    // element links name follows, so that its rows have a model to go to.
    void CopyVariants(std::int32_t versionId) {
        // Each variant of the version with each method its attribute links
        // name, once, in model and method order.
        std::vector<TModelRow> variants = ModelRows(2, versionId);
        std::erase_if(variants, [](const TModelRow& variant) { return variant.Blank; });
        std::stable_sort(variants.begin(), variants.end(),
                         [](const TModelRow& a, const TModelRow& b) { return a.MapId < b.MapId; });
        const std::vector<TLinkPair>& pairs = LinkPairs();
        using TPairs = std::span<const TLinkPair>;
        std::vector<std::pair<const TModelRow*, TPairs>> linked;
        for (const TModelRow& variant : variants) {
            const auto first = std::lower_bound(pairs.begin(), pairs.end(),
                                                TLinkPair{variant.MapId, std::nullopt});
            auto last = first;
            while (last != pairs.end() && last->first == variant.MapId)
                ++last;
            if (first != last)
                linked.emplace_back(&variant, TPairs(first, last));
        }
        // Every row the pairs take is read whole before the first is copied.
        for (const auto& [variant, methods] : linked)
            StandOn(*variant);
        for (const auto& [variant, methods] : linked)
            for (const TLinkPair& pair : methods) {
                const std::int32_t methodId = pair.second.value_or(0);
                TMapMethodRegister::TEntry* entry = register_.Find(variant->MapId, methodId);
                if (entry && !entry->NewMapId) {
                    StandOn(*variant);
                    entry->NewMapId = ++nextMapId_;
                    CopyVariantMap(*entry->NewMapId, versionId, methodId, false);
                }
                ProgressTick();
            }
        CopyVariantsWithoutAttributes(versionId);
    }

    void CopyVariantsWithoutAttributes(std::int32_t versionId) {
        for (const TModelRow& variant : ModelRows(2, versionId)) {
            StandOn(variant);
            for (TMapMethodRegister::TEntry& entry : register_.EntriesOf(variant.MapId)) {
                if (entry.NewMapId)
                    continue;
                entry.NewMapId = ++nextMapId_;
                CopyVariantMap(*entry.NewMapId, versionId, entry.MethodId, false);
                NoteMadeWithoutAttributeLinks(entry, "variant");
            }
            ProgressTick();
        }
    }

    // A new variant made from the row the old MAP stands on (the version
    // itself when fromVersion, else an old variant) for one method. A
    // variant made from a version that is not locked is locked by the
    // update as its final state.
    void CopyVariantMap(std::int32_t newMapId, std::int32_t parentId, std::int32_t methodId,
                        bool fromVersion) {
        const pdx::TField lockDate = Old("LOCKDATE");
        newMap_.Append();
        Field("MAPID").SetAsInteger(newMapId);
        Field("METHODID").SetAsInteger(methodId);
        Field("PARENTID").SetAsInteger(parentId);
        Field("MAPTYPE").SetAsInteger(2);
        for (const char* name : kVariantFields)
            CopyFieldValue(Old(name), Field(name));
        if (fromVersion && (lockDate.IsNull() || lockDate.AsDateTime() == 0)) {
            const std::string& product = ProductName();
            Field("LOCKED").SetAsInteger(1);
            Field("DESC").SetAsString(Cut(LoadStr(kStrFinalVersion) + Old("DESC").AsString(), 45));
            Field("LOCKDATE").SetAsDateTime(std::floor(plat::LocalDateTimeNow()));
            Field("LOCKBY").SetAsString(Cut(product, 10));
            Field("LOCKRS").SetAsString(Cut(product + " update", 45));
        } else {
            Field("LOCKED").SetAsInteger(Old("LOCKED").AsInteger());
            Field("DESC").SetAsString(Cut(Old("DESC").AsString(), 45));
            Field("LOCKDATE").SetAsDateTime(lockDate.IsNull() ? 0.0 : lockDate.AsDateTime());
            Field("LOCKBY").SetAsString(Cut(Old("LOCKBY").AsString(), 10));
            Field("LOCKRS").SetAsString(Cut(Old("LOCKRS").AsString(), 45));
        }
        if (calcSpec_->FindKey({Old("MAPID").AsInteger(), methodId})) {
            CopyFieldValue(calcSpec_->FieldByName("SIZE"), Field("SIZE"));
            CopyBlobValue(calcSpec_->FieldByName("ATTRIB"), Field("ATTRIB"));
        } else {
            Field("SIZE").SetAsInteger(0);
            Field("ATTRIB").Clear();
        }
        Field("GRPID").SetAsInteger(0);
        Field("CLCGRD").SetAsInteger(1);
        newMap_.Post();
    }

    const fs::path& folder_;
    TTableList& tables_;
    pdx::TTable& newMap_;
    TMapMethodRegister& register_;
    std::unique_ptr<pdx::TTable> map_; // the old MAP, open beside the step's
    pdx::TFieldRef mapIdField_{"MAPID"};
    pdx::TFieldRef mapTypeField_{"MAPTYPE"};
    pdx::TFieldRef parentField_{"PARENTID"};
    std::vector<TLinkPair> linkPairs_;
    bool linkPairsRead_ = false;
    pdx::TTable* calcSpec_ = nullptr;
    std::int32_t nextMapId_ = 0;
};

// The name of model mapId's print file with extension (its dot and "P"
// first) that is free: the file's own, else the next number after it, up to
// "99", not yet on disk nor taken by an earlier move of the step. None when
// every later number is taken.
std::optional<std::string> FreePrintFileName(const fs::path& folder, std::int32_t mapId,
                                             const std::string& extension,
                                             std::unordered_set<std::string>& taken) {
    const std::string stem = qarn::ModelIdHex(mapId);
    const auto isFree = [&](const std::string& name) {
        return !taken.contains(plat::UpperCase(name)) && !plat::ResolveExisting(folder / name);
    };
    if (isFree(stem + extension))
        return stem + extension;
    const std::string digits = extension.substr(2);
    const bool numbered =
        digits.size() == 2 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    for (int number = numbered ? std::stoi(digits) + 1 : 0; number <= 99; ++number) {
        const std::string name = stem + extension.substr(0, 2) +
                                 static_cast<char>('0' + number / 10) +
                                 static_cast<char>('0' + number % 10);
        if (isFree(name))
            return name;
    }
    return std::nullopt;
}

// The print files of a variant that the step gave new ids follow it: renamed
// to its first new model's id, copied to every further one, each under the
// next free name of that model where its own is taken; the run log names
// every file moved, and one that stays for want of a free name.
void PlanPrintFileMoves(const fs::path& folder, const TMapMethodRegister& reg, pdx::TTable& newMap,
                        TFileMoves& moves) {
    std::unordered_set<std::string> taken; // upper case
    std::int32_t previous = 0;
    for (const TMapMethodRegister::TEntry& entry : reg.Entries()) {
        const std::int32_t oldMapId = entry.MapId;
        if (oldMapId == previous || !entry.NewMapId)
            continue;
        previous = oldMapId;
        // A version keeps its id; only the models it was split into are new.
        if (newMap.FindKey({oldMapId}))
            continue;
        for (const plat::TFileEntry& file :
             plat::ListFolder(folder, qarn::PrintFileMask(oldMapId))) {
            if (file.Directory)
                continue;
            const std::string of =
                "Print file " + file.Name + " of variant " + std::to_string(oldMapId);
            std::vector<fs::path> targets;
            for (std::int32_t newMapId : reg.TargetMaps(oldMapId)) {
                const std::optional<std::string> name =
                    FreePrintFileName(folder, newMapId, file.Name.substr(8), taken);
                const std::string model = " model " + std::to_string(newMapId);
                if (!name) {
                    NoteInRunLog(of + " not given to" + model +
                                 ": no print file name of it is free");
                    continue;
                }
                taken.insert(plat::UpperCase(*name));
                NoteInRunLog(of + (targets.empty() ? " moved to" : " copied to") + model + " as " +
                             *name);
                targets.push_back(folder / *name);
            }
            for (std::size_t i = 1; i < targets.size(); ++i)
                moves.Copy(folder / file.Name, targets[i]);
            if (!targets.empty())
                moves.Rename(folder / file.Name, targets.front());
        }
        ProgressTick();
    }
}

} // namespace

void TMapMethodRegister::Fill(std::vector<std::pair<std::int32_t, std::int32_t>> pairs) {
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    entries_.clear();
    entries_.reserve(pairs.size());
    for (const auto& [mapId, methodId] : pairs)
        entries_.push_back({mapId, methodId, std::nullopt});
}

std::span<TMapMethodRegister::TEntry> TMapMethodRegister::EntriesOf(std::int32_t oldMapId) {
    const auto [first, last] = RangeOf(entries_, oldMapId);
    return {first, last};
}

TMapMethodRegister::TEntry* TMapMethodRegister::Find(std::int32_t oldMapId, std::int32_t methodId) {
    return FindIn(entries_, oldMapId, methodId);
}

std::vector<std::int32_t> TMapMethodRegister::TargetMaps(std::int32_t oldMapId) const {
    std::vector<std::int32_t> targets;
    const auto [first, last] = RangeOf(entries_, oldMapId);
    for (auto entry = first; entry != last; ++entry) {
        const std::int32_t target = entry->NewMapId.value_or(oldMapId);
        if (std::find(targets.begin(), targets.end(), target) == targets.end())
            targets.push_back(target);
    }
    if (targets.empty())
        targets.push_back(oldMapId);
    return targets;
}

std::int32_t TMapMethodRegister::TargetMap(std::int32_t oldMapId, std::int32_t methodId) const {
    const TEntry* entry = FindIn(entries_, oldMapId, methodId);
    return entry ? entry->NewMapId.value_or(oldMapId) : -1;
}

void TMapMethodRegister::MarkNamedBy(std::vector<std::pair<std::int32_t, std::int32_t>> pairs,
                                     TNamedBy namedBy) {
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (const auto& [mapId, methodId] : pairs)
        if (TEntry* entry = Find(mapId, methodId); entry && entry->NamedBy == TNamedBy::Nothing)
            entry->NamedBy = namedBy;
}

TMapMethodRegister ReadMapMethodRegister(TTableList& tables) {
    using TNamedBy = TMapMethodRegister::TNamedBy;
    constexpr std::pair<const char*, TNamedBy> kSources[] = {{"MAPATTR", TNamedBy::AttributeLink},
                                                             {"OPENMAP", TNamedBy::OpenModel},
                                                             {"LINKS", TNamedBy::ElementLink}};
    std::vector<TPairs> named;
    TPairs pairs;
    for (const auto& [name, namedBy] : kSources) {
        CollectPairs(tables, name, named.emplace_back());
        pairs.insert(pairs.end(), named.back().begin(), named.back().end());
    }
    AddUnnamedVariants(tables, pairs);
    TMapMethodRegister reg;
    reg.Fill(std::move(pairs));
    for (std::size_t i = 0; i < named.size(); ++i)
        reg.MarkNamedBy(std::move(named[i]), kSources[i].second);
    return reg;
}

void UpdateTo1012(const fs::path& folder, TTableList& tables) {
    TFileMoves printFiles;
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    for (const char* name : kSlotTables)
        plan.NewTables.push_back(NewTableAt(name, kTargetVersion));
    plan.DroppedTables.assign(std::begin(kDroppedTables), std::end(kDroppedTables));
    plan.FileMoves = &printFiles;
    plan.Work = [&folder, &printFiles](TTableList& old, std::span<pdx::TTable* const> slots) {
        TMapMethodRegister reg = ReadMapMethodRegister(old);
        TModelCopy(folder, old, *slots[slMap], reg).CopyAreas();
        PlanPrintFileMoves(folder, reg, *slots[slMap], printFiles);
        const T1012Copy copy{old, slots, reg};
        CopyOpenMaps(copy);
        CopyMapGroups(copy);
        CopyMapCategories(copy);
        CopyControls(copy);
        CopyMapElements(copy);
        CopyAttributes(copy);
        CopyResults(copy);
        CopyPeriods(copy);
        CopyMeasurements(copy);
    };
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
