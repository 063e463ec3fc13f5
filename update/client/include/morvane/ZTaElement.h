// The application element: the object through which a calculation method's
// item handlers and the application's views reach the items, groups, model
// record and period set of one model of the open 5.1 project. There is at
// most one per model id, shared and use-counted; the registry hands it out.
// Beside it, the routines that serve a model view: whether it is the active
// window, its caption, and the editing of item properties through the
// method's item handler, with an optional pick on the map.
#pragma once

#include "morvane/AppIntf.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace db51 {
class TMapInfo;
}

namespace morvane {

class THubMethod;
class TMDIinfo;
class TMethodItemHandler;
class TElementQueryList;

class TZTaElement : public TZTaElementAbstract {
public:
    explicit TZTaElement(std::int32_t ModelId);

    TPeriodAbstract* GetPeriod() override { return FPeriod; }
    void Release() override;
    void GetGroupNames(std::int32_t GroupId, std::string& Name, std::string& ParentName) override;
    qarn::TLongIntListCom* GetItemIdsOfType(std::uint16_t ItemType) override;
    TElementDataList* GetItemsOfType(std::uint16_t ItemType) override;
    TElementDataList* GetItemsInGroup(std::int32_t GroupId) override;
    TElementDataList* GetModelItems() override;
    void ShowResultTable(TElementDataList* Items) override;
    std::int32_t SaveItem(TElementData* Item) override;
    TElementData* GetItem(std::int32_t ItemId, std::int32_t Flag) override;
    void SaveItems(TElementDataList* Items) override;
    TElementData* CreateItem(std::uint16_t ItemType) override;
    void DeleteItemById(std::int32_t ItemId) override;
    void DeleteItem(TElementData* Item) override;
    qarn::TLongIntListCom* GetElementTypes() override;
    db51::TGroupList* GetGroupList() override;
    std::int32_t GetModelId() override { return FModelId; }
    db51::TMapInfo* GetMapInfo() override;
    void SaveMapInfo(db51::TMapInfo* MapInfo) override;
    // Runs the method's item handler of ItemType on this model; 0 without one.
    virtual std::int32_t RunItemHandler(std::uint16_t ItemType);

    // Further uses beyond the first.
    std::int32_t ExtraUses() const { return FExtraUses; }

private:
    friend TZTaElement* GetZTaElementObject(std::int32_t ModelId);
    friend void ReleaseZTaElement(std::int32_t ModelId);
    friend void ReleaseAllZTaElements();

    ~TZTaElement() override;
    bool IsActiveModel() const { return FActiveModelId == FModelId && FModelId != 0; }
    // Makes ItemType current: its element category and the method's handler.
    void SetCurrentType(std::uint16_t ItemType);
    void BeforeSave(TElementData* Item);

    db51::TMapInfo* FMapInfo;
    std::int32_t FModelId;
    TPeriodAbstract* FPeriod;
    std::uint16_t FItemType = 0;
    std::uint8_t FCategory = 0;
    TMethodItemHandler* FHandler = nullptr;
    TElementData* FSaving = nullptr;
    std::int32_t FExtraUses = 0;
    std::int32_t FActiveModelId;
    std::unique_ptr<THubMethod> FHubMethod;
};

// The model's application element: made and registered on the first
// request, otherwise one more use of the registered one. Every request is
// balanced by one Release.
TZTaElementAbstract* GetZTaElement(std::int32_t ModelId);
TZTaElement* GetZTaElementObject(std::int32_t ModelId);
// Releases the model's element for good, whatever its uses.
void ReleaseZTaElement(std::int32_t ModelId);
// Releases every registered element for good, the last registered first.
void ReleaseAllZTaElements();
// The number of registered elements.
int ZTaElementCount();

// Opens the results table of the carried components for a model's listed
// items; installed by the results form. Without it, opening one raises.
using TResultTableOpener =
    std::function<void(std::int32_t ModelId, TElementQueryList& Items, std::uint16_t MethodId)>;
void SetResultTableOpener(TResultTableOpener Opener);

// --- Model views ---------------------------------------------------------------

// The window of a model view as these routines need it.
class TModelWindow {
public:
    virtual ~TModelWindow() = default;
    // The window is the main form's active child window.
    virtual bool IsActiveChild() const = 0;
    virtual void SetCaption(const std::string& Caption) = 0;
    virtual void Repaint() = 0;
    virtual void Beep() = 0;
};

// The window controller of one model.
struct TModelView {
    TModelWindow* Window = nullptr;
    TMDIinfo* MdiInfo = nullptr;
    db51::TMapInfo* MapInfo = nullptr;
    TZTaElementAbstract* Element = nullptr;
    std::uint16_t ItemType = 0;
    TMethodItemHandler* Handler = nullptr;
    // The edit loop's state; the map click handling sets 4 with PickedId
    // when the user has picked an item (0: the pick was cancelled).
    std::int32_t EditState = 0;
    std::int32_t PickedId = 0;
    bool Flag = false;
};

// The view of the active model; installed by the view list. Without it no
// view is active.
void SetActiveModelViewSource(std::function<TModelView*()> Source);

bool IsActiveModelWindow(const TModelView& View);
// Caption: the parent model's description, " - " and the model's.
void UpdateViewCaption(TModelView& View);
// The OR of the edited items' state bits; 0 when nothing was edited.
std::uint8_t ShowItemProperties(TModelView& View, std::int32_t ItemId, std::int32_t Flags);
std::uint8_t EditItems(TModelView& View, qarn::TLongIntListCom& Ids, std::int32_t Flags);

} // namespace morvane
