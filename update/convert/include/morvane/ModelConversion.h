// The conversion of an open 5.0 project's model tree into an open, empty 5.1
// project: the tree walk, and per model its record, road surfaces, groups,
// items, categories, control values and print files.
#pragma once

#include <cstdint>
#include <db50/Ctl_Intf.h>
#include <db50/ElemData.h>
#include <db50/Grp_Intf.h>
#include <db50/TableIntf.h>
#include <db50/Map_Intf.h>
#include <filesystem>
#include <morvane/DB_WRAP.h>
#include <morvane/DB_WRAP50.h>
#include <morvane/StatusLineIntf.h>
#include <morvane/UpdateRun.h>
#include <qarn/L_IdList.h>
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
    virtual bool OpenModel(std::int32_t MapId) = 0;
    // Counts one open less and drops the model's loaded items.
    virtual bool CloseModel(std::int32_t MapId) = 0;
    // The model's loaded top-level items in ascending id (kids are not
    // listed); the items stay the layer's.
    virtual std::vector<db50::TElementData*> ModelItems(std::int32_t MapId) = 0;
};

// The old project as the program's 5.0 client layer opens it (Database50).
class TDatabase50Models : public TOldProjectModels {
public:
    explicit TDatabase50Models(v50::TDataTypesbaseWrapper& Database) : Database(Database) {}

    db50::TMapTableInterface& MapTable() override;
    db50::TGrpTableInterface& GrpTable() override;
    db50::TCtlTableInterface& CtlTable() override;
    db50::TMapMethodTableInterface& MapMethodTable() override;
    std::filesystem::path ProjectPath() override { return Database.GetProjectPath(); }
    bool OpenModel(std::int32_t MapId) override { return Database.OpenModel(MapId, 1); }
    bool CloseModel(std::int32_t MapId) override { return Database.CloseModel(MapId); }
    std::vector<db50::TElementData*> ModelItems(std::int32_t MapId) override;

private:
    v50::TDataTypesbaseWrapper& Database;
};

class TModelConverter : public TModelTreeConversion {
public:
    TModelConverter(TOldProjectModels& OldProject, TDataTypesbaseWrapper& NewProject,
                    TStatusLineAbstract& StatusLine, TUpdateRunView& View);

    void ConvertModelTree() override;

    // The tree walk; each answers nothing and stops at an entry that cannot be read.
    void ConvertTopMap(std::int32_t OldMapId);
    void ConvertFolder(std::int32_t OldMapId, std::int32_t NewParentId);
    void ConvertModel(std::int32_t OldMapId, std::int32_t NewParentId);
    // The new map id, 0 when the old map is not found.
    std::int32_t ConvertMap(std::int32_t OldMapId, std::int32_t NewParentId);

    std::int32_t NewGroupId(std::int32_t OldId) { return TranslateIdOf(GroupIdMap, OldId); }
    std::int32_t NewItemId(std::int32_t OldId) { return TranslateIdOf(ItemIdMap, OldId); }
    std::int32_t NewCategoryId(std::int32_t OldId) { return TranslateIdOf(CategoryIdMap, OldId); }

private:
    static std::int32_t TranslateIdOf(qarn::TLongIntListCom& Map, std::int32_t OldId);

    void ConvertModelContents(std::int32_t OldMapId);
    void ConvertRoadSurfaces(std::int32_t OldMapId);
    void ConvertGroups(std::int32_t OldMapId);
    void ConvertSubGroups(std::int32_t OldMapId, std::int32_t ParentId);
    void ConvertItems(std::int32_t OldMapId);
    void ConvertItem(db50::TElementData& Old, std::int16_t Method);
    void RemapModelLinks();
    void ConvertControlValues(std::int32_t OldMapId);
    void CopyPrintFiles(std::int32_t OldMapId);
    void ConvertChildren(std::int32_t OldMapId, std::int32_t NewParentId);
    void StepModelProgress();

    TOldProjectModels& Old;
    TDataTypesbaseWrapper& New;
    TStatusLineAbstract& StatusLine;
    TUpdateRunView& View;
    int Progress = 0;
    std::int32_t NewMapId = 0;

    qarn::TLongIntListCom GroupIdMap;
    qarn::TLongIntListCom ItemIdMap;
    qarn::TLongIntListCom CategoryIdMap;
    qarn::TLongIntListCom ProjectItemIdMap;
    qarn::TLongIntListCom ItemTypeMap;
};

} // namespace morvane
