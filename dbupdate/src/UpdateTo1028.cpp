#include "dbup/UpdateTo1028.h"

#include "dbup/AttributeRecords.h"
#include "dbup/Db_UpdUtils.h"
#include "dbup/StepCopies.h"
#include "dbup/dirreader.h"
#include <pdx/RowAppend.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace dbup50 {

namespace {

constexpr std::int32_t kTargetVersion = 1028;
// The lowest id a kid can have: the integer fields hold no lower value.
constexpr std::int32_t kLowestKid = std::numeric_limits<std::int32_t>::min() + 1;

// The tables of the step: old ones by name, new ones by slot.
struct TTables1028 {
    pdx::TTable& Attribs;
    pdx::TTable& MapAttr;
    pdx::TTable& MapElm;
    pdx::TTable& Pnt;
    pdx::TTable& NewAttribs;
    pdx::TTable& NewMap;
    pdx::TTable& NewMapElm;
    pdx::TTable& NewPnt;
    pdx::TTable& NewMapAttr;
};

enum TSlot1028 { slDbid, slAttribs, slMap, slMapElm, slPnt, slMapAttr };

// The fields the walk over the attribute records reads and sets, each named
// once.
struct TFields1028 {
    explicit TFields1028(const TTables1028& t)
        : Attribs(t.Attribs), MapAttr(t.MapAttr), Pnt(t.Pnt), NewAttribs(t.NewAttribs),
          NewMapAttr(t.NewMapAttr), Placements(t.MapElm) {}
    TAttributeTable Attribs;
    TLinkTable MapAttr;
    TNodeTable Pnt;
    TAttributeTable NewAttribs;
    TLinkTable NewMapAttr;
    TPlacementList Placements;                                                   // old MAPELM
    pdx::TFieldRef NewH{"H"};                                                    // new PNT
    pdx::TFieldRef FirstKid{"FIRSTKID"}, KidCount{"KIDCNT"}, NewType{"ELMTYPE"}; // new MAPELM
    pdx::TFieldRef LastKid{"LASTKID"};                                           // new MAP
};

void CopyModelTables1028(TTableList& tables, std::span<pdx::TTable* const> slots) {
    CopyRows(RequireTable(tables, "MAP"), *slots[slMap]);
    CopyRows(RequireTable(tables, "MAPELM"), *slots[slMapElm]);
    CopyRows(RequireTable(tables, "PNT"), *slots[slPnt]);
}

// The H of the last node of the element's geometry (limited to 16 bits);
// every node of it gets H 0 in the new PNT.
std::int16_t ClearPointHeights(const TTables1028& t, TFields1028& f, std::int32_t geoId) {
    std::int32_t height = 0;
    t.Pnt.SetIndexName("");
    t.Pnt.SetRange({geoId}, {geoId});
    for (; !t.Pnt.Eof(); t.Pnt.Next()) {
        height = f.Pnt.H.In(t.Pnt).AsInteger();
        if (t.NewPnt.FindKey({geoId, f.Pnt.Number.In(t.Pnt).AsInteger()})) {
            t.NewPnt.Edit();
            f.NewH.In(t.NewPnt).SetAsInteger(0);
            t.NewPnt.Post();
        }
    }
    t.Pnt.CancelRange();
    return ClampToInt16(height);
}

void SetKids(const TTables1028& t, TFields1028& f, const TAttributeUser& user,
             std::int32_t firstKid, std::int32_t count) {
    if (!t.NewMapElm.FindKey({user.MapId, user.ElmId}))
        return;
    t.NewMapElm.Edit();
    f.FirstKid.In(t.NewMapElm).SetAsInteger(firstKid);
    f.KidCount.In(t.NewMapElm).SetAsInteger(count);
    t.NewMapElm.Post();
}

// The record as user converts it; kids and node heights of the element are
// set on the way. The model's lowest kid id so far is lastKid.
std::string ConvertForUser(const TTables1028& t, TFields1028& f, const std::string& record,
                           const TAttributeUser& user, std::int32_t method, std::int32_t& lastKid) {
    const std::optional<TPlacementList::TPlacement> placement =
        f.Placements.Find(user.MapId, user.ElmId);
    if (!placement)
        return record;
    const std::int32_t geoId = placement->GeoId;
    switch (placement->Type) {
    case 1600:
        return AppendRailwayHeight(record, ClearPointHeights(t, f, geoId));
    case 2900:
    case 3100:
        return CopyAttributeRecordWithHeight(record, ClearPointHeights(t, f, geoId), true);
    case 1400:
    case 2300:
    case 2700:
        if (lastKid <= kLowestKid)
            throw plat::Exception("No kid id is left in model " + std::to_string(user.MapId));
        --lastKid;
        SetKids(t, f, user, lastKid, 1);
        return CopyAttributeRecordWithHeight(record, ClearPointHeights(t, f, geoId), true);
    case 1700: {
        std::int32_t kids = 0;
        std::string converted = AppendLineSourceSpacing(record, GeometryLength(f.Pnt, geoId), kids);
        if (static_cast<std::int64_t>(lastKid) - kids < kLowestKid)
            throw plat::Exception("No kid id is left in model " + std::to_string(user.MapId));
        --lastKid;
        SetKids(t, f, user, lastKid, kids);
        lastKid = lastKid - kids + 1;
        return converted;
    }
    case 100:
        return method == 1538 ? ConvertBuildingRecord1538(record) : record;
    case 1300:
        return method == 514 || method == 1794 ? TruncateBarrierRecord(record) : record;
    default:
        return record;
    }
}

// The LASTKID of each model of the new MAP, read at its first use and kept
// as the walk sets it: the walk is the only one to change those rows.
class TModelKids {
public:
    TModelKids(pdx::TTable& newMap, pdx::TFieldRef& lastKid) : map_(newMap), lastKid_(lastKid) {}
    struct TModel {
        std::int32_t MapId = 0;
        bool Found = false; // the new MAP holds the model
        bool Blank = false; // its LASTKID is blank
        std::int32_t LastKid = 0;
    };
    // The model's row as the new MAP holds it now.
    TModel& Of(std::int32_t mapId) {
        const auto at =
            std::lower_bound(models_.begin(), models_.end(), mapId,
                             [](const TModel& model, std::int32_t id) { return model.MapId < id; });
        if (at != models_.end() && at->MapId == mapId)
            return *at;
        TModel model{mapId, map_.FindKey({mapId}), false, 0};
        if (model.Found) {
            const pdx::TField field = lastKid_.In(map_);
            model.Blank = field.IsNull();
            model.LastKid = model.Blank ? 0 : field.AsInteger();
        }
        return *models_.insert(at, model);
    }
    // Sets the model's LASTKID in the new MAP.
    void Set(TModel& model, std::int32_t lastKid) {
        if (!map_.FindKey({model.MapId}))
            throw plat::Exception("Model " + std::to_string(model.MapId) + " disappeared");
        map_.Edit();
        lastKid_.In(map_).SetAsInteger(lastKid);
        map_.Post();
        model.Blank = false;
        model.LastKid = lastKid;
    }

private:
    pdx::TTable& map_;
    pdx::TFieldRef& lastKid_;
    std::vector<TModel> models_; // by MapId
};

// The records of the old ATTRIBS converted for their users, one at a time:
// the users' elements and models are changed on the way (kids, heights).
class TRecordConversion {
public:
    TRecordConversion(const TTables1028& t, TFields1028& f, const TMethodList& methods)
        : t_(t), f_(f), methods_(methods), users_(f.MapAttr), models_(t.NewMap, f.LastKid) {}

    // Converts the current record of the old ATTRIBS for each of its users
    // whose model the new MAP holds; false when there is none.
    bool Convert() {
        attribId_ = f_.Attribs.Id.In(t_.Attribs).AsInteger();
        const std::string record = ReadAttributeRecord(f_.Attribs);
        results_.clear();
        for (const TAttributeUser& user : users_.Of(attribId_)) {
            TModelKids::TModel& model = models_.Of(user.MapId);
            if (!model.Found)
                continue;
            const std::int32_t lastKidBefore = model.LastKid;
            std::int32_t lastKid = lastKidBefore;
            results_.push_back({user, ConvertForUser(t_, f_, record, user,
                                                     methods_.MethodOf(user.MapId), lastKid)});
            // The model's row changes only when kids were handed out (most
            // users take none) or its blank counter becomes 0.
            if (lastKid != lastKidBefore || model.Blank)
                models_.Set(model, lastKid);
        }
        return !results_.empty();
    }
    // Whether the users of the record converted last agree: the record
    // keeps its id and no copy is split off.
    bool Agreed() const {
        const std::string& first = results_.front().Bytes;
        return std::all_of(results_.begin() + 1, results_.end(),
                           [&](const TUserRecord& result) { return result.Bytes == first; });
    }
    std::int32_t AttribId() const { return attribId_; }
    const std::string& Bytes() const { return results_.front().Bytes; }
    // Appends the rows of the record converted last to the new ATTRIBS: one
    // for each distinct result, those after the first under new ids, to
    // which the new MAPATTR then points their users.
    void Store(std::int64_t& nextId) {
        if (Agreed())
            AppendAttributeRecord(f_.NewAttribs, attribId_, Bytes());
        else
            StoreSplitRecords(SplitByResult(attribId_, results_, nextId), f_.NewAttribs,
                              f_.NewMapAttr, false);
    }

private:
    const TTables1028& t_;
    TFields1028& f_;
    const TMethodList& methods_;
    TAttributeUserList users_;
    TModelKids models_;
    std::int32_t attribId_ = 0;
    std::vector<TUserRecord> results_;
};

// Every record that an element of a model in MAP uses, converted by each of
// its users; a record that no such element uses is not carried over. The
// records go over in one append (pdx::TRowAppend), each as
// AppendAttributeRecord appends it, up to the first whose users disagree:
// its copies take ids above all others, so that the rows from there on are
// stored one by one in the order the walk makes them.
void ConvertRecords1028(const TTables1028& t, TFields1028& f, const TMethodList& methods) {
    std::int64_t nextId = std::int64_t{HighestAttributeId(f.Attribs)} + 1;
    t.MapElm.SetIndexName("");
    t.NewMap.SetIndexName("");
    t.NewMapElm.SetIndexName("");
    t.NewPnt.SetIndexName("");
    t.Attribs.SetIndexName("");
    TRecordConversion conversion(t, f, methods);
    t.Attribs.First();
    pdx::TRowAppend append(t.Attribs, t.NewAttribs, {});
    // The records the append went through, and whether it stopped at one
    // that splits (converted, not yet stored).
    std::size_t appended = 0;
    bool split = false;
    if (append.Covers()) {
        const int id = f.NewAttribs.Id.In(t.NewAttribs).Index();
        const int size = f.NewAttribs.Size.In(t.NewAttribs).Index();
        const int block = f.NewAttribs.Block.In(t.NewAttribs).Index();
        append.StandOnEachRecord();
        try {
            append.AppendChanged(
                [&](const std::uint8_t*) {
                    if (split)
                        return false;
                    if (!conversion.Convert())
                        return false;
                    split = !conversion.Agreed();
                    return !split;
                },
                [&](const std::uint8_t*, pdx::TRowEdit& row) {
                    const std::string& bytes = conversion.Bytes();
                    row.SetInteger(id, conversion.AttribId());
                    row.SetInteger(size, static_cast<std::int32_t>(bytes.size()));
                    // No pair sets the block: it is blank unless set.
                    if (!bytes.empty())
                        row.SetBlob(block, bytes);
                },
                [&] {
                    if (split)
                        return;
                    ++appended;
                    ProgressTick();
                });
        } catch (...) {
            t.NewAttribs.Cancel();
            throw;
        }
        if (!split)
            return;
        // On from the record that splits.
        t.Attribs.First();
        for (std::size_t i = 0; i < appended; ++i)
            t.Attribs.Next();
        ProgressTick();
        conversion.Store(nextId);
        t.Attribs.Next();
    }
    for (; !t.Attribs.Eof(); t.Attribs.Next()) {
        const bool used = conversion.Convert();
        ProgressTick();
        if (used)
            conversion.Store(nextId);
    }
}

void ConvertAttributes1028(const TTables1028& t, const TMethodList& methods) {
    TFields1028 f(t);
    ConvertRecords1028(t, f, methods);
    // Elements of the types 2900 and 3100 become roads (1400): the rows
    // between them are read where they lie.
    const pdx::TFieldDesc& type =
        t.NewMapElm.Header().Fields[static_cast<std::size_t>(f.NewType.In(t.NewMapElm).Index())];
    for (t.NewMapElm.First();; t.NewMapElm.Next()) {
        t.NewMapElm.Scan([&](const std::uint8_t* record) {
            const std::int32_t value = pdx::FieldInteger(type, record);
            if (value == 2900 || value == 3100)
                return false;
            ProgressTick();
            return true;
        });
        if (t.NewMapElm.Eof())
            break;
        t.NewMapElm.Edit();
        f.NewType.In(t.NewMapElm).SetAsInteger(1400);
        t.NewMapElm.Post();
        ProgressTick();
    }
}

} // namespace

std::string CopyAttributeRecordWithHeight(const std::string& record, std::int16_t height,
                                          bool append) {
    if (!append)
        return record;
    std::string converted = record + std::string(2, '\0');
    PutInt16(converted, record.size(), height);
    return converted;
}

std::string AppendRailwayHeight(const std::string& record, std::int16_t height) {
    std::string converted = record + std::string(26, '\0');
    PutInt16(converted, record.size() + 24, height);
    return converted;
}

std::string AppendLineSourceSpacing(const std::string& record, double length, std::int32_t& kids) {
    const double count = std::ceil(length / 25.0);
    if (!(count >= 0) || count > std::numeric_limits<std::int32_t>::max())
        throw plat::Exception("A line source is too long for its kids");
    kids = static_cast<std::int32_t>(count);
    std::string converted = record + std::string(8, '\0');
    PutDouble(converted, record.size(), 25.0);
    return converted;
}

std::string ConvertBuildingRecord1538(const std::string& record) {
    return GetBytes(record, 0, 1) + GetBytes(record, 8, 72);
}

std::string TruncateBarrierRecord(const std::string& record) {
    return GetBytes(record, 0, 24);
}

void DeleteAllResults(const std::filesystem::path& folder) {
    TDirectoryReader reader;
    reader.ReadFolder(folder);
    for (const std::filesystem::path& subFolder : reader.Folders())
        DeleteResultFilesIn(subFolder);
}

void UpdateTo1028(const std::filesystem::path& folder, TTableList& tables) {
    TStepPlan plan;
    plan.TargetVersion = kTargetVersion;
    plan.NewTables = {NewTableAt("DBID", kTargetVersion),
                      NewTableNamed("ATTRIBS", "Attribs", kTargetVersion),
                      NewTableNamed("MAP", "Map", kTargetVersion),
                      NewTableNamed("MAPELM", "MapElm", kTargetVersion),
                      NewTableNamed("PNT", "Pnt", kTargetVersion),
                      NewTableAt("MAPATTR", kTargetVersion)};
    plan.DroppedTables = {"DBID", "Attribs", "Map", "MapElm", "Pnt", "MAPATTR"};
    plan.StampMapInfo = true;
    plan.Work = [&folder](TTableList& list, std::span<pdx::TTable* const> slots) {
        CopyRows(RequireTable(list, "DBID"), *slots[slDbid]);
        CopyModelTables1028(list, slots);
        pdx::TTable& mapAttr = RequireTable(list, "MAPATTR");
        CopyRows(mapAttr, *slots[slMapAttr]);
        const TMethodList methods(RequireTable(list, "MAP"));
        ConvertAttributes1028({RequireTable(list, "ATTRIBS"), mapAttr, RequireTable(list, "MAPELM"),
                               RequireTable(list, "PNT"), *slots[slAttribs], *slots[slMap],
                               *slots[slMapElm], *slots[slPnt], *slots[slMapAttr]},
                              methods);
        mapAttr.SetIndexName("");
        DeleteAllResults(folder);
    };
    RunStepFrame(folder, tables, plan);
}

} // namespace dbup50
