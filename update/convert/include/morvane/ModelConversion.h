// The conversion of an open 5.0 project's model tree into an open, empty 5.1
// project: the tree walk, and per model its record, road surfaces, groups,
// items, categories, control values and print files.
//
// What it does on purpose where a plainer walk would lose data:
// - Every child of a top-level entry is converted, folders first, then the
//   models lying directly below it, as every folder's children are.
// - A link to an item of another model becomes 0, and the item is stored again
//   with it: the old id would mean nothing among the new project's ids.
// - An entry whose header file MAPINFO.DAT is missing or locked is left out
//   with everything below it, and the conversion goes on; LeftOut names it
//   and each entry below it. An entry whose header file is there but does not
//   parse, or ends early, converts with the defaults the 5.0 library answers
//   for what the file does not give; LeftOut names it and the first field
//   that took its default. A model without its group table is converted
//   without groups and named there too.
// - A model that cannot be opened, in the old project or the new, fails the
//   conversion naming it: it must never arrive as an empty model.
// - Every answer of the new project is checked: an entry, item, group or
//   category that gets no id, or a model that does not close (the 5.1
//   library answers failure from its first failed write on), fails the
//   conversion naming the entry. What was stored is noted per entry, so
//   that Differences can find it again in the project read back.
//
// Memory: an old item is handed back to the 5.0 client layer as soon as its
// new item is stored, so that a model's old and new items are not all held
// at once; nothing reads an old item again once it is converted.
#pragma once

#include <contracts/db50/Ctl_Intf.h>
#include <contracts/db50/ElemData.h>
#include <contracts/db50/Grp_Intf.h>
#include <contracts/db50/Map_Intf.h>
#include <contracts/db50/TableIntf.h>
#include <contracts/program/StatusLineIntf.h>
#include <morvane/DB_WRAP.h>
#include <morvane/DB_WRAP50.h>
#include <morvane/IdMaps.h>
#include <morvane/UpdateRun.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace morvane {

// What the conversion needs of the 5.0 client layer: the old project's tables,
// its working folder, and its models opened with all their items loaded.
class TOldProjectModels {
public:
    virtual ~TOldProjectModels() = default;

    virtual db50::TMapTableInterface& MapTable() = 0;
    virtual db50::TGrpTableInterface& GrpTable() = 0;
    virtual db50::TCtlTableInterface& CtlTable() = 0;
    virtual db50::TMapMethodTableInterface& MapMethodTable() = 0;
    virtual std::filesystem::path ProjectPath() = 0;
    // Opens the model (mode 1) and loads all its items.
    virtual bool OpenModel(std::int32_t mapId) = 0;
    // Counts one open less and drops the model's loaded items.
    virtual bool CloseModel(std::int32_t mapId) = 0;
    // The model's loaded top-level items in ascending id (kids are not
    // listed); the items stay the layer's.
    virtual std::vector<db50::TElementData*> ModelItems(std::int32_t mapId) = 0;
    // Frees a loaded top-level item of the open model, with its kids, that
    // the caller reads no more.
    virtual void ReleaseItem(std::int32_t mapId, std::int32_t id) = 0;
};

// What an entry of the old model tree is.
enum class TEntryKind { TopMap, Folder, Model };

class TModelConverter : public TModelTreeConversion {
public:
    TModelConverter(TOldProjectModels& oldProject, TDataTypesbaseWrapper& newProject,
                    TStatusLineAbstract& statusLine, TUpdateRunView& view);

    void ConvertModelTree() override;
    std::vector<std::string> LeftOut() const override { return leftOut_; }
    std::vector<std::string> Differences() override;

    // The tree walk; an entry whose record cannot be read is left out with
    // its sub-tree, and noted.
    void ConvertTopMap(std::int32_t oldMapId);
    void ConvertFolder(std::int32_t oldMapId, std::int32_t newParentId);
    void ConvertModel(std::int32_t oldMapId, std::int32_t newParentId);
    // The new map id, 0 when the old map is not found; raises when the new
    // project does not store it.
    std::int32_t ConvertMap(TEntryKind kind, std::int32_t oldMapId, std::int32_t newParentId);

    std::int32_t NewGroupId(std::int32_t oldId) { return TranslateId(groupIdMap_, oldId); }
    std::int32_t NewItemId(std::int32_t oldId) { return TranslateId(itemIdMap_, oldId); }
    std::int32_t NewCategoryId(std::int32_t oldId) { return TranslateId(categoryIdMap_, oldId); }

private:
    // What the conversion stored of one entry of the new tree.
    struct TStoredEntry {
        TEntryKind Kind;
        std::int32_t OldId;
        std::int32_t NewId;
        std::int32_t NewParentId;
        std::vector<std::int32_t> Items;
        std::vector<std::int32_t> Groups;
        std::vector<std::int32_t> Categories;
        std::vector<std::int32_t> ControlValues;
    };

    void ReleaseOldModelOpens(std::int32_t oldMapId);
    void ConvertModelContents(std::int32_t oldMapId);
    void ConvertRoadSurfaces(std::int32_t oldMapId);
    void ConvertGroups(std::int32_t oldMapId);
    void ConvertSubGroups(std::int32_t oldMapId, std::int32_t parentId);
    void ConvertItems(std::int32_t oldMapId);
    void ReserveNewItems(std::size_t count);
    void ConvertItem(db50::TElementData& old, std::int16_t method);
    void ReleaseConverted(std::int32_t oldMapId, const db50::TElementData& old);
    void RemapModelLinks();
    void ConvertControlValues(std::int32_t oldMapId);
    void CopyPrintFiles(std::int32_t oldMapId);
    void ForEachChild(std::int32_t oldMapId,
                      const std::function<void(TEntryKind, std::int32_t)>& visit);
    void ConvertChildren(std::int32_t oldMapId, std::int32_t newParentId);
    void StepModelProgress();
    // The entry as the user knows it: its kind, name and folder.
    std::string EntryText(TEntryKind kind, std::int32_t oldMapId);
    // Notes the entry as left out because its record cannot be read, and
    // every entry below it as left out with it.
    void LeaveOut(TEntryKind kind, std::int32_t oldMapId);
    void LeaveOutBelow(std::int32_t oldMapId, const std::string& leftOutEntry);
    // Notes the entry when defaults stood in for some or all of what its
    // header file holds.
    void NoteHeaderDefaults(TEntryKind kind, std::int32_t oldMapId);
    bool HasGroupTable(std::int32_t oldMapId);
    [[noreturn]] void RaiseUnopened(std::int32_t oldMapId, const char* what);
    // Raises, naming the entry being converted, when the new project gave
    // what was stored no id.
    void CheckStored(std::int32_t newId, const char* what);
    // How entry differs from the model read back; empty when it does not.
    std::string ModelDifference(const TStoredEntry& entry);

    TOldProjectModels& old_;
    TDataTypesbaseWrapper& new_;
    TStatusLineAbstract& statusLine_;
    TUpdateRunView& view_;
    int progress_ = 0;
    std::int32_t newMapId_ = 0;
    std::vector<std::string> leftOut_;
    std::vector<TStoredEntry> stored_;

    TIdPairMap groupIdMap_;
    TIdPairMap itemIdMap_;
    TIdPairMap categoryIdMap_;
    TIdPairMap projectItemIdMap_;
    TIdPairMap itemTypeMap_;
};

} // namespace morvane
