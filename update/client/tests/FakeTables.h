// In-test stand-ins for the 5.1 library's element table and result table:
// the element table keeps copies of the items it stores and hands out ids
// from 100 on; the result table records every call.
#pragma once

#include "contracts/db51/Elm_Intf.h"
#include "contracts/db51/Res_Intf.h"
#include "contracts/elements/ElemData.h"

#include <map>
#include <string>
#include <vector>

namespace clienttest {

// Every clearing or deleting method appends its name, plus the item id where it takes one, to
// Calls. The other methods do nothing and answer false or nullptr.
class TRecordingResTable : public db51::TResTableInterface {
public:
    void CreateTable() override {}
    void OpenTable() override {}
    void CloseTable() override {}
    void FlushTable() override {}
    void RefreshTable() override {}
    void DeleteTable() override {}
    bool OpenMap(std::int32_t) override { return false; }
    void CloseMap(std::int32_t) override {}
    void CreateMap(std::int32_t) override {}
    void CopyMap(std::int32_t, std::int32_t) override {}
    void DeleteMap(std::int32_t) override {}
    bool ReadTransmission(std::int32_t, std::int32_t, std::int32_t,
                          db51::TTransmissionRec&) override {
        return false;
    }
    void WriteTransmission(const db51::TTransmissionRec& r) override {
        Call("WriteTransmission", r.ReceiverId);
    }
    void ClearResults(std::int32_t) override { Call("ClearResults"); }
    void ClearTransmissions(std::int32_t) override { Call("ClearTransmissions"); }
    void DeleteReceiverResults(std::int32_t, std::int32_t id) override {
        Call("DeleteReceiverResults", id);
    }
    void DeleteReceiverTransmissions(std::int32_t, std::int32_t id) override {
        Call("DeleteReceiverTransmissions", id);
    }
    void DeleteSourceTransmissions(std::int32_t, std::int32_t id) override {
        Call("DeleteSourceTransmissions", id);
    }
    void DeleteSourceResults(std::int32_t, std::int32_t id) override {
        Call("DeleteSourceResults", id);
    }
    void ClearGroupResults(std::int32_t) override { Call("ClearGroupResults"); }
    void DeleteGroupResults(std::int32_t, std::int32_t) override {}
    void WriteSourceResult(const db51::TSourceResultRec&) override {}
    bool ReadSourceResult(db51::TSourceResultRec&) override { return false; }
    void WriteGroupResult(const db51::TGroupResultRec&) override {}
    bool ReadGroupResult(db51::TGroupResultRec&) override { return false; }
    plat::TStream* GetGridResults(std::int32_t, std::int32_t, std::int32_t) override {
        return nullptr;
    }
    bool ReadGridResult(db51::TGridResultRec&) override { return false; }
    bool WriteGridResult(const db51::TGridResultRec&) override { return false; }

    std::vector<std::string> Calls;

private:
    void Call(const std::string& name) { Calls.push_back(name); }
    // The map id argument is dropped, so a recorded entry reads like "DeleteSourceResults 5" and
    // tests compare only the per-item id.
    void Call(const std::string& name, std::int32_t id) {
        Calls.push_back(name + " " + std::to_string(id));
    }
};

class TFakeElmTable : public db51::TElmTableInterface {
public:
    // The table owns every clone in Stored and releases them here.
    ~TFakeElmTable() override {
        for (auto& [id, item] : Stored)
            item->Release();
    }
    db51::TResTableInterface* GetResTable() override { return &Results; }
    // Stored is a std::map, so index walks ids in ascending order. For example, with ids {1, 2,
    // 12}, index 2 gives 12.
    std::int32_t GetItemIdAt(std::int32_t, int index) override {
        auto it = Stored.begin();
        std::advance(it, index);
        return it->first;
    }
    int GetItemCount(std::int32_t) override { return static_cast<int>(Stored.size()); }
    bool OpenMap(std::int32_t) override { return true; }
    void CloseMap(std::int32_t) override {}
    void CreateMap(std::int32_t) override {}
    void CopyMap(std::int32_t, std::int32_t) override {}
    void DeleteMap(std::int32_t) override {}
    qarn::TLongIntListCom* GetItemIds(std::int32_t) override { return nullptr; }
    bool ItemExists(std::int32_t, std::int32_t id) override { return Stored.count(id) > 0; }
    // Id 0 takes NextId (100, then 101, ...), and the id is written back into the caller's item.
    // An existing clone under that id is released before a fresh clone replaces it. Every call
    // appends its id to Saves.
    std::int32_t SaveItem(std::int32_t, morvane::TElementData* item) override {
        std::int32_t id = item->GetId();
        if (id == 0)
            item->SetId(id = NextId++);
        if (Stored.count(id))
            Stored[id]->Release();
        Stored[id] = item->Clone();
        Saves.push_back(id);
        return id;
    }
    // Every call counts, including misses. Each hit answers a new clone, so two loads of one id
    // answer distinct objects.
    morvane::TElementData* LoadItem(std::int32_t, std::int32_t id) override {
        ++Loads;
        auto it = Stored.find(id);
        return it == Stored.end() ? nullptr : it->second->Clone();
    }
    // The id is recorded even when nothing was stored under it.
    void DeleteItem(std::int32_t, std::int32_t id) override {
        if (Stored.count(id)) {
            Stored[id]->Release();
            Stored.erase(id);
        }
        Deletes.push_back(id);
    }

    TRecordingResTable Results;
    std::map<std::int32_t, morvane::TElementData*> Stored;
    std::vector<std::int32_t> Saves;
    std::vector<std::int32_t> Deletes;
    std::int32_t NextId = 100;
    int Loads = 0;
};

} // namespace clienttest
