// The application element: the object through which a calculation method's
// item handlers and the application's views reach the items, groups, model
// record and period set of one model of the open 5.1 project. There is at
// most one per model id, shared and use-counted; the registry hands it out.
// Beside it, the routines that serve a model view: whether it is the active
// window, its caption, and the editing of item properties through the
// method's item handler, with an optional pick on the map.
#pragma once

#include "contracts/program/AppIntf.h"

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
    explicit TZTaElement(std::int32_t modelId);

    TPeriodAbstract* GetPeriod() override { return period_; }
    void Release() override;
    void GetGroupNames(std::int32_t groupId, std::string& name, std::string& parentName) override;
    qarn::TLongIntListCom* GetItemIdsOfType(std::uint16_t itemType) override;
    qarn::TLongIntListCom* GetItemIdsOfCategory(std::uint8_t category) override;
    TElementDataList* GetItemsOfType(std::uint16_t itemType) override;
    TElementDataList* GetItemsInGroup(std::int32_t groupId) override;
    TElementDataList* GetModelItems() override;
    void ShowResultTable(TElementDataList* items) override;
    std::int32_t SaveItem(TElementData* item) override;
    TElementData* GetItem(std::int32_t itemId, std::int32_t flag) override;
    void SaveItems(TElementDataList* items) override;
    TElementData* CreateItem(std::uint16_t itemType) override;
    void DeleteItemById(std::int32_t itemId) override;
    void DeleteItem(TElementData* item) override;
    qarn::TLongIntListCom* GetElementTypes() override;
    db51::TGroupList* GetGroupList() override;
    std::int32_t GetModelId() override { return modelId_; }
    db51::TMapInfo* GetMapInfo() override;
    void SaveMapInfo(db51::TMapInfo* mapInfo) override;
    // Runs the method's item handler of itemType on this model; 0 without one.
    virtual std::int32_t RunItemHandler(std::uint16_t itemType);

    // Further uses beyond the first.
    std::int32_t ExtraUses() const { return extraUses_; }

    // The calculation-method id of the model.
    std::uint16_t MethodId = 0;

private:
    friend TZTaElement* GetZTaElementObject(std::int32_t modelId);
    friend void ReleaseZTaElement(std::int32_t modelId);
    friend void ReleaseAllZTaElements();

    ~TZTaElement() override;
    bool IsActiveModel() const { return activeModelId_ == modelId_ && modelId_ != 0; }
    // Makes itemType current: its element category and the method's handler.
    void SetCurrentType(std::uint16_t itemType);
    void BeforeSave(TElementData* item);

    db51::TMapInfo* mapInfo_;
    std::int32_t modelId_;
    TPeriodAbstract* period_;
    std::uint16_t itemType_ = 0;
    std::uint8_t category_ = 0;
    TMethodItemHandler* handler_ = nullptr;
    TElementData* saving_ = nullptr;
    std::int32_t extraUses_ = 0;
    std::int32_t activeModelId_;
    std::unique_ptr<THubMethod> hubMethod_;
};

// The model's application element: made and registered on the first
// request, otherwise one more use of the registered one. Every request is
// balanced by one Release.
TZTaElementAbstract* GetZTaElement(std::int32_t modelId);
TZTaElement* GetZTaElementObject(std::int32_t modelId);
// Releases the model's element for good, whatever its uses.
void ReleaseZTaElement(std::int32_t modelId);
// Releases every registered element for good, the last registered first.
void ReleaseAllZTaElements();
// The number of registered elements.
int ZTaElementCount();

// Opens the results table of the carried components for a model's listed
// items; installed by the results form. Without it, opening one raises.
using TResultTableOpener =
    std::function<void(std::int32_t modelId, TElementQueryList& items, std::uint16_t methodId)>;
void SetResultTableOpener(TResultTableOpener opener);

// --- Model views ---------------------------------------------------------------

// The window of a model view as these routines need it.
class TModelWindow {
public:
    virtual ~TModelWindow() = default;
    // The window is the main form's active child window.
    virtual bool IsActiveChild() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void Repaint() = 0;
    virtual void Beep() = 0;
};

// The window controller of one model.
struct TModelView {
    TModelWindow* Window = nullptr;
    TMDIinfo* MdiInfo = nullptr;
    db51::TMapInfo* MapInfo = nullptr;
    TZTaElement* Element = nullptr;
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
void SetActiveModelViewSource(std::function<TModelView*()> source);

bool IsActiveModelWindow(const TModelView& view);
// Caption: the parent model's description, " - " and the model's.
void UpdateViewCaption(TModelView& view);
// The OR of the edited items' state bits; 0 when nothing was edited.
std::uint8_t ShowItemProperties(TModelView& view, std::int32_t itemId, std::int32_t flags);
std::uint8_t EditItems(TModelView& view, qarn::TLongIntListCom& ids, std::int32_t flags);

} // namespace morvane
